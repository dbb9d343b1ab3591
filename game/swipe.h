#pragma once
// The arithmetic of a throw, apart from the engine: a swipe's bend read as aim
// and spin, and a released swipe turned into the ball's launch. The input step
// (game/throwing.cpp) collects the swipe from pointer events; these functions
// decide what it does, and are tested by tables without a running game.
#include <optional>

#include "platform/Math.h"

/// The bend of a swipe in in-swipe spin mode: x of the press, the furthest the
/// finger went left and right, and x of the release, in pixels.
struct SwipeBend {
  float startX = 0, minX = 0, maxX = 0, releaseX = 0;
};

/// Where a bent swipe aims and how it spins.
struct BendReading {
  float aimX = 0;              ///< x of the aim end, pixels (the turning point of a bent swipe)
  std::optional<float> spin;   ///< sideways acceleration, units/s²; empty: keep the current spin
};

/// Aim from the press to the turning point, spin from the turning point to the
/// release: a swipe that swings left and comes back right spins right.
BendReading readBend(const SwipeBend& b, float screenWidth);

/// A released swipe, in screen pixels (origin bottom-left) and seconds.
struct Swipe {
  pf::Vec2 start{0.0f}, end{0.0f};  ///< the press, and the aim end
  float startTime = 0, endTime = 0;
};

/// The screen and the game's force rules the throw is read against.
struct ThrowRules {
  float screenWidth = 540, screenHeight = 960;  ///< pixels
  float zoneHeight = 300;                       ///< height of the throw zone, pixels
  float forceCancel = 20;                       ///< shortest forward stroke that throws, pixels
  float shootForce = 70;                        ///< speed scale of a stroke as long as the zone is high
  float minForce = 30, maxForce = 70;           ///< forward speed limits, units/s
};

/// The launch a swipe gives.
struct Launch {
  float length = 0;       ///< forward stroke, pixels (end.y − start.y)
  float speedFactor = 0;  ///< 0..1: quick swipes near the luck draw, a second or more 0
  float force = 0;        ///< forward speed, units/s, within the force limits
  float angle = 0;        ///< sideways fraction of the screen width (0 if beyond one)
};

/// Whether the swipe throws at all: its aim end is on the screen and the
/// stroke is at least forceCancel long.
bool swipeThrows(const Swipe& s, const ThrowRules& r);
/// The launch of a swipe that throws; `luck` is the speed draw, in
/// [Tuning::LUCK_MIN, Tuning::LUCK_MAX].
Launch launchOf(const Swipe& s, const ThrowRules& r, float luck);
