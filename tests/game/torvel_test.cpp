/*
 * Checks time and number formatting, the coroutine helpers, their bridge to awaitable tasks, and
 * the logging of failures in tasks nobody awaits. Routines, tasks and time are global, so the
 * fixture resets them before and after each of its tests. Time moves only through Frame, in steps
 * of half a second, which makes the exact step of every action predictable. Starting a routine
 * already runs its first step, so the expected counts begin there and not at the first frame.
 */
#include "game/core/torvel.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/task_tools.h"

using namespace game;

namespace {

using engine::Routines;
using engine::TaskScheduler;

class TorvelTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Routines::Reset();
    TaskScheduler::Reset();
    engine::Time::Reset();
  }
  // One frame of 0.5 s: tasks, then routines, as the frame loop does.
  static void Frame() {
    engine::Time::BeginFrame(0.5f, engine::Time::realtimeSinceStartup() + 0.5);
    TaskScheduler::Step();
    Routines::Step();
  }
};

TEST(TimeUtilsTest, FormatsMinutesSecondsHundredths) {
  // Hundredths are cut, not rounded: 59.999 gives 99 and does not carry into the next minute.
  // Minutes run past 59 without hours, so 6000 seconds read 100:00:00. 0.57f is stored slightly
  // below 0.57, yet must still give 57.
  const std::vector<std::pair<float, std::string>> cases = {
      {0.f, "00:00:00"},     {59.999f, "00:59:99"}, {75.456f, "01:15:45"},
      {6000.f, "100:00:00"}, {0.57f, "00:00:57"},   {0.01f, "00:00:01"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(Torvel::TimeUtils::FormatTime(t), text) << t;
  EXPECT_EQ(Torvel::TimeUtils::FormatTimeTwoDigits(75.4f), "1:15");
  EXPECT_EQ(Torvel::TimeUtils::FormatTime(std::numeric_limits<float>::quiet_NaN()), "00:00:00");
}

// INT_MIN is included because its positive value does not fit in an int, so simply negating the
// number before grouping would overflow.
TEST(StringUtilsTest, DotsFormatGroupsByThreeWithCommas) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234, "-1,234"}, {1234567, "1,234,567"}, {INT_MIN, "-2,147,483,648"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(Torvel::StringUtils::DotsFormat(n), text) << n;
}

TEST_F(TorvelTest, RoutinesActAtTheStepTheirWaitEnds) {
  struct Case {
    const char* name;
    std::function<engine::Coroutine(std::function<void()>, const bool*)> make;
    int actsAtStep;  // the first step is the one inside Start
  };
  // With half-second frames a one-second wait ends two frames after Start: step 1 is inside Start,
  // step 2 is at 0.5 s and step 3 at 1 s.
  const std::vector<Case> cases = {
      {"two frames", [](auto a, const bool*) { return Torvel::Coroutines::DoAfterFewFrames(2, a); }, 3},
      {"no frames", [](auto a, const bool*) { return Torvel::Coroutines::DoAfterFewFrames(0, a); }, 1},
      {"one second", [](auto a, const bool*) { return Torvel::Coroutines::DoAfterTime(1.f, a); }, 3},
      // The flag turns true before step 3: the condition holds there, the action follows.
      {"condition", [](auto a, const bool* f) { return Torvel::Coroutines::WaitUntil([f] { return *f; }, a); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    int step = 1, actedAt = 0;
    bool flag = false;
    Routines::Start(nullptr, c.make([&] { actedAt = step; }, &flag));
    // Stops as soon as the action has run, or after step 6. An action that never runs leaves
    // actedAt at 0, so the case fails and does not hang.
    while (++step <= 6 && actedAt == 0) {
      if (step == 3) flag = true;
      Frame();
    }
    EXPECT_EQ(actedAt, c.actsAtStep);
    EXPECT_EQ(Routines::Count(), 0);
  }
}

// Takes n + 1 steps in all: n that end in a yield and a last one that runs to the end.
engine::Coroutine Frames(int n, int* steps) {
  for (int i = 0; i < n; ++i) {
    ++*steps;
    co_yield nullptr;
  }
  ++*steps;
}

// With no yields the routine ends inside Start, so the task is complete at once and the callback
// never runs. With two yields there are three steps and two callbacks, as the last step completes
// the task instead.
TEST_F(TorvelTest, WrapCallsOnProcessAfterEachStepThatDidNotEndIt) {
  for (int yields : {0, 2}) {
    SCOPED_TRACE(yields);
    engine::TaskCompletionSource<bool> tcs;
    int steps = 0, processed = 0;
    Routines::Start(nullptr, Torvel::Coroutines::Wrap(Frames(yields, &steps), tcs, [&] { ++processed; }));
    for (int i = 0; i < yields; ++i) {
      EXPECT_FALSE(tcs.IsCompleted());
      Frame();
    }
    ASSERT_TRUE(tcs.IsCompleted());
    EXPECT_TRUE(tcs.GetTask().Result());
    EXPECT_EQ(steps, yields + 1);
    EXPECT_EQ(processed, yields);
  }
}

// Stands in for a component: its routines stop when it is disabled.
struct FakeOwner {
  // The owner's address is the key, so disabling one owner leaves the routines of another running.
  engine::RoutineId StartCoroutine(engine::Coroutine c) { return Routines::Start(this, std::move(c)); }
  void Disable() { Routines::StopAllFor(this); }
};

// The owner is held by reference across the wait, so it has to outlive the task.
engine::Task<int> AwaitRoutine(FakeOwner& owner, int* processed) {
  co_await Torvel::Coroutines::CoroutineTask(owner, Torvel::Coroutines::DoAfterTime(1.f),
                                             [processed] { ++*processed; });
  co_return 1;
}

TEST_F(TorvelTest, CoroutineTaskCompletesWithItsRoutineAndHangsWhenTheOwnerStops) {
  FakeOwner running, disabled;
  int processed = 0;
  engine::Task<int> done = AwaitRoutine(running, &processed);
  engine::Task<int> hung = AwaitRoutine(disabled, &processed);
  disabled.Disable();
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(done.Result(), 1);
  // The one-second wait is a single yield, so each routine has one non-final step, taken when it
  // starts: 1 + 1 = 2. The stopped one had already counted by the time it was disabled.
  EXPECT_EQ(processed, 2) << "once per non-final step of each routine until it stopped";
  EXPECT_FALSE(hung.IsCompleted());
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 1);  // freed by the fixture's reset
}

// A task that has already failed is logged inside the call, while a pending one is logged at the
// scheduler step after it ends. Cancellation counts as an error too, and success logs nothing.
TEST_F(TorvelTest, ForgetLogsAndSwallowsFailures) {
  std::vector<std::string> errors;
  // Declared after the list it writes to, so it is destroyed first and cannot write to a list that
  // is gone.
  engine::LogSubscription sub([&](engine::LogLevel level, const std::string& m) {
    if (level == engine::LogLevel::Error) errors.push_back(m);
  });
  TaskTools::Forget(engine::Task<int>::FromException(std::make_exception_ptr(std::runtime_error("at once"))));
  EXPECT_EQ(errors, (std::vector<std::string>{"at once"}));

  engine::TaskCompletionSource<> failing, canceled, fine, never;
  TaskTools::Forget(failing.GetTask());
  TaskTools::Forget(canceled.GetTask());
  TaskTools::Forget(fine.GetTask());
  TaskTools::Forget(never.GetTask());
  failing.SetException(std::make_exception_ptr(std::runtime_error("later")));
  canceled.SetCanceled();
  fine.SetResult();
  EXPECT_EQ(errors.size(), 1u) << "the continuation runs at the next step";
  TaskScheduler::Step();
  EXPECT_EQ(errors, (std::vector<std::string>{"at once", "later", "A task was canceled."}));
  EXPECT_EQ(TaskScheduler::SuspendedCount(), 1) << "only the wait on the task that never ends";
}

}  // namespace
