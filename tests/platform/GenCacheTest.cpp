// The generated-art cache: what it hands back is what was stored, by the
// same generator version, whole; a stale, damaged or missing entry is a miss
// and the thing is made again; the folder stays within its bound. And the
// art and sound tables read through it: made once, the same pixels and
// samples the next time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "content/audio/AudioClips.h"
#include "platform/GenCache.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/render/Assets.h"

namespace fs = std::filesystem;
using pf::GenCache;

namespace {

class GenCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TEST_TMPDIR");
    dir_ = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().string()) /
           ("gencache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    GenCache::open((dir_ / "cache").string());
    GenCache::setVersion("art", "v1");
    GenCache::setVersion("sound", "v1");
  }
  void TearDown() override {
    GenCache::open("");
    fs::remove_all(dir_);
  }
  static std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void writeAll(const std::string& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
  }
  fs::path dir_;
};

TEST_F(GenCacheTest, KeepsEntriesAndRefusesStaleOrDamagedOnes) {
  EXPECT_FALSE(GenCache::load("art", "a", "in")) << "nothing yet (the folder does not exist)";
  ASSERT_TRUE(GenCache::store("art", "a", "in", std::string("hello\0world", 11)));
  EXPECT_EQ(GenCache::load("art", "a", "in").value_or(""), std::string("hello\0world", 11));
  EXPECT_FALSE(GenCache::load("art", "a", "other inputs"));
  EXPECT_FALSE(GenCache::load("sound", "a", "in")) << "kinds are apart";

  GenCache::setVersion("art", "v2");
  EXPECT_FALSE(GenCache::load("art", "a", "in")) << "a changed generator never gets the old result";
  GenCache::setVersion("art", "v1");
  EXPECT_TRUE(GenCache::load("art", "a", "in")) << "a stale entry is not thrown away until replaced";

  // Damage of every kind: each is a miss, and the file goes.
  const std::string path = GenCache::pathOf("art", "a");
  const std::string good = readAll(path);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string flipped = good;
  flipped.back() = static_cast<char>(flipped.back() ^ 0x40);
  const Damage cases[] = {
      {"cut short", good.substr(0, good.size() - 3)},
      {"one byte changed", flipped},
      {"longer", good + "x"},
      {"empty", ""},
      {"not ours", std::string(64, 'z')},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    writeAll(path, d.bytes);
    const int damaged = GenCache::stats().damaged;
    EXPECT_FALSE(GenCache::load("art", "a", "in"));
    EXPECT_EQ(GenCache::stats().damaged, damaged + 1);
    EXPECT_FALSE(fs::exists(path));
  }

  // The folder deleted while the game runs: the next store makes it again.
  fs::remove_all(dir_);
  EXPECT_FALSE(GenCache::load("art", "a", "in"));
  EXPECT_TRUE(GenCache::store("art", "a", "in", "again"));
  EXPECT_EQ(GenCache::load("art", "a", "in").value_or(""), "again");
}

// An entry written in pieces (a music track straight into the cache) is the
// entry store() writes, and read in place block by block it is the same
// bytes; a writer given up, or given the wrong length, leaves the old entry.
TEST_F(GenCacheTest, AnEntryWrittenInPiecesIsTheSameEntry) {
  std::string bytes;
  for (int k = 0; k < 200000; ++k) bytes.push_back(static_cast<char>(k * 7 + k / 300));
  {
    GenCache::Writer w("sound", "long", "in", bytes.size());
    ASSERT_TRUE(w.ok());
    for (size_t at = 0; at < bytes.size(); at += 12345) ASSERT_TRUE(w.append(bytes.substr(at, 12345)));
    auto entry = w.commitAndOpen();
    ASSERT_TRUE(entry);
    std::string back, block;
    for (size_t b = 0; b < entry->blocks(); ++b) {
      ASSERT_TRUE(entry->readBlock(b, block));
      back += block;
    }
    EXPECT_EQ(back, bytes);
  }
  const std::string pieces = readAll(GenCache::pathOf("sound", "long"));
  ASSERT_TRUE(GenCache::store("sound", "long", "in", bytes));
  EXPECT_EQ(readAll(GenCache::pathOf("sound", "long")), pieces);
  auto opened = GenCache::openEntry("sound", "long", "in");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), bytes.size());
  EXPECT_FALSE(GenCache::openEntry("sound", "long", "other inputs"));

  {
    GenCache::Writer dropped("sound", "long", "in", 10);
    EXPECT_TRUE(dropped.append("12345"));
  }
  {
    GenCache::Writer shortOf("sound", "long", "in", 10);
    EXPECT_TRUE(shortOf.append("12345"));
    EXPECT_FALSE(shortOf.commit());
    EXPECT_FALSE(GenCache::Writer("sound", "long", "in", 3).append("1234")) << "more than it said";
  }
  EXPECT_EQ(GenCache::load("sound", "long", "in").value_or(""), bytes);
  for (const auto& f : fs::directory_iterator(dir_ / "cache"))
    EXPECT_EQ(f.path().extension(), ".bin") << "no half-written file left: " << f.path();
}

