// The close-up after every ball, the moment players watch most: from the ball
// reaching the pins until the rack is reset, every standing pin's top is
// inside the game camera's picture and nothing the renderer draws opaque lies
// between it and the camera. Geometry only (the scene's own meshes, placed
// as drawn), so it needs no GL context.
#include <cmath>
#include <set>

#include "GameFixture.h"
#include "platform/Camera.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/render/Assets.h"

namespace {

using CloseUp = GameFixture;

// Where segment a→b first meets triangle (p, q, r), as a fraction of it; -1 if not.
float segmentHitsTriangle(pf::Vec3 a, pf::Vec3 b, pf::Vec3 p, pf::Vec3 q, pf::Vec3 r) {
  const pf::Vec3 d = b - a, e1 = q - p, e2 = r - p, h = glm::cross(d, e2);
  const float det = glm::dot(e1, h);
  if (std::fabs(det) < 1e-9f) return -1.0f;
  const pf::Vec3 s = a - p;
  const float u = glm::dot(s, h) / det;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const pf::Vec3 qv = glm::cross(s, e1);
  const float v = glm::dot(d, qv) / det;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  return glm::dot(e2, qv) / det;
}

bool segmentHitsBox(pf::Vec3 a, pf::Vec3 b, pf::Vec3 lo, pf::Vec3 hi) {
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = b[i] - a[i];
    if (std::fabs(d) < 1e-9f) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    float ta = (lo[i] - a[i]) / d, tb = (hi[i] - a[i]) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

struct Occluder {
  const pf::Node* node;
  const pf::MeshData* mesh;
  pf::Mat4 world;
  pf::Vec3 lo, hi;  // world box
};

// Every mesh the game camera draws opaque, but the pins: one pin before
// another is how a rack looks, not a fault of the framing.
void collect(const pf::Node& n, int mask, const std::set<const pf::Node*>& pins, std::vector<Occluder>& out) {
  if (!n.activeInHierarchy() || pins.count(&n)) return;
  const auto* mr = n.get<pf::MeshRenderer>();
  const pf::MaterialDef* def = mr ? pf::Assets::material(mr->material.name) : nullptr;
  const pf::MeshData* mesh = mr ? pf::Assets::mesh(mr->mesh) : nullptr;
  if (mr && mr->isActiveAndEnabled() && def && !def->transparent() && mesh && (mask & (1 << (n.layer & 31)))) {
    Occluder o{&n, mesh, n.worldMatrix(), pf::Vec3(1e30f), pf::Vec3(-1e30f)};
    for (int c = 0; c < 8; ++c) {
      const pf::Vec3 k((c & 1) ? mesh->boundsMax.x : mesh->boundsMin.x, (c & 2) ? mesh->boundsMax.y : mesh->boundsMin.y,
                       (c & 4) ? mesh->boundsMax.z : mesh->boundsMin.z);
      const pf::Vec3 w = pf::Vec3(o.world * pf::Vec4(k, 1.0f));
      o.lo = glm::min(o.lo, w), o.hi = glm::max(o.hi, w);
    }
    out.push_back(o);
  }
  for (const auto& c : n.children()) collect(*c, mask, pins, out);
}

// What hides point p from the camera at c: the name of the first opaque
// mesh on the way, or empty.
std::string hiddenBy(const std::vector<Occluder>& occluders, pf::Vec3 c, pf::Vec3 p) {
  for (const Occluder& o : occluders) {
    if (!segmentHitsBox(c, p, o.lo - pf::Vec3(1e-3f), o.hi + pf::Vec3(1e-3f))) continue;
    const auto& v = o.mesh->vertices;
    const auto& ix = o.mesh->indices;
    auto at = [&](uint32_t i) { return pf::Vec3(o.world * pf::Vec4(v[i].position, 1.0f)); };
    for (size_t t = 0; t + 2 < ix.size(); t += 3) {
      const float f = segmentHitsTriangle(c, p, at(ix[t]), at(ix[t + 1]), at(ix[t + 2]));
      if (f > 0.0f && f < 0.999f) return o.node->name;
    }
  }
  return {};
}

TEST_F(CloseUp, EveryStandingPinsTopIsInViewFromTheHitToTheReset) {
  const std::pair<int, int> sizes[] = {{540, 960}, {720, 1280}, {1080, 2160}, {768, 1024}, {1280, 720}};
  std::vector<std::string> faults;
  for (auto [w, h] : sizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::filesystem::remove_all(dataDir);
    bootToMenu(w, h);
    runOk(startSingle("Al") + "wait 2\n");
    mainScript& m = game();
    std::set<const pf::Node*> pins;
    for (pf::Node* p : m.pinsObjArray) pins.insert(p);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    // Into either gutter, so every pin stands while the camera comes in from
    // as far to each side as it goes; then down the middle, watching the pins
    // that stay up.
    const std::pair<const char*, float> throws[] = {{"gutter left", 0.0f}, {"gutter right", W}, {"middle", W * 0.5f}};
    for (auto [name, endX] : throws) {
      m.saveData.spinAfterThrow = false;
      runOk("swipe " + std::to_string(W / 2) + " " + std::to_string(H * 0.1f) + " " + std::to_string(endX) + " " +
            std::to_string(H * 0.6f) + " 0.3\nframes 1\n");
      ASSERT_TRUE(m.shotStarted) << size << " " << name;
      const float front = m.pinsObjArray[0]->worldPosition().z - 1.0f;
      int watched = 0;
      for (int guard = 0; guard < 60 * 30 && m.shotStarted; ++guard) {
        engine->frame();
        if (!m.shotStarted || m.thisTransform->worldPosition().z < front) continue;
        ++watched;
        const pf::Camera& cam = *m.cameraObjCamera;
        const pf::Mat4 vp = cam.projectionMatrix() * cam.worldToCameraMatrix();
        const pf::Vec3 eye = cam.node()->worldPosition();
        std::vector<Occluder> occluders;
        for (const auto& s : engine->scenes())
          for (const auto& r : s->roots()) collect(*r, cam.cullingMask, pins, occluders);
        for (size_t k = 0; k < 10; ++k) {
          if (m.fallenArray[k] != 0 || m.pinsObjArray[k]->up().y < 0.95f) continue;  // down, or on its way
          // The crown, and a hair above it, so an edge grazing the top counts.
          for (float above : {0.0f, 0.1f}) {
            const pf::Vec3 top = m.pinTopPoint[k]->worldPosition() + pf::Vec3(0, above, 0);
            const pf::Vec4 clip = vp * pf::Vec4(top, 1.0f);
            const std::string where = size + ", " + name + ", " + std::to_string(watched) +
                                      " frames after the hit: pin " + std::to_string(k + 1) + "'s top";
            if (clip.w <= 0 || std::fabs(clip.x) > clip.w || std::fabs(clip.y) > clip.w) {
              faults.push_back(where + " is out of the picture");
              break;
            }
            const std::string by = hiddenBy(occluders, eye, top);
            if (!by.empty()) {
              faults.push_back(where + " is hidden by " + by);
              break;
            }
          }
        }
      }
      EXPECT_GT(watched, 60) << size << " " << name << ": the close-up was watched";
      // The card that shows after a ball goes with a tap on the lower screen.
      runOk("wait 1\n");
      if (m.scorecardActive)
        runOk("press " + std::to_string(W / 2) + " " + std::to_string(H * 0.15f) + "\nrelease\nwait 1\n");
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << (faults.empty() ? "" : faults.front());
}

}  // namespace
