#pragma once
// Seeded random numbers for the road and the traffic.
//
// Each system owns one WorldRandom so a test can seed it and replay a race exactly. Ranges:
// Range(int a, int b) is uniform in [a, b) (a when b <= a); Range(float a, float b) and Value01()
// include both ends; OpenLow01() is in (0, 1], for draws that must never be 0 (a logarithm).
#include <cstdint>
#include <random>

namespace game {

class WorldRandom {
 public:
  explicit WorldRandom(uint32_t seed = std::random_device{}()) : engine_(seed) {}
  void Seed(uint32_t seed) { engine_.seed(seed); }

  int Range(int a, int b) {
    if (b <= a) return a;
    return a + int(engine_() % uint32_t(b - a));
  }
  float Value01() { return float(double(engine_()) / double(0xFFFFFFFFu)); }
  float Range(float a, float b) { return a + (b - a) * Value01(); }
  float OpenLow01() { return float((double(engine_()) + 1.0) / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

}  // namespace game
