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
  /// Samples per pixel of the screen buffer: 1, 2 or 4; 0 chooses by screen
  /// size (samplesFor). Read when the screen buffer is made.
  static int multisampling;
  /// Automatic choice: 4 on small screens, 2 from 720 pixels across, none from
  /// 1080, where pixels are too small for jagged edges to show and the extra
  /// samples would cost 50 MB or more; never more than the device offers.
  static int samplesFor(int width, int height, int deviceMax);
};

}  // namespace pf
