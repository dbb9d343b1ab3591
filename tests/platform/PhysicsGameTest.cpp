// The physics world under the real game: the level loads with every body in
// the world, a pocket swipe rolls the ball into the rack and the pins the
// game counts are the pins that left the fall volume.
#include "GameFixture.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/physics/PhysicsWorld.h"

namespace {

using PhysicsGame = GameFixture;

TEST_F(PhysicsGame, PocketSwipeRollsIntoTheRackAndThePinsAreCounted) {
  bootToMenu();
  EXPECT_TRUE(errors.empty()) << errors.front();
  runOk(startSingle("Al"));
  mainScript& m = game();
  auto& world = pf::physics::PhysicsWorld::get();
  EXPECT_EQ(world.bodyCount(), 11u) << "the ball and ten pins";
  EXPECT_NEAR(world.settings().gravity.y, -90.0f, 1e-3f) << "the level's own gravity";

  // A quick swipe slightly right: 70 units/s, about x 0.7 at the head pin.
  runOk("swipe 270 100 282 700 0.1\n");
  ASSERT_TRUE(m.shotStarted);
  for (int f = 0; f < 60 * 6 && !m.ballReachedEnd; ++f) engine->frame();
  ASSERT_TRUE(m.ballReachedEnd) << "every ball reaches the end of the lane";
  EXPECT_TRUE(m.hitStarted) << "the first contact with a pin was reported";
  runOk("wait 3\n");  // pins settle before the ball is resolved
  int outside = 0;
  for (pf::Node* pin : m.pinsObjArray) {
    const pf::Vec3 up = pin->up();
    const pf::Vec3 p = pin->worldPosition();
    outside += up.y < 0.7f || p.y < 0.5f || std::fabs(p.x) > 5.5f || p.z > 100.5f;
  }
  EXPECT_GE(m.totalFallenPins, 7) << "a fast pocket ball takes most of the rack";
  EXPECT_EQ(m.totalFallenPins, outside) << "counted pins are the pins that are down";
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
