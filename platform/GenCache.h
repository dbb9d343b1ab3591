#pragma once
// Generated art and sound kept between runs, so a second launch reads what
// the first one made instead of painting and synthesising it again. One file
// per entry in a folder of the data folder (in a browser that folder lives in
// IndexedDB). An entry is found by kind and name and trusted only when it
// was made by the same generators from the same inputs (the key stored in
// it) and its bytes are whole (length and hash); anything else is a miss and
// is made again. The folder is bounded in size (oldest entries go first) and
// safe to delete at any time. Safe to call from any thread.
// Engine interface: game code may include this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/ImageData.h"

namespace pf {

/// A cache entry read in place, a block at a time (a music track played
/// from the cache). It holds its file open, so the size bound dropping it or
/// a newer entry replacing it leaves it readable to whoever has it. Each
/// block's hash is checked as it is read: a file changed under it reads as
/// damaged, never as wrong bytes. Reads from one thread at a time.
class CacheEntry {
 public:
  static constexpr size_t BLOCK = size_t{1} << 16;
  ~CacheEntry();
  CacheEntry(const CacheEntry&) = delete;
  CacheEntry& operator=(const CacheEntry&) = delete;
  /// Payload bytes.
  uint64_t size() const { return size_; }
  size_t blocks() const { return hashes_.size(); }
  /// Payload block b (BLOCK bytes, the last one shorter) into out; false when
  /// the file no longer holds what was checked.
  bool readBlock(size_t b, std::string& out) const;

 private:
  friend class GenCache;
  CacheEntry() = default;
  int fd_ = -1;
  uint64_t at_ = 0, size_ = 0;  // where the payload starts in the file, its length
  std::vector<uint64_t> hashes_;
};

/// A nameless working file beside the cache (in a browser, in the page's
/// memory outside the wasm heap), for working data too big to hold while
/// something is made (a music track's sections while it is laid out). Gone
/// when closed, and no other process or entry ever sees it. Used from one
/// thread at a time.
class ScratchFile {
 public:
  /// Null when the cache is off or the file cannot be made.
  static std::unique_ptr<ScratchFile> make();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  uint64_t size() const { return size_; }
  /// Bytes at the end; false when not written (the file is then of no use).
  bool append(const void* data, size_t bytes);
  /// Bytes [at, at + n) into out; false when they are not there.
  bool read(uint64_t at, size_t n, void* out) const;

 private:
  ScratchFile() = default;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string path_;  // where it is removed from when closed, if it still has a name
};

class GenCache {
 public:
  static constexpr uint64_t DEFAULT_LIMIT = uint64_t{128} << 20;

  /// Keeps entries in dir (made when first written), at most limitBytes in
  /// all; an empty dir turns the cache off (the default).
  static void open(const std::string& dir, uint64_t limitBytes = DEFAULT_LIMIT);
  static bool enabled();
  static std::string dir();
  /// What a kind of generator is ("art", "sound"): a hash of its code and
  /// whatever it reads from outside. Part of every entry's key, so a changed
  /// generator never hands out an old result.
  static void setVersion(const std::string& kind, const std::string& version);
  static std::string version(const std::string& kind);

  /// The bytes stored for kind/name, made from these inputs by the current
  /// version; nullopt when missing, stale or damaged (a damaged file is
  /// removed).
  static std::optional<std::string> load(const std::string& kind, const std::string& name, std::string_view inputs);
  /// Stores bytes for kind/name (replacing what was there), dropping the
  /// oldest entries to stay within the bound. False when off or not written.
  static bool store(const std::string& kind, const std::string& name, std::string_view inputs, std::string_view bytes);

  /// The same entry kept open and read in place (never whole in memory), its
  /// every block checked now; null when missing, stale or damaged.
  static std::shared_ptr<const CacheEntry> openEntry(const std::string& kind, const std::string& name,
                                                     std::string_view inputs);

  /// An entry written a stretch at a time (a long clip turned into bytes
  /// straight into the cache), its length known from the start. Nothing
  /// replaces the entry until commit(); a writer dropped uncommitted leaves
  /// no trace.
  class Writer {
   public:
    Writer(const std::string& kind, const std::string& name, std::string_view inputs, uint64_t size);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    /// Still writable (the cache is on, the bytes fit its bound, the file opened).
    bool ok() const { return ok_; }
    bool append(std::string_view bytes);
    /// Every byte in: the entry put in place. False when anything failed.
    bool commit();
    /// commit(), and the entry kept open to be read in place (its blocks'
    /// hashes taken as they were written); null when anything failed.
    std::shared_ptr<const CacheEntry> commitAndOpen();

   private:
    void abandon(bool failed = true);
    bool ok_ = false, done_ = false;
    std::string path_, tmp_;
    uint64_t size_ = 0, written_ = 0, reserved_ = 0, hashAt_ = 0, bodyAt_ = 0;
    struct Out;
    std::unique_ptr<Out> out_;
  };

  /// An image entry ("art" kind), its pixels packed without loss.
  static std::optional<ImageData> loadImage(const std::string& name);
  static void storeImage(const std::string& name, const ImageData& img);
  /// The same, keeping the pixels packed (art that waits packed until drawn):
  /// the shape has no pixels.
  static bool loadPackedImage(const std::string& name, ImageData& shape, std::string& packed);
  static void storePackedImage(const std::string& name, const ImageData& shape, std::string_view packed);
  /// Whether storeImage packs the pixels (natively; in a browser they are
  /// kept as they are, sparing the page's one thread the packing).
  static void setPackImages(bool pack);

  struct Stats {
    int hits = 0, misses = 0, damaged = 0, stored = 0;
    uint64_t bytes = 0;  ///< in the folder, as last counted
  };
  static Stats stats();
  /// The file an entry lives in (tests).
  static std::string pathOf(const std::string& kind, const std::string& name);
};

}  // namespace pf
