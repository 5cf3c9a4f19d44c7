/*
 * Drives routines frame by frame and checks when their bodies run, in which order their frames are
 * destroyed, and what happens when one stops, starts or throws inside a step. The coroutines
 * report through pointers, mainly to a shared Trace that the tests compare after calling Frame.
 * Routines, scheduler and clock are global state, so the fixture resets them before and after a
 * test. Traces live on the test's stack, so a suspended routine whose guard writes to one must be
 * destroyed before the test returns.
 */
#include "engine/core/routine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/frame_pool.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace {

using engine::Coroutine;
using engine::RoutineId;
using engine::Routines;
using Trace = std::vector<std::string>;

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Routines::Reset();
    engine::TaskScheduler::Reset();
    engine::Time::Reset();
  }
  // One frame of 0.5 s, then the routine step.
  void Frame() {
    // BeginFrame takes the frame's length and the absolute real time, so the latter is summed up
    // here. It runs before Step so that waits are checked against the new frame's time.
    real_ += 0.5;
    engine::Time::BeginFrame(0.5f, real_);
    Routines::Step();
  }
  double real_ = 0.0;
};

// Records its name in `trace` when destroyed.
struct Guard {
  Guard(Trace* trace, std::string name) : trace(trace), name(std::move(name)) {}
  ~Guard() { trace->push_back("~" + name); }
  Trace* trace;
  std::string name;
};

Coroutine Inner(Trace* t) {
  t->push_back("n1");
  co_yield nullptr;
  t->push_back("n2");
}

// Goes through the kinds of yield in turn and pushes a letter after each, so the trace shows in
// which frame a wait ended.
Coroutine Outer(Trace* t, const bool* flag) {
  t->push_back("a");
  co_yield nullptr;
  t->push_back("b");
  co_yield engine::WaitForSeconds{1.f};
  t->push_back("c");
  // The lambda copies the pointer, not the bool, so it sees the change the test makes later.
  co_yield engine::WaitUntil{[flag] { return *flag; }};
  t->push_back("d");
  co_yield Inner(t);
  t->push_back("e");
}

// Frame 1 pushes b and starts the 1 s wait, which takes frames 2 and 3 at 0.5 s each. In frame 5
// the condition holds, and Inner takes its first step in that same frame. In frame 6 Inner ends
// and Outer goes on to e without losing a frame.
TEST_F(RoutineTest, StepsOncePerFrameHonouringEachYield) {
  Trace t;
  bool flag = false;
  int owner = 0;
  RoutineId id = Routines::Start(&owner, Outer(&t, &flag));
  EXPECT_EQ(t, (Trace{"a"})) << "the first step runs inside Start";
  // What each frame adds (the flag turns true before frame 5).
  const std::vector<Trace> perFrame = {{"b"}, {}, {"c"}, {}, {"d", "n1"}, {"n2", "e"}};
  for (size_t f = 0; f < perFrame.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    EXPECT_TRUE(Routines::IsRunning(id));
    // f counts from zero, so 4 is frame 5. The flag is set before Frame so that this step already
    // sees it.
    if (f == 4) flag = true;
    t.clear();
    Frame();
    EXPECT_EQ(t, perFrame[f]);
  }
  EXPECT_FALSE(Routines::IsRunning(id));
  EXPECT_EQ(Routines::Count(), 0);
}

Coroutine AwaitTask(engine::Task<int> task, bool* done) {
  co_yield engine::WaitForTask{task};
  *done = true;
}

// The first frame shows that both routines wait while their tasks are pending. The yield does not
// rethrow the task's exception, so the faulted one reaches its last line too.
TEST_F(RoutineTest, WaitForTaskGoesOnOnceTheTaskCompletesEvenFaulted) {
  engine::TaskCompletionSource<int> ok, failed;
  bool okDone = false, failedDone = false;
  Routines::Start(nullptr, AwaitTask(ok.GetTask(), &okDone));
  Routines::Start(nullptr, AwaitTask(failed.GetTask(), &failedDone));
  Frame();
  EXPECT_FALSE(okDone || failedDone);
  ok.SetResult(1);
  failed.SetException(std::make_exception_ptr(std::runtime_error("x")));
  Frame();
  EXPECT_TRUE(okDone && failedDone);
}

// The condition never holds, so the guard's entry appears only when the suspended frame is
// destroyed from outside.
Coroutine Forever(Trace* t, std::string name) {
  Guard g(t, name);
  co_yield engine::WaitUntil{[] { return false; }};
}

Coroutine ForeverNested(Trace* t) {
  Guard g(t, "outer");
  co_yield Forever(t, "inner");
}

TEST_F(RoutineTest, StopAllForDestroysTheOwnersFramesInnermostFirst) {
  Trace t;
  // Only the addresses matter: they tell the owners apart.
  int a = 0, b = 0;
  Routines::Start(&a, ForeverNested(&t));
  Routines::Start(&a, Forever(&t, "second"));
  RoutineId other = Routines::Start(&b, Forever(&t, "other"));
  Frame();
  // Four frames are suspended, but the nested routine is not counted apart from the one that
  // yielded it.
  EXPECT_EQ(Routines::Count(), 3);

  EXPECT_EQ(Routines::StopAllFor(&a), 2);
  EXPECT_EQ(t, (Trace{"~inner", "~outer", "~second"}));
  EXPECT_EQ(Routines::Count(), 1);
  EXPECT_TRUE(Routines::IsRunning(other));
  Frame();
  EXPECT_EQ(t.size(), 3u);
  // Destroys the last frame while `t` still exists; left to TearDown, its guard would write to a
  // dead trace.
  Routines::Reset();
  EXPECT_EQ(t.back(), "~other");
}

