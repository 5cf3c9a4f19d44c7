/*
 * Builds, evaluates and loads keyframed curves. The constructor's sort and AddKey's sorted
 * insertion keep the keys in time order, which Evaluate needs for its clamping and binary search.
 * The JSON reader collects keys in file order and passes them through the constructor, so a loaded
 * curve obeys the same rule.
 */
#include "engine/core/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/json_text.h"

namespace engine {

namespace {
bool TimeLess(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }
}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), TimeLess);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  float dt = t1 - t0;
  // Giving both tangents the chord's slope turns the cubic into a straight line: (0, 10) to (2,
  // 20) has slope 5 and reads 15 at t = 1. Equal times would divide by zero, so they get slope 0.
  float slope = dt != 0.f ? (v1 - v0) / dt : 0.f;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  return AnimationCurve({{t0, value, 0.f, 0.f}, {t1, value, 0.f, 0.f}});
}

size_t AnimationCurve::AddKey(const Keyframe& key) {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), key, TimeLess);
  size_t index = size_t(it - keys_.begin());
  keys_.insert(it, key);
  return index;
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0.f;
  const Keyframe& first = keys_.front();
  const Keyframe& last = keys_.back();
  // NaN has to be caught here: it compares false with every key time, so the search below would
  // yield end().
  if (std::isnan(t) || t <= first.time) return first.value;
  if (t >= last.time) return last.value;

  // The segment [k0, k1] with k0.time <= t < k1.time.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
  // Both neighbours exist, since t now lies strictly between the first and last times. With keys
  // at 0, 1, 1 and 2, t = 1 starts from the later of the equal keys, so the value jumps there.
  const Keyframe& k1 = *it;
  const Keyframe& k0 = *(it - 1);
  float dt = k1.time - k0.time;
  if (!(dt > 0.f)) return k1.value;
  // Must come before the polynomial, where an infinite tangent would produce infinity or NaN.
  if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;

  // s runs from 0 to 1 over the segment, so the per-time tangents are scaled by dt below. With
  // flat keys (0, 0) and (2, 10), t = 0.5 gives s = 0.25, h01 = 0.15625 and the value 1.5625.
  float s = (t - k0.time) / dt;
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = 2.f * s3 - 3.f * s2 + 1.f;
  float h10 = s3 - 2.f * s2 + s;
  float h01 = -2.f * s3 + 3.f * s2;
  float h11 = s3 - s2;
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

bool AnimationCurve::operator==(const AnimationCurve& o) const {
  if (keys_.size() != o.keys_.size()) return false;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Keyframe &a = keys_[i], &b = o.keys_[i];
    if (a.time != b.time || a.value != b.value || a.inTangent != b.inTangent || a.outTangent != b.outTangent)
      return false;
  }
  return true;
}

namespace {
// Relies on Fail not returning, as no value follows it. Infinity comes only from the text forms:
// JsonFloat refuses a number such as 1e39, even for a tangent.
float ReadNumber(const Json& j, const char* what, LoadContext& ctx, bool allowInfinity) {
  if (auto v = JsonFloat(j)) return *v;
  if (allowInfinity && j.is_string()) {
    std::string s = j.get<std::string>();
    if (s == "inf" || s == "Infinity" || s == "+inf") return std::numeric_limits<float>::infinity();
    if (s == "-inf" || s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  ctx.Fail(std::string("curve key: ") + what + " must be a number" + (allowInfinity ? " (or \"inf\"/\"-inf\")" : ""));
}
}  // namespace

void FieldIO<AnimationCurve, void>::Read(const Json& j, AnimationCurve& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = AnimationCurve();
    return;
  }
  if (!j.is_array()) ctx.Fail("expected an array of curve keys");
  std::vector<Keyframe> keys;
  keys.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& k = j[i];
    ctx.PushIndex(i);
    Keyframe key;
    if (k.is_object()) {
      if (!k.contains("time") || !k.contains("value")) ctx.Fail("curve key needs \"time\" and \"value\"");
      for (auto it = k.begin(); it != k.end(); ++it)
        if (it.key() != "time" && it.key() != "value" && it.key() != "inTangent" && it.key() != "outTangent")
          ctx.Fail("unknown curve key member '" + it.key() + "'");
      key.time = ReadNumber(k["time"], "time", ctx, false);
      key.value = ReadNumber(k["value"], "value", ctx, false);
      if (k.contains("inTangent")) key.inTangent = ReadNumber(k["inTangent"], "inTangent", ctx, true);
      if (k.contains("outTangent")) key.outTangent = ReadNumber(k["outTangent"], "outTangent", ctx, true);
    } else if (k.is_array() && (k.size() == 2 || k.size() == 4)) {
      key.time = ReadNumber(k[0], "time", ctx, false);
      key.value = ReadNumber(k[1], "value", ctx, false);
      if (k.size() == 4) {
        key.inTangent = ReadNumber(k[2], "inTangent", ctx, true);
        key.outTangent = ReadNumber(k[3], "outTangent", ctx, true);
      }
    } else {
      ctx.Fail(
          "a curve key is {\"time\",\"value\",\"inTangent\",\"outTangent\"}, [time, value] or [time, value, in, out]");
    }
    if (!std::isfinite(key.time) || !std::isfinite(key.value)) ctx.Fail("curve key time and value must be finite");
    ctx.PopField();
    keys.push_back(key);
  }
  // Assigned only once all keys have been read, so a key that fails leaves the caller's curve as
  // it was.
  out = AnimationCurve(std::move(keys));
}

}  // namespace engine
