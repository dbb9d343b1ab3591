// Writes the game's icon as a PNG at build time: make-icon SIZE FILE
// [maskable] (the web app's icon a launcher cuts to its own shape).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/gen/ui/UiArt.h"
#include "platform/render/Png.h"

int main(int argc, char** argv) {
  const bool maskable = argc == 4 && std::string(argv[3]) == "maskable";
  const int size = argc == 3 || maskable ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make-icon SIZE FILE [maskable] (SIZE 16 to 1024)\n");
    return 2;
  }
  const pf::ImageData img = gen::ui::appIcon(size, maskable);
  return pf::writePng(argv[2], size, size, img.rowsTopFirst()) ? 0 : 1;
}
