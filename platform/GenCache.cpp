#include "platform/GenCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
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

// hashBytes over bytes handed in pieces (the same value).
class Hasher {
 public:
  explicit Hasher(uint64_t size) : h_(0x9e3779b97f4a7c15ull ^ size) {}
  void add(std::string_view b) {
    size_t i = 0;
    while (!pend_.empty() && i < b.size()) {
      pend_.push_back(b[i++]);
      if (pend_.size() == 8) {
        word(pend_.data());
        pend_.clear();
      }
    }
    for (; i + 8 <= b.size(); i += 8) word(b.data() + i);
    pend_.append(b.substr(i));
  }
  uint64_t done() {
    uint64_t h = h_;
    for (char c : pend_) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    h ^= h >> 32;
    return h * 0xff51afd7ed558ccdull;
  }

 private:
  void word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h_ = (h_ ^ w) * 0x100000001b3ull;
    h_ ^= h_ >> 29;
  }
  uint64_t h_;
  std::string pend_;
};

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

namespace {

// A lookup that found nothing usable; a damaged file is removed, so the
// entry is made and stored again.
void countMiss(const std::string& kind, const std::string& name, const std::string& path, bool damaged) {
  State& s = state();
  std::lock_guard lock(s.mu);
  ++s.stats.misses;
  if (!damaged) return;
  ++s.stats.damaged;
  logInfo("cache: " + fileName(kind, name) + " is damaged; made again");
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (!ec && fs::remove(path, ec) && s.counted) s.stats.bytes -= std::min(s.stats.bytes, size);
}

}  // namespace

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
    countMiss(kind, name, path, damaged);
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
  Writer w(kind, name, inputs, bytes.size());
  return w.append(bytes) && w.commit();
}

struct GenCache::Writer::Out {
  std::ofstream file;
  Hasher hash;
  std::string block;  // the bytes since the last whole block
  std::vector<uint64_t> blockHashes;
  explicit Out(uint64_t size) : hash(size) {}
};

GenCache::Writer::Writer(const std::string& kind, const std::string& name, std::string_view inputs, uint64_t size)
    : size_(size) {
  State& s = state();
  std::unique_lock lock(s.mu);
  if (s.dir.empty()) return;
  const std::string key = keyOf(s.versions[kind], inputs);
  if (key.size() > MAX_KEY) return;
  const fs::path path = fs::path(s.dir) / fileName(kind, name);
  path_ = path.string();
  std::string head(MAGIC, sizeof MAGIC);
  putU64(head, key.size());
  head += key;
  putU64(head, size);
  hashAt_ = head.size();
  putU64(head, 0);  // the payload's hash, once it is all in
  bodyAt_ = head.size();
  const uint64_t total = head.size() + size;
  Files::makeDirs(s.dir);
  countFolder(s);
  std::error_code ec;
  const uint64_t old = fs::exists(path, ec) ? fs::file_size(path, ec) : 0;
  s.stats.bytes -= std::min(s.stats.bytes, ec ? 0 : old);
  if (!makeRoom(s, total, path)) {
    fs::remove(path, ec);
    return;
  }
  // Reserved now, so writers on other threads count it; written unlocked.
  s.stats.bytes += total;
  reserved_ = total;
  lock.unlock();
  // A torn write is caught by the length and hash when read, so no fsync:
  // the worst a power cut costs is making one entry again.
  // Of this process and this write: the folder is shared by every run of the
  // player's (two games, a test beside a game) and by this run's workers.
  static std::atomic<unsigned> serial{0};
  tmp_ = path_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  out_ = std::make_unique<Out>(size);
  out_->file.open(tmp_, std::ios::binary | std::ios::trunc);
  out_->file.write(head.data(), static_cast<std::streamsize>(head.size()));
  ok_ = static_cast<bool>(out_->file);
  if (!ok_) abandon();
}

GenCache::Writer::~Writer() {
  if (!done_) abandon(false);  // given up by its owner: nothing went wrong
}

bool GenCache::Writer::append(std::string_view bytes) {
  if (!ok_) return false;
  if (written_ + bytes.size() > size_) {
    abandon();
    return false;
  }
  out_->file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out_->hash.add(bytes);
  written_ += bytes.size();
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = std::min(bytes.size() - i, CacheEntry::BLOCK - out_->block.size());
    out_->block.append(bytes.substr(i, n));
    i += n;
    if (out_->block.size() == CacheEntry::BLOCK || (written_ == size_ && i == bytes.size())) {
      out_->blockHashes.push_back(hashBytes(out_->block));
      out_->block.clear();
    }
  }
  if (!out_->file) abandon();
  return ok_;
}

std::shared_ptr<const CacheEntry> GenCache::Writer::commitAndOpen() {
  std::vector<uint64_t> hashes = out_ ? out_->blockHashes : std::vector<uint64_t>{};
  const std::string path = path_;
  if (!commit()) return nullptr;
  std::shared_ptr<CacheEntry> e(new CacheEntry);
  e->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (e->fd_ < 0) return nullptr;
  e->at_ = bodyAt_;
  e->size_ = size_;
  e->hashes_ = std::move(hashes);
  return e;
}

bool GenCache::Writer::commit() {
  if (!ok_ || written_ != size_) {
    abandon();
    return false;
  }
  std::string hash;
  putU64(hash, out_->hash.done());
  out_->file.seekp(static_cast<std::streamoff>(hashAt_));
  out_->file.write(hash.data(), 8);
  out_->file.close();
  std::error_code ec;
  if (!out_->file) ec = std::make_error_code(std::errc::io_error);
  else fs::rename(tmp_, path_, ec);
  if (ec) {
    abandon();
    return false;
  }
  done_ = true;
  out_.reset();
  {
    State& s = state();
    std::lock_guard lock(s.mu);
    ++s.stats.stored;
  }
  persist();
  return true;
}

