#pragma once
// Procedural mesh building: the primitives the content generators combine.
// Engine back end, open to the content generators that build meshes with it.
#include <vector>

#include "platform/render/MeshData.h"

namespace pf::mesh {

/// Axis-aligned box of size centred on center, uv 0..1 per face.
MeshData box(const Vec3& size, const Vec3& center = Vec3(0.0f));
/// Flat grid on y = 0, x in [-sx/2, sx/2], z in [-sz/2, sz/2], facing up;
/// uv u along x, v along z, both 0..1.
MeshData grid(float sx, float sz, int nx, int nz);
/// Sphere of radius, smooth normals; uv: u around y (0..1), v from the
/// bottom pole (0) to the top (1).
MeshData sphere(float radius, int slices, int stacks);
/// Solid of revolution about y. profile holds (radius, y) from bottom to top;
/// normals are smooth along the profile; uv u around, v = profile index
/// fraction mapped by y between the first and last point.
MeshData lathe(const std::vector<Vec2>& profile, int segments);
/// Disc of radius on y = 0 facing up; uv maps the disc into 0..1.
MeshData disc(float radius, int segments);
/// Quad of w x h in the xy plane facing -z (towards a camera looking +z).
MeshData quad(float w, float h);
/// Concave channel along z: the inside of a half cylinder of radius,
/// bottom at y = -radius, open at the top; uv u across, v along.
MeshData channel(float radius, float length, int segments);

/// Appends m transformed by xf (normals by its inverse transpose).
void append(MeshData& into, const MeshData& m, const Mat4& xf = Mat4(1.0f));
/// Sets every vertex colour.
void tint(MeshData& m, const Vec4& c);
/// Reorders each triangle so its winding agrees with its vertex normals.
void fixWinding(MeshData& m);

}  // namespace pf::mesh
