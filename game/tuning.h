#pragma once
// The game's tuning numbers, named, with their units and why they have the
// value they have. Screen lengths are pixels of the real screen (scaled by its
// width where a feel must not depend on the device), world lengths are units
// of the lane (1 unit = 10.9 cm), times are seconds of game time.

struct Tuning {
  // ---- finger-driven motion ----
  // The feel was tuned on a phone drawing 60 frames a second, reading the
  // finger once a frame. Every figure below that was "per frame" is kept as it
  // was tuned and read per TUNED_FRAME of finger time, so a pixel of finger
  // movement does the same on a 15 fps phone and a 120 Hz one.
  /// The frame the feel was tuned at, seconds.
  static constexpr float TUNED_FRAME = 1.0f / 60.0f;
  /// Largest finger step taken per TUNED_FRAME, pixels: a jump of the pointer
  /// (a second finger, a glitch) must not fling the ball. A longer gap
  /// between two readings allows as much more.
  static constexpr float PLACE_STEP_LIMIT = 50.0f;
  /// Sideways placement, world units per second per (pixel step / screen
  /// width), read per TUNED_FRAME: a finger dragged across the whole screen
  /// moves the ball 500 / 60 = 8.3 units, about a lane's width.
  static constexpr float PLACE_SPEED = 500.0f;
  /// Roll of the ball mesh while it is placed, degrees per second per (pixel
  /// step / screen width), read per TUNED_FRAME; negative so it turns the way
  /// it slides.
  static constexpr float PLACE_ROLL = -25000.0f;

  // ---- steering and spin ----
  /// After-throw steering, sideways acceleration in units/s² per (pixel step
  /// / screen width), read per TUNED_FRAME: a finger sweeping the whole
  /// screen adds 800 / 60 = 13 units/s sideways, enough to curve a ball by a
  /// few boards.
  static constexpr float STEER_ACCEL = 800.0f;
  /// In-swipe spin, sideways acceleration in units/s² for a bend as wide as
  /// the screen, given as a push every TUNED_FRAME of the roll; no swipe can
  /// bend further, so |spin| stays at most this.
  static constexpr float SPIN_PER_SCREEN = 20.0f;

  // ---- the swipe itself ----
  /// A release counts as a throw when it is this fraction of the throw zone's
  /// height above the press; a shorter stroke is a tap or a placement.
  static constexpr float THROW_ZONE_FRACTION = 1.0f / 3.0f;
  /// Seconds between two taps of a double tap on the ball.
  static constexpr float DOUBLE_TAP_SECONDS = 0.3f;
  /// How far apart, in pixels, the two taps of a double tap may be.
  static constexpr float DOUBLE_TAP_DISTANCE = 20.0f;
  /// Forward speed added to every accepted swipe, units/s, so the shortest
  /// swipe still reaches the pins before the clamp to the minimum force.
  static constexpr float FORCE_BASE = 20.0f;
  /// The speed draw for a quick swipe lies in [LUCK_MIN, LUCK_MAX]: the same
  /// stroke never gives quite the same ball.
  static constexpr float LUCK_MIN = 0.5f, LUCK_MAX = 1.0f;
  /// Swipes of this many seconds or longer give the slowest ball.
  static constexpr float SLOWEST_SWIPE_SECONDS = 1.0f;

  // ---- the rack and the time trial ----
  /// How far below its spot a pin counted down is put between the two balls
  /// of a frame, world units: out of play, under the lane, and 3 or more from
  /// y 0 so its shadow line is hidden too.
  static constexpr float OUT_OF_PLAY_DROP = 12.5f;
  /// The pocket boost's window: a first ball that reaches the pins this far
  /// from the centre line (|x|, world units; the pocket lies near 1) gets
  /// the pins' reaction a real pocket hit would give.
  static constexpr float POCKET_BOOST_MIN_X = 0.4f, POCKET_BOOST_MAX_X = 1.5f;
  static constexpr bool inPocketBoostWindow(float x) {
    const float ax = x < 0.0f ? -x : x;
    return ax > POCKET_BOOST_MIN_X && ax < POCKET_BOOST_MAX_X;
  }
  /// Seconds the time trial's clock gains at every fifth strike in a row.
  static constexpr int TIME_TRIAL_RUN_BONUS_SECONDS = 15;
  /// Strikes in a row that earn the clock bonus.
  static constexpr int TIME_TRIAL_RUN_FOR_BONUS = 5;

  // ---- pin shadows ----
  /// Height the pin shadow line is raised over its hit on the shadow surface,
  /// world units: that surface lies 0.9 under the boards, so the line lies
  /// 0.02 over the lane, clear of it in the depth buffer.
  static constexpr float PIN_SHADOW_LIFT = 0.92f;
  /// A pin whose centre is this far from y 0 is out of play (a counted pin
  /// waits OUT_OF_PLAY_DROP below its spot) and casts no shadow.
  static constexpr float PIN_IN_PLAY_HEIGHT = 3.0f;
};
