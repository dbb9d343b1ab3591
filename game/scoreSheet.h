#pragma once
// Ten-pin scoring as plain values: what one ball writes into a player's rows
// of the score sheet, and one scoring pass over them. The controller keeps the
// rows in its own arrays (eachShotScoreArray, eachShotScoreString, ...) and
// hands them in as a view, so this arithmetic is tested without an engine.
#include <array>
#include <string>

/// A frame's mark as the rows keep it: plain ints, because the marks are
/// stored as numbers in the game-in-progress file and shown by "dump".
enum FrameMark : int { MARK_UNKNOWN = -1, MARK_OPEN = 0, MARK_STRIKE = 1, MARK_SPARE = 2 };

/// One player's rows, as references to wherever they are kept.
struct ScoreRows {
  std::array<int, 21>& shots;          ///< pins of each ball, in throw order (-1 not thrown)
  std::array<std::string, 21>& boxes;  ///< what each scorecard box shows ("X", "/", " ", digits)
  std::array<int, 10>& totals;         ///< running total after each frame (-1 not scored yet)
  std::array<int, 10>& marks;          ///< per frame: a FrameMark
  int& balls;                          ///< balls written so far (index of the next shot)
  int& box;                            ///< index of the next scorecard box
  int& nextFrame;                      ///< first frame without a total
  int& nextFrameShot;                  ///< index of that frame's first ball
};

enum class BallMark { Open, Spare, Strike };

/// What writing one ball did.
struct WrittenBall {
  bool written = false;     ///< false when the rows were already full
  BallMark mark = BallMark::Open;
  bool secondBall = false;  ///< the ball was thrown at the standing pins
};

/// Writes one ball. `shot` is 0 at a full rack and 1 at the standing pins,
/// `frame` the current frame (0-9), `fallen` the pins down on this rack so far
/// (after a first ball at the same rack, that ball's pins included).
WrittenBall writeBall(ScoreRows rows, int shot, int frame, int fallen);

/// One scoring pass: the first unscored frame gets its running total when its
/// bonus balls are known (an open frame's total counts `fallen`, the pins of
/// its rack). True when a frame was scored.
bool scoringPass(ScoreRows rows, int fallen);
