#pragma once
// Small interface components: an animated pop-up hint, a toggle mirroring a
// named setting, and a label showing a named value.
#include <string>

#include "platform/Component.h"
#include "platform/FieldReader.h"

namespace pf {
class RectTransform;
class CanvasGroup;
class Image;
class Node;
}  // namespace pf

class tooltipScript : public pf::ComponentT<tooltipScript> {
 public:
  const char* typeName() const override { return "tooltipScript"; }
  pf::RectTransform* rectTransform = nullptr;
  bool animAlpha = false;
  pf::CanvasGroup* canvasGroupComponent = nullptr;
  float dtTimeAtLastFrame = 0, dtTimeAtCurrentFrame = 0, deltaTimeCustom = 0;
  float animValue = 0, animTarget = 0, animVel = 0;
  void toggleTooltip();
  void showTooltip() { animTarget = 1; }
  void hideTooltip() { animTarget = 0; }
  void start() override;
  void update() override;
  void load(pf::FieldReader& r) override { r.field("animAlpha", animAlpha); }
  void dump(pf::Json& j) const override {
    j["animValue"] = animValue;
    j["animTarget"] = animTarget;
  }
};

/// Values a component offers to these widgets by name.
pf::Json readNamedValue(const pf::Node* target, const std::string& script, const std::string& variable);

class toggleOnEnabled : public pf::ComponentT<toggleOnEnabled> {
 public:
  const char* typeName() const override { return "toggleOnEnabled"; }
  std::string targetGameObject;  ///< path; may be empty
  std::string targetScript;
  std::string targetVariable;
  pf::Image* graphic = nullptr;
  void awake() override;
  void onEnable() override;
  void OnValueChanged(bool value);
  void load(pf::FieldReader& r) override;
};

class setTextFromVariable : public pf::ComponentT<setTextFromVariable> {
 public:
  const char* typeName() const override { return "setTextFromVariable"; }
  std::string targetGameObject, targetScript, targetVariable;
  void onEnable() override;
  void load(pf::FieldReader& r) override;
};
