/*
 * Runs value tweens, delayed calls and sequences from one shared list. The builders create a core,
 * put it on the list and return a handle, whose methods act on the core while it is alive.
 * Tweens::Update moves the playing top-level cores through Advance, which shows each new position
 * through ApplyLocal: a value tween calls its setter, a sequence seeks its children. User
 * callbacks may kill or complete tweens in the middle of a step, so the stepping code tests the
 * state again after calling them. The list is static and has no lock, so calls must not overlap
 * between threads.
 */
#include "engine/anim/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/frame_pool.h"
#include "engine/core/log.h"

namespace engine {
namespace detail {

namespace {
void Fire(const TweenCallback& fn) {
  if (!fn) return;
  auto copy = fn;  // the callback may replace or clear its own slot
  copy();
}

// NaN needs its own test because NaN < 0 is false.
float SaneTime(float seconds, const char* what) {
  if (std::isnan(seconds) || seconds < 0.f) {
    Log::Warning("[TWEEN] {0} {1} is not a non-negative number; using 0", what, seconds);
    return 0.f;
  }
  return seconds;
}

// Passes walked in one step before whole passes of an endless tween are skipped.
constexpr int kMaxPassesPerStep = 1000;
}  // namespace

// A core waits out its delay, runs its passes and completes; Rewind takes it back to waiting, but
// nothing revives a killed one. Position is held as pass plus passTime, with passTime counting up
// even in a backward yoyo pass; LocalOf turns it into the place to show.
class TweenCore : public std::enable_shared_from_this<TweenCore> {
 public:
  virtual ~TweenCore() = default;

  // Settings.
  float duration = 0.f;
  float delay = 0.f;
  Ease ease = Ease::OutQuad;
  // Negative means endless; SetLoops stores such counts as -1 and raises 0 to 1.
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  TweenId id;
  const void* target = nullptr;
  bool unscaled = false;
  // When false, a completed core stays on the manager's list, so Restart can run it again.
  bool autoKill = true;
  TweenCallback onStart, onUpdate, onStepComplete, onComplete, onKill;

  // State.
  bool alive = true;
  // Tested by Tweens::Update, not by Advance, so a sequence moves its children whatever this says.
  bool playing = true;
  bool completed = false;
  bool started = false;     // the delay has passed and the start values are read
  bool nested = false;      // owned by a sequence
  bool atPassStart = true;  // the next apply begins a forward pass at its very start
  float delayElapsed = 0.f;
  int pass = 0;
  float passTime = 0.f;  // time run within the current pass, 0..duration

  virtual bool IsSequence() const { return false; }
  // Reads the start values (a tween's getter); called when the tween starts.
  virtual void Begin() {}
  // Shows the state at `toLocal` seconds into a pass, coming from `fromLocal` (sequences fire
  // the callbacks crossed on the way unless `silent`). `fromStart`: `fromLocal` itself counts.
  virtual void ApplyLocal(float fromLocal, float toLocal, bool fromStart, bool silent) = 0;
  virtual void KillChildren(bool fireCallbacks) {}

  bool Backward(int p) const { return loopType == LoopType::Yoyo && (p % 2) == 1; }
  // In a yoyo with duration 2, pass 1 runs backward, so 0.5 seconds into it shows the state at
  // 1.5.
  float LocalOf(int p, float pt) const { return Backward(p) ? duration - pt : pt; }
  // Delay plus all passes; only meaningful for finite loops.
  float Full() const { return delay + duration * static_cast<float>(std::max(loops, 1)); }
  float ChildTime() const {
    // Position on the core's own time line, delay included. With delay 1, duration 2, pass 1 and
    // passTime 0.5 it is 1 + 2 + 0.5 = 3.5.
    if (!started) return delayElapsed;
    if (completed) return Full();
    return delay + duration * static_cast<float>(pass) + passTime;
  }

  void Apply(float from, float to, bool silent) {
    // The flag is cleared before the call, so a callback that rewinds this core can set it again
    // without it being overwritten.
    bool fs = atPassStart;
    atPassStart = false;
    ApplyLocal(from, to, fs, silent);
  }

