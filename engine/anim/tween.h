#pragma once
// Tweens: values that move from where they are to a target over time, and sequences of them.
//
// A tween drives one value through a getter/setter pair (float, int, glm::vec2/3/4; colours are
// vec4). Its start value is read through the getter when it starts (after its delay), unless one
// was given (TweenFromTo). Each update it writes start + (end - start) * ease(progress); int
// tweens round to the nearest whole number (text counters). A sequence is a timeline of tweens,
// intervals and callbacks; the tweens put into a sequence belong to it (they are no longer
// updated, killed or found by id on their own).
//
// Rules and invariants:
//   - Tweens are owned by the Tweens manager, updated once per frame by Tweens::Update. A new
//     tween plays by default; it first moves at the next Update (so settings applied right after
//     creation count). Tweens created during an Update first move at the next one.
//   - Timing: delay, then `loops` passes of `duration` (-1 = forever). Restart loops jump back to
//     the start; Yoyo loops run every other pass backwards. A large step runs through every pass
//     it crosses (sequence callbacks fire once for each crossing).
//   - Zero duration completes at the first update after the delay, whatever the loops.
//   - Completing (naturally or through Complete()) writes the end value and runs OnComplete once.
//     With auto-kill on (the default) the tween is then killed. Complete() on an endless tween
//     ends it at its end value. Complete() skips the callbacks inside a sequence it jumps over.
//   - Killing marks the tween dead and runs OnKill exactly once; a dead tween never runs another
//     callback. Killing a sequence kills the tweens it owns (their OnKill runs too).
//   - Callbacks may create, kill, complete and pause any tween, themselves included, while
//     Update walks; the walk stays valid. A nested Tweens::Update call is refused.
//   - Handles (Tween, Sequence) are weak: after the tween has died every operation does nothing
//     and every query answers "not active". Control operations (Play, Pause, Kill, Complete,
//     Restart) on a tween owned by a sequence do nothing; control its sequence instead.
//   - Sequence building (Append, Join, Insert, ...) is refused with a warning once the sequence
//     has started to play, or for a tween that is dead, already nested, or the sequence itself.
//     Endless loops inside a sequence run once (with a warning).
//   - Timing of a tween owned by a sequence follows the sequence (its SetUpdate is ignored).
//   - Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <glm/glm.hpp>

#include "engine/anim/ease.h"
#include "engine/core/pooled_function.h"

namespace engine {

enum class LoopType { Restart, Yoyo };

// The callbacks, getters and setters tweens keep: like std::function, with storage that comes
// from a pool, so a tween made again every race allocates nothing once warm.
using TweenCallback = PooledFunction<void()>;
template <class T>
using TweenGetter = PooledFunction<T()>;
template <class T>
using TweenSetter = PooledFunction<void(T)>;

// A tween's id: none, an int (often an object's instance id) or a string.
using TweenId = std::variant<std::monostate, int, std::string>;

namespace detail {
class TweenCore;
class SequenceCore;
}  // namespace detail

// A weak handle to a tween or sequence. Default-constructed handles are empty (not active).
class Tween {
 public:
  Tween() = default;

  // Settings (ignored on a dead tween). Each returns *this for chaining.
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // loops: count, -1 endless
  Tween& SetId(int id);
  Tween& SetId(std::string id);
  Tween& SetTarget(const void* target);
  Tween& SetUpdate(bool ignoreTimeScale);   // true: runs on unscaled (real) time
  Tween& SetAutoKill(bool autoKill);        // false: stays alive (paused at the end) after completing
  Tween& OnStart(TweenCallback fn);         // once, when the delay has passed
  Tween& OnUpdate(TweenCallback fn);        // after every step that wrote a value
  Tween& OnStepComplete(TweenCallback fn);  // at the end of every pass
  Tween& OnComplete(TweenCallback fn);
  Tween& OnKill(TweenCallback fn);

  // Control.
  void Play();
  void Pause();
  void Restart();   // back to the start (delay included), playing
  void Complete();  // jumps to the end value; OnComplete; killed when auto-kill is on
  void Kill(bool complete = false);

  // Queries.
  bool IsActive() const;   // alive (not killed; a completed tween without auto-kill is active)
  bool IsPlaying() const;  // alive, not paused and not completed
  bool IsComplete() const;
  float Duration(bool includeLoops = true) const;  // -1 for endless loops; delay excluded
  explicit operator bool() const { return IsActive(); }

