/*
 * Checks when awaiting coroutines go on, how results, exceptions and cancels pass from task to
 * task, and when suspended frames are destroyed, also for tasks bound to an owner object. The
 * tests start small coroutines, complete a TaskCompletionSource or advance time with Frame, then
 * look at the task and at counters the coroutines write through pointers. Completing a source does
 * not resume its awaiters; a later TaskScheduler::Step does, and a chain of waiting tasks needs
 * one step per link. Scheduler and clock are global, so the fixture resets both around a test.
 */
#include "engine/core/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/time.h"

namespace {

using engine::Task;
using engine::TaskCompletionSource;
using engine::TaskScheduler;
using engine::Await::NextFrame;

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Reset();
    TaskScheduler::Reset();
  }
  void TearDown() override {
    TaskScheduler::Reset();
    engine::Time::Reset();
  }
  // One frame of `dt` seconds (game time and real clock), then the scheduler step.
  void Frame(float dt = 0.5f) {
    // Real time grows by the full dt whatever the time scale, so a real-time wait can end while
    // game time stands still.
    real_ += dt;
    engine::Time::BeginFrame(dt, real_);
    TaskScheduler::Step();
  }
  double real_ = 0.0;
};

// Counts scope exits, so a test sees a body unwound whether it ran to its end or its suspended
// frame was destroyed.
struct Guard {
  explicit Guard(int* counter) : counter(counter) {}
  ~Guard() { ++*counter; }
  int* counter;
};

Task<int> AddOne(Task<int> source) {
  int v = co_await source;
  co_return v + 1;
}

// A completed source lets AddOne run to its end inside the call. In the chain, the first step
// turns 10 into 11 for `first`, and only the second step turns that into 12 for `second`.
TEST_F(TaskTest, AwaitContinuesInlineWhenCompletedElseAtTheNextStep) {
  Task<int> inline_ = AddOne(Task<int>::FromResult(1));
  ASSERT_TRUE(inline_.IsCompleted());
  EXPECT_EQ(inline_.Result(), 2);

  TaskCompletionSource<int> tcs;
  Task<int> first = AddOne(tcs.GetTask());
  Task<int> second = AddOne(first);  // waits on a task that itself waits
  // Counts the two suspended AddOne coroutines; the source's own task has no coroutine behind it.
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 2);
  // Reading the result of a pending task throws instead of blocking.
  EXPECT_THROW(first.Result(), std::logic_error);

  tcs.SetResult(10);
  EXPECT_FALSE(first.IsCompleted()) << "resumed inside SetResult";
  TaskScheduler::Step();
  ASSERT_TRUE(first.IsCompleted());
  EXPECT_EQ(first.Result(), 11);
  EXPECT_FALSE(second.IsCompleted()) << "completed during a step: its awaiters wait for the next";
  TaskScheduler::Step();
  EXPECT_EQ(second.Result(), 12);
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
}

// Turns either outcome into text, so a test can compare what co_await rethrew.
Task<std::string> Describe(Task<int> source) {
  try {
    co_return std::to_string(co_await source);
  } catch (const std::exception& e) {
    co_return std::string("caught: ") + e.what();
  }
}

Task<int> Throws() {
  throw std::runtime_error("boom");
  // Never reached, but it makes the function a coroutine. Without it the exception would leave the
  // call itself instead of being stored in the task.
  co_return 0;
}

