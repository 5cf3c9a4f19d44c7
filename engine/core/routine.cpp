#include "engine/core/routine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

// --- Coroutine -------------------------------------------------------------------------------

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
  if (this != &other) {
    if (h_) h_.destroy();
    h_ = std::exchange(other.h_, {});
  }
  return *this;
}

Coroutine::~Coroutine() {
  if (h_) h_.destroy();
}

bool Coroutine::Done() const { return !h_ || h_.done(); }

bool Coroutine::MoveNext() {
  if (!h_ || h_.done()) return false;
  promise_type& p = h_.promise();
  if (p.running) throw std::logic_error("a routine was stepped from inside its own body");
  p.current = nullptr;
  p.running = true;
  h_.resume();
  p.running = false;
  if (!h_.done()) return true;
  p.current = nullptr;
  if (p.exception) std::rethrow_exception(std::exchange(p.exception, nullptr));
  return false;
}

YieldInstruction& Coroutine::Current() {
  static YieldInstruction none;
  if (!h_) {
    none = nullptr;
    return none;
  }
  return h_.promise().current;
}

// --- Routines --------------------------------------------------------------------------------

namespace {

enum class Wait { NextFrame, ScaledTime, RealTime, Condition, Task };

struct Routine {
  RoutineId id = kNoRoutine;
  const void* owner = nullptr;
  std::vector<Coroutine> stack;  // the started routine first, the innermost nested one last
  Wait wait = Wait::NextFrame;
  double target = 0.0;
  bool running = false;   // inside a step: its frames cannot be destroyed now
  bool stopping = false;  // stopped while running: destroyed once the step returns
  bool dead = false;
};

struct Runner {
  std::vector<std::unique_ptr<Routine>> routines;  // in start order; dead ones removed lazily
  std::vector<std::unique_ptr<Routine>> spare;     // ended records, kept for the next Start
  RoutineId nextId = 1;
  int busy = 0;  // walks and steps in progress: no compaction while > 0
  bool stepping = false;
};

Runner& R() {
  static Runner* r = new Runner();  // never destroyed: frames may be freed during shutdown
  return *r;
}

void Compact() {
  Runner& r = R();
  if (r.busy > 0) return;
  // Ended records go to the spares (their frame stacks keep their room): no allocation the
  // next time a routine starts.
  size_t kept = 0;
  for (size_t i = 0; i < r.routines.size(); ++i) {
    if (r.routines[i]->dead)
      r.spare.push_back(std::move(r.routines[i]));
    else
      r.routines[kept++] = std::move(r.routines[i]);
  }
  r.routines.resize(kept);
}

// Destroys the frames of a routine that is not running, innermost first.
void Kill(Routine& rt) {
  if (rt.dead) return;
  rt.dead = true;
  ++R().busy;  // destructors may call back into Routines (the record stays out of the spares)
  while (!rt.stack.empty()) {
    Coroutine frame = std::move(rt.stack.back());
    rt.stack.pop_back();
  }
  --R().busy;
}

void StopRoutine(Routine& rt) {
  if (rt.dead || rt.stopping) return;
  if (rt.running)
    rt.stopping = true;
  else
    Kill(rt);
}

void LogFailure(const Routine& rt, const std::exception_ptr& e) {
  Log::Error("[Routines] routine {0} stopped by an exception: {1}", rt.id, ExceptionMessage(e));
}

double SaneSeconds(double seconds) {
  if (std::isnan(seconds)) {
    Log::Warning("[Routines] wait of NaN seconds treated as zero");
    return 0.0;
  }
  return seconds;
}

// Reads the instruction the top frame yielded and records what the routine now waits for.
void Arm(Routine& rt, YieldInstruction& y) {
  if (auto* w = y.As<WaitForSeconds>()) {
    rt.wait = Wait::ScaledTime;
    rt.target = double(Time::time()) + SaneSeconds(w->seconds);
  } else if (auto* w = y.As<WaitForSecondsRealtime>()) {
    rt.wait = Wait::RealTime;
    rt.target = Time::realtimeSinceStartup() + SaneSeconds(w->seconds);
  } else if (auto* w = y.As<WaitUntil>()) {
    rt.wait = Wait::Condition;
    if (!w->condition) Log::Error("[Routines] routine {0} yielded WaitUntil without a condition", rt.id);
  } else if (y.As<WaitForTask>()) {
    rt.wait = Wait::Task;
  } else {
    rt.wait = Wait::NextFrame;
  }
}

// Runs the routine up to its next yield (entering nested routines as they are yielded and going
// back to the parent when they end). Kills it when it ends, throws or was stopped meanwhile.
void Advance(Routine& rt) {
  Runner& r = R();
  ++r.busy;
  rt.running = true;
  bool ended = false;
  try {
    while (!rt.stopping) {
      if (!rt.stack.back().MoveNext()) {
        rt.stack.pop_back();
        if (rt.stack.empty()) {
          ended = true;
          break;
        }
        continue;  // the parent goes on after its yield, in this same step
      }
      YieldInstruction& y = rt.stack.back().Current();
      if (Coroutine* nested = y.As<Coroutine>()) {
        Coroutine inner = std::move(*nested);
        y = nullptr;
        if (inner.Valid()) rt.stack.push_back(std::move(inner));
        continue;  // an empty nested routine has nothing to run: the parent goes on
      }
      Arm(rt, y);
      break;
    }
  } catch (...) {
    LogFailure(rt, std::current_exception());
    ended = true;
  }
  rt.running = false;
  if (ended || rt.stopping) Kill(rt);
  --r.busy;
}

// Whether the wait of the routine's current instruction is over (it may run game code).
bool WaitOver(Routine& rt) {
  switch (rt.wait) {
    case Wait::NextFrame:
      return true;
    case Wait::ScaledTime:
      return double(Time::time()) >= rt.target;
    case Wait::RealTime:
      return Time::realtimeSinceStartup() >= rt.target;
    case Wait::Task: {
      const auto* w = rt.stack.back().Current().As<WaitForTask>();
      return !w || w->IsDone();
    }
    case Wait::Condition: {
      const auto* w = rt.stack.back().Current().As<WaitUntil>();
      if (!w || !w->condition) return true;
      // Marked running while the condition runs: a stop it causes is deferred, so the frame
      // holding the condition stays alive until it returns.
      rt.running = true;
      bool over = false;
      try {
        over = w->condition();
      } catch (...) {
        rt.running = false;
        LogFailure(rt, std::current_exception());
        Kill(rt);
        return false;
      }
      rt.running = false;
      if (rt.stopping) {
        Kill(rt);
        return false;
      }
      return over;
    }
  }
  return true;
}

Routine* Find(RoutineId id) {
  if (id == kNoRoutine) return nullptr;
  for (auto& p : R().routines)
    if (p->id == id && !p->dead) return p.get();
  return nullptr;
}

}  // namespace

