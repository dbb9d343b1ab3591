/*
 * Encodes RGBA pixels as PNG files through stb, and packs pixel buffers in memory as deflated
 * differences. writePng collects the encoded bytes in a string and hands them to Files in one
 * write. packPixels and unpackPixels are a pair: the packed bytes hold neither width nor size, so
 * the caller must keep both and pass the same width back.
 */
#include "platform/render/Png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"
#include "platform/Log.h"

namespace pf {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // The encoder reads width x height x 4 bytes without knowing the buffer's length.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    logError("png " + path + ": no image to write");
    return false;
  }
  std::string out;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4)) {
    logError("png " + path + ": encoding failed");
    return false;
  }
  return Files::writeAtomic(path, out);
}

std::vector<uint8_t> packPixels(const std::vector<uint8_t>& rgba, int width) {
  std::vector<uint8_t> diff(rgba.size());
  const size_t row = static_cast<size_t>(std::max(width, 1)) * 4;
  // Differences wrap modulo 256: 250 followed by 10 stores 16, and 250 + 16 wraps back to 10. Each
  // row starts afresh with its first pixel stored whole.
  for (size_t i = 0; i < rgba.size(); ++i)
    diff[i] = static_cast<uint8_t>(rgba[i] - (i % row >= 4 ? rgba[i - 4] : 0));
  int n = 0;
  // Quality 5: a little larger than the best, several times faster.
  unsigned char* z = stbi_zlib_compress(diff.data(), static_cast<int>(diff.size()), &n, 5);
  std::vector<uint8_t> out;
  if (z) out.assign(z, z + n);
  STBIW_FREE(z);
  return out;
}

bool unpackPixels(const std::vector<uint8_t>& packed, int width, size_t size, std::vector<uint8_t>& rgba) {
  int n = 0;
  char* raw = stbi_zlib_decode_malloc(reinterpret_cast<const char*>(packed.data()), static_cast<int>(packed.size()), &n);
  if (!raw) return false;
  // On a wrong size, as on a failed decode, rgba is left untouched.
  const bool ok = static_cast<size_t>(n) == size;
  if (ok) {
    rgba.assign(raw, raw + n);
    const size_t row = static_cast<size_t>(std::max(width, 1)) * 4;
    // Must run forwards: the pixel before has to be restored already.
    for (size_t i = 0; i < rgba.size(); ++i)
      if (i % row >= 4) rgba[i] = static_cast<uint8_t>(rgba[i] + rgba[i - 4]);
  }
  STBI_FREE(raw);
  return ok;
}

}  // namespace pf
