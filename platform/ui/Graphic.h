#pragma once
// Base of everything the UI draws. A graphic with raycastTarget set is what
// the pointer can hit; controls are found from it up the tree.
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Graphic : public Component {
 public:
  Vec4 color{1.0f};           ///< RGBA 0..1, multiplied with the group alpha
  bool raycastTarget = true;  ///< false: the pointer passes through
  void fields(FieldVisitor& v) override;
};

}  // namespace pf
