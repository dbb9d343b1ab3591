#pragma once
// Bobs its node along the flagged local axes on a sine of real time:
// start + sin(t × speedVal) × distanceVal × 0.5 × s, s = +1 flipped, else −1.
#include "platform/Component.h"
#include "platform/Math.h"

class bobAnimObjects : public pf::ComponentT<bobAnimObjects> {
 public:
  const char* typeName() const override { return "bobAnimObjects"; }
  bool isFlipped = false, xVal = false, yVal = false, zVal = false;
  float speedVal = 30.0f;     ///< radians a second
  float distanceVal = 10.0f;  ///< peak to peak, local units
  void awake() override;
  void update() override;
  /// The offset at real time t for one flagged axis.
  float offsetAt(double t) const;
  void fields(pf::FieldVisitor& v) override;

 private:
  pf::Vec3 startPos_{0.0f};
};
