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
// Invariants: every suspended coroutine sits in the scheduler's registry until it is resumed or
// destroyed; an awaiter destroyed while suspended (its frame destroyed) leaves the registry and
// the task it waited on. DestroyAllSuspended() frees every frame still suspended (shutdown, test
// fixtures), for instance one that awaits a completion source nobody will complete. Step()
// allocates nothing once its buffers have grown.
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
  uint64_t stamp = 0;                          // scheduler step at which it was (re)queued
  double target = 0.0;                         // time to reach, for timed waits
  const std::function<bool()>* condition = nullptr;
  std::exception_ptr error;                    // thrown by the condition; rethrown on resume
  TaskStateBase* waitingOn = nullptr;          // task waited on, while kind == Task

  // Scheduler list links.
  void* list = nullptr;
  WaitNode* prev = nullptr;
  WaitNode* next = nullptr;
  // Task waiter list links.
  WaitNode* statePrev = nullptr;
  WaitNode* stateNext = nullptr;
  int candidate = -1;                          // slot in the Step walk, or -1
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

// Suspension points used by the awaiters below (task.cpp).
void SuspendOnTask(WaitNode& node, std::coroutine_handle<> h, TaskStateBase& state);
void SuspendUntilStep(WaitNode& node, std::coroutine_handle<> h, WaitKind kind, double target,
                      const std::function<bool()>* condition);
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
  void await_suspend(std::coroutine_handle<> h) { SuspendOnTask(node, h, *state); }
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
  void await_suspend(std::coroutine_handle<> h) { SuspendOnTask(node, h, *state); }
  void await_resume() const noexcept {}
};

template <class T>
class TaskPromiseBase {
 public:
  std::suspend_never initial_suspend() const noexcept { return {}; }
  std::suspend_never final_suspend() const noexcept { return {}; }
  Task<T> get_return_object() { return Task<T>(state_); }
  void unhandled_exception() { state_->TryFault(std::current_exception()); }

 protected:
  std::shared_ptr<TaskState<T>> state_ = std::make_shared<TaskState<T>>();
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
  bool TrySetResult(detail::ValueOf<T> value) requires(!std::is_void_v<T>) {
    return state_->TrySet(std::move(value));
  }
  void SetResult() requires std::is_void_v<T> {
    if (!TrySetResult()) detail::ThrowAlreadyCompleted();
  }
  bool TrySetResult() requires std::is_void_v<T> { return state_->TrySet(detail::NoValue{}); }

  void SetException(std::exception_ptr e) {
    if (!TrySetException(std::move(e))) detail::ThrowAlreadyCompleted();
  }
  bool TrySetException(std::exception_ptr e) {
    return state_->TryFault(e ? std::move(e)
                              : std::make_exception_ptr(std::logic_error("null exception")));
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
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};

struct UntilAwaiter {
  std::function<bool()> condition;  // declared before node: outlives the unregistration
  engine::detail::WaitNode node;

  explicit UntilAwaiter(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready();
  void await_suspend(std::coroutine_handle<> h);
  void await_resume();
};
}  // namespace detail_await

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