  // Runs `dt` seconds forward.
  void Advance(float dt, bool silent) {
    if (!alive || completed) return;
    // A callback may drop the last other reference, for example through Tweens::Clear; this one
    // keeps the object valid until the method returns.
    auto keep = shared_from_this();
    if (!started) {
      delayElapsed += dt;
      if (delayElapsed < delay) return;
      // Time beyond the delay goes into the first pass: with delay 0.5, 0.4 already elapsed and a
      // step of 0.2, the pass starts with 0.1.
      dt = delayElapsed - delay;
      delayElapsed = delay;
      started = true;
      atPassStart = true;
      // The getter is read when the delay ends, not when the tween is built, so changes made to
      // the property in the meantime count. onStart then runs before the first value is written.
      Begin();
      if (!silent) Fire(onStart);
      if (!alive) return;
    }
    // With no duration, passes would use up no time and an endless tween would never leave the
    // loop below. Such a core applies its end state once and finishes, whatever its loop count.
    // DelayedCall relies on this path.
    if (!(duration > 0.f)) {
      Apply(0.f, 0.f, silent);
      if (!alive) return;
      if (!silent) Fire(onUpdate);
      if (!alive) return;
      if (!silent) Fire(onStepComplete);
      if (alive) Finish(silent);
      return;
    }
    float remaining = dt;
    int walked = 0;
    // Each turn uses up either the rest of the step or the rest of the pass. With duration 1,
    // passTime 0.75, two loops and a step of 0.5, the first turn takes 0.25 to end pass 0 and the
    // second leaves passTime at 0.25 in pass 1. A step that exactly fills the pass ends it.
    while (alive) {
      float room = duration - passTime;
      if (remaining < room) {
        float next = passTime + remaining;
        Apply(LocalOf(pass, passTime), LocalOf(pass, next), silent);
        passTime = next;
        break;
      }
      Apply(LocalOf(pass, passTime), LocalOf(pass, duration), silent);
      remaining -= room;
      passTime = duration;
      if (!alive) return;
      if (!silent) Fire(onStepComplete);
      if (!alive) return;
      // On the last pass onStepComplete has already run; onUpdate and then onComplete follow.
      if (loops >= 0 && pass + 1 >= std::max(loops, 1)) {
        if (!silent) Fire(onUpdate);
        if (alive) Finish(silent);
        return;
      }
      // Into the next pass.
      ++pass;
      passTime = 0.f;
      if (loopType == LoopType::Restart) {
        ApplyLocal(duration, 0.f, false, true);  // rewind (sequences put their tweens back)
        // Lets sequence callbacks at time 0 fire again in the new pass. A yoyo leaves the flag
        // alone, since its backward pass fires them on arriving at 0.
        atPassStart = true;
      }
      if (++walked >= kMaxPassesPerStep && loops < 0) {
        // An absurd step on an endless tween: skip whole passes, keeping the yoyo direction.
        int skip = static_cast<int>(remaining / duration);
        // With 7.5 seconds left and duration 1, Restart skips 7 passes and leaves 0.5; Yoyo skips
        // 6 and leaves 1.5, so the direction is unchanged.
        if (loopType == LoopType::Yoyo) skip -= skip % 2;
        remaining -= duration * static_cast<float>(skip);
        walked = 0;
      }
      if (!alive) return;
    }
    if (alive && !silent) Fire(onUpdate);
  }

