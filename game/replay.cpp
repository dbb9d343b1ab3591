// Instant replay: the recording, its file, the replay's clock and camera.
#include "game/replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/gtc/quaternion.hpp>

static_assert(std::endian::native == std::endian::little, "the replay file is written in the host's byte order");

namespace {
constexpr char MAGIC[4] = {'P', 'D', 'R', 'P'};
constexpr uint32_t VERSION = 1;
// Ball position, mesh rotation and shadow position, then ten pin positions and ten pin rotations:
// 80 floats, so 320 bytes a pose. parse() checks the file's exact length against this, so it must
// change together with the fields serialize() writes.
constexpr size_t FLOATS_PER_POSE = 3 + 4 + 3 + 10 * 3 + 10 * 4;
constexpr size_t HEADER_BYTES = 4 + 4 + 4 + 4 + 4 + 4;
// Where the head pin stands, for a ball that touched none.
constexpr float HEAD_PIN_Z = 90.0f;

void put(std::string& s, const void* p, size_t n) { s.append(static_cast<const char*>(p), n); }
void putU32(std::string& s, uint32_t v) { put(s, &v, 4); }
// Copies 12 bytes starting at x, which relies on x, y and z lying next to each other as floats.
void putVec(std::string& s, const pf::Vec3& v) { put(s, &v.x, 12); }
// Writes w first by name, so the file's order doesn't depend on how the quaternion is laid out in
// memory. Reader::quat() reads the same order.
void putQuat(std::string& s, const pf::Quat& q) {
  const float f[4] = {q.w, q.x, q.y, q.z};
  put(s, f, 16);
}

// Reads the fields back in order. A failure sticks: ok never returns to true, so a caller may read
// several values and test once. It holds only a reference, so the string must outlive it.
struct Reader {
  const std::string& s;
  size_t at = 0;
  bool ok = true;
  void get(void* p, size_t n) {
    // A read past the end gives zeros and leaves the position where it was.
    if (at + n > s.size()) {
      ok = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, s.data() + at, n);
    at += n;
  }
  uint32_t u32() {
    uint32_t v = 0;
    get(&v, 4);
    return v;
  }
  float f() {
    float v = 0;
    get(&v, 4);
    if (!std::isfinite(v)) ok = false;
    return v;
  }
  pf::Vec3 vec() {
    const float x = f(), y = f(), z = f();
    return {x, y, z};
  }
  pf::Quat quat() {
    const float w = f(), x = f(), y = f(), z = f();
    const pf::Quat q(w, x, y, z);
    const float len = glm::length(q);
    // Written as a negated test so that a NaN length also ends up here, as no rotation.
    if (!(len > 1e-6f)) return pf::Quat(1, 0, 0, 0);
    // A rotation already within 0.001 of unit length is kept untouched, so saved values aren't
    // altered by another rounding.
    return len > 0.999f && len < 1.001f ? q : q / len;
  }
};

pf::Quat blend(const pf::Quat& a, pf::Quat b, float u) {
  // The shorter way round, then a normalised straight blend: poses 0.02 s
  // apart differ by small turns, where this and a slerp agree.
  if (glm::dot(a, b) < 0.0f) b = -b;
  return glm::normalize(
      pf::Quat(a.w + (b.w - a.w) * u, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u));
}
}  // namespace

ReplayRecording::ReplayRecording() { poses_.reserve(MAX_STEPS); }

void ReplayRecording::begin() {
  poses_.clear();
  contactStep_ = -1;
  pins_ = 0;
  firstBall_ = false;
  finished_ = false;
}

void ReplayRecording::finish(int pins, bool firstBall) {
  // The same 0 to 10 range that parse() accepts.
  pins_ = std::clamp(pins, 0, 10);
  firstBall_ = firstBall;
  finished_ = true;
}

void ReplayRecording::clear() { begin(); }

void ReplayRecording::copyFrom(const ReplayRecording& o) {
  // Assigning a vector from its own range isn't allowed, so copying onto itself must stop here.
  if (this == &o) return;
  poses_.assign(o.poses_.begin(), o.poses_.end());
  contactStep_ = o.contactStep_;
  pins_ = o.pins_;
  firstBall_ = o.firstBall_;
  finished_ = o.finished_;
}

