#pragma once
// The logo scene's controller: animates the logo and a loading bar while the
// main scene loads in the background, then hands over to it.
#include <memory>

#include "platform/Component.h"

namespace pf {
class Image;
class RectTransform;
class CanvasGroup;
class SceneLoad;
}  // namespace pf

class logo : public pf::ComponentT<logo> {
 public:
  const char* typeName() const override { return "logo"; }
  bool loading = false;
  pf::Image* loadingProgressImageComponenet = nullptr;
  std::shared_ptr<pf::SceneLoad> asyncLoading;
  float loadingSmoothVel = 0;
  float loadingSmoothValue = 0;
  pf::RectTransform* logoRectTransform = nullptr;
  pf::CanvasGroup* logoCanvasGroup = nullptr;
  pf::CanvasGroup* blackFadeCanvasGroupComp = nullptr;
  float logoAnimValue = 0;
  float logoAnimVel = 0;
  float logoAnimTarget = 1;
  float logoAnimTime = 0.6f;
  bool logoAnimScale = true;
  float logoScaleExtraVal = 0;

  void startLoading();
  void loadLevelActivate();
  void loadLevelInvoke();
  void activateLoadedScene();

  /// Milliseconds a frame for background jobs while the logo shows.
  static constexpr double LOADING_JOB_SLICE_MS = 16.0;

  void registerOps() override;
  void start() override;
  void onDestroy() override;
  void update() override;
  void dump(pf::Json& j) const override;
};
