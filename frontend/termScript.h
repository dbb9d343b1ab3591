#pragma once
// The term banner: pops up with a sprite and a caption after each shot,
// wobbles, stays a second and shrinks away.
#include <string>
#include <vector>

#include "game/types.h"
#include "platform/Component.h"

namespace pf {
class RectTransform;
class Image;
class Text;
class ParticleSystem;
}  // namespace pf

class termScript : public pf::ComponentT<termScript> {
 public:
  using enum TERM;
  const char* typeName() const override { return "termScript"; }
  pf::RectTransform* rectTransform = nullptr;
  pf::Image* uiImage = nullptr;
  pf::Text* termText = nullptr;
  std::vector<std::string> termsTextures;
  pf::ParticleSystem* particleObjSystem = nullptr;
  int bounceEnd = 0;
  float bounceAccel = 0.6f;
  float bounceConvert = 0.4f;
  float bounceActualSize = 0;
  float bounceSizeAdd = 0.01f;
  /// The last term shown (for scripts and tests).
  TERM lastTerm = NONE;

  void showTerm(TERM termToShow, const std::string& baggerStr);
  void bounce(int sizeEnd);
  void bounceInvoke();
  void zoomOutInvoke();
  void cancelInvokes();

  void awake() override;
  void update() override;
  void registerOps() override;
  void load(pf::FieldReader& r) override;
  void dump(pf::Json& j) const override;
};