// Exchanges the buffers themselves, so no pose is copied and each recording still has a buffer to
// fill. After a resolved ball, the old last ball's buffer comes back for the next throw.
void ReplayRecording::swap(ReplayRecording& o) noexcept {
  poses_.swap(o.poses_);
  std::swap(contactStep_, o.contactStep_);
  std::swap(pins_, o.pins_);
  std::swap(firstBall_, o.firstBall_);
  std::swap(finished_, o.finished_);
}

ReplayPose ReplayRecording::poseAt(double t) const {
  if (poses_.empty()) return {};
  // Time in steps, held between the first and last pose: t = 0.05 gives about 2.5, which blends
  // poses 2 and 3 half and half.
  const double s = std::clamp(t / STEP, 0.0, static_cast<double>(poses_.size() - 1));
  // A whole step (k * STEP divides back to a hair off k) is its pose exactly.
  const double whole = std::round(s);
  if (std::fabs(s - whole) < 1e-6) return poses_[static_cast<size_t>(whole)];
  const size_t k = static_cast<size_t>(s);
  const float u = static_cast<float>(s - static_cast<double>(k));
  if (k + 1 >= poses_.size()) return poses_[k];
  const ReplayPose& a = poses_[k];
  const ReplayPose& b = poses_[k + 1];
  ReplayPose p;
  p.ballPos = glm::mix(a.ballPos, b.ballPos, u);
  p.ballMeshRot = blend(a.ballMeshRot, b.ballMeshRot, u);
  p.shadowPos = glm::mix(a.shadowPos, b.shadowPos, u);
  for (size_t i = 0; i < 10; ++i) {
    p.pinPos[i] = glm::mix(a.pinPos[i], b.pinPos[i], u);
    p.pinRot[i] = blend(a.pinRot[i], b.pinRot[i], u);
  }
  return p;
}

int ReplayRecording::focusStep() const {
  if (poses_.empty()) return 0;
  // markContact() stores the index of the pose still to come, which equals the pose count if none
  // followed, hence the limit to the last one.
  if (contactStep_ >= 0) return std::min(contactStep_, static_cast<int>(poses_.size()) - 1);
  size_t best = poses_.size() - 1;
  float nearest = 1e30f;
  for (size_t k = 0; k < poses_.size(); ++k) {
    const float d = std::fabs(poses_[k].ballPos.z - HEAD_PIN_Z);
    // Strictly nearer, so the earliest step wins a tie.
    if (d < nearest) {
      nearest = d;
      best = k;
    }
  }
  return static_cast<int>(best);
}

std::string ReplayRecording::serialize() const {
  std::string s;
  s.reserve(HEADER_BYTES + poses_.size() * FLOATS_PER_POSE * 4);
  put(s, MAGIC, 4);
  putU32(s, VERSION);
  putU32(s, static_cast<uint32_t>(poses_.size()));
  // No contact, -1, is stored as the unsigned value with all bits set, and parse() casts it back.
  putU32(s, static_cast<uint32_t>(contactStep_));
  putU32(s, static_cast<uint32_t>(pins_));
  putU32(s, firstBall_ ? 1u : 0u);
  for (const ReplayPose& p : poses_) {
    putVec(s, p.ballPos);
    putQuat(s, p.ballMeshRot);
    putVec(s, p.shadowPos);
    for (const auto& v : p.pinPos) putVec(s, v);
    for (const auto& q : p.pinRot) putQuat(s, q);
  }
  return s;
}

