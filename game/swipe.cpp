/*
 * Turns swipe coordinates and times into aim, spin and launch values, keeping no state between
 * calls.
 */
#include "game/swipe.h"

#include <algorithm>
#include <cmath>

#include "game/tuning.h"

BendReading readBend(const SwipeBend& b, float screenWidth) {
  const float x = b.releaseX, start = b.startX, mn = b.minX, mx = b.maxX;
  // A left bend is tested first, so it wins when the swipe bent both ways. Start 300, min 200,
  // release 260 on a 600-pixel screen: aim 200, spin 0.1 * SPIN_PER_SCREEN.
  if (mn < x && mn < start) return {mn, (x - mn) / screenWidth * Tuning::SPIN_PER_SCREEN};
  if (mx > start && mx > x) return {mx, (x - mx) / screenWidth * Tuning::SPIN_PER_SCREEN};
  if (mn == start || mx == start) return {x, 0.0f};
  return {x, std::nullopt};
}

bool swipeThrows(const Swipe& s, const ThrowRules& r) {
  if (s.end.x > r.screenWidth || s.end.y > r.screenHeight) return false;
  return s.end.y - s.start.y >= r.forceCancel;
}

Launch launchOf(const Swipe& s, const ThrowRules& r, float luck) {
  Launch l;
  l.length = s.end.y - s.start.y;
  const float stroke = l.length / r.zoneHeight * r.shootForce + Tuning::FORCE_BASE;
  const float seconds = std::min(s.endTime - s.startTime, Tuning::SLOWEST_SWIPE_SECONDS);
  // Zero at SLOWEST_SWIPE_SECONDS or longer; the clamp then lifts the force to minForce.
  l.speedFactor = std::fabs(seconds - Tuning::SLOWEST_SWIPE_SECONDS) * luck;
  l.force = std::clamp(l.speedFactor * stroke, r.minForce, r.maxForce);
  l.angle = (s.end.x - s.start.x) / r.screenWidth;
  if (l.angle > 1.0f) l.angle = 0.0f;
  return l;
}
