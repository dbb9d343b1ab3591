/*
 * Draws seeded numbers from one shared generator and entropy numbers from a random_device built
 * for each call, so the two kinds of draw never disturb each other.
 */
#include "platform/Random.h"

#include <utility>

namespace pf {

std::mt19937_64& Random::engine() {
  // Built on first use from a fixed seed, so the draws repeat from run to run even when nothing
  // calls seed.
  static std::mt19937_64 e(0x5eed'1234ULL);
  return e;
}

void Random::seed(uint64_t s) { engine().seed(s); }

float Random::range(float a, float b) {
  if (b < a) std::swap(a, b);
  // 24 random bits over [0, 2^24] inclusive gives both ends exactly.
  std::uniform_int_distribution<uint32_t> d(0, 1u << 24);
  const float t = static_cast<float>(d(engine())) / static_cast<float>(1u << 24);
  return a + (b - a) * t;
}

uint64_t Random::entropy() {
  std::random_device rd;  // getrandom / the browser's crypto source
  return (static_cast<uint64_t>(rd()) << 32) ^ static_cast<uint64_t>(rd());
}

int Random::entropyInt(int a, int b) {
  if (b < a) std::swap(a, b);
  std::random_device rd;
  std::uniform_int_distribution<int> d(a, b);
  return d(rd);
}

int Random::rangeInt(int a, int b) {
  if (b < a) std::swap(a, b);
  std::uniform_int_distribution<int> d(a, b);
  return d(engine());
}

}  // namespace pf