  // Runs `dt` seconds backward (tweens inside a yoyo or rewound sequence).
  void StepBack(float dt, bool silent) {
    if (!alive || !started) return;
    auto keep = shared_from_this();
    // Advance refuses a completed core, so this must be cleared before it can move forward again.
    completed = false;
    if (!(duration > 0.f)) {
      delayElapsed = std::max(0.f, delayElapsed - dt);
      return;
    }
    float remaining = dt;
    // Mirrors the loop in Advance. With duration 1, pass 1, passTime 0.25 and a step of 0.5, it
    // first returns to the start of pass 1, then goes to 0.75 in pass 0.
    while (alive) {
      if (remaining < passTime) {
        float next = passTime - remaining;
        Apply(LocalOf(pass, passTime), LocalOf(pass, next), silent);
        passTime = next;
        break;
      }
      Apply(LocalOf(pass, passTime), LocalOf(pass, 0.f), silent);
      remaining -= passTime;
      passTime = 0.f;
      // Nothing lies before the first pass but the delay. started stays true, so moving forward
      // again neither rereads the start value nor repeats onStart.
      if (pass == 0) {
        delayElapsed = std::max(0.f, delay - remaining);
        break;
      }
      --pass;
      passTime = duration;
      // Going back over a Restart wrap jumps from the start state to the end state, silently. In a
      // yoyo both passes meet at the same place, so no jump is needed.
      if (loopType == LoopType::Restart) ApplyLocal(0.f, duration, false, true);
    }
    atPassStart = (pass == 0 && passTime == 0.f);
    if (alive && !silent) Fire(onUpdate);
  }

  // Moves a nested tween to `t` seconds of its own time line (delay included).
  void SeekChild(float t, bool silent) {
    // Clamping lets a sequence pass times outside the child's range: too late finishes the child,
    // too early takes it back to its start.
    t = std::clamp(t, 0.f, Full());
    float cur = ChildTime();
    // An unstarted child is advanced even by 0 seconds, so one without a delay starts exactly at
    // its place in the sequence. With delay 0.5 and passTime 0.25 the child is at 0.75, so seeking
    // to 1.25 advances it by 0.5.
    if (!started || (t > cur && !completed)) {
      Advance(std::max(0.f, t - cur), silent);
    } else if (t < cur) {
      StepBack(cur - t, silent);
    }
  }

  void Finish(bool silent) {
    // The end state is recorded before onComplete runs, so the callback sees a completed tween.
    completed = true;
    playing = false;
    if (loops >= 0) pass = std::max(loops, 1) - 1;
    passTime = duration;
    if (!silent) Fire(onComplete);
    // A nested core survives completion even with autoKill set, because its sequence may still
    // step it back.
    if (alive && !nested && autoKill) DoKill(true);
  }

  void DoComplete() {
    if (!alive || completed) return;
    auto keep = shared_from_this();
    if (!started) {
      started = true;
      delayElapsed = delay;
      atPassStart = true;
      // A tween completed during its delay still needs its start value, since the ease is applied
      // between both ends.
      Begin();
      Fire(onStart);
      // onStart may itself have killed or completed this tween; going on would fire onComplete
      // twice.
      if (!alive || completed) return;
    }
    if (duration > 0.f) {
      // An even yoyo count ends where it began: two loops of duration 1 end at local time 0. An
      // endless tween has no last pass, so it takes the end of a forward one.
      float finalLocal = loops < 0 ? duration : LocalOf(std::max(loops, 1) - 1, duration);
      // Silent, so sequence callbacks and child callbacks skipped by the jump do not fire; neither
      // does onStepComplete.
      Apply(LocalOf(pass, passTime), finalLocal, true);
      if (loops >= 0) pass = std::max(loops, 1) - 1;
    } else {
      Apply(0.f, 0.f, true);
    }
    if (!alive || completed) return;
    Fire(onUpdate);
    if (alive && !completed) Finish(false);
  }

  void DoKill(bool fireCallbacks) {
    if (!alive) return;
    auto keep = shared_from_this();
    // Cleared before anything else runs, so a Kill made from a child's or this core's onKill
    // returns at once.
    alive = false;
    playing = false;
    KillChildren(fireCallbacks);
    // Moved out so that the slots are empty, and what they captured is released, before the
    // callback runs.
    auto kill = std::move(onKill);
    onStart = onUpdate = onStepComplete = onComplete = nullptr;
    onKill = nullptr;
    if (fireCallbacks && kill) kill();
  }

