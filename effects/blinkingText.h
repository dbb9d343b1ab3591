#pragma once
// Pulses its node's group alpha between 0.5 and 1 twice a second on the real
// clock, so it keeps pulsing while the game is paused.
#include "platform/Component.h"

namespace pf {
class CanvasGroup;
}

class blinkingText : public pf::ComponentT<blinkingText> {
 public:
  const char* typeName() const override { return "blinkingText"; }
  pf::CanvasGroup* canvasGroupComponent = nullptr;
  void awake() override;
  void update() override;
};
