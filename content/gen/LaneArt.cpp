// The lane and its surroundings: maple boards with grain, the arrows, dots
// and pin deck, gutters, caps, kickbacks, pit, back cushion, the masking
// wall above the pins and the neighbouring lanes' floor.
//
// Lane geometry (world units, see the level scene): the lane node sits at
// z 44.5 and spans z -12..101, x -5..5; the foul line is at z -2, the head
// pin at z 90.
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "content/gen/Generators.h"
#include "content/gen/Noise.h"
#include "content/gen/Paint.h"
#include "platform/render/Assets.h"
#include "platform/render/MeshBuilder.h"

namespace gen {
namespace {

using pf::ImageData;
using pf::MeshData;
using pf::Vec2;
using pf::Vec3;
using pf::Vec4;

constexpr float LANE_Z0 = -12.0f, LANE_LEN = 113.0f, LANE_W = 10.0f;
constexpr float FOUL_Z = -2.0f, DECK_Z = 86.5f;
constexpr int BOARDS = 39;

float laneZ(float v) { return LANE_Z0 + v * LANE_LEN; }

// Light on the boards: even down the lane, a little brighter under the
// masking unit's lamps on the deck (no more: the close-up after each ball
// looks straight at it, and the deck is lighter wood already), a little
// darker at the edges and on the approach.
float laneLight(float x, float z) {
  const float across = 1.0f - 0.1f * (x / 5.0f) * (x / 5.0f);
  float along = glm::mix(0.8f, 0.95f, ramp(FOUL_Z - 3.0f, FOUL_Z + 3.0f, z));
  along = glm::mix(along, 1.05f, ramp(40.0f, 85.0f, z));
  along = glm::mix(along, 1.1f, ramp(DECK_Z - 3.0f, DECK_Z + 2.0f, z));
  return across * along;
}

MeshData laneMesh() {
  MeshData m = pf::mesh::grid(LANE_W, LANE_LEN, 4, 113);
  for (pf::Vertex& v : m.vertices) {
    const float l = laneLight(v.position.x, v.position.z + 44.5f);
    v.color = Vec4(l, l, l, 1.0f);
  }
  return m;
}

// One tile of boards, 39 across and 10 units long; the lane repeats it.
std::unique_ptr<pf::ImageWork> laneWood() {
  return painting(1024, 1024, [](int, int, float u, float v) {
    const float bu = u * static_cast<float>(BOARDS);
    const int b = static_cast<int>(bu);
    const float fx = bu - static_cast<float>(b);
    const float h = hash01(static_cast<uint32_t>(b) * 7U + 1U);
    Vec3 base = glm::mix(Vec3(0.93f, 0.76f, 0.53f), Vec3(0.80f, 0.57f, 0.35f), h * 0.85f);
    const float bf = static_cast<float>(b);
    // Broad figure, then fine wavy grain lines running down the board.
    const float figure = fbm3(Vec3(bu * 1.5f, v * 3.0f, bf * 3.1f), 4, 11);
    const float wave = fbm3(Vec3(bu * 3.0f, v * 5.0f, bf * 1.7f), 3, 23);
    const float grain = 0.5f + 0.5f * std::sin(bu * 70.0f + wave * 9.0f + h * 20.0f);
    float k = (0.93f + 0.07f * grain) * (0.95f + 0.08f * figure);
    // Seams between boards and one butt joint per board in each tile.
    k *= glm::mix(0.7f, 1.0f, ramp(0.0f, 0.045f, fx) * ramp(1.0f, 0.955f, fx));
    const float joint = hash01(static_cast<uint32_t>(b) * 13U + 5U);
    if (std::fabs(v - joint) < 0.0015f) k *= 0.75f;
    return Vec4(base * k, 1.0f);
  });
}

// Coverage of a shape edge at signed distance d (negative inside), soft by w.
float cover(float d, float w) { return 1.0f - ramp(-w, w, d); }

float triangleDist(Vec2 p, float tipZ, float x0, float len, float halfBase) {
  // Arrow pointing down the lane: tip at (x0, tipZ), base len before it.
  const float t = (tipZ - p.y) / len;  // 0 at the tip, 1 at the base
  if (t < 0.0f) return -t * len;
  if (t > 1.0f) return (t - 1.0f) * len;
  return std::fabs(p.x - x0) - halfBase * t;
}

// Markings over the whole lane, untiled: foul line, approach and lane dots,
// the arrows, range finders and the pin deck with its pin spots.
std::unique_ptr<pf::ImageWork> laneMarks() {
  static const Vec2 pins[10] = {{0, 90},         {-1.45f, 92.511f}, {1.45f, 92.511f}, {-2.9f, 95.023f},
                                {0, 95.023f},    {2.9f, 95.023f},   {-4.35f, 97.534f}, {-1.45f, 97.534f},
                                {1.45f, 97.534f}, {4.35f, 97.534f}};
  const float board = LANE_W / static_cast<float>(BOARDS);
  auto boardX = [board](int n) { return (static_cast<float>(n) - 20.0f) * board; };  // board 20 is the centre
  return painting(256, 2048, [boardX](int, int, float u, float v) {
    const Vec2 p((u - 0.5f) * LANE_W, laneZ(v));
    const float aa = 0.04f;
    Vec4 out(0.0f);
    auto over = [&out](const Vec4& c, float a) {
      if (a <= 0.0f) return;
      const float na = a * c.w;
      out = Vec4(glm::mix(Vec3(out), Vec3(c), na / std::max(1e-4f, na + out.w * (1.0f - na))), na + out.w * (1.0f - na));
    };
    // Pin deck: a lighter, harder surface, its pin spots shallow marks in it
    // (a faint disc inside a fine rim), not holes.
    over(Vec4(0.94f, 0.87f, 0.76f, 0.3f), ramp(DECK_Z - 0.05f, DECK_Z + 0.05f, p.y));
    over(Vec4(0.35f, 0.22f, 0.14f, 0.8f), cover(std::fabs(p.y - DECK_Z) - 0.06f, aa));
    for (const Vec2& s : pins) {
      const float d = glm::length(p - s) - 0.24f;
      over(Vec4(0.6f, 0.44f, 0.3f, 0.3f), cover(d, aa * 0.5f));
      over(Vec4(0.42f, 0.28f, 0.18f, 0.55f), cover(std::fabs(d) - 0.018f, aa * 0.5f));
    }
    // Foul line.
    over(Vec4(0.08f, 0.08f, 0.1f, 1.0f), cover(std::fabs(p.y - FOUL_Z) - 0.12f, aa));
    const int dotBoards[] = {3, 5, 8, 11, 14};
    for (int b : dotBoards)
      for (int side : {-1, 1}) {
        const float x = boardX(20 + side * (20 - b));
        for (float z : {-5.0f, -8.5f}) over(Vec4(0.12f, 0.08f, 0.06f, 0.9f), cover(glm::length(p - Vec2(x, z)) - 0.14f, aa));
        over(Vec4(0.12f, 0.08f, 0.06f, 0.85f), cover(glm::length(p - Vec2(x, 8.0f)) - 0.1f, aa));
      }
    over(Vec4(0.12f, 0.08f, 0.06f, 0.9f), cover(glm::length(p - Vec2(0.0f, -5.0f)) - 0.14f, aa));
    // Arrows in a chevron, the centre one furthest down the lane.
    for (int k = 0; k < 7; ++k) {
      const int b = 5 + 5 * k;
      const float tip = 26.0f - 1.3f * std::fabs(static_cast<float>(k) - 3.0f);
      over(Vec4(0.3f, 0.05f, 0.04f, 0.92f), cover(triangleDist(p, tip, boardX(b), 2.6f, 0.16f), aa));
    }
    // Range finders.
    for (int b : {10, 30})
      over(Vec4(0.3f, 0.05f, 0.04f, 0.8f), cover(std::max(std::fabs(p.x - boardX(b)) - 0.05f, std::fabs(p.y - 58.0f) - 0.7f), aa));
    return out;
  }, [](ImageData& img) { img.repeat = false; });
}

// A profile in x/y extruded along z, with uv u along the profile.
MeshData extrude(const std::vector<Vec2>& profile, const std::vector<Vec2>& normals, float length) {
  MeshData m;
  for (int j = 0; j <= 1; ++j)
    for (size_t i = 0; i < profile.size(); ++i) {
      pf::Vertex v;
      v.position = Vec3(profile[i].x, profile[i].y, (static_cast<float>(j) - 0.5f) * length);
      v.normal = Vec3(normals[i], 0.0f);
      v.uv = Vec2(static_cast<float>(i) / static_cast<float>(profile.size() - 1), static_cast<float>(j));
      m.vertices.push_back(v);
    }
  const uint32_t n = static_cast<uint32_t>(profile.size());
  for (uint32_t i = 0; i + 1 < n; ++i) m.indices.insert(m.indices.end(), {i, i + 1, i + 1 + n, i, i + 1 + n, i + n});
  pf::mesh::fixWinding(m);
  m.computeBounds();
  return m;
}

// The cap between gutter and the next lane: a bar with a rounded top.
MeshData capMesh() {
  std::vector<Vec2> p, n;
  p.push_back({-0.25f, -1.0f});
  n.push_back({-1, 0});
  const int seg = 10;
  for (int i = 0; i <= seg; ++i) {
    const float a = glm::pi<float>() * (1.0f - static_cast<float>(i) / static_cast<float>(seg));
    p.push_back({std::cos(a) * 0.25f, -0.05f + std::sin(a) * 0.25f});
    n.push_back({std::cos(a), std::sin(a)});
  }
  p.push_back({0.25f, -1.0f});
  n.push_back({1, 0});
  return extrude(p, n, LANE_LEN);
}

// A half-round channel with its rims at y 0, flattened to depth d0 at its
// near end and d1 at its far end.
MeshData gutterPiece(float length, float d0, float d1, float zCentre) {
  constexpr float R = 1.1f;
  MeshData m = pf::mesh::channel(R, length, 24);
  for (pf::Vertex& v : m.vertices) {
    const float d = v.position.z < 0.0f ? d0 : d1;
    v.position.y *= d / R;
    v.position.z += zCentre;
    // The inward normal of the flattened half-ellipse.
    v.normal = -glm::normalize(Vec3(v.position.x / (R * R), v.position.y / (d * d), 0.0f));
  }
  m.computeBounds();
  return m;
}

// Along the boards the floor is 1 down, as deep as the ball's radius; beside
// the deck it runs on down to 2.4 at the pit, so a gutter ball passes below
// the pins (the level scene's gutter colliders have the same shape).
MeshData gutterMesh() {
  const float deckZ = 86.0f - 44.5f, end = LANE_LEN * 0.5f;
  MeshData out;
  pf::mesh::append(out, gutterPiece(deckZ + end, 1.0f, 1.0f, (deckZ - end) * 0.5f), pf::Mat4(1.0f));
  pf::mesh::append(out, gutterPiece(end - deckZ, 1.0f, 2.4f, (deckZ + end) * 0.5f), pf::Mat4(1.0f));
  return out;
}

ImageData gutterTex() {
  return paint(64, 256, [](int, int, float u, float v) {
    const float brushed = noise3(Vec3(u * 60.0f, v * 4.0f, 0.0f), 5) * 0.5f + 0.5f;
    const float k = 0.85f + 0.15f * brushed;
    return Vec4(Vec3(0.2f, 0.21f, 0.25f) * k, 1.0f);
  });
}

// Kickback panels: dark lacquer with a bright sweep of the house colours.
ImageData kickbackTex() {
  return paint(256, 512, [](int, int, float u, float v) {
    Vec3 c = glm::mix(Vec3(0.05f, 0.06f, 0.14f), Vec3(0.1f, 0.08f, 0.24f), v);
    const float band = u * 0.9f + v * 0.6f;
    c = glm::mix(c, Vec3(0.95f, 0.25f, 0.45f), cover(std::fabs(band - 0.85f) - 0.05f, 0.01f) * 0.9f);
    c = glm::mix(c, Vec3(0.2f, 0.8f, 1.0f), cover(std::fabs(band - 0.72f) - 0.025f, 0.01f) * 0.9f);
    c = glm::mix(c, Vec3(1.0f, 0.8f, 0.3f), cover(std::fabs(band - 0.98f) - 0.015f, 0.01f) * 0.8f);
    return Vec4(c, 1.0f);
  });
}

ImageData cushionTex() {
  return paint(256, 128, [](int, int, float u, float v) {
    const float folds = 0.5f + 0.5f * std::sin(u * 80.0f + noise3(Vec3(u * 6.0f, v * 2.0f, 1.0f), 3) * 3.0f);
    const float k = 0.6f + 0.4f * folds;
    return Vec4(Vec3(0.06f, 0.055f, 0.07f) * k * glm::mix(0.6f, 1.0f, v), 1.0f);
  });
}

// The masking wall over the pins: the house graphic, lit from below by a
// row of lamps whose light spills onto the pin deck.
std::unique_ptr<pf::ImageWork> maskingTex() {
  return painting(1024, 256, [](int, int, float u, float v) {
    const float x = (u - 0.5f) * 36.0f, y = v * 10.0f;  // wall units
    Vec3 c = glm::mix(Vec3(0.02f, 0.04f, 0.12f), Vec3(0.12f, 0.03f, 0.2f), v);
    // Diagonal neon sweeps.
    for (int k = 0; k < 3; ++k) {
      const float off = static_cast<float>(k) * 1.6f - 1.6f;
      const float d = std::fabs((x * 0.35f - y) - off - 2.0f * std::sin(x * 0.12f));
      const Vec3 neon = k == 0 ? Vec3(0.1f, 0.8f, 1.0f) : k == 1 ? Vec3(1.0f, 0.2f, 0.6f) : Vec3(1.0f, 0.75f, 0.2f);
      c += neon * (cover(d - 0.12f, 0.08f) * 0.9f + std::exp(-d * 1.5f) * 0.25f);
    }
    // Each lane's emblem: a ring holding the ten-pin triangle.
    for (float cx : {-17.0f, 0.0f, 17.0f}) {
      const Vec2 p(x - cx, y - 5.6f);
      const float r = glm::length(p);
      c = glm::mix(c, Vec3(0.03f, 0.04f, 0.1f), cover(r - 3.1f, 0.06f) * 0.85f);
      c = glm::mix(c, Vec3(1.0f, 0.85f, 0.35f), cover(std::fabs(r - 3.0f) - 0.12f, 0.05f));
      for (int row = 0; row < 4; ++row)
        for (int i = 0; i <= row; ++i) {
          const Vec2 s((static_cast<float>(i) - static_cast<float>(row) * 0.5f) * 1.05f, 1.4f - static_cast<float>(row) * 0.95f);
          c = glm::mix(c, Vec3(1.0f, 0.97f, 0.92f), cover(glm::length(p - s) - 0.33f, 0.05f));
          c = glm::mix(c, Vec3(0.9f, 0.1f, 0.15f), cover(std::fabs(glm::length(p - s) - 0.2f) - 0.04f, 0.03f));
        }
    }
    // The lamp strip along the bottom edge.
    const float lamp = cover(y - 0.6f, 0.05f);
    const float bulbs = 0.6f + 0.4f * std::pow(std::fabs(std::sin(x * 1.6f)), 6.0f);
    c = glm::mix(c, Vec3(1.0f, 0.95f, 0.82f) * bulbs * 1.2f, lamp);
    c += Vec3(1.0f, 0.9f, 0.7f) * std::exp(-(y - 0.6f) * 2.0f) * 0.25f * (1.0f - lamp);
    return Vec4(c, 1.0f);
  });
}

// The hall's far wall above the masking units: dark, with rows of lamps.
std::unique_ptr<pf::ImageWork> hallWallTex() {
  return painting(512, 256, [](int, int, float u, float v) {
    Vec3 c = glm::mix(Vec3(0.06f, 0.1f, 0.22f), Vec3(0.015f, 0.02f, 0.05f), ramp(0.0f, 0.8f, v));
    for (float row : {0.18f, 0.42f}) {
      const float fx = std::fmod(u * (row < 0.3f ? 24.0f : 16.0f), 1.0f) - 0.5f;
      const float d = glm::length(Vec2(fx * 2.2f, (v - row) * 40.0f));
      c += Vec3(1.0f, 0.85f, 0.6f) * (std::exp(-d * d * 2.0f) * 0.9f + std::exp(-d * 0.6f) * 0.08f) * (row < 0.3f ? 1.0f : 0.6f);
    }
    c += Vec3(0.3f, 0.7f, 1.0f) * cover(std::fabs(v - 0.03f) - 0.006f, 0.003f) * 0.8f;
    return Vec4(c, 1.0f);
  });
}

ImageData pitTex() {
  return paint(64, 64, [](int, int, float u, float v) {
    const float n = noise3(Vec3(u * 8.0f, v * 8.0f, 3.0f), 7) * 0.5f + 0.5f;
    return Vec4(Vec3(0.035f, 0.03f, 0.04f) * (0.7f + 0.6f * n), 1.0f);
  });
}

// The floor between and beyond the neighbouring lanes' caps.
ImageData floorTex() {
  return paint(128, 128, [](int, int, float u, float v) {
    const Vec3 base(0.07f, 0.07f, 0.11f);
    const float pat = (static_cast<int>(u * 8.0f) + static_cast<int>(v * 8.0f)) % 2 ? 1.0f : 0.85f;
    return Vec4(base * pat, 1.0f);
  });
}

}  // namespace

void registerLaneArt() {
  using pf::Assets;
  Assets::addMesh("lane", laneMesh);
  Assets::addMesh("gutter", gutterMesh);
  Assets::addMesh("lane_cap", capMesh);
  Assets::addMesh("kickback", [] { return pf::mesh::box(Vec3(0.8f, 8.0f, 28.0f)); });
  Assets::addMesh("pit", [] { return pf::mesh::grid(16.0f, 7.0f, 1, 1); });
  Assets::addMesh("cushion", [] { return pf::mesh::box(Vec3(16.0f, 8.0f, 1.0f)); });
  Assets::addMesh("masking_wall", [] { return pf::mesh::quad(36.0f, 10.0f); });
  Assets::addMesh("hall_wall", [] { return pf::mesh::quad(120.0f, 50.0f); });
  Assets::addMesh("hall_floor", [] { return pf::mesh::grid(80.0f, 140.0f, 1, 1); });
  // The big ones in pieces: without threads each takes several frames.
  Assets::addTextureInSteps("lane_wood", laneWood);
  Assets::addTextureInSteps("lane_marks", laneMarks);
  Assets::addTexture("gutter_metal", gutterTex);
  Assets::addTexture("kickback_art", kickbackTex);
  Assets::addTexture("cushion_cloth", cushionTex);
  Assets::addTextureInSteps("masking_art", maskingTex);
  Assets::addTexture("pit_floor", pitTex);
  Assets::addTexture("hall_floor", floorTex);
  Assets::addTextureInSteps("hall_wall", hallWallTex);
}

}  // namespace gen
