#include "platform/GenCache.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/render/Png.h"
#ifdef __EMSCRIPTEN__
#include "platform/WebPage.h"
#endif

namespace fs = std::filesystem;

namespace pf {
namespace {

constexpr char MAGIC[8] = {'P', 'D', 'G', 'C', 'A', 'C', 'H', '1'};
constexpr size_t MAX_KEY = 4096;

struct State {
  std::mutex mu;
  std::string dir;
  uint64_t limit = GenCache::DEFAULT_LIMIT;
  std::map<std::string, std::string> versions;
  GenCache::Stats stats;
  bool counted = false;  // stats.bytes holds the folder's size
};
State& state() {
  static State s;
  return s;
}

// A damage check, not a secret: eight bytes a round, so a music track's
// megabytes cost well under a millisecond a megabyte.
uint64_t hashBytes(std::string_view b) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ b.size();
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < b.size(); ++i) h = (h ^ static_cast<uint8_t>(b[i])) * 0x100000001b3ull;
  h ^= h >> 32;
  return h * 0xff51afd7ed558ccdull;
}

void putU64(std::string& s, uint64_t v) {
  for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
uint64_t getU64(std::string_view s, size_t at) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(s[at + static_cast<size_t>(k)])) << (8 * k);
  return v;
}

// Names become file names: letters, digits, '_' and '-' kept, the rest
// spelled as hex, so no name can leave the folder.
std::string fileName(const std::string& kind, const std::string& name) {
  static const char* hex = "0123456789abcdef";
  std::string out = kind + "-";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '-') out.push_back(static_cast<char>(c));
    else {
      out.push_back('.');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out + ".bin";
}

std::string keyOf(const std::string& version, std::string_view inputs) {
  std::string k = version;
  k.push_back('\n');
  k.append(inputs);
  return k;
}