 protected:
  explicit Tween(std::weak_ptr<detail::TweenCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::TweenCore> Lock() const { return core_.lock(); }
  std::weak_ptr<detail::TweenCore> core_;

  friend class Sequence;
  friend class Tweens;
  friend Tween MakeTweenHandle(std::shared_ptr<detail::TweenCore> core);
};

// A weak handle to a sequence: a timeline of tweens, intervals and callbacks.
class Sequence : public Tween {
 public:
  Sequence() = default;

  // Puts `tween` at the end of the timeline.
  Sequence& Append(Tween tween);
  // Puts `tween` at the start time of the last appended, joined or inserted tween.
  Sequence& Join(Tween tween);
  // Puts `tween` at `atTime` seconds from the sequence's start.
  Sequence& Insert(float atTime, Tween tween);
  // Lengthens the timeline by `seconds`.
  Sequence& AppendInterval(float seconds);
  // A callback at the current end of the timeline.
  Sequence& AppendCallback(TweenCallback fn);
  // A callback at `atTime` seconds.
  Sequence& InsertCallback(float atTime, TweenCallback fn);

 private:
  explicit Sequence(std::weak_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}
  std::shared_ptr<detail::SequenceCore> LockSeq() const;
  friend Sequence NewSequence();
};

// The manager: owns every live top-level tween.
class Tweens {
 public:
  // Advances every playing tween: scaled time, or unscaled for tweens with SetUpdate(true).
  static void Update(float scaledDt, float unscaledDt);

  // Kill the top-level tweens with this id (completing them first when asked). Returns how many.
  static int Kill(int id, bool complete = false);
  static int Kill(std::string_view id, bool complete = false);
  // Kill the top-level tweens whose target is `target`.
  static int KillTarget(const void* target, bool complete = false);
  static int KillAll(bool complete = false);

  // Whether a live top-level tween has this id (paused ones count).
  static bool IsTweening(int id);
  static bool IsTweening(std::string_view id);

  // Live top-level tweens and sequences.
  static int Count();
  // Drops everything at once, running no callbacks (tests, shutdown).
  static void Clear();
  // A capacity hint: storage for this many; more are allowed.
  static void SetCapacity(int tweens, int sequences);

  // The ease of new tweens (not of sequences, which are linear): OutQuad unless changed.
  static void SetDefaultEase(Ease ease);
  static Ease DefaultEase();
};

// Builders. `to` is the end value; the start value is read when the tween starts.
Tween TweenFloat(TweenGetter<float> get, TweenSetter<float> set, float to, float duration);
Tween TweenInt(TweenGetter<int> get, TweenSetter<int> set, int to, float duration);
Tween TweenVec2(TweenGetter<glm::vec2> get, TweenSetter<glm::vec2> set, glm::vec2 to, float duration);
Tween TweenVec3(TweenGetter<glm::vec3> get, TweenSetter<glm::vec3> set, glm::vec3 to, float duration);
Tween TweenVec4(TweenGetter<glm::vec4> get, TweenSetter<glm::vec4> set, glm::vec4 to, float duration);
inline Tween TweenColor(TweenGetter<glm::vec4> get, TweenSetter<glm::vec4> set, glm::vec4 to, float duration) {
  return TweenVec4(std::move(get), std::move(set), to, duration);
}

// Builders with a fixed start value (no getter).
Tween TweenFromTo(TweenSetter<float> set, float from, float to, float duration);
Tween TweenFromTo(TweenSetter<int> set, int from, int to, float duration);
Tween TweenFromTo(TweenSetter<glm::vec2> set, glm::vec2 from, glm::vec2 to, float duration);
Tween TweenFromTo(TweenSetter<glm::vec3> set, glm::vec3 from, glm::vec3 to, float duration);
Tween TweenFromTo(TweenSetter<glm::vec4> set, glm::vec4 from, glm::vec4 to, float duration);

// A tween that only waits `delay` seconds and then runs `fn` (as OnComplete).
Tween DelayedCall(float delay, TweenCallback fn);

// A new, empty sequence (linear, playing, auto-kill).
Sequence NewSequence();

}  // namespace engine
