#pragma once
// GLSL ES 3.00 sources of the one surface shader every material draws with,
// and the compile-and-link step every shader program of the game goes through.
// Engine back end: only the engine (platform/) includes this header.
#include <string>

namespace pf::shaders {
extern const char* const SURFACE_VS;
extern const char* const SURFACE_FS;

/// Compiles and links a program from vertex and fragment sources; 0 with the
/// driver's message in err when either step fails. Needs a current context.
unsigned buildProgram(const char* vertexSrc, const char* fragmentSrc, std::string& err);
}  // namespace pf::shaders
