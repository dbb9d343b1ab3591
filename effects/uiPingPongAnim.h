/*
 * Holds the slide's settings, the rectangle it works on and a start position kept between frames;
 * offsetAt is const and takes its time as an argument, so it changes no member.
 */
#pragma once
// The ping-pong slide on a UI rectangle's anchored position (dirX, dirY).
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {
class RectTransform;
}

class uiPingPongAnim : public pf::ComponentT<uiPingPongAnim> {
 public:
  const char* typeName() const override { return "uiPingPongAnim"; }
  bool isFlipped = false, dirX = false, dirY = false;
  float speedVal = 30.0f;
  float distanceVal = 10.0f;
  void awake() override;
  void update() override;
  float offsetAt(double t) const;
  void fields(pf::FieldVisitor& v) override;

 private:
  pf::RectTransform* rect_ = nullptr;
  pf::Vec2 startPos_{0.0f};
};
