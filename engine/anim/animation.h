#pragma once
// Animation clips and the clip player.
//
// An AnimationClip is a named, authored animation: a length in seconds, a wrap mode (Once plays
// to the end and stops there, Loop starts over), curves and events. Each curve drives one float
// property named by a path such as "CanvasGroup.alpha", "RectTransform.anchoredPosition.x" or
// "Transform.localScale.y"; it is an AnimationCurve (Hermite keys, clamped at both ends). Each
// event is a name ("AnimationEvent_SetTextThree") at a time within the clip.
//
// An AnimationPlayer holds clips by name and plays at most one at a time. Its owner registers a
// property binder (called with a path and a value for every curve whenever the player writes)
// and an event handler (called with an event's name).
//
// Rules and invariants:
//   - Play(name) starts the clip from time 0 and stops any other; the first Update writes the
//     values and fires the events at time 0. Unknown names log a warning and change nothing.
//   - Update(dt) moves time forward, writes every curve at the new time, then fires each event
//     whose time was crossed, in time order: an event at time t fires when the step goes from
//     before t to t or beyond. A step crossing several loop passes fires every event once per
//     pass crossed (events at 0 fire again at each wrap). A Once clip that reaches its length
//     writes its last frame, fires the remaining events and stops with normalized time 1.
//   - Normalized time is time / length; for a Loop clip it keeps growing (1.5 = halfway through
//     the second pass). Setting it jumps without firing the events in between.
//   - Sample() writes the current values of the playing clip without moving time or firing.
//   - The binder and the handler may call Play, Stop or change normalized time; the step in
//     progress then ends without writing or firing anything further for the old play.
//   - Main thread only.
//
// Clip JSON (AnimationClip::FromJson):
//   {"name": "UIWinIn", "length": 1.5, "wrap": "once" | "loop",
//    "curves": [{"path": "CanvasGroup.alpha", "keys": [[t, v], [t, v, inTangent, outTangent], ...]}],
//    "events": [{"time": 0.5, "name": "AnimationEvent_PlaySound1"}]}
// "name" and "curves" entries' "path" and "keys" are required; "length" defaults to the latest
// key or event time; "wrap" defaults to "once"; "events" is optional. A tangent may be "inf" or
// "-inf" (a stepped key). Times are seconds, 0 <= time <= length.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/curve.h"

namespace engine {

enum class WrapMode { Once, Loop };

struct AnimationEventKey {
  float time = 0.f;
  std::string name;
};

struct AnimationClip {
  struct Curve {
    std::string path;
    AnimationCurve curve;
  };

  std::string name;
  float length = 0.f;
  WrapMode wrap = WrapMode::Once;
  std::vector<Curve> curves;
  std::vector<AnimationEventKey> events;  // kept sorted by time

  void AddEvent(float time, std::string name);

  // Reads the JSON form above; on failure returns nothing and sets `error` to a message naming
  // the clip (and the curve or event) at fault.
  static std::optional<AnimationClip> FromJson(const nlohmann::json& j, std::string& error);
};

class AnimationPlayer {
 public:
  using PropertyBinder = std::function<void(const std::string& path, float value)>;
  using EventHandler = std::function<void(const std::string& name)>;

  // Adds a clip under its name, replacing one of the same name (which stops if it was playing).
  void AddClip(AnimationClip clip);
  bool HasClip(const std::string& name) const;
  const AnimationClip* GetClip(const std::string& name) const;
  std::vector<std::string> ClipNames() const;

  // The clip a screen plays by default (its "in" clip); empty when none.
  void SetDefaultClip(std::string name) { defaultClip_ = std::move(name); }
  const AnimationClip* DefaultClip() const { return GetClip(defaultClip_); }

  void SetPropertyBinder(PropertyBinder binder) { binder_ = std::move(binder); }
  void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }

  // Starts `name` from the start. False (and a warning) for an unknown clip.
  bool Play(const std::string& name);
  // Stops whatever plays (values stay as last written).
  void Stop();
  bool IsPlaying() const { return current_ != nullptr; }
  bool IsPlaying(const std::string& name) const;
  // The playing clip's name; empty when none plays.
  std::string CurrentClip() const;

  // Normalized time of the clip `name` (0 when it is not the playing or last played clip).
  float NormalizedTime(const std::string& name) const;
  // Jumps the clip `name` to a normalized time (only when it is the playing clip).
  void SetNormalizedTime(const std::string& name, float normalizedTime);

  // Writes the playing clip's values at the current time.
  void Sample();
  // Advances the playing clip by dt seconds (see the rules above).
  void Update(float dt);

 private:
  struct Entry {
    std::shared_ptr<const AnimationClip> clip;
  };
  void Write(const AnimationClip& clip, double time) const;

  std::vector<Entry> clips_;
  std::shared_ptr<const AnimationClip> current_;  // playing clip, or null
  std::string lastName_;                          // the playing or last played clip
  double time_ = 0.0;                             // seconds since the start (grows across loops)
  bool fromStart_ = false;                        // events at the current time still fire
  unsigned generation_ = 0;                       // bumped by Play, Stop and time jumps
  std::string defaultClip_;
  PropertyBinder binder_;
  EventHandler handler_;
};

}  // namespace engine