TEST_F(TaskTest, ExceptionsAreStoredAndRethrownAtAwait) {
  Task<int> thrown = Throws();
  ASSERT_TRUE(thrown.IsCompleted());
  EXPECT_TRUE(thrown.IsFaulted());
  EXPECT_THROW(thrown.Result(), std::runtime_error);
  // The task has already faulted, so Describe catches the exception inline and has its result
  // without a step.
  EXPECT_EQ(Describe(thrown).Result(), "caught: boom");

  TaskCompletionSource<int> failed;
  TaskCompletionSource<int> canceled;
  Task<std::string> a = Describe(failed.GetTask());
  Task<std::string> b = Describe(canceled.GetTask());
  failed.SetException(std::make_exception_ptr(std::runtime_error("late")));
  canceled.SetCanceled();
  EXPECT_TRUE(canceled.GetTask().IsCanceled());
  EXPECT_FALSE(failed.GetTask().IsCanceled());
  TaskScheduler::Step();
  EXPECT_EQ(a.Result(), "caught: late");
  // A cancel reaches the awaiter as an exception too, with this text.
  EXPECT_EQ(b.Result(), "caught: A task was canceled.");

  // A source completes only once: a second SetResult throws, while TrySetResult reports false.
  EXPECT_THROW(failed.SetResult(1), std::logic_error);
  EXPECT_FALSE(failed.TrySetResult(1));
  EXPECT_THROW((void)AddOne(Task<int>()).Result(), std::logic_error) << "awaiting an empty handle";
}

Task<std::unique_ptr<int>> MakeBox(Task<void> gate) {
  co_await gate;
  co_return std::make_unique<int>(7);
}
Task<int> Unbox(Task<std::unique_ptr<int>> box) {
  // A unique_ptr cannot be copied, so the task is awaited as an rvalue and its result moved out.
  std::unique_ptr<int> p = co_await std::move(box);
  co_return *p;
}

TEST_F(TaskTest, MoveOnlyResultsAreHandedOver) {
  TaskCompletionSource<> gate;
  Task<int> v = Unbox(MakeBox(gate.GetTask()));
  gate.SetResult();
  // The first step finishes MakeBox, the second resumes Unbox with the box.
  TaskScheduler::Step();
  TaskScheduler::Step();
  EXPECT_EQ(v.Result(), 7);
}

Task<void> WaitNextFrame() { co_await NextFrame(); }
Task<void> WaitSeconds(float s) { co_await engine::Await::Seconds(s); }
Task<void> WaitRealSeconds(double s) { co_await engine::Await::RealSeconds(s); }
Task<void> WaitFlag(const bool* flag) {
  co_await engine::Await::Until([flag] { return *flag; });
}

