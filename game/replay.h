#pragma once
// Instant replay: one ball's motion as it was stepped, kept for watching
// again. A recording holds, for every physics step from the throw until the
// ball is resolved, where the ball, its turning mesh, its shadow and the ten
// pins were. Its buffer is reserved once for the longest ball the game
// allows, so recording never allocates.
//
// The timing of a replay (ReplayClock) and the camera that films it
// (replayCameraPose) are plain functions of the recording, shared by the
// playback in game and the picture strip.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Math.h"

/// Where everything was at one physics step, in each node's local frame.
struct ReplayPose {
  ReplayPose() { pinRot.fill(pf::Quat(1, 0, 0, 0)); }
  pf::Vec3 ballPos{0.0f};             ///< the ball (a root node)
  pf::Quat ballMeshRot{1, 0, 0, 0};   ///< its mesh, local to the ball (the rolling look)
  pf::Vec3 shadowPos{0.0f};           ///< the ball's blob shadow (a root node)
  std::array<pf::Vec3, 10> pinPos{};  ///< under PinsParent
  std::array<pf::Quat, 10> pinRot{};
};

class ReplayRecording {
 public:
  static constexpr float STEP = 0.02f;  ///< seconds between poses (the physics step)
  /// The longest ball: 20 s of rolling before the lost-ball net resolves it,
  /// 3.5 s to resolution after that, and room to spare.
  static constexpr size_t MAX_STEPS = 1250;
  /// Bytes one recording keeps at most.
  static constexpr size_t MAX_BYTES = MAX_STEPS * sizeof(ReplayPose);

  ReplayRecording();
  /// Starts a new ball: nothing kept, the buffer's room stays.
  void begin();
  /// One step's pose; steps past MAX_STEPS are dropped (never reached).
  void add(const ReplayPose& p) {
    if (poses_.size() < MAX_STEPS) poses_.push_back(p);
  }
  /// The ball first touched a pin during the step just run: the next pose is
  /// the first that shows it.
  void markContact() {
    if (contactStep_ < 0) contactStep_ = static_cast<int>(poses_.size());
  }
  /// The ball is resolved: how many pins it knocked down and whether it was
  /// the first ball at a full rack.
  void finish(int pins, bool firstBall);
  /// Forgets everything (a new game).
  void clear();
  /// Takes another recording's poses without allocating (room permitting).
  void copyFrom(const ReplayRecording& o);
  void swap(ReplayRecording& o) noexcept;

  bool valid() const { return finished_ && !poses_.empty(); }
  size_t steps() const { return poses_.size(); }
  const ReplayPose& at(size_t k) const { return poses_[k]; }
  /// The pose at recorded time t (seconds from the throw), between steps by
  /// straight-line and shortest-turn blending; exactly a recorded pose at
  /// whole steps.
  ReplayPose poseAt(double t) const;
  double duration() const { return poses_.empty() ? 0.0 : static_cast<double>(poses_.size() - 1) * STEP; }
  int contactStep() const { return contactStep_; }
  int pins() const { return pins_; }
  bool firstBall() const { return firstBall_; }
  size_t capacity() const { return poses_.capacity(); }
  /// The step the slow motion and the strip centre on: the first pin touch,
  /// else the step the ball came nearest the head pin's spot.
  int focusStep() const;

  /// The recording as a small file of its own ("PDRP", version, counts,
  /// then the poses as little-endian floats).
  std::string serialize() const;
  /// Reads serialize()'s output; false with a reason for anything else, and
  /// then holds nothing.
  bool parse(const std::string& bytes, std::string& error);

 private:
  std::vector<ReplayPose> poses_;
  int contactStep_ = -1;
  int pins_ = 0;
  bool firstBall_ = false;
  bool finished_ = false;
};

/// The replay's clock: recorded time against watched time. Half speed from
/// SLOW_BEFORE before the first pin touch to SLOW_AFTER after it, normal
/// speed otherwise; it ends END_AFTER after the touch (or with the
/// recording).
struct ReplayClock {
  static constexpr double SLOW_BEFORE = 0.3, SLOW_AFTER = 1.0, SLOW_RATE = 0.5, END_AFTER = 2.5;
  double slowFrom = -1.0, slowTo = -1.0;  ///< recorded seconds; none when negative
  double end = 0.0;                       ///< recorded seconds
  explicit ReplayClock(const ReplayRecording& r);
  /// Recorded time after watching `watched` more seconds from recorded time t.
  double advance(double t, double watched) const;
  bool finished(double t) const { return t >= end; }
};

/// The replay camera: low beside the lane, riding in behind the ball to its
/// place beside the pin deck, and turning from the ball toward the pins as
/// the ball reaches them.
struct ReplayCameraPose {
  pf::Vec3 position{0.0f};
  pf::Quat rotation{1, 0, 0, 0};
  float fieldOfView = 40.0f;
};
/// eye: the camera's place beside the deck (it rides at its side and height);
/// deck: the point of the pin deck it ends on;
/// ball: the ball's world position now.
ReplayCameraPose replayCameraPose(const pf::Vec3& eye, const pf::Vec3& deck, const pf::Vec3& ball);
