#pragma once
// Tasks: asynchronous operations on the main thread.
//
// A Task<T> is the handle of an operation that ends, once, with a value (or nothing, for
// Task<void>) or with an exception. Handles are cheap to copy and all copies see the same
// outcome, as with a shared future. Game code writes asynchronous operations as C++20 coroutines
// returning Task<T>:
//
//     engine::Task<int> CountAsync() {
//       co_await engine::Await::Seconds(1.f);
//       co_return 3;
//     }
//
// Rules:
// - A task coroutine starts at once, inside the call, and runs up to its first real wait. Its
//   frame frees itself when the body ends; the outcome lives in a shared state that the handles
//   keep alive.
// - An exception that leaves a task body is stored in the task (IsFaulted) and rethrown where
//   the task is awaited, or by Result().
// - co_await on a completed task continues inline. On an incomplete task the awaiting coroutine
//   is suspended and, once the task completes, resumed by the next TaskScheduler::Step() (once per
//   frame, main thread), never inline inside SetResult. Anything completed during a Step resumes
//   its awaiters in the following Step.
// - TaskCompletionSource<T> is the producer side for operations that are not coroutines (a
//   callback, a stand-in service). Completing it twice is an error (SetResult throws, TrySetResult
//   returns false).
// - Await::NextFrame, Seconds (scaled game time), RealSeconds (real clock) and Until (a
//   condition checked once per Step) are resumed by TaskScheduler::Step() too.
// - Everything here is main-thread only. Work finishing on another thread posts to
//   engine::MainThread first.
//
// Owners. A task coroutine that works for an object (a component, a game object: anything with
// a liveness block) binds itself to it before its first wait, and then never runs on after the
// object is gone; no weak reference needs checking after each wait:
//
//     engine::Task<void> Garage::OpenAsync() {
//       co_await engine::Await::OwnedBy(this);  // never suspends
//       co_await door_.AsTask();
//       lamp_->SetActive(true);                 // only ever runs while this Garage exists
//     }
//
// - Once the owner is destroyed the body never resumes. The scheduler checks the owner whenever
//   it looks at the coroutine's wait: at every Step for NextFrame, Seconds, RealSeconds and Until
//   (the condition is not evaluated for a gone owner), and when the awaited task completes for a
//   wait on a task. It then destroys the frame, so the locals' destructors run (scope guards do
//   their work), and the task ends with TaskCanceledError (IsCanceled). Its awaiters resume at the
//   next Step as for any completion.
// - So a caller in another object that awaits the task sees the cancel, rethrown at its co_await.
//   A coroutine bound to the same owner never sees it: it is ended itself before it resumes.
// - OwnedBy(this).OrReturn(value), or OrReturn() for Task<void>, ends the task with that value
//   instead, for callers that must see a normal ending.
// - A wait that continues inline (on a task already completed) is no check: the owner can only
//   go while its coroutine runs when the body itself destroys it at once (DestroyImmediate).
// - A frame whose owner went while it waits on a task that never completes stays suspended until
//   DestroyAllSuspended, like any frame waiting on such a task. Binding again replaces the owner.
//
// Invariants: every suspended coroutine sits in the scheduler's registry until it is resumed or
// destroyed; an awaiter destroyed while suspended (its frame destroyed) leaves the registry and
// the task it waited on. Step() may destroy the frames of gone owners in the middle of its walk, as
// it may resume others. DestroyAllSuspended() frees every frame still suspended (shutdown, test
// fixtures), for instance one that awaits a completion source nobody will complete; their tasks
// never complete, owner or not. Step() allocates nothing once its buffers have grown (ending a
// task for a gone owner allocates its exception).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/frame_pool.h"