RoutineId Routines::Start(const void* owner, Coroutine routine) {
  if (!routine.Valid()) {
    Log::Error("[Routines] Start called with an empty routine");
    return kNoRoutine;
  }
  Runner& r = R();
  std::unique_ptr<Routine> rt;
  if (!r.spare.empty()) {
    rt = std::move(r.spare.back());
    r.spare.pop_back();
    std::vector<Coroutine> stack = std::move(rt->stack);  // its room, for the new routine
    stack.clear();
    *rt = Routine();
    rt->stack = std::move(stack);
  } else {
    rt = std::make_unique<Routine>();
  }
  rt->id = r.nextId++;
  rt->owner = owner;
  rt->stack.push_back(std::move(routine));
  Routine* p = rt.get();
  r.routines.push_back(std::move(rt));
  Advance(*p);
  RoutineId id = p->id;
  Compact();
  return id;
}

bool Routines::Stop(RoutineId id) {
  Routine* rt = Find(id);
  if (!rt || rt->stopping) return false;
  StopRoutine(*rt);
  Compact();
  return true;
}

int Routines::StopAllFor(const void* owner) {
  Runner& r = R();
  int stopped = 0;
  ++r.busy;
  // By index: destructors of stopped frames may start routines (for this owner too).
  for (size_t i = 0; i < r.routines.size(); ++i) {
    Routine& rt = *r.routines[i];
    if (rt.dead || rt.stopping || rt.owner != owner) continue;
    StopRoutine(rt);
    ++stopped;
  }
  --r.busy;
  Compact();
  return stopped;
}

bool Routines::IsRunning(RoutineId id) {
  Routine* rt = Find(id);
  return rt && !rt->stopping;
}

void Routines::Step() {
  Runner& r = R();
  if (r.stepping) {
    Log::Error("[Routines] Routines::Step called from inside a routine; ignored");
    return;
  }
  r.stepping = true;
  ++r.busy;
  // Routines started during this walk are appended past `n` and wait for the next Step.
  const size_t n = r.routines.size();
  for (size_t i = 0; i < n; ++i) {
    Routine& rt = *r.routines[i];
    if (rt.dead || rt.stopping || rt.running) continue;
    if (!WaitOver(rt)) continue;
    if (rt.dead) continue;
    Advance(rt);
  }
  --r.busy;
  r.stepping = false;
  Compact();
}

int Routines::Count() {
  int n = 0;
  for (auto& p : R().routines)
    if (!p->dead && !p->stopping) ++n;
  return n;
}

void Routines::Reset() {
  Runner& r = R();
  ++r.busy;
  for (size_t i = 0; i < r.routines.size(); ++i) StopRoutine(*r.routines[i]);
  --r.busy;
  Compact();
}

}  // namespace engine
