#pragma once
// An image made a piece at a time, so a build without worker threads can
// spread a big generated texture over several frames (platform/Jobs).
// Engine back end, open to the content generators that paint images.
#include <memory>

#include "platform/render/ImageData.h"

namespace pf {

class ImageWork {
 public:
  virtual ~ImageWork() = default;
  /// Makes the next piece (a few milliseconds of work); true once the
  /// image is complete.
  virtual bool step() = 0;
  /// The complete image, once step has returned true; called once.
  virtual ImageData take() = 0;
  /// Every remaining piece here, then the image.
  ImageData finish() {
    while (!step()) {
    }
    return take();
  }
};

}  // namespace pf
