// The content generators: every name the scenes use exists, meshes are sound
// and to scale, textures have their sizes, and the same seed gives the same art.
#include <gtest/gtest.h>

#include <set>

#include "content/gen/Generators.h"
#include "content/gen/Paint.h"
#include "content/gen/ui/UiArt.h"
#include "game/registerGame.h"
#include "platform/ArtWorkers.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/render/Assets.h"
#include "platform/render/Png.h"
#include "platform/ui/draw/Sprites.h"

namespace {

// Checks the generated art through the shared pf::Assets registry: a test registers the
// generators, asks for a mesh or texture by name, and compares it with known bounds, sizes or a
// second rendering of the same thing. Registration comes first, since lookups by name depend on
// it. The registry outlives a single test, so an entry added by one can be met by a later one in
// the same process. Other tests drive the banded painter, the scene parser, pixel packing and the
// art worker entry points directly.
TEST(Generators, MeshesAreClosedUnderTheirIndicesWithUnitNormals) {
  registerGameComponents();
  for (const std::string& name : pf::Assets::meshNames()) {
    const pf::MeshData* m = pf::Assets::mesh(name);
    ASSERT_TRUE(m) << name;
    EXPECT_GT(m->triangleCount(), 0u) << name;
    for (uint32_t i : m->indices) ASSERT_LT(i, m->vertices.size()) << name;
    for (const pf::Vertex& v : m->vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << name;
  }
}

TEST(Generators, AnImagePaintedInPiecesIsTheImagePaintedInOne) {
  // 37 wide: bands of 442 rows, the last one short.
  auto f = [](int x, int y, float u, float v) {
    // The third channel depends on the whole-image x and y, so a band that restarted its rows at 0
    // would show: at (0, 442) it is 5746 % 256 = 114, against 0 for row 0.
    return pf::Vec4(u, v, static_cast<float>((x * 7 + y * 13) % 256) / 255.0f, 1.0f);
  };
  auto work = gen::painting(37, 1000, f, [](pf::ImageData& img) { img.repeat = false; });
  // Starts at 1 because the step that returns true ends the loop uncounted. 1000 rows make bands
  // of 442, 442 and 116, so two calls return false and the third finishes.
  int steps = 1;
  while (!work->step()) ++steps;
  const pf::ImageData img = work->take();
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(img.repeat) << "the finishing touch ran";
  pf::ImageData want(37, 1000);
  // Samples are taken at pixel centres, so u for x = 0 is 0.5 / 37, not 0. The painter must use
  // the same convention for the bytes to match exactly.
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 37; ++x) want.set(x, y, f(x, y, (static_cast<float>(x) + 0.5f) / 37.0f, (static_cast<float>(y) + 0.5f) / 1000.0f));
  EXPECT_EQ(img.rgba, want.rgba);
}

TEST(Generators, ShapesAreToScale) {
  registerGameComponents();
  struct Case {
    const char* mesh;
    pf::Vec3 min, max;
  } cases[] = {
      {"pin", {-0.56f, -1.35f, -0.56f}, {0.56f, 2.15f, 0.56f}},  // origin at the centre of mass
      {"ball", {-1, -1, -1}, {1, 1, 1}},
      {"lane", {-5, 0, -56.5f}, {5, 0, 56.5f}},
      {"gutter", {-1.1f, -2.4f, -56.5f}, {1.1f, 0, 56.5f}},
      {"shadow_blob", {-1, 0, -1}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    const pf::MeshData* m = pf::Assets::mesh(c.mesh);
    ASSERT_TRUE(m) << c.mesh;
    for (int k = 0; k < 3; ++k) {
      // Bounds are in the mesh's own space, before any node scale. The pin, for example, must
      // stand 2.15 + 1.35 = 3.5 units high, give or take 0.02 at each end.
      EXPECT_NEAR(m->boundsMin[k], c.min[k], 0.02f) << c.mesh << " axis " << k;
      EXPECT_NEAR(m->boundsMax[k], c.max[k], 0.02f) << c.mesh << " axis " << k;
    }
  }
}

TEST(Generators, SixteenBallsAreDeterministicAndEachClearlyDifferent) {
  registerGameComponents();
  std::vector<pf::Vec3> means;
  for (int k = 0; k < gen::BALL_DESIGNS; ++k) {
    const pf::ImageData* img = pf::Assets::texture(gen::ballTextureName(k));
    ASSERT_TRUE(img) << k;
    EXPECT_EQ(img->width, 512);
    EXPECT_EQ(img->height, 256);
    // Mean colour and spread stand for the design as seen at phone size.
    pf::Vec3 mean(0.0f);
    // Four bytes a pixel; alpha is left out of the mean.
    for (size_t i = 0; i < img->rgba.size(); i += 4)
      mean += pf::Vec3(img->rgba[i], img->rgba[i + 1], img->rgba[i + 2]) / 255.0f;
    means.push_back(mean / static_cast<float>(img->rgba.size() / 4));
  }
  // Paints design 9 afresh and compares it with the registry's copy, so any randomness that is not
  // fixed by the design shows up here.
  EXPECT_EQ(gen::ballTexture(9).rgba, pf::Assets::texture("ball_set2_1")->rgba) << "same design, same pixels";
  // Each pair is compared once. The distance is in 0 to 1 colour units: a difference of 13/255 in
  // one channel alone (0.051) passes, 12/255 (0.047) does not. Two designs with different patterns
  // but the same mean colour would fail.
  for (size_t a = 0; a < means.size(); ++a)
    for (size_t b = a + 1; b < means.size(); ++b)
      EXPECT_GT(glm::length(means[a] - means[b]), 0.05f) << "designs " << a << " and " << b << " look alike";
}

TEST(Generators, EveryNameTheScenesUseExistsAndAMissingOneFailsTheLoad) {
  registerGameComponents();
  pf::EngineOptions o;
  o.contentDir = PINDRIFT_CONTENT_DIR;
  pf::Engine engine(o);
  for (const char* name : {"main", "pindrift"}) {
    std::string err;
    auto text = pf::Files::readText(std::string(PINDRIFT_CONTENT_DIR) + "/scenes/" + name + ".json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(engine.parseScene(name, *text, err)) << err;
  }
  std::string err;
  // The unknown mesh sits on a nested node, so the error has to carry the whole path a/b as well
  // as the bad name.
  EXPECT_FALSE(engine.parseScene("bad", R"({"nodes": [{"name": "a", "children": [{"name": "b", "components": [
      {"type": "MeshRenderer", "mesh": "teapot", "material": "lane"}]}]}]})", err));
  EXPECT_NE(err.find("a/b"), std::string::npos) << err;
  EXPECT_NE(err.find("teapot"), std::string::npos) << err;
}

}  // namespace

