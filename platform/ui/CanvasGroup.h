#pragma once
// Fades and gates a whole subtree: alpha multiplies down the tree, and either
// flag turned off on any ancestor applies to everything under it.
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"

namespace pf {

class CanvasGroup : public ComponentT<CanvasGroup> {
 public:
  const char* typeName() const override { return "CanvasGroup"; }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;

  float alpha = 1.0f;          ///< 0..1, multiplied with the ancestors' groups
  bool interactable = true;    ///< false: controls below ignore the pointer
  bool blocksRaycasts = true;  ///< false: nothing below can be hit
};

}  // namespace pf