namespace engine {

// The exception a canceled operation ends with.
class TaskCanceledError : public std::runtime_error {
 public:
  TaskCanceledError() : std::runtime_error("A task was canceled.") {}
  explicit TaskCanceledError(const std::string& message) : std::runtime_error(message) {}
};

// The text of an exception, for log lines ("unknown exception" when it is not a std::exception).
std::string ExceptionMessage(const std::exception_ptr& e);

template <class T = void>
class Task;
template <class T = void>
class TaskCompletionSource;

namespace detail {

// Stand-in value type so that Task<void> shares the code of Task<T>.
struct NoValue {};
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, NoValue, T>;

struct TaskStateBase;
class OwnerBinding;

enum class WaitKind : uint8_t { Task, Ready, NextFrame, ScaledTime, RealTime, Condition };

// One suspended coroutine, embedded in the awaiter that suspended it (so in its frame).
struct WaitNode {
  WaitNode() = default;
  WaitNode(const WaitNode&) = delete;
  WaitNode& operator=(const WaitNode&) = delete;
  ~WaitNode();

  bool Suspended() const { return list != nullptr; }

  std::coroutine_handle<> handle;
  WaitKind kind = WaitKind::NextFrame;
  uint64_t stamp = 0;   // scheduler step at which it was (re)queued
  double target = 0.0;  // time to reach, for timed waits
  const std::function<bool()>* condition = nullptr;
  std::exception_ptr error;            // thrown by the condition; rethrown on resume
  TaskStateBase* waitingOn = nullptr;  // task waited on, while kind == Task
  OwnerBinding* owner = nullptr;       // the promise of a coroutine bound to an owner

  // Scheduler list links.
  void* list = nullptr;
  WaitNode* prev = nullptr;
  WaitNode* next = nullptr;
  // Task waiter list links.
  WaitNode* statePrev = nullptr;
  WaitNode* stateNext = nullptr;
  int candidate = -1;  // slot in the Step walk, or -1
};

// The outcome shared by a task's handles, its completion source and its coroutine.
struct TaskStateBase {
  TaskStateBase() = default;
  TaskStateBase(const TaskStateBase&) = delete;
  TaskStateBase& operator=(const TaskStateBase&) = delete;
  ~TaskStateBase();

  bool completed = false;
  std::exception_ptr exception;
  WaitNode* waitHead = nullptr;
  WaitNode* waitTail = nullptr;

  // Marks the state completed (value or exception already stored) and queues its waiters.
  void Complete();
  bool TryFault(std::exception_ptr e);
  void RethrowIfFaulted() const {
    if (exception) std::rethrow_exception(exception);
  }
};

template <class T>
struct TaskState : TaskStateBase {
  std::optional<ValueOf<T>> value;
  bool TrySet(ValueOf<T> v) {
    if (completed) return false;
    value.emplace(std::move(v));
    Complete();
    return true;
  }
};

// The part of a task promise that binds its coroutine to an owner (Await::OwnedBy).
class OwnerBinding {
 public:
  bool Bound() const { return alive_ != nullptr; }
  bool OwnerGone() const { return alive_ && !*alive_; }
  // Destroys the suspended coroutine frame (this promise with it) and ends its task: canceled,
  // or with the OrReturn value.
  void EndForGoneOwner() { end_(*this); }

 protected:
  std::shared_ptr<const bool> alive_;  // the owner's liveness flag; null while unbound
  void (*end_)(OwnerBinding&) = nullptr;
};

// The bound promise of the coroutine behind `h`, or null (unbound, or not a task coroutine).
template <class P>
OwnerBinding* BoundOwnerOf(std::coroutine_handle<P> h) {
  if constexpr (std::is_base_of_v<OwnerBinding, P>) {
    return h.promise().Bound() ? &h.promise() : nullptr;
  } else {
    return nullptr;
  }
}

// Suspension points used by the awaiters below (task.cpp).
void SuspendOnTask(WaitNode& node, std::coroutine_handle<> h, TaskStateBase& state, OwnerBinding* owner);
void SuspendUntilStep(WaitNode& node, std::coroutine_handle<> h, WaitKind kind, double target,
                      const std::function<bool()>* condition, OwnerBinding* owner);
void Unregister(WaitNode& node);

[[noreturn]] void ThrowEmptyTask();
[[noreturn]] void ThrowNotCompleted();
[[noreturn]] void ThrowAlreadyCompleted();

template <class T>
const std::shared_ptr<TaskState<T>>& CheckedState(const std::shared_ptr<TaskState<T>>& s) {
  if (!s) ThrowEmptyTask();
  return s;
}

// co_await on a task: inline when completed, else parked on the task's state.
template <class T>
struct TaskAwaiter {
  std::shared_ptr<TaskState<T>> state;  // declared before node: outlives the unregistration
  WaitNode node;