TEST_F(GenCacheTest, NamesStayInsideTheFolder) {
  ASSERT_TRUE(GenCache::store("art", "../../escape/x y", "", "b"));
  EXPECT_EQ(fs::path(GenCache::pathOf("art", "../../escape/x y")).parent_path(), dir_ / "cache");
  EXPECT_EQ(GenCache::load("art", "../../escape/x y", "").value_or(""), "b");
}

TEST_F(GenCacheTest, StaysWithinItsBoundDroppingTheOldest) {
  GenCache::open((dir_ / "cache").string(), 1000);
  const std::string block(300, 'q');
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(GenCache::store("art", "e" + std::to_string(k), "", block));
    // Distinct write times, so "oldest" is well defined.
    fs::last_write_time(GenCache::pathOf("art", "e" + std::to_string(k)),
                        fs::file_time_type::clock::now() - std::chrono::seconds(100 - k));
  }
  EXPECT_LE(GenCache::stats().bytes, 1000u);
  uint64_t onDisk = 0;
  for (auto& f : fs::directory_iterator(dir_ / "cache")) onDisk += f.file_size();
  EXPECT_LE(onDisk, 1000u);
  EXPECT_TRUE(GenCache::load("art", "e4", "")) << "the newest is kept";
  EXPECT_FALSE(GenCache::load("art", "e0", "")) << "the oldest went first";
  EXPECT_FALSE(GenCache::store("art", "huge", "", std::string(2000, 'h'))) << "bigger than the bound: not kept";
}

// Kept packed (as natively) or as they are (as in a browser).
class GenCacheImageTest : public GenCacheTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GenCacheTest::SetUp();
    GenCache::setPackImages(GetParam());
  }
  void TearDown() override {
    GenCache::setPackImages(true);
    GenCacheTest::TearDown();
  }
};

TEST_P(GenCacheImageTest, TexturesAreMadeOnceAndComeBackTheSame) {
  static std::atomic<int> made{0};
  made = 0;
  auto gen = [] {
    ++made;
    pf::ImageData img(37, 19);
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 7 + i / 5);
    img.repeat = false;
    return img;
  };
  pf::Assets::addTexture("gencache_test_tex", gen);
  const pf::ImageData first = *pf::Assets::texture("gencache_test_tex");
  ASSERT_EQ(made, 1);
  auto again = [&] {
    pf::Assets::releaseTexture("gencache_test_tex");
    const pf::ImageData* img = pf::Assets::texture("gencache_test_tex");
    EXPECT_EQ(img->rgba, first.rgba);
    EXPECT_EQ(img->width, 37);
    EXPECT_FALSE(img->repeat);
  };
  again();
  EXPECT_EQ(made, 1) << "the second time is read back";

  // Ahead of time on the workers, kept packed until drawn: read back too.
  pf::Assets::packUntilUsed("gencache_test_tex");
  pf::Assets::releaseTexture("gencache_test_tex");
  pf::Assets::prepareAll();
  again();
  EXPECT_EQ(made, 1);

  writeAll(GenCache::pathOf("art", "tex/gencache_test_tex"), "damaged");
  again();
  EXPECT_EQ(made, 2) << "a damaged entry is made again";
  GenCache::setVersion("art", "v2");
  again();
  EXPECT_EQ(made, 3) << "so is one of another generator version";
  again();
  EXPECT_EQ(made, 3);
}

INSTANTIATE_TEST_SUITE_P(Forms, GenCacheImageTest, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "packed" : "raw"; });

// The clips as kept (16-bit, a scale each) are today's synthesis within half
// a step of that scale, and read back from the cache bit for bit.
TEST_F(GenCacheTest, ClipsKeptCompactlyAreTheSynthesisedSamples) {
  registerAudioClips();
  GenCache::setVersion("sound", "test");  // registering set the real one
  using pf::audio::ClipLibrary;
  const int rate = 11025;
  for (const char* name : {"ui_click", "pin_single", "ball_rolling"}) {
    SCOPED_TRACE(name);
    ClipLibrary lib;
    const pf::audio::ClipDef* def = ClipLibrary::instance().def(name);
    ASSERT_TRUE(def);
    std::atomic<int> made{0};
    pf::audio::ClipDef counted = *def;
    counted.generate = [&made, g = def->generate](int r) {
      ++made;
      return g(r);
    };
    lib.add(name, counted);
    lib.generateAll(rate, -1);
    auto kept = lib.get(name);
    ASSERT_TRUE(kept);
    const std::vector<float> exact = def->generate(rate);
    ASSERT_EQ(kept->size(), exact.size());
    float worst = 0.0f;
    for (size_t i = 0; i < exact.size(); ++i) worst = std::max(worst, std::fabs(kept->sample(i) - exact[i]));
    EXPECT_LE(worst, kept->scale * 0.5f + 1e-7f);
    EXPECT_LE(kept->scale, 1.0f / 32767.0f + 1e-9f) << "within full scale: 16 bits over [-1, 1]";

    lib.clearSamples();
    auto back = lib.get(name);
    EXPECT_EQ(made, 1) << "read back, not made again";
    EXPECT_EQ(back->pcm, kept->pcm);
    EXPECT_EQ(back->scale, kept->scale);
    EXPECT_EQ(back->loop, kept->loop);
    lib.generateAll(rate * 2, -1);
    EXPECT_EQ(lib.get(name)->rate, rate * 2);
    EXPECT_EQ(made, 2) << "another rate is another entry";
  }
}

}  // namespace