// The folder's size, counted once (caller holds the lock).
void countFolder(State& s) {
  if (s.counted) return;
  s.counted = true;
  s.stats.bytes = 0;
  std::error_code ec;
  for (fs::directory_iterator it(s.dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".bin") s.stats.bytes += it->file_size(ec);
}

// Drops the oldest entries until `need` more bytes fit (caller holds the
// lock); false when they cannot.
bool makeRoom(State& s, uint64_t need, const fs::path& keep) {
  if (need > s.limit) return false;
  if (s.stats.bytes + need <= s.limit) return true;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  std::error_code ec;
  for (fs::directory_iterator it(s.dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".bin" && it->path() != keep)
      files.emplace_back(it->last_write_time(ec), it->path());
  std::sort(files.begin(), files.end());
  for (auto& [t, p] : files) {
    if (s.stats.bytes + need <= s.limit) break;
    const uint64_t size = fs::file_size(p, ec);
    if (!ec && fs::remove(p, ec)) s.stats.bytes -= std::min(s.stats.bytes, size);
  }
  return s.stats.bytes + need <= s.limit;
}

void persist() {
#ifdef __EMSCRIPTEN__
  web::persistFiles();  // the folder lives in memory until copied to IndexedDB
#endif
}

struct ImageHeader {
  int width = 0, height = 0;
  bool repeat = true, mipmaps = true;
};
std::string imageHeader(const ImageData& img) {
  std::string s;
  putU64(s, static_cast<uint64_t>(img.width));
  putU64(s, static_cast<uint64_t>(img.height));
  s.push_back(img.repeat ? 1 : 0);
  s.push_back(img.mipmaps ? 1 : 0);
  return s;
}
constexpr size_t IMAGE_HEADER = 18;
bool readImageHeader(std::string_view b, ImageData& shape) {
  if (b.size() < IMAGE_HEADER) return false;
  const uint64_t w = getU64(b, 0), h = getU64(b, 8);
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  shape = ImageData();
  shape.width = static_cast<int>(w);
  shape.height = static_cast<int>(h);
  shape.repeat = b[16] != 0;
  shape.mipmaps = b[17] != 0;
  return true;
}

}  // namespace

void GenCache::open(const std::string& dir, uint64_t limitBytes) {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.dir = dir;
  while (s.dir.size() > 1 && s.dir.back() == '/') s.dir.pop_back();
  s.limit = limitBytes;
  s.stats = Stats();
  s.counted = false;
}

bool GenCache::enabled() {
  std::lock_guard lock(state().mu);
  return !state().dir.empty();
}

std::string GenCache::dir() {
  std::lock_guard lock(state().mu);
  return state().dir;
}

void GenCache::setVersion(const std::string& kind, const std::string& version) {
  std::lock_guard lock(state().mu);
  state().versions[kind] = version;
}

std::string GenCache::version(const std::string& kind) {
  std::lock_guard lock(state().mu);
  auto it = state().versions.find(kind);
  return it == state().versions.end() ? std::string() : it->second;
}

std::string GenCache::pathOf(const std::string& kind, const std::string& name) {
  return dir() + "/" + fileName(kind, name);
}

std::optional<std::string> GenCache::load(const std::string& kind, const std::string& name, std::string_view inputs) {
  State& s = state();
  std::string path, key;
  uint64_t limit;
  {
    std::lock_guard lock(s.mu);
    if (s.dir.empty()) return std::nullopt;
    path = s.dir + "/" + fileName(kind, name);
    key = keyOf(s.versions[kind], inputs);
    limit = s.limit;
  }
  Files::ReadResult r = Files::read(path, static_cast<size_t>(limit) + MAX_KEY + 64);
  auto miss = [&](bool damaged) -> std::optional<std::string> {
    std::lock_guard lock(s.mu);
    ++s.stats.misses;
    if (damaged) {
      ++s.stats.damaged;
      logInfo("cache: " + fileName(kind, name) + " is damaged; made again");
      std::error_code ec;
      const uint64_t size = fs::file_size(path, ec);
      if (!ec && fs::remove(path, ec) && s.counted) s.stats.bytes -= std::min(s.stats.bytes, size);
    }
    return std::nullopt;
  };
  if (!r.text) return miss(!r.missing);
  const std::string& f = *r.text;
  // magic, key length, key, payload length, payload hash, payload
  if (f.size() < sizeof MAGIC + 8 || std::memcmp(f.data(), MAGIC, sizeof MAGIC) != 0) return miss(true);
  const uint64_t keyLen = getU64(f, sizeof MAGIC);
  if (keyLen > MAX_KEY || f.size() < sizeof MAGIC + 8 + keyLen + 16) return miss(true);
  const size_t keyAt = sizeof MAGIC + 8;
  // Another version's entry is not damaged, only stale: the new one replaces it.
  if (std::string_view(f).substr(keyAt, keyLen) != key) return miss(false);
  const size_t at = keyAt + keyLen;
  const uint64_t len = getU64(f, at), hash = getU64(f, at + 8);
  const size_t body = at + 16;
  if (f.size() - body != len) return miss(true);
  if (hashBytes(std::string_view(f).substr(body)) != hash) return miss(true);
  {
    std::lock_guard lock(s.mu);
    ++s.stats.hits;
  }
  // The payload moved to the front in place: a music track is megabytes.
  std::string out = std::move(*r.text);
  out.erase(0, body);
  return out;
}

bool GenCache::store(const std::string& kind, const std::string& name, std::string_view inputs,
                     std::string_view bytes) {
  State& s = state();
  std::unique_lock lock(s.mu);
  if (s.dir.empty()) return false;
  const std::string key = keyOf(s.versions[kind], inputs);
  if (key.size() > MAX_KEY) return false;
  const fs::path path = fs::path(s.dir) / fileName(kind, name);
  std::string head(MAGIC, sizeof MAGIC);
  putU64(head, key.size());
  head += key;
  putU64(head, bytes.size());
  putU64(head, hashBytes(bytes));
  const uint64_t size = head.size() + bytes.size();
  Files::makeDirs(s.dir);
  countFolder(s);
  std::error_code ec;
  const uint64_t old = fs::exists(path, ec) ? fs::file_size(path, ec) : 0;
  s.stats.bytes -= std::min(s.stats.bytes, ec ? 0 : old);
  if (!makeRoom(s, size, path)) {
    fs::remove(path, ec);
    return false;
  }
  // Reserved now, so writers on other threads count it; written unlocked.
  s.stats.bytes += size;
  lock.unlock();
  // A torn write is caught by the length and hash when read, so no fsync:
  // the worst a power cut costs is making one entry again.
  // Of this process and this write: the folder is shared by every run of the
  // player's (two games, a test beside a game) and by this run's workers.
  static std::atomic<unsigned> serial{0};
  const fs::path tmp = path.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  bool ok;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ok = static_cast<bool>(out);
  }
  if (ok) {
    fs::rename(tmp, path, ec);
    ok = !ec;
  }
  lock.lock();
  if (!ok) {
    fs::remove(tmp, ec);
    s.stats.bytes -= std::min(s.stats.bytes, size);
    // Once: a folder that cannot be written fails every entry alike.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) logInfo("cache: could not keep " + path.filename().string() + " in " + s.dir);
    return false;
  }
  ++s.stats.stored;
  lock.unlock();
  persist();
  return true;
}

