// Writes the game's icon as a PNG at build time: make-icon SIZE FILE.
#include <cstdio>
#include <cstdlib>

#include "content/gen/ui/UiArt.h"
#include "platform/render/Png.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make-icon SIZE FILE (SIZE 16 to 1024)\n");
    return 2;
  }
  const pf::ImageData img = gen::ui::appIcon(size);
  return pf::writePng(argv[2], size, size, img.rowsTopFirst()) ? 0 : 1;
}
