#pragma once
// Keeps the particle effect on its node moving while the game time scale is
// 0: restarted when enabled, then advanced each frame by the unscaled frame
// time the effect's own clock did not already give it.
#include "platform/Component.h"

namespace pf {
class ParticleSystem;
}

class particleOnPause : public pf::ComponentT<particleOnPause> {
 public:
  const char* typeName() const override { return "particleOnPause"; }
  void onEnable() override;
  void update() override;

 private:
  pf::ParticleSystem* system();
};
