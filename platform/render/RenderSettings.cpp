#include "platform/render/RenderSettings.h"

namespace pf {
int RenderSettings::pixelLightCount = 4;
bool RenderSettings::invertCulling = false;
}  // namespace pf
