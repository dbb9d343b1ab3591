/*
 * Builds indexed triangle meshes from formulas. The primitives push vertices with their normals
 * first, then indices without regard to winding; fixWinding then turns the triangles to agree with
 * the normals, so a wrong normal also flips faces. Bounds are computed last, from the finished
 * positions, and the renderer culls by them. append joins a transformed copy of one mesh onto
 * another and refreshes the bounds of the result.
 */
#include "platform/render/MeshBuilder.h"

#include <glm/gtc/constants.hpp>

namespace pf {

// Starts from the first vertex, not from zero, so a mesh lying between x = 5 and 7 does not get a
// box reaching back to the origin. Must run again after positions change.
void MeshData::computeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vec3(0.0f);
    return;
  }
  boundsMin = boundsMax = vertices[0].position;
  for (const Vertex& v : vertices) {
    boundsMin = glm::min(boundsMin, v.position);
    boundsMax = glm::max(boundsMax, v.position);
  }
}

namespace mesh {
namespace {

// Split along the a-c diagonal, so the corners must be given in order around the edge.
void addQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// Rows x cols grid of vertices already pushed from base, joined into quads.
void joinGrid(MeshData& m, uint32_t base, int rows, int cols) {
  // With 3 rows of 4, row 1 column 2 is vertex 6, joined with 7, 11 and 10; the last row and
  // column only close quads.
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      const uint32_t i = base + static_cast<uint32_t>(r * cols + c);
      addQuad(m, i, i + 1, i + 1 + static_cast<uint32_t>(cols), i + static_cast<uint32_t>(cols));
    }
}

}  // namespace

