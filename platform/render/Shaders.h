#pragma once
// GLSL ES 3.00 sources of the one surface shader every material draws with.
namespace pf::shaders {
extern const char* const SURFACE_VS;
extern const char* const SURFACE_FS;
}  // namespace pf::shaders
