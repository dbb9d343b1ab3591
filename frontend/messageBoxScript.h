#pragma once
// The message box's own component, on its message label: sets up the buttons
// for the request and fits the panel to the text each time the box shows.
#include <array>
#include <string>

#include "game/types.h"
#include "platform/Component.h"

namespace pf {
class Text;
class LayoutElement;
class Node;
class Task;
}  // namespace pf

class messageBoxScript : public pf::ComponentT<messageBoxScript> {
 public:
  using enum MESSAGE_TYPE;
  const char* typeName() const override { return "messageBoxScript"; }
  // The request, shared with the controller.
  static std::string msgText;
  static std::string msgConfirmCallback1;
  static std::string msgConfirmCallback2;
  static MESSAGE_TYPE messageType;
  static std::array<std::string, 2> msgBtnsText;
  /// The showing has been answered: its buttons stay visible through the
  /// closing animation, but only the first answer counts.
  static bool answered;
  static void resetStatics();

  pf::Text* messageTextComp = nullptr;
  pf::LayoutElement* messageTextLayoutElementComp = nullptr;
  pf::Text* btnTextComp1 = nullptr;
  pf::Text* btnTextComp2 = nullptr;
  pf::Node* btnObj1 = nullptr;
  pf::Node* btnObj2 = nullptr;
  pf::Node* okBtnObj = nullptr;

  void awake() override;
  void onEnable() override;
  pf::Task resizeTheMessage();
};
