// The throw's arithmetic without the engine: how a swipe's bend becomes aim
// and spin, and how a released swipe becomes the ball's launch.
#include <gtest/gtest.h>

#include <vector>

#include "game/swipe.h"

// The four numbers of a bend read as first x, leftmost x, rightmost x and last x. Aim is the
// extreme the swipe swung out to, and spin is the way back from it as a share of the width, times
// 20: from 200 back to 260 is 60 / 540 × 20 = 2.22, positive to the right.
TEST(Swipe, BendGivesAimAndSpin) {
  struct Case {
    const char* name;
    SwipeBend bend;
    float aimX;
    bool spinSet;
    float spin;
  };
  const float W = 540;
  const std::vector<Case> cases = {
      {"straight up", {300, 300, 300, 300}, 300, true, 0},
      {"drifts right only", {300, 300, 360, 360}, 360, true, 0},
      {"drifts left only", {300, 240, 300, 240}, 240, true, 0},
      {"swings left, comes back right", {300, 200, 300, 260}, 200, true, (260 - 200) / W * 20},
      {"swings right, comes back left", {300, 300, 420, 330}, 420, true, (330 - 420) / W * 20},
      {"a bend across the whole screen", {540, 0, 540, 540}, 0, true, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BendReading r = readBend(c.bend, W);
    EXPECT_FLOAT_EQ(r.aimX, c.aimX);
    // Must be fatal, because the next lines dereference the optional. A straight swipe still
    // carries a spin, of value 0.
    ASSERT_EQ(r.spin.has_value(), c.spinSet);
    if (c.spinSet) {
      EXPECT_NEAR(*r.spin, c.spin, 1e-5f);
    }
  }
}

// Length is measured upwards, end y minus start y: 120 - 100 = 20 throws, 19 does not, and a
// downward stroke is negative. An end one unit beyond the 540 by 960 screen is refused however
// good the stroke.
TEST(Swipe, WhichSwipesThrow) {
  const ThrowRules rules{540, 960, 300, 20, 70, 30, 70};
  struct Case {
    const char* name;
    Swipe s;
    bool throws;
  };
  const std::vector<Case> cases = {
      {"a stroke up the screen", {{270, 100}, {270, 600}, 0, 0.2f}, true},
      {"exactly the shortest stroke", {{270, 100}, {270, 120}, 0, 0.2f}, true},
      {"too short", {{270, 100}, {270, 119}, 0, 0.2f}, false},
      {"downward", {{270, 600}, {270, 100}, 0, 0.2f}, false},
      {"aim end right of the screen", {{270, 100}, {541, 600}, 0, 0.2f}, false},
      {"aim end above the screen", {{270, 100}, {270, 961}, 0, 0.2f}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(swipeThrows(c.s, rules), c.throws) << c.name;
}

// Force is stroke speed times factor, held between 30 and 70 after the multiplication. A 600
// stroke has speed 160, and 160 × 0.9 = 144 becomes 70; capping the speed first would give 63. At
// the other end 90 × 0.25 = 22.5 is raised to 30.
TEST(Swipe, LaunchFromLengthDurationAndSlant) {
  const ThrowRules rules{540, 960, 300, 20, 70, 30, 70};
  struct Case {
    const char* name;
    Swipe s;
    float luck;
    float force, angle, speedFactor;
  };
  // stroke speed = length / 300 × 70 + 20; factor = (1 − min(seconds, 1)) × luck
  const std::vector<Case> cases = {
      {"quick, long: the top speed", {{270, 100}, {270, 700}, 0, 0.1f}, 1.0f, 70, 0, 0.9f},
      {"quick, short: above the minimum", {{270, 100}, {270, 250}, 0, 0.1f}, 1.0f, 0.9f * 55, 0, 0.9f},
      {"a second or more: the slowest ball", {{270, 100}, {270, 700}, 0, 1.5f}, 1.0f, 30, 0, 0},
      {"half a second, half luck", {{270, 100}, {270, 400}, 0, 0.5f}, 0.5f, 30, 0, 0.25f},
      {"slanted right by a fifth of the screen", {{270, 100}, {378, 700}, 0, 0.3f}, 1.0f, 70, 0.2f, 0.7f},
      {"slanted left", {{270, 100}, {162, 700}, 0, 0.3f}, 1.0f, 70, -0.2f, 0.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Launch l = launchOf(c.s, rules, c.luck);
    EXPECT_NEAR(l.force, c.force, 1e-3f);
    // The angle is the sideways travel over the screen width: (378 - 270) / 540 = 0.2, negative to
    // the left.
    EXPECT_NEAR(l.angle, c.angle, 1e-5f);
    EXPECT_NEAR(l.speedFactor, c.speedFactor, 1e-5f);
    // Length counts the vertical part alone, so the slanted strokes measure 600, the same as a
    // straight one.
    EXPECT_FLOAT_EQ(l.length, c.s.end.y - c.s.start.y);
  }
}