  void Rewind() {
    // Puts the start state back before the flags are reset. The next Advance waits out the delay
    // and calls Begin again, and a getter on the same property then reads the original start
    // value.
    if (started && duration > 0.f) ApplyLocal(LocalOf(pass, passTime), 0.f, false, true);
    started = false;
    completed = false;
    atPassStart = true;
    delayElapsed = 0.f;
    pass = 0;
    passTime = 0.f;
  }
};

template <class T>
T LerpValue(const T& a, const T& b, float e) {
  return a + (b - a) * e;
}
template <>
int LerpValue<int>(const int& a, const int& b, float e) {
  // Computed in double because the difference of two ints can exceed the int range and float
  // cannot hold every int. Rounding takes halves away from zero: 0 to 10 at 0.25 gives 2.5, then
  // 3. The clamp covers eases that overshoot near the int limits.
  double v = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * static_cast<double>(e);
  v = std::round(v);
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(v);
}

template <class T>
class ValueTween final : public TweenCore {
 public:
  TweenGetter<T> get;
  TweenSetter<T> set;
  T from{};
  T to{};
  bool hasFrom = false;

  void Begin() override {
    // A from-to tween keeps its given start, and one without a getter keeps the value set at
    // construction.
    if (!hasFrom && get) from = get();
  }
  void ApplyLocal(float, float toLocal, bool, bool) override {
    // With no duration progress is 1, so the end value is written. Otherwise, with duration 2, 0.5
    // seconds is progress 0.25; OutQuad makes it 0.4375, so 10 to 20 shows 14.375.
    float p = duration > 0.f ? toLocal / duration : 1.f;
    T v = LerpValue(from, to, EvaluateEase(ease, p));
    // The setter may kill this tween: killing keeps the setter, and the caller holds the core.
    if (set) set(v);
  }
};

// Has no value to write; the base class supplies the delay and the callbacks.
class CallbackTween final : public TweenCore {
 public:
  void ApplyLocal(float, float, bool, bool) override {}
};

class SequenceCore final : public TweenCore {
 public:
  struct Item {
    float start = 0.f;
    std::shared_ptr<TweenCore> tween;  // or
    TweenCallback callback;
  };
  std::vector<Item, PoolAllocator<Item>> items;  // sorted by start time, insertion order among equals
  // Where Join places its tween: the start of the last tween added by Append or Insert.
  float lastStart = 0.f;

  bool IsSequence() const override { return true; }

  void Add(Item item) {
    // upper_bound finds the place after items with the same start, which keeps insertion order
    // among them.
    auto at =
        std::upper_bound(items.begin(), items.end(), item.start, [](float s, const Item& i) { return s < i.start; });
    // The child's delay and loops are read here once, so set them before adding it. A child
    // starting at 1 with a full length of 2 stretches the sequence to at least 3.
    float end = item.start + (item.tween ? item.tween->Full() : 0.f);
    duration = std::max(duration, end);
    items.insert(at, std::move(item));
  }

  float Eased(float local) const {
    // The sequence's ease bends the time line its children see. An overshooting ease can give a
    // time outside 0..duration, which SeekChild clamps for them.
    if (ease == Ease::Linear || !(duration > 0.f)) return local;
    return duration * EvaluateEase(ease, local / duration);
  }

  void ApplyLocal(float fromLocal, float toLocal, bool fromStart, bool silent) override {
    auto keep = shared_from_this();
    float from = Eased(fromLocal);
    float to = Eased(toLocal);
    if (to >= from) {
      // Callbacks may kill this sequence, which empties items, so both the size and alive are
      // tested on each turn.
      for (size_t i = 0; i < items.size() && alive; ++i) {
        const Item& it = items[i];
        if (it.tween) {
          // This copy keeps the child valid if a callback kills the sequence while the child is
          // being moved.
          auto child = it.tween;
          if (to < it.start && !child->started) continue;
          child->SeekChild(to - it.start, silent);
        } else if (!silent && it.start <= to && (it.start > from || (fromStart && it.start == from))) {
          // The range excludes `from` and includes `to`, so steps that share a boundary fire once:
          // a callback at 1 fires on 0.5 to 1, not on 1 to 1.5. fromStart adds the callbacks
          // sitting at the very start.
          Fire(it.callback);
        }
      }
    } else {
      // Later items are undone first, so when two children drive the same property the earlier
      // one's value is written last.
      for (size_t i = items.size(); i-- > 0 && alive;) {
        const Item& it = items[i];
        if (it.tween) {
          auto child = it.tween;
          if (!child->started) continue;
          child->SeekChild(to - it.start, silent);
        } else if (!silent && it.start < from && it.start >= to) {
          // The mirrored range: a callback at 1 fires going from 1.5 to 1, not from 1 to 0.5.
          Fire(it.callback);
        }
      }
    }
  }

