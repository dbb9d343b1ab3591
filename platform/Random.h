#pragma once
// The game's one random source. Seedable so a headless run with the same seed
// and input repeats exactly. Identities (the player ID) draw from the
// operating system's entropy instead, so no seed can make two installs alike.
// Engine interface: game code may include this header.
#include <cstdint>
#include <random>

namespace pf {

class Random {
 public:
  /// Re-seeds the shared source.
  static void seed(uint64_t s);
  /// Uniform float in [a, b], both ends included.
  static float range(float a, float b);
  /// Uniform integer in [a, b], both ends included.
  static int rangeInt(int a, int b);
  /// Uniform float in [0, 1].
  static float value() { return range(0.0f, 1.0f); }

  /// 64 bits from the operating system's entropy (a fresh seed).
  static uint64_t entropy();
  /// Uniform integer in [a, b] from the operating system's entropy; the
  /// seeded stream is neither read nor advanced.
  static int entropyInt(int a, int b);

 private:
  static std::mt19937_64& engine();
};

}  // namespace pf
