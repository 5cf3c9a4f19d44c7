#include "engine/core/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/time.h"

namespace {

using engine::Await::NextFrame;
using engine::Task;
using engine::TaskCompletionSource;
using engine::TaskScheduler;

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
    real_ += dt;
    engine::Time::BeginFrame(dt, real_);
    TaskScheduler::Step();
  }
  double real_ = 0.0;
};

struct Guard {
  explicit Guard(int* counter) : counter(counter) {}
  ~Guard() { ++*counter; }
  int* counter;
};

Task<int> AddOne(Task<int> source) {
  int v = co_await source;
  co_return v + 1;
}

TEST_F(TaskTest, AwaitContinuesInlineWhenCompletedElseAtTheNextStep) {
  Task<int> inline_ = AddOne(Task<int>::FromResult(1));
  ASSERT_TRUE(inline_.IsCompleted());
  EXPECT_EQ(inline_.Result(), 2);

  TaskCompletionSource<int> tcs;
  Task<int> first = AddOne(tcs.GetTask());
  Task<int> second = AddOne(first);  // waits on a task that itself waits
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 2);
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

Task<std::string> Describe(Task<int> source) {
  try {
    co_return std::to_string(co_await source);
  } catch (const std::exception& e) {
    co_return std::string("caught: ") + e.what();
  }
}

Task<int> Throws() {
  throw std::runtime_error("boom");
  co_return 0;
}

TEST_F(TaskTest, ExceptionsAreStoredAndRethrownAtAwait) {
  Task<int> thrown = Throws();
  ASSERT_TRUE(thrown.IsCompleted());
  EXPECT_TRUE(thrown.IsFaulted());
  EXPECT_THROW(thrown.Result(), std::runtime_error);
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
  EXPECT_EQ(b.Result(), "caught: A task was canceled.");

  EXPECT_THROW(failed.SetResult(1), std::logic_error);
  EXPECT_FALSE(failed.TrySetResult(1));
  EXPECT_THROW((void)AddOne(Task<int>()).Result(), std::logic_error) << "awaiting an empty handle";
}

Task<std::unique_ptr<int>> MakeBox(Task<void> gate) {
  co_await gate;
  co_return std::make_unique<int>(7);
}
Task<int> Unbox(Task<std::unique_ptr<int>> box) {
  std::unique_ptr<int> p = co_await std::move(box);
  co_return *p;
}

TEST_F(TaskTest, MoveOnlyResultsAreHandedOver) {
  TaskCompletionSource<> gate;
  Task<int> v = Unbox(MakeBox(gate.GetTask()));
  gate.SetResult();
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
    real_ = 0.0;
    engine::Time::setTimeScale(c.timeScale);
    bool flag = false;
    Task<void> t = c.start(&flag);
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
  auto wait = [](int* checks) -> Task<void> {
    co_await engine::Await::Until([checks] {
      if (++*checks == 2) throw std::runtime_error("bad condition");
      return false;
    });
  };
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
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 4);
  EXPECT_EQ(destroyed, 0);

  TaskScheduler::DestroyAllSuspended();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 0);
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
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Owned(std::coroutine_handle<promise_type> h) : h(h) {}
  Owned(Owned&& o) noexcept : h(std::exchange(o.h, {})) {}
  ~Owned() {
    if (h) h.destroy();
  }
  std::coroutine_handle<promise_type> h;
};

Owned AwaitBoth(Task<void> t, int* resumed) {
  co_await NextFrame();
  ++*resumed;
  co_await t;
  ++*resumed;
}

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

}  // namespace
