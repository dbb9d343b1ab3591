/*
 * Prepares the message box whenever it is enabled. The static fields carry the request, so it can
 * be filled in before the box appears; onEnable reads them to pick the buttons and captions, then
 * starts the task that writes the text and sizes the label. awake does the node lookups, and
 * whatever it fails to find is skipped later.
 */
#include "frontend/messageBoxScript.h"

#include "game/ui.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Task.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutGroup.h"

std::string messageBoxScript::msgText;
std::string messageBoxScript::msgConfirmCallback1;
std::string messageBoxScript::msgConfirmCallback2;
MESSAGE_TYPE messageBoxScript::messageType = MESSAGE_TYPE::OK;
std::array<std::string, 2> messageBoxScript::msgBtnsText{"CANCEL", "YES"};
bool messageBoxScript::answered = false;

// The request belongs to the class and outlives any one box, so it has to be put back by hand to
// the same defaults as the definitions above.
void messageBoxScript::resetStatics() {
  msgText.clear();
  msgConfirmCallback1.clear();
  msgConfirmCallback2.clear();
  messageType = OK;
  msgBtnsText = {"CANCEL", "YES"};
  answered = false;
}

void messageBoxScript::awake() {
  pf::Engine& e = pf::Engine::get();
  messageTextComp = node()->get<pf::Text>();
  messageTextLayoutElementComp = node()->get<pf::LayoutElement>();
  auto text = [&](const char* path) {
    pf::Node* n = e.find(path);
    return n ? n->get<pf::Text>() : nullptr;
  };
  btnTextComp1 = text("Canvas/AllParent/MessageBox/BG/Buttons/Btn1/Text");
  btnTextComp2 = text("Canvas/AllParent/MessageBox/BG/Buttons/Btn2/Text");
  btnObj1 = e.find("Canvas/AllParent/MessageBox/BG/Buttons/Btn1");
  btnObj2 = e.find("Canvas/AllParent/MessageBox/BG/Buttons/Btn2");
  okBtnObj = e.find("Canvas/AllParent/MessageBox/BG/Buttons/OkBtn");
}

void messageBoxScript::onEnable() {
  answered = false;
  // Any type other than CANCEL_YES gets the single OK button.
  const bool two = messageType == CANCEL_YES;
  if (btnObj1) btnObj1->setActive(two);
  if (btnObj2) btnObj2->setActive(two);
  if (okBtnObj) okBtnObj->setActive(!two);
  if (two) {
    ui::setText(btnTextComp1, msgBtnsText[0]);
    ui::setText(btnTextComp2, msgBtnsText[1]);
  }
  startTask(resizeTheMessage());
}

pf::Task messageBoxScript::resizeTheMessage() {
  ui::setText(messageTextComp, msgText);
  // The label's width is read only after this wait, once the frame that showed the new text has
  // ended.
  co_await pf::endOfFrame();
  if (messageTextComp && messageTextLayoutElementComp) {
    const pf::RectTransform* rt = node()->get<pf::RectTransform>();
    const float width = rt ? rt->rect().w : 400.0f;
    messageTextLayoutElementComp->preferredHeight = pf::textPreferredHeight(*messageTextComp, width);
  }
}