  void KillChildren(bool fireCallbacks) override {
    // Moved out first, so callbacks fired by the children's kills find items empty and cannot
    // disturb this loop.
    auto list = std::move(items);
    items = {};
    for (auto& it : list)
      if (it.tween) it.tween->DoKill(fireCallbacks);
  }
};

struct Manager {
  // Room for the tweens a busy screen runs at once, so the list does not grow mid-race.
  Manager() { list.reserve(256); }
  std::vector<std::shared_ptr<TweenCore>> list;
  bool updating = false;
  Ease defaultEase = Ease::OutQuad;
};

Manager& M() {
  static Manager m;
  return m;
}

// Nested cores do not count as live here, so handle calls such as Pause or Kill leave them to
// their sequence.
bool Live(const std::shared_ptr<TweenCore>& t) { return t && t->alive && !t->nested; }

template <class Pred>
int KillWhere(Pred pred, bool complete) {
  // Callbacks may add or kill tweens (and kill again, inside): a copy from the pool.
  std::vector<std::shared_ptr<TweenCore>, PoolAllocator<std::shared_ptr<TweenCore>>> snapshot(M().list.begin(),
                                                                                              M().list.end());
  int n = 0;
  for (auto& t : snapshot) {
    // Tested again on each turn, because an earlier callback may have killed this one or put it
    // into a sequence.
    if (!Live(t) || !pred(*t)) continue;
    if (complete) t->DoComplete();
    t->DoKill(true);
    ++n;
  }
  return n;
}

// An id matches within its own type: the int 5 and the string "5" are different ids.
bool IdIs(const TweenId& id, int v) { return std::holds_alternative<int>(id) && std::get<int>(id) == v; }
bool IdIs(const TweenId& id, std::string_view v) {
  return std::holds_alternative<std::string>(id) && std::get<std::string>(id) == v;
}

}  // namespace detail

using detail::M;
using detail::TweenCore;

Tween MakeTweenHandle(std::shared_ptr<TweenCore> core) {
  // The list's reference keeps a tween running when the caller drops its handle.
  M().list.push_back(core);
  return Tween(core);
}

// ---- Tween handle ----

#define ENGINE_TWEEN_SET(stmt)          \
  if (auto c = Lock(); c && c->alive) { \
    stmt;                               \
  }                                     \
  return *this

Tween& Tween::SetEase(Ease ease) { ENGINE_TWEEN_SET(c->ease = ease); }
Tween& Tween::SetDelay(float seconds) {
  ENGINE_TWEEN_SET(if (!c->started) c->delay = detail::SaneTime(seconds, "delay"));
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  auto c = Lock();
  if (!c || !c->alive || c->started) return *this;
  // Fixed once the tween has started; 0 becomes one pass and any negative count endless.
  c->loops = loops < 0 ? -1 : std::max(loops, 1);
  c->loopType = type;
  if (c->nested && c->loops < 0) {
    Log::Warning("[TWEEN] endless loops inside a sequence run once");
    c->loops = 1;
  }
  return *this;
}
Tween& Tween::SetId(int id) { ENGINE_TWEEN_SET(c->id = id); }
Tween& Tween::SetId(std::string id) { ENGINE_TWEEN_SET(c->id = std::move(id)); }
Tween& Tween::SetTarget(const void* target) { ENGINE_TWEEN_SET(c->target = target); }
Tween& Tween::SetUpdate(bool ignoreTimeScale) { ENGINE_TWEEN_SET(c->unscaled = ignoreTimeScale); }
Tween& Tween::SetAutoKill(bool autoKill) { ENGINE_TWEEN_SET(c->autoKill = autoKill); }
Tween& Tween::OnStart(TweenCallback fn) { ENGINE_TWEEN_SET(c->onStart = std::move(fn)); }
Tween& Tween::OnUpdate(TweenCallback fn) { ENGINE_TWEEN_SET(c->onUpdate = std::move(fn)); }
Tween& Tween::OnStepComplete(TweenCallback fn) { ENGINE_TWEEN_SET(c->onStepComplete = std::move(fn)); }
Tween& Tween::OnComplete(TweenCallback fn) { ENGINE_TWEEN_SET(c->onComplete = std::move(fn)); }
Tween& Tween::OnKill(TweenCallback fn) { ENGINE_TWEEN_SET(c->onKill = std::move(fn)); }

#undef ENGINE_TWEEN_SET

void Tween::Play() {
  // Play cannot revive a completed tween; that takes Restart.
  if (auto c = Lock(); detail::Live(c)) c->playing = !c->completed;
}
void Tween::Pause() {
  if (auto c = Lock(); detail::Live(c)) c->playing = false;
}
void Tween::Restart() {
  if (auto c = Lock(); detail::Live(c)) {
    c->Rewind();
    c->playing = true;
  }
}
void Tween::Complete() {
  if (auto c = Lock(); detail::Live(c)) c->DoComplete();
}
void Tween::Kill(bool complete) {
  if (auto c = Lock(); detail::Live(c)) {
    if (complete) c->DoComplete();
    c->DoKill(true);
  }
}

bool Tween::IsActive() const {
  auto c = Lock();
  return c && c->alive;
}
bool Tween::IsPlaying() const {
  auto c = Lock();
  return c && c->alive && c->playing && !c->completed;
}
bool Tween::IsComplete() const {
  auto c = Lock();
  return c && c->alive && c->completed;
}
float Tween::Duration(bool includeLoops) const {
  auto c = Lock();
  if (!c || !c->alive) return 0.f;
  if (!includeLoops) return c->duration;
  // Endless tweens report -1. The delay is left out: duration 2 with three loops gives 6.
  if (c->loops < 0) return -1.f;
  return c->duration * static_cast<float>(std::max(c->loops, 1));
}

// ---- Sequence handle ----

std::shared_ptr<detail::SequenceCore> Sequence::LockSeq() const {
  auto c = Lock();
  // The IsSequence test is what makes the static cast below valid.
  if (!c || !c->alive || !c->IsSequence()) return nullptr;
  if (c->started || c->nested) {
    Log::Warning("[TWEEN] a sequence can only be built before it starts and while it is not nested");
    return nullptr;
  }
  return std::static_pointer_cast<detail::SequenceCore>(c);
}

namespace {
std::shared_ptr<TweenCore> Adoptable(const std::shared_ptr<detail::SequenceCore>& seq, const Tween& handle,
                                     std::shared_ptr<TweenCore> child) {
  if (!child || !child->alive) {
    Log::Warning("[TWEEN] a dead tween cannot join a sequence");
    return nullptr;
  }
  // One core must have one owner and one time line. The test against the sequence itself prevents
  // a cycle of references.
  if (child->nested || child->started || child.get() == seq.get()) {
    Log::Warning("[TWEEN] a tween that is nested, started or the sequence itself cannot join a sequence");
    return nullptr;
  }
  if (child->loops < 0) {
    Log::Warning("[TWEEN] endless loops inside a sequence run once");
    child->loops = 1;
  }
  // From here the sequence's item owns the child, and the next Tweens::Update drops it from the
  // manager's list.
  child->nested = true;
  child->playing = true;
  return child;
}
}  // namespace

Sequence& Sequence::Append(Tween tween) {
  auto s = LockSeq();
  if (!s) return *this;
  if (auto c = Adoptable(s, tween, tween.Lock())) {
    // Taken before Add raises the duration. Appending 2 seconds to a 1 second sequence starts the
    // tween at 1 and ends at 3; a Join then also starts at 1.
    s->lastStart = s->duration;
    s->Add({s->duration, c, nullptr});
  }
  return *this;
}
Sequence& Sequence::Join(Tween tween) {
  auto s = LockSeq();
  if (!s) return *this;
  if (auto c = Adoptable(s, tween, tween.Lock())) s->Add({s->lastStart, c, nullptr});
  return *this;
}
Sequence& Sequence::Insert(float atTime, Tween tween) {
  auto s = LockSeq();
  if (!s) return *this;
  atTime = detail::SaneTime(atTime, "insert time");
  if (auto c = Adoptable(s, tween, tween.Lock())) {
    s->lastStart = atTime;
    s->Add({atTime, c, nullptr});
  }
  return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
  // lastStart is unchanged, so a Join after an interval still starts with the tween before it.
  if (auto s = LockSeq()) s->duration += detail::SaneTime(seconds, "interval");
  return *this;
}
Sequence& Sequence::AppendCallback(TweenCallback fn) {
  if (auto s = LockSeq()) s->Add({s->duration, nullptr, std::move(fn)});
  return *this;
}
Sequence& Sequence::InsertCallback(float atTime, TweenCallback fn) {
  if (auto s = LockSeq()) s->Add({detail::SaneTime(atTime, "callback time"), nullptr, std::move(fn)});
  return *this;
}

// ---- Manager ----

void Tweens::Update(float scaledDt, float unscaledDt) {
  auto& m = M();
  if (m.updating) {
    Log::Warning("[TWEEN] Tweens::Update called from inside an update; ignored");
    return;
  }
  if (!(scaledDt > 0.f)) scaledDt = 0.f;  // negative and NaN steps do not run time backwards
  if (!(unscaledDt > 0.f)) unscaledDt = 0.f;
  m.updating = true;
  // Tweens added by callbacks lie beyond n and first move on the next update. The second bound in
  // the loop covers a Clear made by a callback.
  size_t n = m.list.size();
  for (size_t i = 0; i < n && i < m.list.size(); ++i) {
    // Copied because a callback can make the list reallocate or empty it.
    auto t = m.list[i];
    if (!detail::Live(t) || !t->playing || t->completed) continue;
    t->Advance(t->unscaled ? unscaledDt : scaledDt, false);
  }
  m.updating = false;
  // Erasing waits until the walk is over so that indexes stay valid. Paused tweens and completed
  // ones without autoKill stay.
  std::erase_if(m.list, [](const std::shared_ptr<TweenCore>& t) { return !detail::Live(t); });
}

int Tweens::Kill(int id, bool complete) {
  return detail::KillWhere([id](const TweenCore& t) { return detail::IdIs(t.id, id); }, complete);
}
int Tweens::Kill(std::string_view id, bool complete) {
  return detail::KillWhere([id](const TweenCore& t) { return detail::IdIs(t.id, id); }, complete);
}
int Tweens::KillTarget(const void* target, bool complete) {
  // Null is the default target, so matching it would kill the tweens that never had one set.
  if (!target) return 0;
  return detail::KillWhere([target](const TweenCore& t) { return t.target == target; }, complete);
}
int Tweens::KillAll(bool complete) {
  return detail::KillWhere([](const TweenCore&) { return true; }, complete);
}

bool Tweens::IsTweening(int id) {
  // Paused tweens count too, as do completed ones that have not been killed.
  for (auto& t : M().list)
    if (detail::Live(t) && detail::IdIs(t->id, id)) return true;
  return false;
}
bool Tweens::IsTweening(std::string_view id) {
  for (auto& t : M().list)
    if (detail::Live(t) && detail::IdIs(t->id, id)) return true;
  return false;
}

int Tweens::Count() {
  int n = 0;
  for (auto& t : M().list)
    if (detail::Live(t)) ++n;
  return n;
}

void Tweens::Clear() {
  // The list is taken away first, so destructors run by the kills do not meet a list being walked.
  // No callbacks fire, not even onKill.
  auto list = std::move(M().list);
  M().list.clear();
  for (auto& t : list) t->DoKill(false);
}

void Tweens::SetCapacity(int tweens, int sequences) {
  // Negative counts read as 0, and the sum is capped at 100000 entries. reserve never shrinks the
  // list.
  long total = static_cast<long>(std::max(tweens, 0)) + std::max(sequences, 0);
  M().list.reserve(static_cast<size_t>(std::min(total, 100000L)));
}

void Tweens::SetDefaultEase(Ease ease) { M().defaultEase = ease; }
Ease Tweens::DefaultEase() { return M().defaultEase; }

// ---- Builders ----

namespace {
template <class T>
Tween MakeValue(TweenGetter<T> get, TweenSetter<T> set, T from, bool hasFrom, T to, float duration) {
  auto c = std::allocate_shared<detail::ValueTween<T>>(PoolAllocator<detail::ValueTween<T>>());
  c->get = std::move(get);
  c->set = std::move(set);
  c->from = from;
  c->hasFrom = hasFrom;
  c->to = to;
  c->duration = detail::SaneTime(duration, "duration");
  // Read once at creation, so changing the default later does not affect existing tweens.
  c->ease = M().defaultEase;
  return MakeTweenHandle(c);
}
}  // namespace

Tween TweenFloat(TweenGetter<float> get, TweenSetter<float> set, float to, float duration) {
  // The 0 is a placeholder: hasFrom is false, so Begin replaces it with the getter's value.
  return MakeValue<float>(std::move(get), std::move(set), 0.f, false, to, duration);
}
Tween TweenInt(TweenGetter<int> get, TweenSetter<int> set, int to, float duration) {
  return MakeValue<int>(std::move(get), std::move(set), 0, false, to, duration);
}
Tween TweenVec2(TweenGetter<glm::vec2> get, TweenSetter<glm::vec2> set, glm::vec2 to, float duration) {
  return MakeValue<glm::vec2>(std::move(get), std::move(set), {}, false, to, duration);
}
Tween TweenVec3(TweenGetter<glm::vec3> get, TweenSetter<glm::vec3> set, glm::vec3 to, float duration) {
  return MakeValue<glm::vec3>(std::move(get), std::move(set), {}, false, to, duration);
}
Tween TweenVec4(TweenGetter<glm::vec4> get, TweenSetter<glm::vec4> set, glm::vec4 to, float duration) {
  return MakeValue<glm::vec4>(std::move(get), std::move(set), {}, false, to, duration);
}

Tween TweenFromTo(TweenSetter<float> set, float from, float to, float duration) {
  // With no getter the start is fixed here, so a Restart begins from the same value again.
  return MakeValue<float>(nullptr, std::move(set), from, true, to, duration);
}
Tween TweenFromTo(TweenSetter<int> set, int from, int to, float duration) {
  return MakeValue<int>(nullptr, std::move(set), from, true, to, duration);
}
Tween TweenFromTo(TweenSetter<glm::vec2> set, glm::vec2 from, glm::vec2 to, float duration) {
  return MakeValue<glm::vec2>(nullptr, std::move(set), from, true, to, duration);
}
Tween TweenFromTo(TweenSetter<glm::vec3> set, glm::vec3 from, glm::vec3 to, float duration) {
  return MakeValue<glm::vec3>(nullptr, std::move(set), from, true, to, duration);
}
Tween TweenFromTo(TweenSetter<glm::vec4> set, glm::vec4 from, glm::vec4 to, float duration) {
  return MakeValue<glm::vec4>(nullptr, std::move(set), from, true, to, duration);
}

Tween DelayedCall(float delay, TweenCallback fn) {
  auto c = std::allocate_shared<detail::CallbackTween>(PoolAllocator<detail::CallbackTween>());
  c->delay = detail::SaneTime(delay, "delay");
  c->ease = Ease::Linear;
  // The duration stays 0, so the call happens as soon as the delay has passed. Setting OnComplete
  // on the returned handle replaces fn, and Kill without completing drops the call.
  c->onComplete = std::move(fn);
  return MakeTweenHandle(c);
}

Sequence NewSequence() {
  auto c = std::allocate_shared<detail::SequenceCore>(PoolAllocator<detail::SequenceCore>());
  // Set explicitly so that the default ease does not bend the time line of the children.
  c->ease = Ease::Linear;
  MakeTweenHandle(c);
  return Sequence(c);
}

}  // namespace engine
