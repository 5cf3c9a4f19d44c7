#pragma once
// Keyframed curves: a value that changes over an input (time, normalised engine speed, ...).
//
// An AnimationCurve is a list of keys, each a (time, value) point with an incoming and an
// outgoing tangent (slope, value per unit of time). Between two neighbouring keys the curve is
// the cubic Hermite spline through both points with the first key's out-tangent and the second
// key's in-tangent, the shape an editor's curve widget draws. An infinite tangent on either side
// of a segment makes that segment a step: it holds the first key's value.
//
// Rules and invariants:
//   - Keys are kept sorted by time (stable for equal times); construction and AddKey sort.
//   - The ends are clamped: before the first key the curve is the first key's value, after the
//     last key the last key's value. A NaN input reads as the first key's value.
//   - An empty curve evaluates to 0; a single key to its value everywhere.
//   - Evaluate allocates nothing.
//
// JSON form (field loading): null (an empty curve), or an array of keys, each either
//   {"time": t, "value": v, "inTangent": a, "outTangent": b}   (tangents default to 0)
// or the compact [t, v] (flat tangents) or [t, v, inTangent, outTangent]. A tangent may be the
// text "inf" or "-inf" for a stepped key.
#include <vector>

#include "engine/core/reflect.h"

namespace engine {

struct Keyframe {
  float time = 0.f;
  float value = 0.f;
  float inTangent = 0.f;
  float outTangent = 0.f;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line from (t0, v0) to (t1, v1), clamped outside.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // A constant value between t0 and t1.
  static AnimationCurve Constant(float t0, float t1, float value);

  float Evaluate(float t) const;

  // Inserts a key in time order (after keys of the same time). Returns its index.
  size_t AddKey(const Keyframe& key);
  const std::vector<Keyframe>& keys() const { return keys_; }
  size_t length() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }

  bool operator==(const AnimationCurve& o) const;

 private:
  std::vector<Keyframe> keys_;
};

template <>
struct FieldIO<AnimationCurve, void> {
  static void Read(const Json& j, AnimationCurve& out, LoadContext& ctx);
};

}  // namespace engine
