// Every material the scenes name, and the few the hall around the lane adds.
#include <cmath>
#include <string>

#include "content/gen/Generators.h"
#include "platform/render/Assets.h"

namespace gen {
namespace {

using pf::BlendMode;
using pf::MaterialDef;
using pf::Vec4;

// Base for the shaded materials. Fields not set here keep MaterialDef's defaults, and callers
// adjust the returned copy before registering it.
MaterialDef lit(const std::string& tex, Vec4 color, float spec, float shin, float env) {
  MaterialDef m;
  m.texture = tex;
  m.color = color;
  m.specular = spec;
  m.shininess = shin;
  m.envStrength = env;
  return m;
}

MaterialDef sprite(const std::string& tex, BlendMode blend, int queue) {
  MaterialDef m;
  m.lit = false;
  m.blend = blend;
  m.texture = tex;
  m.queue = queue;
  m.doubleSided = true;
  // Fog blends towards a fog colour, which an additive sprite would add to the picture as extra
  // light, so only the other blend modes take fog.
  m.fog = blend != BlendMode::Additive;
  return m;
}

// Thumb and two finger holes, in the ball's own space: (direction, cos of
// the hole's angular radius).
std::vector<Vec4> fingerHoles() {
  // Yaw 0 and pitch 0 point along -z; yaw turns towards +x and pitch lifts towards +y. The
  // direction has unit length, so its dot product with another unit direction compares directly
  // with the stored cosine.
  auto hole = [](float yaw, float pitch, float radius) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return Vec4(sy * cp, sp, -cy * cp, std::cos(radius));
  };
  // The two fingers sit about 0.376 radians apart, more than their radii together (0.21), so they
  // don't overlap.
  return {hole(-0.2f, 0.35f, 0.105f), hole(0.2f, 0.35f, 0.105f), hole(0.0f, -0.75f, 0.125f)};
}

MaterialDef ball() {
  // The name must match ballTextureName(0). Every ball material starts out with this design.
  MaterialDef m = lit("ball_set1_0", Vec4(1.0f), 1.3f, 110.0f, 0.6f);
  m.rim = 0.15f;
  m.holes = fingerHoles();
  return m;
}

}  // namespace

void registerMaterials() {
  using pf::Assets;
  MaterialDef lane = lit("lane_wood", Vec4(1.0f), 0.55f, 70.0f, 0.12f);
  // The wood tile is 10 units long and the lane 113, so 11.3 repeats keep the boards at their true
  // length.
  lane.tiling = pf::Vec2(1.0f, 11.3f);
  // The marks are painted in whole-lane coordinates, so they must not follow the wood's tiling.
  lane.overlayTexture = "lane_marks";
  lane.reflectivity = 0.42f;
  Assets::addMaterial("lane", lane);
  // Neighbouring lanes: the same boards without their own mirror.
  MaterialDef side = lane;
  // Changed on the copy, after the main lane was registered; tiling and markings carry over.
  side.reflectivity = 0.0f;
  side.envStrength = 0.25f;
  Assets::addMaterial("laneSide", side);

  MaterialDef gutter = lit("gutter_metal", Vec4(1.0f), 0.9f, 60.0f, 0.45f);
  gutter.tiling = pf::Vec2(1.0f, 20.0f);
  Assets::addMaterial("gutter", gutter);
  Assets::addMaterial("wall", lit("kickback_art", Vec4(1.0f), 0.6f, 40.0f, 0.2f));
  Assets::addMaterial("cap", lit("", Vec4(0.1f, 0.1f, 0.16f, 1.0f), 0.9f, 50.0f, 0.35f));
  Assets::addMaterial("pit", lit("pit_floor", Vec4(1.0f), 0.05f, 8.0f, 0.0f));
  Assets::addMaterial("cushion", lit("cushion_cloth", Vec4(1.0f), 0.05f, 8.0f, 0.0f));
  MaterialDef masking;
  // The lamps and their glow are already painted into the texture, so scene lighting would shade
  // it a second time.
  masking.lit = false;
  masking.texture = "masking_art";
  masking.fog = false;
  Assets::addMaterial("masking", masking);
  // Only the texture changes: the hall wall is unlit and free of fog too.
  masking.texture = "hall_wall";
  Assets::addMaterial("hallWall", masking);
  Assets::addMaterial("hallFloor", lit("hall_floor", Vec4(1.0f), 0.3f, 30.0f, 0.1f));

  MaterialDef pin = lit("pin_white", Vec4(1.0f), 0.9f, 80.0f, 0.35f);
  pin.rim = 0.1f;
  Assets::addMaterial("pin", pin);

  Assets::addMaterial("ballPlay", ball());
  for (int k = 0; k < 8; ++k) Assets::addMaterial("ballSelect" + std::to_string(k), ball());
  Assets::addMaterial("ballsLocked", sprite("balls_locked", BlendMode::Transparent, 10));

  // Shadows lie on the boards under everything else that is see-through.
  Assets::addMaterial("shadow", sprite("shadow_soft", BlendMode::Transparent, -3));
  Assets::addMaterial("shadowGutter", sprite("shadow_gutter", BlendMode::Transparent, -3));
  // One queue step above the round shadows at -3.
  Assets::addMaterial("pinShadow", sprite("pin_shadow_line", BlendMode::Transparent, -2));

  Assets::addMaterial("touchTrail", sprite("glow_dot", BlendMode::Additive, 5));
  Assets::addMaterial("menuParticle", sprite("bokeh", BlendMode::Additive, 5));
  Assets::addMaterial("termParticle", sprite("sparkle_star", BlendMode::Additive, 5));
  // Blended rather than added, so the flakes cover what is behind them like paper instead of
  // glowing.
  Assets::addMaterial("confetti", sprite("confetti_flake", BlendMode::Transparent, 5));
  Assets::addMaterial("medalSparkle", sprite("sparkle_star", BlendMode::Additive, 5));
}

}  // namespace gen
