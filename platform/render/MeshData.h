#pragma once
// CPU-side mesh: what generators build and the renderer uploads.
// Engine back end, open to the content generators that fill it.
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace pf {

struct Vertex {
  Vec3 position{0.0f};  ///< object space, world units
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec2 uv{0.0f};
  Vec4 color{1.0f};  ///< multiplies the material colour (baked light, tints)
};

/// Indexed triangles. Front faces wind so that cross(b - a, c - a) points out.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};

  size_t triangleCount() const { return indices.size() / 3; }
  void computeBounds();
};

}  // namespace pf
