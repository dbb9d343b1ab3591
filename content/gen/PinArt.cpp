// The pin: a lathe of the regulation profile (15 in tall, widest 4.766 in at
// 3.75 in, neck 1.797 in at 10 in, head 2.547 in at 13.5 in), white with two
// red neck stripes. The origin is the centre of mass, 1.35 above the base.
#include "content/gen/Generators.h"
#include "content/gen/Noise.h"
#include "content/gen/Paint.h"
#include "platform/render/Assets.h"
#include "platform/render/MeshBuilder.h"

namespace gen {
namespace {

using pf::Vec2;
using pf::Vec3;
using pf::Vec4;

constexpr float PIN_HEIGHT = 3.5f;   // world units
constexpr float COM_HEIGHT = 1.35f;  // centre of mass above the base
constexpr float INCH = PIN_HEIGHT / 15.0f;

// (height, radius) in inches, base to crown.
const Vec2 PROFILE[] = {{0.0f, 0.0f},    {0.0f, 1.016f},  {0.375f, 1.3f},  {0.75f, 1.6f},   {1.5f, 1.95f},
                        {2.25f, 2.2f},   {3.0f, 2.34f},   {3.75f, 2.383f}, {4.5f, 2.35f},   {5.375f, 2.25f},
                        {6.375f, 2.04f}, {7.25f, 1.8f},   {8.125f, 1.5f},  {8.875f, 1.18f}, {9.5f, 0.98f},
                        {10.0f, 0.9f},   {10.875f, 0.97f}, {11.75f, 1.12f}, {12.5f, 1.24f},  {13.5f, 1.273f},
                        {14.25f, 1.13f}, {14.7f, 0.8f},   {14.95f, 0.35f}, {15.0f, 0.0f}};

// The stripes' heights in inches (two bands around the neck).
constexpr float STRIPES[2][2] = {{9.05f, 9.55f}, {10.2f, 10.7f}};

pf::MeshData pinMesh() {
  std::vector<Vec2> prof;
  for (const Vec2& p : PROFILE) prof.emplace_back(p.y * INCH, p.x * INCH - COM_HEIGHT);
  return pf::mesh::lathe(prof, 32);
}

pf::ImageData pinTex() {
  pf::ImageData img = paint(16, 512, [](int, int, float, float v) {
    const float h = v * 15.0f;
    Vec3 c(0.97f, 0.965f, 0.95f);
    for (const auto& s : STRIPES) {
      const float in = ramp(s[0] - 0.04f, s[0] + 0.04f, h) * (1.0f - ramp(s[1] - 0.04f, s[1] + 0.04f, h));
      c = glm::mix(c, Vec3(0.82f, 0.04f, 0.06f), in);
    }
    // Scuffs from the deck darken the base a little.
    c *= glm::mix(0.86f, 1.0f, ramp(0.0f, 1.5f, h));
    return Vec4(c, 1.0f);
  });
  return img;
}

}  // namespace

void registerPinArt() {
  pf::Assets::addMesh("pin", pinMesh);
  pf::Assets::addTexture("pin_white", pinTex);
}

}  // namespace gen