  explicit TaskAwaiter(std::shared_ptr<TaskState<T>> s) : state(std::move(s)) {}
  bool await_ready() const { return CheckedState(state)->completed; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    SuspendOnTask(node, h, *state, BoundOwnerOf(h));
  }
  T await_resume() {
    state->RethrowIfFaulted();
    if constexpr (!std::is_void_v<T>) {
      if constexpr (std::is_copy_constructible_v<T>) {
        if (state.use_count() > 1) return *state->value;
      }
      // Nobody else can see this result (or it cannot be copied): hand it over.
      return std::move(*state->value);
    }
  }
};

// co_await Await::Completion(task): waits for the outcome without observing it.
struct CompletionAwaiter {
  std::shared_ptr<TaskStateBase> state;
  WaitNode node;

  explicit CompletionAwaiter(std::shared_ptr<TaskStateBase> s) : state(std::move(s)) {}
  bool await_ready() const {
    if (!state) ThrowEmptyTask();
    return state->completed;
  }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    SuspendOnTask(node, h, *state, BoundOwnerOf(h));
  }
  void await_resume() const noexcept {}
};

// What Await::OwnedBy ends the task with when no OrReturn value is given.
struct CancelWhenOwnerGone {};

template <class T>
class TaskPromise;

template <class T>
class TaskPromiseBase : public OwnerBinding {
 public:
  // Frames come from the pool: a task that runs every race allocates nothing the second time.
  static void* operator new(std::size_t bytes) { return FramePool::Allocate(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept { FramePool::Free(p, bytes); }
  std::suspend_never initial_suspend() const noexcept { return {}; }
  std::suspend_never final_suspend() const noexcept { return {}; }
  Task<T> get_return_object() { return Task<T>(state_); }
  void unhandled_exception() { state_->TryFault(std::current_exception()); }

  // Await::OwnedBy: from here on the coroutine ends when the owner is gone, with `orReturn`
  // (CancelWhenOwnerGone: canceled).
  template <class V>
  void BindOwner(std::shared_ptr<const bool> alive, V&& orReturn) {
    using U = std::decay_t<V>;
    orReturn_.reset();
    if constexpr (!std::is_same_v<U, CancelWhenOwnerGone>) {
      static_assert(std::is_void_v<T> == std::is_same_v<U, NoValue>,
                    "OrReturn() without a value is for Task<void>, OrReturn(value) for Task<T>");
      static_assert(std::is_constructible_v<ValueOf<T>, V&&>, "OrReturn: the value does not fit the task");
      orReturn_.emplace(std::forward<V>(orReturn));
    }
    alive_ = std::move(alive);
    end_ = &EndForGone;
  }

 protected:
  std::shared_ptr<TaskState<T>> state_ = std::allocate_shared<TaskState<T>>(PoolAllocator<TaskState<T>>());

 private:
  static void EndForGone(OwnerBinding& binding) {
    auto& promise = static_cast<TaskPromise<T>&>(binding);
    TaskPromiseBase& self = promise;
    // Taken out first: both go with the frame.
    std::shared_ptr<TaskState<T>> state = self.state_;
    std::optional<ValueOf<T>> orReturn = std::move(self.orReturn_);
    std::coroutine_handle<TaskPromise<T>>::from_promise(promise).destroy();
    if (orReturn)
      state->TrySet(std::move(*orReturn));
    else
      state->TryFault(std::make_exception_ptr(TaskCanceledError("A task was canceled: its owner is gone.")));
  }

  std::optional<ValueOf<T>> orReturn_;
};

template <class T>
class TaskPromise : public TaskPromiseBase<T> {
 public:
  void return_value(T v) { this->state_->TrySet(std::move(v)); }
};

template <>
class TaskPromise<void> : public TaskPromiseBase<void> {
 public:
  void return_void() { state_->TrySet(NoValue{}); }
};

template <class T>
std::shared_ptr<TaskStateBase> StateOf(const Task<T>& t);

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
  static_assert(!std::is_reference_v<T>, "Task<T&> is not supported; return a pointer or a value");

 public:
  using promise_type = detail::TaskPromise<T>;
  using State = detail::TaskState<T>;

  // An empty handle: no operation. Awaiting it or reading its result throws std::logic_error.
  Task() = default;
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool Valid() const { return state_ != nullptr; }
  // True once the task has ended, with a value or with an exception.
  bool IsCompleted() const { return state_ && state_->completed; }
  bool IsFaulted() const { return state_ && state_->exception != nullptr; }
  bool IsCanceled() const {
    if (!IsFaulted()) return false;
    try {
      std::rethrow_exception(state_->exception);
    } catch (const TaskCanceledError&) {
      return true;
    } catch (...) {
    }
    return false;
  }
  std::exception_ptr Exception() const { return state_ ? state_->exception : nullptr; }

  // The value (nothing for Task<void>). Rethrows the stored exception; throws std::logic_error
  // when the task has not completed (the main thread never blocks).
  decltype(auto) Result() const {
    const State& s = *detail::CheckedState(state_);
    if (!s.completed) detail::ThrowNotCompleted();
    s.RethrowIfFaulted();
    if constexpr (!std::is_void_v<T>) return (*s.value);
  }

  static Task FromResult(detail::ValueOf<T> value) requires(!std::is_void_v<T>) {
    auto s = std::make_shared<State>();
    s->TrySet(std::move(value));
    return Task(std::move(s));
  }
  static Task CompletedTask() requires std::is_void_v<T> {
    auto s = std::make_shared<State>();
    s->TrySet(detail::NoValue{});
    return Task(std::move(s));
  }
  static Task FromException(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->TryFault(e ? std::move(e) : std::make_exception_ptr(std::logic_error("null exception")));
    return Task(std::move(s));
  }

  detail::TaskAwaiter<T> operator co_await() const& { return detail::TaskAwaiter<T>(state_); }
  detail::TaskAwaiter<T> operator co_await() && { return detail::TaskAwaiter<T>(std::move(state_)); }

 private:
  template <class U>
  friend std::shared_ptr<detail::TaskStateBase> detail::StateOf(const Task<U>& t);
  std::shared_ptr<State> state_;
};

template <class T>
std::shared_ptr<detail::TaskStateBase> detail::StateOf(const Task<T>& t) {
  return t.state_;
}

// The producer side of a task that is not a coroutine. Copies share the same task.
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