struct Scene {
  Trace trace;
  RoutineId self = engine::kNoRoutine;
  RoutineId victim = engine::kNoRoutine;
  RoutineId late = engine::kNoRoutine;
};

Coroutine Counter(Scene* s, std::string name) {
  Guard g(&s->trace, name);
  for (;;) {
    s->trace.push_back(name);
    co_yield nullptr;
  }
}

// Stops another routine, starts one, then stops itself: it must not run past its next yield.
Coroutine Meddler(Scene* s) {
  Guard g(&s->trace, "meddler");
  // The first step runs inside Start, before the test has stored `self` and `victim`. Yielding
  // once lets both ids be set before they are used.
  co_yield nullptr;
  Routines::Stop(s->victim);
  s->late = Routines::Start(nullptr, Counter(s, "late"));
  Routines::Stop(s->self);
  s->trace.push_back("meddler goes on to its yield");
  co_yield nullptr;
  s->trace.push_back("meddler resumed after stop");
}

// The victim's frame goes as soon as it is stopped, while the meddler's own lasts until its yield.
// "after" stands behind the removed victim and must still get its step. The next frame then walks
// in order of starting.
TEST_F(RoutineTest, StartsAndStopsFromInsideAStepKeepTheWalkIntact) {
  Scene s;
  s.self = Routines::Start(nullptr, Meddler(&s));
  s.victim = Routines::Start(nullptr, Counter(&s, "victim"));
  RoutineId after = Routines::Start(nullptr, Counter(&s, "after"));
  s.trace.clear();

  Frame();
  EXPECT_EQ(s.trace, (Trace{"~victim", "late", "meddler goes on to its yield", "~meddler", "after"}))
      << "the late routine had its first step in Start, and no second one in this walk";
  s.trace.clear();
  Frame();
  EXPECT_EQ(s.trace, (Trace{"after", "late"}));
  EXPECT_TRUE(Routines::IsRunning(after));
  EXPECT_EQ(Routines::Count(), 2);
  Routines::Reset();  // before `s` goes: the guards write to it
}

// Steps count from 1 and the loop yields step - 1 times: 1 throws inside Start, 2 in the first
// frame. The nested form passes false on, so it goes one level deep.
Coroutine ThrowsAt(int step, bool inNested) {
  if (inNested) {
    co_yield ThrowsAt(step, false);
    co_return;
  }
  for (int i = 1; i < step; ++i) co_yield nullptr;
  throw std::runtime_error("step " + std::to_string(step) + " failed");
}

Coroutine ThrowingCondition() {
  co_yield engine::WaitUntil{[]() -> bool { throw std::runtime_error("condition failed"); }};
}

TEST_F(RoutineTest, ABodyThatThrowsIsLoggedAndStopped) {
  struct Case {
    const char* name;
    std::function<Coroutine()> make;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"in Start", [] { return ThrowsAt(1, false); }, "step 1 failed"},
      {"in a later step", [] { return ThrowsAt(2, false); }, "step 2 failed"},
      {"in a nested routine", [] { return ThrowsAt(2, true); }, "step 2 failed"},
      {"in a wait condition", [] { return ThrowingCondition(); }, "condition failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> errors;
    engine::LogSubscription sub([&](engine::LogLevel level, const std::string& m) {
      if (level == engine::LogLevel::Error) errors.push_back(m);
    });
    RoutineId id = Routines::Start(nullptr, c.make());
    Frame();
    Frame();
    EXPECT_FALSE(Routines::IsRunning(id));
    // Exactly one error after two more frames: a routine that threw is not stepped and logged
    // again.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

}  // namespace

namespace {
Coroutine Blink(int* steps) {
  for (int i = 0; i < 3; ++i) {
    ++*steps;
    co_yield nullptr;
  }
}
engine::Task<void> WaitAFrame() { co_await engine::Await::NextFrame(); }
}  // namespace

// A crash's blink or a HUD reaction runs every race: once its kind has run, running it again
// takes its coroutine frames and task state from the pool, not from the heap.
TEST_F(RoutineTest, ARoutineOrTaskThatRunsAgainTakesItsFramesFromThePool) {
  int steps = 0;
  auto run = [&] {
    RoutineId id = Routines::Start(this, Blink(&steps));
    engine::Task<void> wait = WaitAFrame();
    // Blink takes its steps in Start and in frames 1 and 2 and ends in frame 3, so four frames
    // finish it.
    for (int i = 0; i < 4; ++i) {
      Frame();
      // Frame steps only the routines here, so the waiting task needs the scheduler's own step.
      engine::TaskScheduler::Step();
    }
    EXPECT_FALSE(Routines::IsRunning(id));
    EXPECT_TRUE(wait.IsCompleted());
  };
  run();
  // The first run may take blocks from the heap to fill the pool, so the count is read after it.
  const long long blocks = engine::FramePool::HeapBlocks();
  for (int i = 0; i < 5; ++i) run();
  EXPECT_EQ(engine::FramePool::HeapBlocks(), blocks);
  // Six runs of three steps each.
  EXPECT_EQ(steps, 18);
  // A frame too big for the pool still works (from the heap).
  void* big = engine::FramePool::Allocate(64 * 1024);
  ASSERT_NE(big, nullptr);
  engine::FramePool::Free(big, 64 * 1024);
}
