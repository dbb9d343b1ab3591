// The score sheet's arithmetic on its own: balls in, boxes and running totals
// out, with no engine. A small driver plays the rack the way the controller
// does (a rack is reset after a second ball or a strike, with one scoring pass,
// or two when the frame just closed open; a first ball that leaves pins gets
// one pass and the player throws again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scoreSheet.h"

namespace {

struct Sheet {
  std::array<int, 21> shots{};
  std::array<std::string, 21> boxes{};
  std::array<int, 10> totals{};
  std::array<int, 10> marks{};
  int balls = 0, box = 0, nextFrame = 0, nextFrameShot = 0;
  int frame = 0, shot = 0, rackDown = 0;

  Sheet() {
    shots.fill(-1);
    totals.fill(-1);
    marks.fill(-1);
  }
  ScoreRows rows() { return {shots, boxes, totals, marks, balls, box, nextFrame, nextFrameShot}; }
  bool finished() const { return nextFrame > 9; }

  void resetRack() {
    scoringPass(rows(), rackDown);
    if (marks[static_cast<size_t>(frame)] == 0) scoringPass(rows(), rackDown);
    shot = 0;
    rackDown = 0;
    if (frame < 9) ++frame;
  }
  void roll(int pins) {
    rackDown += pins;
    const WrittenBall b = writeBall(rows(), shot, frame, rackDown);
    ASSERT_TRUE(b.written);
    if (b.secondBall || b.mark == BallMark::Strike) {
      resetRack();
    } else {
      scoringPass(rows(), rackDown);
      if (finished()) resetRack();
      else shot = 1;
    }
  }
};

struct Case {
  const char* name;
  std::vector<int> balls;
  std::vector<std::string> boxes;  // the filled boxes, in order
  std::vector<int> totals;
};

std::vector<std::string> filled(const std::array<std::string, 21>& row) {
  std::vector<std::string> out;
  for (const auto& b : row)
    if (!b.empty()) out.push_back(b);
  return out;
}

}  // namespace

TEST(ScoreSheet, WholeGames) {
  const std::vector<Case> cases = {
      {"worked example",
       {10, 7, 3, 9, 0, 10, 10, 10, 8, 1, 0, 10, 10, 10, 7, 3},
       {" ", "X", "7", "/", "9", "0", " ", "X", " ", "X", " ", "X", "8", "1", "0", "/", " ", "X", "X", "7", "/"},
       {20, 39, 48, 78, 106, 125, 134, 154, 181, 201}},
      {"perfect game",
       std::vector<int>(12, 10),
       {" ", "X", " ", "X", " ", "X", " ", "X", " ", "X", " ", "X", " ", "X", " ", "X", " ", "X", "X", "X", "X"},
       {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
      {"gutter game",
       std::vector<int>(20, 0),
       std::vector<std::string>(20, "0"),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all spares of five",
       std::vector<int>(21, 5),
       {"5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5", "/", "5"},
       {15, 30, 45, 60, 75, 90, 105, 120, 135, 150}},
      {"open tenth ends after two balls",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 2},
       {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "7", "2"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
      {"tenth: strike then a spare",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 9, 1},
       {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "X", "9", "/"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 20}},
      {"tenth: spare then a strike",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 10},
       {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "9", "/", "X"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    for (int pins : c.balls) s.roll(pins);
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(filled(s.boxes), c.boxes);
    EXPECT_EQ(std::vector<int>(s.totals.begin(), s.totals.end()), c.totals);
  }
}

TEST(ScoreSheet, FramesWaitForTheirBonusBalls) {
  struct Step {
    int pins;
    std::vector<int> totalsSoFar;  // frames 1-3 after this ball
  };
  const std::vector<Step> steps = {
      {10, {-1, -1, -1}},  // a strike waits for two balls
      {10, {-1, -1, -1}},
      {7, {27, -1, -1}},   // the first strike is known; the second needs one more
      {2, {27, 46, 55}},   // the open frame closes both
  };
  Sheet s;
  for (const auto& st : steps) {
    s.roll(st.pins);
    EXPECT_EQ(std::vector<int>(s.totals.begin(), s.totals.begin() + 3), st.totalsSoFar) << "after " << st.pins;
  }
}

TEST(ScoreSheet, TenthFrameKeepsTheMarkOfItsFirstResultAndFullRowsRefuse) {
  Sheet s;
  for (int k = 0; k < 12; ++k) s.roll(10);
  EXPECT_EQ(s.marks[9], 1);
  EXPECT_FALSE(writeBall(s.rows(), 0, 9, 10).written) << "a ball past box 20 is refused";
}