void GenCache::Writer::abandon(bool failed) {
  const bool opened = out_ != nullptr && failed;
  out_.reset();
  ok_ = false;
  done_ = true;
  std::error_code ec;
  if (!tmp_.empty()) fs::remove(tmp_, ec);
  State& s = state();
  std::lock_guard lock(s.mu);
  s.stats.bytes -= std::min(s.stats.bytes, reserved_);
  reserved_ = 0;
  // Once: a folder that cannot be written fails every entry alike.
  static std::atomic<bool> said{false};
  if (opened && !said.exchange(true))
    logInfo("cache: could not keep " + fs::path(path_).filename().string() + " in " + s.dir);
}

std::unique_ptr<ScratchFile> ScratchFile::make() {
  const std::string dir = GenCache::dir();
  if (dir.empty()) return nullptr;
#ifdef __EMSCRIPTEN__
  // The cache folder is copied to IndexedDB; this stays in memory.
  const std::string folder = "/tmp";
#else
  const std::string folder = dir;
#endif
  static std::atomic<unsigned> serial{0};
  const std::string path = folder + "/scratch-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".work";
  Files::makeDirs(folder);
  std::unique_ptr<ScratchFile> f(new ScratchFile);
  f->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (f->fd_ < 0) return nullptr;
#ifdef __EMSCRIPTEN__
  f->path_ = path;  // the page's memory is gone with the page anyway; removed when closed
#else
  ::unlink(path.c_str());  // nameless from here on: nothing is left behind
#endif
  return f;
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool ScratchFile::append(const void* data, size_t bytes) {
  const auto* p = static_cast<const char*>(data);
  for (size_t done = 0; done < bytes;) {
    const ssize_t r = ::pwrite(fd_, p + done, bytes - done, static_cast<off_t>(size_ + done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  size_ += bytes;
  return true;
}

bool ScratchFile::read(uint64_t at, size_t n, void* out) const {
  if (at + n > size_) return false;
  auto* p = static_cast<char*>(out);
  for (size_t done = 0; done < n;) {
    const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(at + done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

CacheEntry::~CacheEntry() {
  if (fd_ >= 0) ::close(fd_);
}

bool CacheEntry::readBlock(size_t b, std::string& out) const {
  if (b >= hashes_.size()) return false;
  const uint64_t from = static_cast<uint64_t>(b) * BLOCK;
  const auto n = static_cast<size_t>(std::min<uint64_t>(BLOCK, size_ - from));
  out.resize(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(at_ + from + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return hashBytes(out) == hashes_[b];
}

std::shared_ptr<const CacheEntry> GenCache::openEntry(const std::string& kind, const std::string& name,
                                                      std::string_view inputs) {
  State& s = state();
  std::string path, key;
  {
    std::lock_guard lock(s.mu);
    if (s.dir.empty()) return nullptr;
    path = s.dir + "/" + fileName(kind, name);
    key = keyOf(s.versions[kind], inputs);
  }
  std::shared_ptr<CacheEntry> e(new CacheEntry);
  auto miss = [&](bool damaged) -> std::shared_ptr<const CacheEntry> {
    e.reset();  // closed before it is removed
    countMiss(kind, name, path, damaged);
    return nullptr;
  };
  e->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (e->fd_ < 0) return miss(errno != ENOENT);
  struct stat st {};
  if (::fstat(e->fd_, &st) != 0) return miss(true);
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  auto readAt = [&](uint64_t at, size_t n, std::string& out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(e->fd_, out.data() + got, n - got, static_cast<off_t>(at + got));
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  };
  // magic, key length, key, payload length, payload hash, payload
  std::string head;
  if (fileSize < sizeof MAGIC + 8 || !readAt(0, sizeof MAGIC + 8, head) ||
      std::memcmp(head.data(), MAGIC, sizeof MAGIC) != 0)
    return miss(true);
  const uint64_t keyLen = getU64(head, sizeof MAGIC);
  if (keyLen > MAX_KEY || fileSize < sizeof MAGIC + 8 + keyLen + 16) return miss(true);
  std::string rest;
  if (!readAt(sizeof MAGIC + 8, static_cast<size_t>(keyLen) + 16, rest)) return miss(true);
  // Another version's entry is not damaged, only stale: the new one replaces it.
  const auto keyBytes = static_cast<size_t>(keyLen);
  if (std::string_view(rest).substr(0, keyBytes) != key) return miss(false);
  const uint64_t len = getU64(rest, keyBytes), hash = getU64(rest, keyBytes + 8);
  e->at_ = sizeof MAGIC + 8 + keyLen + 16;
  if (fileSize - e->at_ != len) return miss(true);
  e->size_ = len;
  // Every block read once now: the whole payload's hash, and each block's
  // own for the reads to come.
  Hasher whole(len);
  std::string block;
  for (uint64_t from = 0; from < len; from += CacheEntry::BLOCK) {
    if (!readAt(e->at_ + from, static_cast<size_t>(std::min<uint64_t>(CacheEntry::BLOCK, len - from)), block))
      return miss(true);
    whole.add(block);
    e->hashes_.push_back(hashBytes(block));
  }
  if (whole.done() != hash) return miss(true);
  {
    std::lock_guard lock(s.mu);
    ++s.stats.hits;
  }
  return e;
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
