#pragma once
// A weighted random picker: each value is drawn with a chance proportional to its weight.
//
// WeightSystem<T> keeps its entries in insertion order and the sum of their weights. Get draws r
// uniformly in [0, total] (both ends included) and walks the entries with a running sum s: the
// first entry but the last for which r < s + weight is chosen, else the last one. So a weight of
// 0 is never chosen unless it is last and reached, and a single entry is always returned.
//
// Rules:
//   - Weights are finite and not negative; a negative or non-finite weight is stored as 0 with a
//     warning.
//   - Remove takes out every entry whose value equals one of the given values; the total is then
//     summed again from what remains, so repeated adds and removes never drift.
//   - Get on an empty picker throws std::logic_error (there is nothing to return).
//   - The random source is injectable: a function giving a float in [lo, hi], both included.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace game {

template <class T>
class WeightSystem {
 public:
  struct WeightValue {
    T value;
    float weight = 0.f;
  };
  using RandomRange = std::function<float(float lo, float hi)>;

  WeightSystem() = default;
  explicit WeightSystem(std::vector<WeightValue> entries) { Add(std::move(entries)); }

  void Add(std::vector<WeightValue> entries) {
    for (auto& e : entries) {
      if (!std::isfinite(e.weight) || e.weight < 0.f) {
        engine::Log::Warning("[WEIGHTS] WeightSystem: weight {0} is not a usable weight; stored as 0", e.weight);
        e.weight = 0.f;
      }
      totalWeight_ += e.weight;
      values_.push_back(std::move(e));
    }
  }
  void Add(WeightValue entry) { Add(std::vector<WeightValue>{std::move(entry)}); }

  void Remove(const std::vector<WeightValue>& entries) {
    std::vector<WeightValue> kept;
    kept.reserve(values_.size());
    for (auto& v : values_) {
      bool drop = false;
      for (auto& e : entries)
        if (v.value == e.value) drop = true;
      if (!drop) kept.push_back(std::move(v));
    }
    values_ = std::move(kept);
    totalWeight_ = 0.f;
    for (auto& v : values_) totalWeight_ += v.weight;
  }
  void Remove(const T& value) { Remove(std::vector<WeightValue>{{value, 0.f}}); }

  const T& Get() const {
    if (values_.empty()) throw std::logic_error("WeightSystem::Get on an empty picker");
    float r = random_ ? random_(0.f, totalWeight_) : DefaultRandom(0.f, totalWeight_);
    float s = 0.f;
    for (size_t i = 0; i + 1 < values_.size(); ++i) {
      if (r < s + values_[i].weight) return values_[i].value;
      s += values_[i].weight;
    }
    return values_.back().value;
  }

  void Each(const std::function<void(const T&)>& callback) const {
    if (!callback) return;
    for (auto& v : values_) callback(v.value);
  }

  float TotalWeight() const { return totalWeight_; }
  const std::vector<WeightValue>& Values() const { return values_; }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  void SetRandom(RandomRange random) { random_ = std::move(random); }

 private:
  static float DefaultRandom(float lo, float hi) {
    // An integer draw over 2^24 + 1 steps makes both ends reachable.
    static thread_local std::mt19937 rng{std::random_device{}()};
    constexpr uint32_t steps = 1u << 24;
    uint32_t k = std::uniform_int_distribution<uint32_t>(0, steps)(rng);
    return lo + (hi - lo) * (float(k) / float(steps));
  }

  float totalWeight_ = 0.f;
  std::vector<WeightValue> values_;
  RandomRange random_;
};

}  // namespace game
