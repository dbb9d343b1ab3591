#include "game/scoreSheet.h"

namespace {
size_t at(int i) { return static_cast<size_t>(i); }

// A frame's mark is written only while it is still unknown: frame 10 keeps the
// mark of its first result whatever its bonus balls do.
void mark(std::array<int, 10>& row, int frame, FrameMark value) {
  if (frame >= 0 && frame < 10 && row[at(frame)] == MARK_UNKNOWN) row[at(frame)] = value;
}
}  // namespace

WrittenBall writeBall(ScoreRows r, int shot, int frame, int fallen) {
  // The turn logic gives no ball past box 20; refuse rather than overrun.
  if (r.balls > 20 || r.box > 20) return {};
  int& n = r.balls;
  int& b = r.box;
  if (shot == 1) {
    r.shots[at(n)] = fallen - (n > 0 ? r.shots[at(n - 1)] : 0);
    const bool spare = fallen == 10;
    r.boxes[at(b)] = spare ? "/" : std::to_string(r.shots[at(n)]);
    mark(r.marks, frame, spare ? MARK_SPARE : MARK_OPEN);
    ++n;
    ++b;
    return {true, spare ? BallMark::Spare : BallMark::Open, true};
  }
  if (fallen == 10) {
    r.shots[at(n)] = 10;
    ++n;
    // Frames 1-9 show a strike in their second box; frame 10 has a box a ball.
    if (frame <= 8) {
      r.boxes[at(b)] = " ";
      ++b;
    }
    if (b <= 20) r.boxes[at(b)] = "X";
    ++b;
    mark(r.marks, frame, MARK_STRIKE);
    return {true, BallMark::Strike, false};
  }
  r.shots[at(n)] = fallen;
  r.boxes[at(b)] = std::to_string(fallen);
  ++n;
  ++b;
  return {true, BallMark::Open, false};
}

bool scoringPass(ScoreRows r, int fallen) {
  const int f = r.nextFrame;
  if (f > 9) return false;
  const int s = r.nextFrameShot;
  const int n = r.balls;
  const int m = r.marks[at(f)];
  int frameScore = 0;
  int nextS = s;
  if (m == MARK_STRIKE && s + 2 < n) {
    frameScore = r.shots[at(s + 1)] + r.shots[at(s + 2)] + 10;
    nextS = n - 2;
  } else if (m == MARK_SPARE && s + 2 < n) {
    frameScore = r.shots[at(s + 2)] + 10;
    nextS = n - 1;
  } else if (m == MARK_OPEN) {
    frameScore = fallen;
    nextS = n;
  } else {
    return false;
  }
  r.totals[at(f)] = frameScore + (f >= 1 ? r.totals[at(f - 1)] : 0);
  ++r.nextFrame;
  r.nextFrameShot = nextS;
  return true;
}
