#pragma once
// Vector types and the easing helpers every animation in the game uses.
// Engine interface: game code may include this header.
#include <algorithm>
#include <climits>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pf {

/// A lifetime count plus n: stops at the largest int instead of wrapping,
/// and never goes below zero (a count read as negative restarts from zero).
inline int countUp(int count, long long n = 1) {
  const long long v = std::max(0LL, static_cast<long long>(count)) + std::max(0LL, n);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// Critically damped spring toward target. velocity is the caller's state
/// (one per animated value); smoothTime in seconds; dt the frame time.
/// No speed limit. Never overshoots the target.
inline float smoothDamp(float value, float target, float& velocity, float smoothTime, float dt) {
  const float t = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / t;
  const float x = omega * dt;
  const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = value - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * k;
  float result = (value - change) + (change + temp) * k;
  // Passing the target means we arrived: stop there.
  if ((target - value > 0.0f) == (result > target)) {
    result = target;
    velocity = dt > 0.0f ? (result - target) / dt : 0.0f;
  }
  return result;
}

/// Per-axis smooth-damp of a vector (velocity holds one state per axis).
inline Vec3 smoothDamp(const Vec3& v, const Vec3& target, Vec3& vel, float smoothTime, float dt) {
  return {smoothDamp(v.x, target.x, vel.x, smoothTime, dt), smoothDamp(v.y, target.y, vel.y, smoothTime, dt),
          smoothDamp(v.z, target.z, vel.z, smoothTime, dt)};
}

/// Signed difference target - value wrapped to (-180, 180].
inline float deltaAngle(float value, float target) {
  float d = std::fmod(target - value, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

/// smoothDamp for angles in degrees: first moves the target to the equivalent
/// angle nearest the value.
inline float smoothDampAngle(float value, float target, float& velocity, float smoothTime, float dt) {
  return smoothDamp(value, value + deltaAngle(value, target), velocity, smoothTime, dt);
}

/// Hermite ease between from and to; t clamped to [0, 1].
inline float smoothStep(float from, float to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float s = -2.0f * t * t * t + 3.0f * t * t;
  return to * s + from * (1.0f - s);
}

/// Triangle wave: rises from 0 to length and falls back, period 2 * length.
inline float triangleWave(float v, float length) {
  if (length <= 0.0f) return 0.0f;
  float m = std::fmod(v, 2.0f * length);
  if (m < 0.0f) m += 2.0f * length;
  return length - std::fabs(m - length);
}

/// Rotation from Euler angles in degrees, applied z, then x, then y (the
/// order the scene files and the game's rotation fields assume).
inline Quat eulerDeg(const Vec3& e) {
  const Vec3 r = glm::radians(e);
  return glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0)) * glm::angleAxis(r.z, Vec3(0, 0, 1));
}

/// Euler angles in degrees (each in [0, 360)) of q, inverse of eulerDeg.
Vec3 toEulerDeg(const Quat& q);

/// Axis-aligned rectangle in pixels (x, y bottom-left, w, h).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

}  // namespace pf