MeshData box(const Vec3& size, const Vec3& center) {
  MeshData m;
  const Vec3 h = size * 0.5f;
  // Each face: normal, and two axes spanning it.
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& nn : n) {
    // The spanning axis must not be parallel to the normal, or the cross product would be zero;
    // the y faces therefore take x.
    const Vec3 u = std::fabs(nn.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const Vec3 v = glm::cross(nn, u);
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vec2& c : corners) {
      Vertex vx;
      // Size (2, 4, 6) gives h = (1, 2, 3), so the first corner of the +x face is (1, -2, -3).
      // Faces share no vertices, which keeps the edges sharp.
      vx.position = center + (nn + u * c.x + v * c.y) * h;
      vx.normal = nn;
      vx.uv = c * 0.5f + 0.5f;
      m.vertices.push_back(vx);
    }
    addQuad(m, base, base + 1, base + 2, base + 3);
  }
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData grid(float sx, float sz, int nx, int nz) {
  MeshData m;
  // At least one cell each way, so the uv divisions never divide by zero.
  nx = std::max(nx, 1);
  nz = std::max(nz, 1);
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i <= nx; ++i) {
      Vertex v;
      v.uv = Vec2(static_cast<float>(i) / static_cast<float>(nx), static_cast<float>(j) / static_cast<float>(nz));
      v.position = Vec3((v.uv.x - 0.5f) * sx, 0.0f, (v.uv.y - 0.5f) * sz);
      v.normal = Vec3(0, 1, 0);
      m.vertices.push_back(v);
    }
  joinGrid(m, 0, nz + 1, nx + 1);
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData sphere(float radius, int slices, int stacks) {
  MeshData m;
  for (int j = 0; j <= stacks; ++j) {
    const float v = static_cast<float>(j) / static_cast<float>(stacks);
    // v = 0 is -90 degrees, the bottom pole; v = 0.5 is the equator.
    const float phi = (v - 0.5f) * glm::pi<float>();
    // The last column repeats the first column's positions with u = 1 instead of 0, so the texture
    // does not run backwards across the seam.
    for (int i = 0; i <= slices; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(slices);
      const float th = u * glm::two_pi<float>();
      Vertex vx;
      vx.normal = Vec3(std::cos(phi) * std::sin(th), std::sin(phi), std::cos(phi) * std::cos(th));
      vx.position = vx.normal * radius;
      vx.uv = Vec2(u, v);
      m.vertices.push_back(vx);
    }
  }
  joinGrid(m, 0, stacks + 1, slices + 1);
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData lathe(const std::vector<Vec2>& profile, int segments) {
  MeshData m;
  // One point spans no surface: the mesh comes back empty.
  if (profile.size() < 2) return m;
  const float y0 = profile.front().y, y1 = profile.back().y;
  const size_t n = profile.size();
  for (size_t j = 0; j < n; ++j) {
    // Profile tangent from the neighbours gives the smooth normal.
    const Vec2 a = profile[j == 0 ? 0 : j - 1], b = profile[j + 1 < n ? j + 1 : n - 1];
    Vec2 t = b - a;
    // Neighbours that coincide have no direction to normalize; the profile is taken as climbing
    // straight up.
    if (glm::length(t) < 1e-6f) t = Vec2(0, 1);
    t = glm::normalize(t);
    const Vec2 nrm(t.y, -t.x);  // outward for a profile climbing in y
    for (int i = 0; i <= segments; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(segments);
      const float th = u * glm::two_pi<float>();
      const float s = std::sin(th), c = std::cos(th);
      Vertex vx;
      vx.position = Vec3(profile[j].x * s, profile[j].y, profile[j].x * c);
      Vec3 nn(nrm.x * s, nrm.y, nrm.x * c);
      vx.normal = glm::length(nn) > 1e-6f ? glm::normalize(nn) : Vec3(0, 1, 0);
      vx.uv = Vec2(u, y1 > y0 ? (profile[j].y - y0) / (y1 - y0) : 0.0f);
      m.vertices.push_back(vx);
    }
  }
  joinGrid(m, 0, static_cast<int>(n), segments + 1);
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData disc(float radius, int segments) {
  MeshData m;
  Vertex c;
  c.uv = Vec2(0.5f);
  m.vertices.push_back(c);
  for (int i = 0; i <= segments; ++i) {
    const float th = static_cast<float>(i) / static_cast<float>(segments) * glm::two_pi<float>();
    Vertex v;
    v.position = Vec3(std::cos(th) * radius, 0.0f, std::sin(th) * radius);
    v.uv = Vec2(std::cos(th), std::sin(th)) * 0.5f + 0.5f;
    m.vertices.push_back(v);
  }
  // The rim holds segments + 1 points, the last on top of the first. With 3 segments the last
  // triangle is 0, 3, 4.
  for (int i = 0; i < segments; ++i)
    m.indices.insert(m.indices.end(), {0u, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 2)});
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData quad(float w, float h) {
  MeshData m;
  const Vec2 c[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Vec2& k : c) {
    Vertex v;
    v.position = Vec3((k.x - 0.5f) * w, (k.y - 0.5f) * h, 0.0f);
    v.normal = Vec3(0, 0, -1);
    v.uv = k;
    m.vertices.push_back(v);
  }
  addQuad(m, 0, 1, 2, 3);
  fixWinding(m);
  m.computeBounds();
  return m;
}

MeshData channel(float radius, float length, int segments) {
  MeshData m;
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= segments; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(segments);
      // u = 0.5 gives 270 degrees, the bottom at y = -radius.
      const float th = glm::pi<float>() * (1.0f + u);  // from the left rim down and up to the right
      Vertex v;
      v.position = Vec3(std::cos(th) * radius, std::sin(th) * radius, (static_cast<float>(j) - 0.5f) * length);
      v.normal = -Vec3(std::cos(th), std::sin(th), 0.0f);  // inward: we see the inside
      v.uv = Vec2(u, static_cast<float>(j));
      m.vertices.push_back(v);
    }
  joinGrid(m, 0, 2, segments + 1);
  fixWinding(m);
  m.computeBounds();
  return m;
}

void append(MeshData& into, const MeshData& m, const Mat4& xf) {
  const uint32_t base = static_cast<uint32_t>(into.vertices.size());
  // Keeps normals perpendicular under uneven scaling. xf must be invertible, so no axis may be
  // scaled to zero.
  const glm::mat3 nxf = glm::transpose(glm::inverse(glm::mat3(xf)));
  for (Vertex v : m.vertices) {
    v.position = Vec3(xf * Vec4(v.position, 1.0f));
    v.normal = glm::normalize(nxf * v.normal);
    into.vertices.push_back(v);
  }
  for (uint32_t i : m.indices) into.indices.push_back(base + i);
  // A mirroring transform flips windings; the normals still know outside.
  if (glm::determinant(glm::mat3(xf)) < 0.0f) fixWinding(into);
  into.computeBounds();
}

void tint(MeshData& m, const Vec4& c) {
  for (Vertex& v : m.vertices) v.color = c;
}

// Compares each face's cross product with the sum of its corner normals and swaps two corners when
// they disagree. Triangles without area, as at a sphere's poles, give 0 and stay as they are.
void fixWinding(MeshData& m) {
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
    const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) std::swap(m.indices[t + 1], m.indices[t + 2]);
  }
}

}  // namespace mesh
}  // namespace pf