bool ReplayRecording::parse(const std::string& bytes, std::string& error) {
  // Emptied first, so each early return below leaves an invalid recording.
  begin();
  Reader r{bytes};
  char magic[4] = {};
  r.get(magic, 4);
  if (!r.ok || std::memcmp(magic, MAGIC, 4) != 0) {
    error = "not a replay file";
    return false;
  }
  const uint32_t version = r.u32();
  if (version != VERSION) {
    error = "replay file version " + std::to_string(version) + " is not known";
    return false;
  }
  const uint32_t steps = r.u32();
  const int32_t contact = static_cast<int32_t>(r.u32());
  const uint32_t pins = r.u32();
  const uint32_t first = r.u32();
  // Everything is checked before a pose is read: 100 steps need exactly 24 + 100 * 320 = 32024
  // bytes. After this the reader can't run out, so only a non-finite number can still fail.
  if (!r.ok || steps == 0 || steps > MAX_STEPS || contact < -1 || contact >= static_cast<int32_t>(steps) || pins > 10 ||
      first > 1 || bytes.size() != HEADER_BYTES + size_t{steps} * FLOATS_PER_POSE * 4) {
    error = "replay file has a bad header or length";
    return false;
  }
  for (uint32_t k = 0; k < steps && r.ok; ++k) {
    ReplayPose p;
    p.ballPos = r.vec();
    p.ballMeshRot = r.quat();
    p.shadowPos = r.vec();
    for (auto& v : p.pinPos) v = r.vec();
    for (auto& q : p.pinRot) q = r.quat();
    poses_.push_back(p);
  }
  if (!r.ok) {
    begin();
    error = "replay file holds a number that is not finite";
    return false;
  }
  // Set directly, since markContact() would store the current pose count instead.
  contactStep_ = contact;
  finish(static_cast<int>(pins), first == 1);
  return true;
}

ReplayClock::ReplayClock(const ReplayRecording& r) {
  end = r.duration();
  // Without a touch the slow range stays negative and the whole recording plays at normal speed. A
  // touch at step 100 is 2.0 s: slow from 1.7 to 3.0, ending at 4.5 or with the recording if that
  // is shorter.
  if (r.contactStep() >= 0) {
    const double c = r.contactStep() * static_cast<double>(ReplayRecording::STEP);
    slowFrom = std::max(0.0, c - SLOW_BEFORE);
    slowTo = c + SLOW_AFTER;
    end = std::min(end, c + END_AFTER);
  }
}

double ReplayClock::advance(double t, double watched) const {
  // Piecewise: normal speed up to the slow part, half speed through it,
  // normal after; a long frame may cross both edges.
  while (watched > 0.0 && t < end) {
    double rate = 1.0, edge = end;
    if (slowTo > 0.0 && t < slowFrom) {
      edge = std::min(end, slowFrom);
    } else if (slowTo > 0.0 && t < slowTo) {
      rate = SLOW_RATE;
      edge = std::min(end, slowTo);
    }
    // Watched seconds needed to reach the edge. From t = 1.6 with 0.4 watched and a slow part from
    // 1.7 to 3.0, 0.1 goes on reaching 1.7 and the other 0.3 counts half, giving 1.85.
    const double need = (edge - t) / rate;
    if (watched < need) return t + watched * rate;
    watched -= need;
    // Landing exactly on the edge makes the next pass choose the following section.
    t = edge;
  }
  return std::min(t, end);
}

ReplayCameraPose replayCameraPose(const pf::Vec3& eye, const pf::Vec3& deck, const pf::Vec3& ball) {
  // The camera rides low beside the lane a little behind the ball, so it
  // always looks toward the pins, and stops at its place beside the deck;
  // over the ball's last stretch the view turns from the ball to the rack.
  constexpr float TRAIL = 14.0f;  // units behind the ball while it rides along
  // With the eye at z 72, a ball at 40 puts the camera at 26; once the ball passes 86 the camera
  // stays at 72.
  const pf::Vec3 at(eye.x, eye.y, std::min(eye.z, ball.z - TRAIL));
  // 0 until the ball is 18 units short of the deck point, 0.5 at 10 short, 1 from 2 short onward.
  const float w = glm::smoothstep(deck.z - 18.0f, deck.z - 2.0f, ball.z);
  const pf::Vec3 target = glm::mix(ball, deck, w);
  pf::Vec3 dir = target - at;
  const float dist = glm::length(dir);
  ReplayCameraPose c;
  c.position = at;
  // Too close to give a direction: the default rotation and field of view stay, and nothing is
  // divided by zero.
  if (!(dist > 1e-3f)) return c;
  dir /= dist;
  c.rotation = glm::quatLookAtLH(dir, pf::Vec3(0, 1, 0));
  // Wide on the lane, closing in to the rack's width round the deck.
  c.fieldOfView = glm::mix(44.0f, std::clamp(glm::degrees(2.0f * std::atan(6.0f / dist)), 24.0f, 44.0f), w);
  return c;
}