TEST(Generators, ArtKeptPackedUntilUsedComesBackPixelForPixel) {
  // Noise and flat runs, odd width; packing must lose nothing.
  pf::ImageData want(37, 11);
  // The first 400 of 1628 bytes are flat. After them each channel steps by 120 or 121 (mod 256)
  // from one pixel to the next, so the bytes look noisy but are repeatable.
  for (size_t i = 0; i < want.rgba.size(); ++i) want.rgba[i] = static_cast<uint8_t>(i < 400 ? 200 : (i * 2654435761u) >> 24);
  want.repeat = false;
  // The generator holds its own copy of the image, because the registry may call it later and on
  // another thread.
  pf::Assets::addTexture("test_packed", [want] { return want; });
  pf::Assets::packUntilUsed("test_packed");
  EXPECT_TRUE(pf::Assets::keptPacked("test_packed"));
  pf::Assets::prepareAll();
  // Made on a worker and packed there; asked for, it is unpacked.
  const pf::ImageData* got = pf::Assets::texture("test_packed");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 37);
  EXPECT_EQ(got->height, 11);
  EXPECT_FALSE(got->repeat);
  EXPECT_EQ(got->rgba, want.rgba);
  std::vector<uint8_t> out;
  EXPECT_FALSE(pf::unpackPixels({1, 2, 3}, 4, 64, out)) << "not packed pixels";
  const std::vector<uint8_t> packed = pf::packPixels(want.rgba, 37);
  // Half is 814 bytes, while the part after the flat run is 1228, so shrinking the flat run alone
  // would not be enough.
  EXPECT_LT(packed.size(), want.rgba.size() / 2) << "the flat run packs small";
  ASSERT_TRUE(pf::unpackPixels(packed, 37, want.rgba.size(), out));
  EXPECT_EQ(out, want.rgba);
  // The true size is 1628 bytes; a caller expecting another size gets false, not a partial image.
  EXPECT_FALSE(pf::unpackPixels(packed, 37, 12, out)) << "the wrong size";
}

