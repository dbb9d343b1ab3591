#pragma once
// Renderer-wide settings that effects change while they draw.
namespace pf {

struct RenderSettings {
  /// Lights shaded per pixel (specular highlights); 0 keeps only the cheap
  /// diffuse and ambient terms.
  static int pixelLightCount;
  /// Back-face culling reversed (mirrored views).
  static bool invertCulling;
};

}  // namespace pf
