/*
 * Holds the GLSL for the surface shader and turns source pairs into linked GL programs. The vertex
 * stage builds world position, normal and tinted colour from per-instance attributes and passes
 * them on, with the object-space and clip positions, to the fragment stage, which shades them.
 * buildProgram compiles both stages through one helper, links them and hands back a program name,
 * or 0 with the driver's log in err. GL objects made on the way are released on each failure path,
 * so a failed build leaves nothing for the caller to free.
 */
#include "platform/render/Shaders.h"

#include <GLES3/gl3.h>

namespace pf::shaders {

// Per-instance model matrix (locations 4-7) and tint (8) let equal meshes
// with equal materials draw in one instanced call.
const char* const SURFACE_VS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aM0;
layout(location = 5) in vec4 aM1;
layout(location = 6) in vec4 aM2;
layout(location = 7) in vec4 aM3;
layout(location = 8) in vec4 aTint;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vObj;
out vec4 vClip;
void main() {
  mat4 m = mat4(aM0, aM1, aM2, aM3);
  vec4 w = m * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = transpose(inverse(mat3(m))) * aNormal;
  vUv = aUv;
  vColor = aColor * aTint;
  vObj = aPos;
  gl_Position = uViewProj * w;
  vClip = gl_Position;
}
)";

// The colour is built in a fixed order: texture and tints, overlay, holes, lighting with
// reflection, then fog, which unlit surfaces get too. Alpha comes from the texture and tints
// alone. Holes are cones around directions in object space, so they turn with the mesh; w is the
// cosine of the cone's half angle. With w 0.95 and a fragment at cosine 0.96, t is 0.2 and the
// grey falls from 0.25 to about 0.11. The #version line must stay first in the string, so nothing
// may go before it.
const char* const SURFACE_FS = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vObj;
in vec4 vClip;
uniform sampler2D uMain;
uniform sampler2D uOverlay;
uniform sampler2D uRefl;
uniform vec4 uColor;
uniform vec2 uTiling;
uniform int uLit;
uniform int uUseOverlay;
uniform vec3 uLightDir;     // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec3 uCamPos;
uniform float uSpec;
uniform float uShin;
uniform float uEnv;
uniform float uRim;
uniform float uReflect;
uniform vec2 uReflTexel;
uniform int uHoleCount;
uniform vec4 uHoles[3];
uniform vec3 uFogColor;
uniform vec2 uFog;          // start, end; end <= start: none
out vec4 outColor;

// The hall as a glossy surface sees it: a dark ceiling with rows of warm
// lights over the lanes, a dim floor.
vec3 hall(vec3 r) {
  float up = clamp(r.y, -1.0, 1.0);
  vec3 c = mix(vec3(0.05, 0.05, 0.08), vec3(0.18, 0.2, 0.3), smoothstep(-0.3, 0.6, up));
  float rows = smoothstep(0.55, 0.95, abs(sin(r.z * 5.0 + r.x * 0.5)));
  c += vec3(1.0, 0.93, 0.8) * rows * smoothstep(0.35, 0.8, up) * 1.4;
  c += vec3(0.5, 0.6, 1.0) * pow(max(0.0, 1.0 - abs(r.x)), 8.0) * smoothstep(0.0, 0.3, up) * 0.3;
  return c;
}

void main() {
  vec4 albedo = texture(uMain, vUv * uTiling) * uColor * vColor;
  if (uUseOverlay != 0) {
    vec4 o = texture(uOverlay, vUv);
    albedo.rgb = mix(albedo.rgb, o.rgb, o.a);
  }
  float specMask = 1.0;
  if (uHoleCount > 0) {
    vec3 d = normalize(vObj);
    for (int i = 0; i < 3; ++i) {
      if (i >= uHoleCount) break;
      float c = dot(d, uHoles[i].xyz);
      float edge = uHoles[i].w;
      if (c > edge) {
        // Inside the hole: dark, with a lit lip on the far side.
        float t = clamp((c - edge) / (1.0 - edge), 0.0, 1.0);
        albedo.rgb = mix(vec3(0.25), vec3(0.015), smoothstep(0.0, 0.35, t));
        specMask = 0.2;
      } else if (c > edge - 0.004) {
        albedo.rgb *= 0.6;
      }
    }
  }
  vec3 col = albedo.rgb;
  if (uLit != 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCamPos - vWorld);
    float diff = max(dot(n, uLightDir), 0.0);
    vec3 amb = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
    vec3 h = normalize(uLightDir + v);
    float spec = pow(max(dot(n, h), 0.0), uShin) * uSpec * specMask;
    float fres = pow(1.0 - max(dot(n, v), 0.0), 5.0);
    col = albedo.rgb * (amb + diff * uLightColor) + spec * uLightColor;
    if (uEnv > 0.0) col += hall(reflect(-v, n)) * uEnv * mix(0.35, 1.0, fres) * specMask;
    col += uRim * fres * uAmbSky;
    if (uReflect > 0.0) {
      // Projective lookup of the mirrored view; the small texture stretched
      // over the screen gives the soft, polished-wood look by itself.
      vec2 uv = vClip.xy / vClip.w * 0.5 + 0.5 + n.xz * uReflTexel * 2.0;
      vec3 r = texture(uRefl, uv).rgb;
      // Half of it mirrors (the image replaces some of the surface, so its
      // stripes and shadows show), half is laid on as light on light (a
      // screen blend): a white pin mirrored on the pale deck reads as a
      // reflection, not a blown-out smear.
      float k = uReflect * mix(0.55, 1.0, fres);
      vec3 base = mix(col * (1.0 - 0.35 * k), r, 0.5 * k);
      col = base + r * (0.5 * k) * (1.0 - clamp(base, 0.0, 1.0));
    }
  }
  if (uFog.y > uFog.x) {
    float f = clamp((distance(uCamPos, vWorld) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
    col = mix(col, uFogColor, f);
  }
  outColor = vec4(col, albedo.a);
}
)";

namespace {
// Returns a shader the caller must delete, or 0 with err filled and nothing left to delete. On
// success err is not touched.
GLuint compile(GLenum kind, const char* src, std::string& err) {
  GLuint s = glCreateShader(kind);
  // The null length array makes GL read the source up to its terminating zero.
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero filled, so err becomes an empty string if the driver writes no log. Longer logs are cut
    // to 2047 characters and the terminator.
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    err = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// The caller owns the returned program. Look at err only after a 0, as success leaves its old text
// in place.
unsigned buildProgram(const char* vertexSrc, const char* fragmentSrc, std::string& err) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertexSrc, err);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSrc, err);
  if (!fs) {
    // The shared clean-up after linking is not reached from here, so the vertex shader has to be
    // released now.
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL keeps it until the program lets go of it. Doing
  // this before the status check serves both the good and the failed link.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  // glLinkProgram returns nothing, so the result has to be asked for.
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    err = log;
    // Also frees the two shaders marked above, which the program was still holding.
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace pf::shaders