TEST(Generators, WhatAnArtWorkerSendsIsWhatTheGameMakesItself) {
  // A page's art worker runs ArtWorkers::make in its own copy of the game:
  // the pixels must be the game's, packed ones included.
  registerContentGenerators();
  registerUiArt();
  std::string plain, packed;
  for (const std::string& n : pf::Assets::textureNames()) {
    // Skips textures that other tests left in the registry; only the game's own art is compared.
    if (n.rfind("test_", 0) == 0) continue;
    // Keeps the first name of each kind, so one plain and one packed texture go through the
    // comparison below.
    std::string& pick = pf::Assets::keptPacked(n) ? packed : plain;
    if (pick.empty()) pick = n;
  }
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(packed.empty());
  for (const std::string& name : {plain, packed}) {
    SCOPED_TRACE(name);
    const bool pack = pf::Assets::keptPacked(name);
    std::optional<pf::ArtPiece> piece = pf::ArtWorkers::make(pf::ArtWorkers::Kind::TEXTURE, name, pack);
    ASSERT_TRUE(piece);
    const pf::ImageData* want = pf::Assets::texture(name);
    ASSERT_TRUE(want);
    EXPECT_EQ(piece->image.width, want->width);
    EXPECT_EQ(piece->image.height, want->height);
    EXPECT_EQ(piece->image.repeat, want->repeat);
    EXPECT_EQ(piece->image.mipmaps, want->mipmaps);
    if (pack) {
      EXPECT_TRUE(piece->image.rgba.empty()) << "packed: no pixels besides";
      std::vector<uint8_t> out;
      // A packed piece has its width and height but no pixels, so the unpacked size is taken from
      // the game's own image.
      ASSERT_TRUE(pf::unpackPixels(piece->packed, want->width, want->rgba.size(), out));
      EXPECT_EQ(out, want->rgba);
    } else {
      EXPECT_TRUE(piece->packed.empty());
      EXPECT_EQ(piece->image.rgba, want->rgba);
    }
  }
  std::optional<pf::ArtPiece> icon = pf::ArtWorkers::make(pf::ArtWorkers::Kind::SPRITE, "icon_settings", false);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->image.rgba, pf::Sprites::def("icon_settings")->make().rgba);
  // An unknown name gives an empty result for either kind.
  EXPECT_FALSE(pf::ArtWorkers::make(pf::ArtWorkers::Kind::TEXTURE, "no_such_texture", false));
  EXPECT_FALSE(pf::ArtWorkers::make(pf::ArtWorkers::Kind::SPRITE, "no_such_sprite", false));
  // Natively there are no art workers: a request is answered at once with
  // nothing, and the caller makes the art itself.
  EXPECT_FALSE(pf::ArtWorkers::available());
  bool answered = false;
  // The callback writes to a local by reference, which holds only because it runs before request
  // returns; the check straight after relies on that too.
  pf::ArtWorkers::request(pf::ArtWorkers::Kind::TEXTURE, plain, false, false, [&](std::optional<pf::ArtPiece> p) {
    answered = true;
    EXPECT_FALSE(p);
  });
  EXPECT_TRUE(answered);
  EXPECT_EQ(pf::ArtWorkers::waiting(), 0u);
}
