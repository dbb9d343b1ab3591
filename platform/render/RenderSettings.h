#pragma once
// Renderer-wide settings that effects change while they draw.
// Engine back end, open to the effects that draw through the renderer (the lane mirror).
namespace pf {

struct RenderSettings {
  /// Lights shaded per pixel (specular highlights); 0 keeps only the cheap
  /// diffuse and ambient terms.
  static int pixelLightCount;
  /// Back-face culling reversed (mirrored views).
  static bool invertCulling;
};

}  // namespace pf