// An image entry: its shape, then its pixels packed ('z') or as they are
// ('r'). A browser keeps them as they are: packing is a third of the cost of
// making the art, and there it is the page's one thread that would pay.
namespace {
constexpr char PACKED = 'z', RAW = 'r';
#ifdef __EMSCRIPTEN__
std::atomic<bool> g_packImages{false};
#else
std::atomic<bool> g_packImages{true};
#endif

std::optional<std::string> loadImageEntry(const std::string& name, ImageData& shape, char& form) {
  std::optional<std::string> b = GenCache::load("art", name, "image");
  if (!b || b->size() < IMAGE_HEADER + 1 || !readImageHeader(*b, shape)) return std::nullopt;
  form = (*b)[IMAGE_HEADER];
  b->erase(0, IMAGE_HEADER + 1);
  return b;
}
void storeImageEntry(const std::string& name, const ImageData& shape, char form, std::string_view pixels) {
  std::string b = imageHeader(shape);
  b.push_back(form);
  b.append(pixels);
  GenCache::store("art", name, "image", b);
}
}  // namespace

std::optional<ImageData> GenCache::loadImage(const std::string& name) {
  ImageData img;
  char form = 0;
  std::optional<std::string> b = loadImageEntry(name, img, form);
  if (!b) return std::nullopt;
  const size_t size = static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4;
  if (form == RAW) {
    if (b->size() != size) return std::nullopt;
    img.rgba.assign(b->begin(), b->end());
    return img;
  }
  if (form != PACKED) return std::nullopt;
  const std::vector<uint8_t> bytes(b->begin(), b->end());
  if (!unpackPixels(bytes, img.width, size, img.rgba)) return std::nullopt;
  return img;
}

void GenCache::storeImage(const std::string& name, const ImageData& img) {
  if (!enabled() || img.rgba.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4) return;
  if (!g_packImages.load(std::memory_order_relaxed)) {
    storeImageEntry(name, img, RAW, std::string_view(reinterpret_cast<const char*>(img.rgba.data()), img.rgba.size()));
    return;
  }
  const std::vector<uint8_t> packed = packPixels(img.rgba, img.width);
  if (packed.empty()) return;
  storePackedImage(name, img, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
}

bool GenCache::loadPackedImage(const std::string& name, ImageData& shape, std::string& packed) {
  char form = 0;
  std::optional<std::string> b = loadImageEntry(name, shape, form);
  // Kept as it is (made where it was asked for at once): made again, and
  // then kept packed.
  if (!b || form != PACKED) return false;
  packed = std::move(*b);
  return true;
}

void GenCache::setPackImages(bool pack) { g_packImages.store(pack, std::memory_order_relaxed); }

void GenCache::storePackedImage(const std::string& name, const ImageData& shape, std::string_view packed) {
  storeImageEntry(name, shape, PACKED, packed);
}

GenCache::Stats GenCache::stats() {
  State& s = state();
  std::lock_guard lock(s.mu);
  if (!s.dir.empty()) countFolder(s);
  return s.stats;
}

}  // namespace pf
