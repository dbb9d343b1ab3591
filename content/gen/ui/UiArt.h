#pragma once
// The UI sprites the scenes name: panels and buttons, round shapes, the
// loading spinner, the menu background, icons, medals, the help diagrams and
// the term banners. Registered with pf::Sprites.
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/render/ImageData.h"

void registerUiArt();

namespace gen::ui {
/// Term banner sprite names in TERM order (gutter ball .. bagger).
const std::vector<std::string>& termSpriteNames();
pf::ImageData termBanner(int term);
/// A banner's size in sprite pixels, without drawing it.
pf::Vec2 termBannerPixels(int term);
/// The game's icon, size x size pixels: three pins and a ball on the menu blue.
pf::ImageData appIcon(int size, bool maskable = false);
/// Canvas units per sprite pixel of the term banners.
constexpr float TERM_PIXELS_PER_UNIT = 1.5f;
}  // namespace gen::ui
