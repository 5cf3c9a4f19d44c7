/*
 * Loads keyframed clips from JSON and plays one at a time, handing curve values to a binder
 * callback and event names to a handler. FromJson validates a clip, AddClip stores it as shared
 * and immutable, Play selects it, and Update moves the clock, writes the curves and then fires the
 * events just passed. Callbacks may call back into the player, so Play, Stop, SetNormalizedTime
 * and the natural end of a clip all raise generation_. Write and Update compare it after callbacks
 * and give up once it has changed.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/json_text.h"
#include "engine/core/log.h"

namespace engine {

// ---- Clip ----

void AnimationClip::AddEvent(float time, std::string eventName) {
  // Keeps events sorted by time, which the early break in Update's event scan relies on.
  // upper_bound places an equal time after the existing ones, so simultaneous events fire in the
  // order they were added.
  auto at = std::upper_bound(events.begin(), events.end(), time,
                             [](float t, const AnimationEventKey& e) { return t < e.time; });
  events.insert(at, AnimationEventKey{time, std::move(eventName)});
}

namespace {

bool ReadKeyNumber(const nlohmann::json& j, bool tangent, float& out) {
  if (j.is_number()) {
    auto v = JsonFloat(j);
    if (!v) return false;
    out = *v;
    return true;
  }
  // JSON has no literal for infinity, so infinite tangents are spelled as strings. Times and
  // values are read with tangent false and must be real numbers.
  if (tangent && j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "inf" || s == "+inf" || s == "Infinity") {
      out = std::numeric_limits<float>::infinity();
      return true;
    }
    if (s == "-inf" || s == "-Infinity") {
      out = -std::numeric_limits<float>::infinity();
      return true;
    }
  }
  return false;
}

bool ReadTime(const nlohmann::json& j, float& out) { return ReadKeyNumber(j, false, out) && out >= 0.f; }

}  // namespace

// Stops at the first problem, returning nullopt with the clip and the curve, key or event named in
// error. On success error is empty.
std::optional<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, std::string& error) {
  error.clear();
  AnimationClip clip;
  if (!j.is_object()) {
    error = "animation clip: not a JSON object";
    return std::nullopt;
  }
  auto nameIt = j.find("name");
  if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty()) {
    error = "animation clip: \"name\" is missing or not a non-empty string";
    return std::nullopt;
  }
  clip.name = nameIt->get<std::string>();
  const std::string where = "animation clip '" + clip.name + "'";

  if (auto w = j.find("wrap"); w != j.end()) {
    std::string s = w->is_string() ? w->get<std::string>() : std::string();
    if (s == "once") {
      clip.wrap = WrapMode::Once;
    } else if (s == "loop") {
      clip.wrap = WrapMode::Loop;
    } else {
      error = where + ": \"wrap\" must be \"once\" or \"loop\"";
      return std::nullopt;
    }
  }

  // Tracks the latest key or event time as the fallback length: keys up to 1.5 and an event at 2
  // give a length of 2.
  float latest = 0.f;
  if (auto c = j.find("curves"); c != j.end()) {
    if (!c->is_array()) {
      error = where + ": \"curves\" is not an array";
      return std::nullopt;
    }
    for (size_t ci = 0; ci < c->size(); ++ci) {
      const auto& cj = (*c)[ci];
      std::string curveWhere = where + ", curve " + std::to_string(ci);
      if (!cj.is_object() || !cj.contains("path") || !cj["path"].is_string() || cj["path"].get<std::string>().empty()) {
        error = curveWhere + ": \"path\" is missing or not a non-empty string";
        return std::nullopt;
      }
      Curve curve;
      curve.path = cj["path"].get<std::string>();
      curveWhere += " ('" + curve.path + "')";
      auto keys = cj.find("keys");
      if (keys == cj.end() || !keys->is_array() || keys->empty()) {
        error = curveWhere + ": \"keys\" is missing or not a non-empty array";
        return std::nullopt;
      }
      std::vector<Keyframe> frames;
      for (size_t ki = 0; ki < keys->size(); ++ki) {
        const auto& kj = (*keys)[ki];
        Keyframe k;
        bool ok = kj.is_array() && (kj.size() == 2 || kj.size() == 4) && ReadTime(kj[0], k.time) &&
                  ReadKeyNumber(kj[1], false, k.value);
        if (ok && kj.size() == 4)
          ok = ReadKeyNumber(kj[2], true, k.inTangent) && ReadKeyNumber(kj[3], true, k.outTangent);
        if (!ok) {
          error = curveWhere + ", key " + std::to_string(ki) +
                  ": not [time, value] or [time, value, inTangent, outTangent] with time >= 0";
          return std::nullopt;
        }
        latest = std::max(latest, k.time);
        frames.push_back(k);
      }
      curve.curve = AnimationCurve(std::move(frames));
      clip.curves.push_back(std::move(curve));
    }
  } else {
    error = where + ": \"curves\" is missing";
    return std::nullopt;
  }

  if (auto e = j.find("events"); e != j.end()) {
    if (!e->is_array()) {
      error = where + ": \"events\" is not an array";
      return std::nullopt;
    }
    for (size_t ei = 0; ei < e->size(); ++ei) {
      const auto& ej = (*e)[ei];
      float t = 0.f;
      bool ok = ej.is_object() && ej.contains("time") && ReadTime(ej["time"], t) && ej.contains("name") &&
                ej["name"].is_string() && !ej["name"].get<std::string>().empty();
      if (!ok) {
        error = where + ", event " + std::to_string(ei) + ": needs \"time\" (>= 0) and a non-empty \"name\"";
        return std::nullopt;
      }
      latest = std::max(latest, t);
      clip.AddEvent(t, ej["name"].get<std::string>());
    }
  }

  if (auto l = j.find("length"); l != j.end()) {
    if (!ReadTime(*l, clip.length)) {
      error = where + ": \"length\" is not a number >= 0";
      return std::nullopt;
    }
    // Playback never samples past the length, so a later event could not fire and the clip is
    // refused. An event exactly at the length is accepted, and so are curve keys beyond it.
    for (const auto& ev : clip.events) {
      if (ev.time > clip.length) {
        error = where + ", event '" + ev.name + "': time " + std::to_string(ev.time) + " is past the length " +
                std::to_string(clip.length);
        return std::nullopt;
      }
    }
  } else {
    clip.length = latest;
  }
  return clip;
}

// ---- Player ----

void AnimationPlayer::AddClip(AnimationClip clip) {
  if (clip.name.empty()) {
    Log::Warning("[ANIM] a clip without a name was not added");
    return;
  }
  auto shared = std::make_shared<const AnimationClip>(std::move(clip));
  // Replacing the playing clip stops it; the new one needs its own Play. An Update already running
  // holds its own reference to the old clip.
  if (current_ && current_->name == shared->name) Stop();
  for (auto& e : clips_) {
    if (e.clip->name == shared->name) {
      e.clip = std::move(shared);
      return;
    }
  }
  clips_.push_back({std::move(shared)});
}

bool AnimationPlayer::HasClip(const std::string& name) const { return GetClip(name) != nullptr; }

// The pointer is owned by the player's list, so do not keep it across an AddClip that replaces the
// same name.
const AnimationClip* AnimationPlayer::GetClip(const std::string& name) const {
  for (const auto& e : clips_)
    if (e.clip->name == name) return e.clip.get();
  return nullptr;
}

std::vector<std::string> AnimationPlayer::ClipNames() const {
  std::vector<std::string> names;
  for (const auto& e : clips_) names.push_back(e.clip->name);
  return names;
}

// Restarts from zero even if the clip is already playing. An unknown name leaves the current
// playback untouched.
bool AnimationPlayer::Play(const std::string& name) {
  for (const auto& e : clips_) {
    if (e.clip->name == name) {
      current_ = e.clip;
      lastName_ = name;
      time_ = 0.0;
      fromStart_ = true;
      ++generation_;
      return true;
    }
  }
  Log::Warning("[ANIM] no clip named '{0}' to play", name);
  return false;
}

// time_ and lastName_ are kept, so NormalizedTime still reports where the clip stopped.
void AnimationPlayer::Stop() {
  current_ = nullptr;
  fromStart_ = false;
  ++generation_;
}

bool AnimationPlayer::IsPlaying(const std::string& name) const { return current_ && current_->name == name; }

std::string AnimationPlayer::CurrentClip() const { return current_ ? current_->name : std::string(); }

// Answers only for the clip last played. Looping time is not wrapped, so a 2-second clip 5 seconds
// in gives 2.5, while a finished one-shot gives 1.
float AnimationPlayer::NormalizedTime(const std::string& name) const {
  if (name != lastName_) return 0.f;
  const AnimationClip* clip = GetClip(name);
  if (!clip) return 0.f;
  if (!(clip->length > 0.f)) return current_ ? 0.f : 1.f;
  return static_cast<float>(time_ / clip->length);
}

void AnimationPlayer::SetNormalizedTime(const std::string& name, float normalizedTime) {
  if (!current_ || current_->name != name) return;
  if (!std::isfinite(normalizedTime) || normalizedTime < 0.f) normalizedTime = 0.f;
  time_ = static_cast<double>(normalizedTime) * current_->length;
  if (current_->wrap == WrapMode::Once) time_ = std::min(time_, static_cast<double>(current_->length));
  // An event exactly at the new position will not fire on the next Update, since only a start by
  // Play includes the lower bound.
  fromStart_ = false;
  ++generation_;
}

void AnimationPlayer::Write(const AnimationClip& clip, double time) const {
  if (!binder_) return;
  unsigned gen = generation_;
  // Calls go through a copy, so a callback that replaces the binder does not destroy the one being
  // run.
  auto binder = binder_;
  for (const auto& c : clip.curves) {
    binder(c.path, c.curve.Evaluate(static_cast<float>(time)));
    if (gen != generation_) return;
  }
}

// Writes the pose at the current time without advancing the clock or firing events.
void AnimationPlayer::Sample() {
  if (!current_) return;
  auto clip = current_;
  double t = time_;
  if (clip->wrap == WrapMode::Loop && clip->length > 0.f) t = std::fmod(t, static_cast<double>(clip->length));
  Write(*clip, t);
}

void AnimationPlayer::Update(float dt) {
  if (!current_) return;
  // The negated test also turns NaN into 0. A zero step still writes the pose and can fire events
  // at time 0 after Play.
  if (!(dt > 0.f)) dt = 0.f;
  auto clip = current_;  // survives a replacement from a callback
  const unsigned gen = generation_;
  const double length = clip->length;
  const double prev = time_;
  double next = time_ + dt;
  const bool fromStart = fromStart_;
  // Cleared before any callback runs, so a Play made from inside one can set it again and have it
  // last.
  fromStart_ = false;

  // Fires events in (lo, hi], or [lo, hi] when inclusiveLo is set. Returns false when a handler
  // changed the playback, and the caller must then leave the state alone.
  auto fireRange = [&](double lo, double hi, bool inclusiveLo) -> bool {
    auto handler = handler_;
    for (const auto& ev : clip->events) {
      double t = ev.time;
      if (t > hi) break;
      if (t > lo || (inclusiveLo && t == lo)) {
        if (handler) handler(ev.name);
        if (gen != generation_) return false;
      }
    }
    return true;
  };

  // A looping clip without length also comes here, which avoids dividing by zero below; it ends on
  // its first Update.
  if (clip->wrap == WrapMode::Once || !(length > 0.0)) {
    bool ended = next >= length;
    if (ended) next = length;
    time_ = next;
    Write(*clip, next);
    if (gen != generation_) return;
    if (!fireRange(prev, next, fromStart)) return;
    // Cleared only after the events, so a handler for the last event still sees the clip as
    // playing.
    if (ended) {
      current_ = nullptr;
      ++generation_;
    }
    return;
  }

  time_ = next;
  Write(*clip, std::fmod(next, length));
  if (gen != generation_) return;
  double p0 = std::floor(prev / length);
  double p1 = std::floor(next / length);
  if (p1 - p0 > 1000.0) p0 = p1 - 1000.0;  // an absurd step: the last thousand passes fire
  // Visits each pass the step touched. With length 2, going from 1.5 to 4.25 covers (1.5, 2], [0,
  // 2] and [0, 0.25].
  for (double p = p0; p <= p1; p += 1.0) {
    // After the cap above, lo is negative for the first pass, so that pass fires whole.
    double lo = p == p0 ? prev - p * length : 0.0;
    double hi = p == p1 ? next - p * length : length;
    // Later passes include time 0. A step ending exactly on a boundary already fires the next
    // pass's events at 0, so the following Update excludes them.
    bool inclusive = p == p0 ? fromStart : true;
    if (!fireRange(lo, hi, inclusive)) return;
  }
}

}  // namespace engine
