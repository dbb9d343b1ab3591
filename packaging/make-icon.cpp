// Writes the game's icon as a PNG at build time: make-icon SIZE FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/gen/ui/UiArt.h"
#include "platform/render/Png.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make-icon SIZE FILE (SIZE 16 to 1024)\n");
    return 2;
  }
  const pf::ImageData img = gen::ui::appIcon(size);
  // The image runs bottom row first; PNG rows run from the top.
  std::vector<uint8_t> top(img.rgba.size());
  const size_t row = static_cast<size_t>(size) * 4;
  for (int y = 0; y < size; ++y)
    std::memcpy(&top[static_cast<size_t>(y) * row], &img.rgba[static_cast<size_t>(size - 1 - y) * row], row);
  return pf::writePng(argv[2], size, size, top) ? 0 : 1;
}
