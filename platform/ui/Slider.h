#pragma once
// A horizontal slider: pressing or dragging on its rect sets the value from
// the pointer's x. Optional fill and handle rects (paths relative to the
// slider) follow the value through their anchors.
// Engine interface: a UI component or type game code may include.
#include <functional>
#include <string>

#include "platform/ui/Signal.h"
#include "platform/ui/UiHandler.h"

namespace pf {

class Slider : public Selectable {
 public:
  const char* typeName() const override { return "Slider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<Slider>(*this); }
  unsigned hooks() const override { return hooksOf<Slider>(); }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void awake() override { updateVisuals(); }

  float value() const { return value_; }
  /// Clamps to the range; listeners run only when the value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  /// 0 at minValue, 1 at maxValue.
  float normalizedValue() const;
  void setNormalizedValue(float t);
  void addListener(std::function<void(float)> fn) { onValueChanged.add(std::move(fn)); }
  void removeAllListeners() { onValueChanged.clear(); }
  /// Sets the value from a pointer position in pixels (press and drag).
  void setFromPointer(Vec2 pixels);

  void pointerDown(Vec2 p) override;

  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::string fillRect;    ///< relative path; its anchorMax.x follows the value
  std::string handleRect;  ///< relative path; its anchors' x follow the value
  Signal<float> onValueChanged;

 private:
  float clamp(float v) const;
  void updateVisuals();
  float value_ = 0.0f;
};

}  // namespace pf
