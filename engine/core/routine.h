#pragma once
// Routines: frame-stepped generators owned by an object.
//
// A routine is a coroutine returning engine::Coroutine whose body says how long to wait by
// yielding an instruction:
//
//     engine::Coroutine Blink(Light* light) {
//       for (;;) {
//         light->Toggle();
//         co_yield engine::WaitForSeconds{0.5f};
//       }
//     }
//
// Instructions: nullptr (the next frame), WaitForSeconds (scaled game time), WaitForSecondsRealtime
// (the real clock), WaitUntil (a condition checked once per frame), WaitForTask (until a task has
// completed, with a value or an exception; the routine does not see either), or another
// Coroutine (runs nested, at once, to its end; then the yielding routine goes on in the same
// step). A routine body cannot co_await; it yields.
//
// A Coroutine by itself does nothing: MoveNext() runs it up to its next yield (false once it has
// ended; an exception from the body comes out of MoveNext) and Current() is what it last yielded.
// That is how one routine steps another by hand.
//
// Routines (the runner) steps started routines. Start runs the first step at once, inside the
// call; after that each Routines::Step() (once per frame, after Update) looks at the routine's
// current instruction and, when its wait is over, runs the next step. A routine started during a
// Step gets its next step in the following Step. Every wait lasts at least until the next Step.
//
// Rules and invariants:
// - The owner is an opaque key: StopAllFor(owner) stops every routine started for it (the object
//   model does so when a component is disabled or destroyed).
// - Stopping destroys the routine's frames at once, nested ones first, so destructors of their
//   locals run and nothing leaks; a stopped routine never resumes. A routine stopped while it is
//   running (it stops itself or its owner) is destroyed as soon as it reaches its next yield.
// - A body that throws is logged with Log::Error and its routine is stopped.
// - Routines may be started and stopped from inside any step without disturbing the walk.
// - Main thread only.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include "engine/core/task.h"

namespace engine {

// Waits `seconds` of scaled game time (Time::time()).
struct WaitForSeconds {
  float seconds = 0.f;
};

// Waits `seconds` on the real clock (Time::realtimeSinceStartup()).
struct WaitForSecondsRealtime {
  double seconds = 0.0;
};

// Waits until `condition` holds, checked once per Step (an empty condition holds at once).
struct WaitUntil {
  std::function<bool()> condition;
};

// Waits until a task has completed (successfully or not).
class WaitForTask {
 public:
  template <class T>
  WaitForTask(const Task<T>& task) : state_(detail::StateOf(task)) {}  // NOLINT: implicit
  // An empty task handle counts as done.
  bool IsDone() const { return !state_ || state_->completed; }

 private:
  std::shared_ptr<detail::TaskStateBase> state_;
};

class YieldInstruction;

class [[nodiscard]] Coroutine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Coroutine() = default;
  Coroutine(Coroutine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Coroutine& operator=(Coroutine&& other) noexcept;
  Coroutine(const Coroutine&) = delete;
  Coroutine& operator=(const Coroutine&) = delete;
  ~Coroutine();

  // False for an empty (moved-from or default) coroutine.
  bool Valid() const { return bool(h_); }
  explicit operator bool() const { return Valid(); }
  // True once the body has ended (or for an empty coroutine).
  bool Done() const;

  // Runs the body up to its next yield. Returns false when it has ended; rethrows what the body
  // threw. Stepping a routine from inside its own body throws std::logic_error.
  bool MoveNext();
  // The instruction yielded by the last MoveNext (nullptr before the first step and after the
  // end). Mutable so that a nested Coroutine can be taken over by whoever runs it.
  YieldInstruction& Current();

 private:
  explicit Coroutine(Handle h) : h_(h) {}
  Handle h_;
};

class YieldInstruction {
 public:
  using Variant =
      std::variant<std::nullptr_t, WaitForSeconds, WaitForSecondsRealtime, WaitUntil, WaitForTask, Coroutine>;

  YieldInstruction() = default;
  YieldInstruction(std::nullptr_t) {}  // NOLINT: implicit on purpose, as are the ones below
  YieldInstruction(WaitForSeconds w) : v_(w) {}
  YieldInstruction(WaitForSecondsRealtime w) : v_(w) {}
  YieldInstruction(WaitUntil w) : v_(std::move(w)) {}
  YieldInstruction(WaitForTask w) : v_(std::move(w)) {}
  YieldInstruction(Coroutine&& c) : v_(std::move(c)) {}

  bool IsNextFrame() const { return std::holds_alternative<std::nullptr_t>(v_); }
  template <class W>
  W* As() {
    return std::get_if<W>(&v_);
  }
  template <class W>
  const W* As() const {
    return std::get_if<W>(&v_);
  }
  Variant& Get() { return v_; }
  const Variant& Get() const { return v_; }

 private:
  Variant v_;
};

struct Coroutine::promise_type {
  // Frames come from the pool: a routine that runs every race allocates nothing the second time.
  static void* operator new(std::size_t bytes) { return FramePool::Allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { FramePool::Free(p, bytes); }
  YieldInstruction current;
  std::exception_ptr exception;
  bool running = false;

  Coroutine get_return_object() { return Coroutine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() const noexcept { return {}; }
  std::suspend_always final_suspend() const noexcept { return {}; }
  std::suspend_always yield_value(YieldInstruction y) {
    current = std::move(y);
    return {};
  }
  void return_void() const noexcept {}
  void unhandled_exception() { exception = std::current_exception(); }
  // Routines wait by yielding; co_await belongs to Task coroutines.
  template <class U>
  std::suspend_never await_transform(U&&) = delete;
};

using RoutineId = uint64_t;
inline constexpr RoutineId kNoRoutine = 0;

class Routines {
 public:
  // Starts `routine` for `owner` and runs its first step now. Returns its id (kNoRoutine for an
  // empty coroutine). A routine that ends or throws in its first step is not kept.
  static RoutineId Start(const void* owner, Coroutine routine);
  // Stops a routine. False when there is no such running routine.
  static bool Stop(RoutineId id);
  // Stops every routine of `owner`. Returns how many.
  static int StopAllFor(const void* owner);
  static bool IsRunning(RoutineId id);
  // Frame loop, once per frame after Update: steps every routine whose wait is over.
  static void Step();
  // Routines running (started, not ended, not stopped).
  static int Count();
  // Stops everything (shutdown and tests).
  static void Reset();
};

}  // namespace engine
