/*
 * Holds the shared drawing settings and picks a sample count from the screen's shorter side.
 */
#include "platform/render/RenderSettings.h"

#include <algorithm>

namespace pf {
int RenderSettings::pixelLightCount = 4;
bool RenderSettings::invertCulling = false;
int RenderSettings::multisampling = 0;

int RenderSettings::samplesFor(int width, int height, int deviceMax) {
  const int across = std::min(width, height);
  int n = multisampling > 0 ? multisampling : across >= 1080 ? 1 : across >= 720 ? 2 : 4;
  // Other settings round down: 3 becomes 2, 8 becomes 4.
  n = n >= 4 ? 4 : n >= 2 ? 2 : 1;
  return std::clamp(n, 1, std::max(1, deviceMax));
}
}  // namespace pf