  Task<T> GetTask() const { return Task<T>(state_); }
  bool IsCompleted() const { return state_->completed; }

  // Completes the task; the awaiters resume at the next TaskScheduler::Step(). SetResult throws
  // std::logic_error when the task has already completed; TrySetResult returns false instead.
  void SetResult(detail::ValueOf<T> value) requires(!std::is_void_v<T>) {
    if (!TrySetResult(std::move(value))) detail::ThrowAlreadyCompleted();
  }
  bool TrySetResult(detail::ValueOf<T> value) requires(!std::is_void_v<T>) { return state_->TrySet(std::move(value)); }
  void SetResult() requires std::is_void_v<T> {
    if (!TrySetResult()) detail::ThrowAlreadyCompleted();
  }
  bool TrySetResult() requires std::is_void_v<T> { return state_->TrySet(detail::NoValue{}); }

  void SetException(std::exception_ptr e) {
    if (!TrySetException(std::move(e))) detail::ThrowAlreadyCompleted();
  }
  bool TrySetException(std::exception_ptr e) {
    return state_->TryFault(e ? std::move(e) : std::make_exception_ptr(std::logic_error("null exception")));
  }
  // Ends the task with a TaskCanceledError.
  void SetCanceled() { SetException(std::make_exception_ptr(TaskCanceledError())); }
  bool TrySetCanceled() { return TrySetException(std::make_exception_ptr(TaskCanceledError())); }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace Await {

namespace detail_await {
struct StepAwaiter {
  engine::detail::WaitNode node;
  engine::detail::WaitKind kind;
  double seconds;

  StepAwaiter(engine::detail::WaitKind k, double s) : kind(k), seconds(s) {}
  bool await_ready() const noexcept;
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    Suspend(h, engine::detail::BoundOwnerOf(h));
  }
  void await_resume() const noexcept {}
  void Suspend(std::coroutine_handle<> h, engine::detail::OwnerBinding* owner);
};

struct UntilAwaiter {
  std::function<bool()> condition;  // declared before node: outlives the unregistration
  engine::detail::WaitNode node;

  explicit UntilAwaiter(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready();
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    Suspend(h, engine::detail::BoundOwnerOf(h));
  }
  void await_resume();
  void Suspend(std::coroutine_handle<> h, engine::detail::OwnerBinding* owner);
};

// co_await Await::OwnedBy(owner): binds the task coroutine to the owner; never suspends. V is
// what the task ends with when the owner is gone (CancelWhenOwnerGone: canceled).
template <class V>
class [[nodiscard]] OwnerAwaiter {
 public:
  OwnerAwaiter(std::shared_ptr<const bool> alive, V orReturn)
      : alive_(std::move(alive)), orReturn_(std::move(orReturn)) {}

  // Ends the task with `value` instead of canceling it.
  template <class U>
  OwnerAwaiter<std::decay_t<U>> OrReturn(U&& value) && {
    return OwnerAwaiter<std::decay_t<U>>(std::move(alive_), std::forward<U>(value));
  }
  // Task<void>: ends the task normally instead of canceling it.
  OwnerAwaiter<engine::detail::NoValue> OrReturn() && {
    return OwnerAwaiter<engine::detail::NoValue>(std::move(alive_), {});
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<engine::detail::OwnerBinding, P>, "Await::OwnedBy binds task coroutines");
    h.promise().BindOwner(std::move(alive_), std::move(orReturn_));
    return false;
  }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<const bool> alive_;
  V orReturn_;
};
}  // namespace detail_await

// Binds the awaiting task coroutine to `owner` (see Owners at the top): once the owner is gone
// the body never runs again and the task ends canceled, or with .OrReturn(value). The owner is
// anything whose lifeline() is a shared liveness block with a bool `alive` (engine::Object).
template <class Owner>
detail_await::OwnerAwaiter<engine::detail::CancelWhenOwnerGone> OwnedBy(const Owner* owner) {
  if (!owner) throw std::logic_error("Await::OwnedBy: no owner");
  const auto& life = owner->lifeline();
  if (!life) throw std::logic_error("Await::OwnedBy: the owner has no liveness block");
  return {std::shared_ptr<const bool>(life, &life->alive), {}};
}

// Resumes at the next TaskScheduler::Step().
inline detail_await::StepAwaiter NextFrame() {
  return detail_await::StepAwaiter(engine::detail::WaitKind::NextFrame, 0.0);
}
// Resumes at the first Step at which Time::time() (scaled game time) has advanced by `seconds`
// since the wait began. Zero or less continues inline.
inline detail_await::StepAwaiter Seconds(float seconds) {
  return detail_await::StepAwaiter(engine::detail::WaitKind::ScaledTime, double(seconds));
}
// As Seconds, on Time::realtimeSinceStartup() (keeps running at time scale 0).
inline detail_await::StepAwaiter RealSeconds(double seconds) {
  return detail_await::StepAwaiter(engine::detail::WaitKind::RealTime, seconds);
}
// Continues inline if the condition already holds; else checks it once per Step and resumes at
// the first Step where it holds. An exception thrown by the condition is rethrown in the waiter.
inline detail_await::UntilAwaiter Until(std::function<bool()> condition) {
  return detail_await::UntilAwaiter(std::move(condition));
}
// Waits until the task has completed, without rethrowing its exception or reading its value.
template <class T>
engine::detail::CompletionAwaiter Completion(const Task<T>& task) {
  return engine::detail::CompletionAwaiter(engine::detail::StateOf(task));
}

}  // namespace Await

// Resumes suspended task coroutines. Main thread only.
class TaskScheduler {
 public:
  // Frame loop, once per frame: resumes every waiter that was queued before this call and whose
  // wait is over, in the order they were suspended.
  static void Step();
  // Destroys every suspended coroutine frame (their tasks never complete). Shutdown and tests.
  static void DestroyAllSuspended();
  // How many coroutines are suspended right now.
  static int SuspendedCount();
  // Tests: DestroyAllSuspended and back to step zero.
  static void Reset();
};

}  // namespace engine