// At 0.5 s a frame, 1 s ends in frame 2. At half speed a frame adds 0.25 s of game time, so it
// takes four. When paused, only the real clock moves, and it reaches 1.0 s in frame 2.
TEST_F(TaskTest, AwaitablesResumeAtTheStepTheirWaitEnds) {
  // Frames of 0.5 s; the flag turns true before the third frame.
  struct Case {
    const char* name;
    float timeScale;
    std::function<Task<void>(const bool*)> start;
    int doneAfterFrame;  // 0: continued inline
  };
  const std::vector<Case> cases = {
      {"next frame", 1.f, [](const bool*) { return WaitNextFrame(); }, 1},
      {"scaled seconds", 1.f, [](const bool*) { return WaitSeconds(1.f); }, 2},
      {"scaled seconds at half speed", 0.5f, [](const bool*) { return WaitSeconds(1.f); }, 4},
      {"zero seconds", 1.f, [](const bool*) { return WaitSeconds(0.f); }, 0},
      {"real seconds while paused", 0.f, [](const bool*) { return WaitRealSeconds(1.0); }, 2},
      {"condition", 1.f, [](const bool* f) { return WaitFlag(f); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Time::Reset();
    // Restarted together with the engine's clock, so the next case begins at zero on both.
    real_ = 0.0;
    engine::Time::setTimeScale(c.timeScale);
    bool flag = false;
    Task<void> t = c.start(&flag);
    // 0 stands for a task that finished inside the call, -1 for one still waiting, which keeps the
    // loop going.
    int doneAt = t.IsCompleted() ? 0 : -1;
    for (int frame = 1; frame <= 6 && doneAt < 0; ++frame) {
      if (frame == 3) flag = true;
      Frame();
      if (t.IsCompleted()) doneAt = frame;
    }
    EXPECT_EQ(doneAt, c.doneAfterFrame);
    EXPECT_FALSE(t.IsFaulted());
    TaskScheduler::Reset();
  }
}

TEST_F(TaskTest, AConditionThatThrowsFaultsTheWaitingTask) {
  int checks = 0;
  // The counter is a parameter because parameters are copied into the coroutine frame, while a
  // lambda's captures stay in the closure object.
  auto wait = [](int* checks) -> Task<void> {
    co_await engine::Await::Until([checks] {
      if (++*checks == 2) throw std::runtime_error("bad condition");
      return false;
    });
  };
  // The second check throws, and a single frame is enough to get there. The exception ends up in
  // the waiting task and does not escape from Step.
  Task<void> t = wait(&checks);
  Frame();
  EXPECT_TRUE(t.IsFaulted());
  EXPECT_EQ(engine::ExceptionMessage(t.Exception()), "bad condition");
}

Task<void> HoldAndWait(int* destroyed, Task<void> awaited) {
  Guard g(destroyed);
  co_await awaited;
}

TEST_F(TaskTest, DestroyAllSuspendedFreesFramesWaitingForever) {
  int destroyed = 0;
  TaskCompletionSource<> nobody;
  Task<void> inner = HoldAndWait(&destroyed, nobody.GetTask());
  Task<void> outer = HoldAndWait(&destroyed, inner);
  Task<void> napping = HoldAndWait(&destroyed, WaitSeconds(1e9f));
  // The fourth is the WaitSeconds coroutine that `napping` awaits. It holds no guard, so
  // destroying all four frames counts only three.
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 4);
  EXPECT_EQ(destroyed, 0);

  TaskScheduler::DestroyAllSuspended();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
  // Destroying a frame does not complete its task: the handle stays pending.
  EXPECT_FALSE(inner.IsCompleted());
  // The source no longer knows the destroyed waiter.
  nobody.SetResult();
  TaskScheduler::Step();
  EXPECT_FALSE(outer.IsCompleted());
}

// A coroutine whose frame belongs to its handle, so a test can destroy it while it is suspended.
struct Owned {
  struct promise_type {
    Owned get_return_object() { return Owned{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // The body runs at once up to its first co_await, so the wait is registered by the time the
    // call returns.
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Keeps the frame after the body ends, so the destructor can still destroy it. A frame that
    // freed itself would leave `h` dangling.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Owned(std::coroutine_handle<promise_type> h) : h(h) {}
  // Clears the source's handle, so only one object destroys the frame.
  Owned(Owned&& o) noexcept : h(std::exchange(o.h, {})) {}
  ~Owned() {
    if (h) h.destroy();
  }
  std::coroutine_handle<promise_type> h;
};

// Waits first on the scheduler and then on a task, so a test can destroy it in either state;
// `resumed` tells how far it got.
Owned AwaitBoth(Task<void> t, int* resumed) {
  co_await NextFrame();
  ++*resumed;
  co_await t;
  ++*resumed;
}

// The first block destroys the frame while it waits for the next frame, the second while it waits
// on the task. Neither the steps nor SetResult may then resume freed memory, so `resumed` stays at
// 1.
TEST_F(TaskTest, AnAwaiterDestroyedWhileSuspendedUnregistersItself) {
  int resumed = 0;
  TaskCompletionSource<> tcs;
  {
    Owned framed = AwaitBoth(tcs.GetTask(), &resumed);
    EXPECT_EQ(TaskScheduler::SuspendedCount(), 1);
  }
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
  TaskScheduler::Step();
  {
    Owned framed = AwaitBoth(tcs.GetTask(), &resumed);
    TaskScheduler::Step();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(TaskScheduler::SuspendedCount(), 1);  // now on the task
  }
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
  tcs.SetResult();
  TaskScheduler::Step();
  EXPECT_EQ(resumed, 1);
}

// ------------------------------------------------------------------ tasks bound to an owner

namespace owned {

// What a bound coroutine waits on.
enum class WaitOn { Task, Completion, Seconds, Condition };

// Shared by the test and the coroutine through a pointer, so it must outlive the coroutine's
// frame.
struct Probe {
  TaskCompletionSource<> gate;
  bool flag = false;
  int checks = 0;   // condition evaluations
  int resumed = 0;  // body runs after the wait
  int unwound = 0;  // the body's scope guard ran
};

// Binds before anything else, so the binding covers the wait that follows. Task and Completion end
// through the gate, Condition through the flag, and Seconds by time alone.
Task<int> BoundWait(const engine::Object* owner, WaitOn on, Probe* p) {
  co_await engine::Await::OwnedBy(owner);
  Guard g(&p->unwound);
  switch (on) {
    case WaitOn::Task:
      co_await p->gate.GetTask();
      break;
    case WaitOn::Completion:
      co_await engine::Await::Completion(p->gate.GetTask());
      break;
    case WaitOn::Seconds:
      co_await engine::Await::Seconds(2.f);
      break;
    case WaitOn::Condition:
      co_await engine::Await::Until([p] {
        ++p->checks;
        return p->flag;
      });
      break;
  }
  ++p->resumed;
  co_return 1;
}

// Awaits `inner`, bound to `owner` when it is not null.
Task<std::string> Outcome(const engine::Object* owner, Task<int> inner, int* resumed) {
  if (owner) co_await engine::Await::OwnedBy(owner);
  try {
    int v = co_await inner;
    // Counted on the cancel path as well, so zero means the body never went on after its wait.
    ++*resumed;
    co_return std::to_string(v);
  } catch (const engine::TaskCanceledError&) {
    ++*resumed;
    co_return "canceled";
  }
}

Task<int> OrFive(const engine::Object* owner, Task<void> gate) {
  // 5 becomes the result if the owner is gone when the wait ends; 1 means the body ran on
  // normally.
  co_await engine::Await::OwnedBy(owner).OrReturn(5);
  co_await gate;
  co_return 1;
}

Task<void> OrEnd(const engine::Object* owner, Task<void> gate, int* resumed) {
  co_await engine::Await::OwnedBy(owner).OrReturn();
  co_await gate;
  ++*resumed;
}

// Runs a given function when its scope unwinds, which lets the end of one frame act on others in
// the middle of a step.
struct OnExit {
  std::function<void()> run;
  ~OnExit() { run(); }
};

Task<void> BoundRunningOnExit(const engine::Object* owner, std::function<void()> run) {
  co_await engine::Await::OwnedBy(owner);
  // Created before the wait, so it lives in the suspended frame and runs when that frame is ended.
  OnExit exit{std::move(run)};
  co_await NextFrame();
}

}  // namespace owned

// Waits on time or on a condition are looked at in each step, so they end in the first step after
// the owner goes. Waits on the gate end only once the gate completes. Either way the body is
// unwound exactly once and does not go past its wait.
TEST_F(TaskTest, ABoundTaskNeverResumesOnceItsOwnerIsGone) {
  using owned::WaitOn;
  // Frames of 0.5 s: the 2 s wait is not over after the second frame.
  struct Case {
    const char* name;
    WaitOn on;
    bool ownerGoes;
    bool endsWithoutTheGate;  // ended at the first step after the owner went
  };
  const std::vector<Case> cases = {
      {"task, owner lives", WaitOn::Task, false, false},
      {"seconds, owner lives", WaitOn::Seconds, false, false},
      {"condition, owner lives", WaitOn::Condition, false, false},
      {"task, owner gone", WaitOn::Task, true, false},
      {"completion, owner gone", WaitOn::Completion, true, false},
      {"seconds, owner gone", WaitOn::Seconds, true, true},
      {"condition, owner gone", WaitOn::Condition, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = std::make_unique<engine::Object>();
    owned::Probe p;
    Task<int> t = owned::BoundWait(owner.get(), c.on, &p);
    Frame();
    ASSERT_FALSE(t.IsCompleted());
    // Taken while the owner still lives, to show later that the condition was not evaluated again.
    const int checks = p.checks;
    if (c.ownerGoes) owner.reset();
    Frame();
    EXPECT_EQ(t.IsCompleted(), c.endsWithoutTheGate);
    p.gate.SetResult();
    p.flag = true;
    // Brings game time from 1.0 s to 2.5 s, past the 2 s wait, so the cases with a living owner
    // finish too.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(p.unwound, 1);
    if (c.ownerGoes) {
      EXPECT_TRUE(t.IsCanceled());
      EXPECT_EQ(p.resumed, 0);
      EXPECT_EQ(p.checks, checks) << "a condition is not evaluated for a gone owner";
    } else {
      EXPECT_EQ(t.Result(), 1);
      EXPECT_EQ(p.resumed, 1);
    }
    EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
  }
}

// Three tasks await the same canceled task: one unbound, one bound to a living object, one bound
// to the owner that goes. The first two catch the cancel and return a text; the third is canceled
// through its own binding.
TEST_F(TaskTest, AwaitersOfABoundTaskSeeTheCancelUnlessBoundToTheSameOwner) {
  auto owner = std::make_unique<engine::Object>();
  engine::Object other;
  owned::Probe p;
  Task<int> inner = owned::BoundWait(owner.get(), owned::WaitOn::Task, &p);
  int unboundResumed = 0, otherResumed = 0, sameResumed = 0;
  Task<std::string> unbound = owned::Outcome(nullptr, inner, &unboundResumed);
  Task<std::string> otherOwner = owned::Outcome(&other, inner, &otherResumed);
  Task<std::string> sameOwner = owned::Outcome(owner.get(), inner, &sameResumed);
  owner.reset();
  p.gate.SetResult();
  // The first frame ends `inner` and the next one reaches its awaiters.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(unbound.Result(), "canceled");
  EXPECT_EQ(otherOwner.Result(), "canceled");
  EXPECT_TRUE(sameOwner.IsCanceled());
  EXPECT_EQ(sameResumed, 0) << "ended before it could see the cancel";
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
}

// The first frame ends both bound tasks without running the rest of their bodies; the second
// resumes the awaiter. It sees 5 as an ordinary result and no cancel.
TEST_F(TaskTest, OrReturnEndsABoundTaskNormallyWhenItsOwnerIsGone) {
  auto owner = std::make_unique<engine::Object>();
  TaskCompletionSource<> gate;
  int resumed = 0, awaiterResumed = 0;
  Task<int> value = owned::OrFive(owner.get(), gate.GetTask());
  Task<void> nothing = owned::OrEnd(owner.get(), gate.GetTask(), &resumed);
  Task<std::string> awaiter = owned::Outcome(nullptr, value, &awaiterResumed);
  owner.reset();
  gate.SetResult();
  Frame();
  Frame();
  EXPECT_EQ(value.Result(), 5);
  EXPECT_TRUE(nothing.IsCompleted());
  EXPECT_FALSE(nothing.IsFaulted());
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(awaiter.Result(), "5");
}

// Both coroutines wait for the same frame, `bound` first. Ending it runs the callback, which
// destroys `later` while the scheduler is still walking that frame's waiters, so the walk has to
// cope with an entry that vanishes ahead of it.
TEST_F(TaskTest, AFrameEndedForAGoneOwnerMayEndOthersOfTheSameStep) {
  auto owner = std::make_unique<engine::Object>();
  int resumed = 0;
  TaskCompletionSource<> never;
  // Declared before `bound`, whose callback refers to it.
  std::optional<Owned> later;
  Task<void> bound = owned::BoundRunningOnExit(owner.get(), [&] { later.reset(); });
  // The frame passes from the temporary into the optional; the moved-from handle is null, so the
  // temporary's destructor leaves the frame alone.
  later.emplace(AwaitBoth(never.GetTask(), &resumed));  // waits for the next frame, after `bound`
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 2);
  owner.reset();
  Frame();
  EXPECT_TRUE(bound.IsCanceled());
  EXPECT_FALSE(later.has_value());
  EXPECT_EQ(resumed, 0) << "destroyed with the first frame, before the walk reached it";
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
}

}  // namespace
