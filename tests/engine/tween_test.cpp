/*
 * Checks the tween engine by building tweens and sequences on local variables, advancing time by
 * hand and comparing the variables and callback counts with worked values. The tweens live in a
 * registry shared by the whole process, so the fixture empties it around a test and nothing moves
 * until an update is called. Setters and callbacks capture locals by reference, which ties the
 * life of a tween to the scope that built it. The handles kept by the tests are used to steer a
 * tween and to ask whether it still runs.
 */
#include "engine/anim/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Clearing on both sides matters: a tween left behind would write through references into the
// stack of a finished test at the next update.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override { Tweens::Clear(); }
  void TearDown() override { Tweens::Clear(); }
  // Feeds the same dt to both clocks, scaled and real. A test that needs them to differ calls
  // Tweens::Update itself.
  static void Step(float dt, int frames = 1) {
    for (int i = 0; i < frames; ++i) Tweens::Update(dt, dt);
  }
};

TEST(EaseTest, EndpointsAndKnownValues) {
  // Relies on the enum running without gaps from 0 to InOutBounce. A curve added after InOutBounce
  // would be left out until this bound moves.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    Ease e = static_cast<Ease>(i);
    EXPECT_FLOAT_EQ(EvaluateEase(e, 0.f), 0.f) << EaseName(e);
    EXPECT_FLOAT_EQ(EvaluateEase(e, 1.f), 1.f) << EaseName(e);
    Ease parsed{};
    ASSERT_TRUE(ParseEase(EaseName(e), parsed));
    EXPECT_EQ(parsed, e);
  }
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Values follow from the curve formulas. InOutCubic at 0.25 is 4 * 0.25^3 = 0.0625, OutExpo at
  // 0.5 is 1 - 2^-5 = 0.96875, and InOutQuad at 0.75 is 1 - 2 * 0.25^2 = 0.875. The two Back rows
  // mirror each other: 1 - 1.0876975 = -0.0876975.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},       {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InCubic, 0.5f, 0.125f},      {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InQuint, 0.5f, 0.03125f},    {Ease::InOutSine, 0.5f, 0.5f},      {Ease::OutSine, 0.5f, 0.70710678f},
      {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBack, 0.5f, -0.0876975f},  {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutExpo, 0.5f, 0.96875f},    {Ease::InOutQuad, 0.75f, 0.875f},
  };
  for (const Case& c : cases) EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease);
  // Out-back overshoots 1 somewhere; in-elastic dips below 0.
  EXPECT_GT(EvaluateEase(Ease::OutBack, 0.7f), 1.f);
  EXPECT_LT(EvaluateEase(Ease::InElastic, 0.9f), 0.f);
  Ease e{};
  EXPECT_TRUE(ParseEase("easeOutQuad", e));
  EXPECT_EQ(e, Ease::OutQuad);
  EXPECT_FALSE(ParseEase("Wobbly", e));
}

TEST_F(TweenTest, ReadsStartOnFirstUpdateAndReachesEnd) {
  float v = 2.f;
  int completes = 0, kills = 0;
  Tween t = TweenFloat([&] { return v; }, [&](float x) { v = x; }, 10.f, 1.f)
                .SetEase(Ease::Linear)
                .OnComplete([&] { ++completes; })
                .OnKill([&] { ++kills; });
  v = 4.f;  // the start is read when the tween starts, not when it is built
  // A zero-length step starts the tween, so it reads 4 without moving it.
  Step(0.f);
  EXPECT_FLOAT_EQ(v, 4.f);
  // Half way from 4 to 10 is 7; a start read at build time would give 6.
  Step(0.5f);
  EXPECT_FLOAT_EQ(v, 7.f);
  // The total is now 1.25 s of a 1 s tween, so the value must stop at 10 instead of overshooting.
  Step(0.75f);
  EXPECT_FLOAT_EQ(v, 10.f);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(t.IsActive());
  // The count is read after one more update, so the test does not demand that a finished tween
  // leaves the registry in the update that ends it.
  Step(1.f);
  EXPECT_EQ(Tweens::Count(), 0);
}

TEST_F(TweenTest, DelayIntCounterAndUnscaledTime) {
  int shown = 0;
  TweenFromTo(std::function<void(int)>([&](int x) { shown = x; }), 0, 1000, 1.f).SetEase(Ease::Linear).SetDelay(0.5f);
  float real = 0.f;
  TweenFromTo(std::function<void(float)>([&](float x) { real = x; }), 0.f, 1.f, 1.f)
      .SetEase(Ease::Linear)
      .SetUpdate(true);
  // 0.4 s is still inside the 0.5 s delay, so the counter stays put while the undelayed tween
  // reaches 0.4.
  Tweens::Update(0.4f, 0.4f);
  EXPECT_EQ(shown, 0);
  Tweens::Update(0.3333f, 0.f);  // 0.2333 s into the counter; the real-time tween does not move
  // 1000 * 0.2333 is 233.3, which an int setter receives as 233.
  EXPECT_EQ(shown, 233);
  EXPECT_FLOAT_EQ(real, 0.4f);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
  struct Case {
    LoopType type;
    // A sample that falls on a loop boundary belongs to the next pass: at 1 s Restart already
    // reads 0, while Yoyo reads 1 and turns back. The last sample, at 3.5 s, shows that the end
    // value holds.
    std::vector<float> expected;
  };
  // Linear 0 -> 1 over 1 s, three loops, sampled every 0.5 s.
  const Case cases[] = {
      {LoopType::Restart, {0.5f, 0.f, 0.5f, 0.f, 0.5f, 1.f, 1.f}},
      {LoopType::Yoyo, {0.5f, 1.f, 0.5f, 0.f, 0.5f, 1.f, 1.f}},
  };
  for (const Case& c : cases) {
    // The previous case's lambdas refer to locals that are gone by now.
    Tweens::Clear();
    // The tween cannot produce -1, so the first sample proves that the setter ran.
    float v = -1.f;
    int steps = 0, completes = 0;
    Tween t = TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 1.f, 1.f)
                  .SetEase(Ease::Linear)
                  .SetLoops(3, c.type)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completes; });
    for (size_t i = 0; i < c.expected.size(); ++i) {
      Step(0.5f);
      EXPECT_NEAR(v, c.expected[i], 1e-5f) << "step " << i << " yoyo=" << (c.type == LoopType::Yoyo);
    }
    // The final pass counts as a step as well, next to the single completion.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t.IsActive());
  }
}

TEST_F(TweenTest, CompleteEndsEndlessTweenAtEndValueAndZeroDurationCompletesAtOnce) {
  float v = 0.f;
  int completes = 0;
  Tween t = TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 5.f, 1.f)
                .SetLoops(-1, LoopType::Yoyo)
                .OnComplete([&] { ++completes; });
  Step(1.25f);  // on the way back
  EXPECT_LT(v, 5.f);
  // An endless tween has no natural end. Completing it jumps to the end value 5, even though the
  // current yoyo pass was heading for 0.
  t.Complete();
  EXPECT_FLOAT_EQ(v, 5.f);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t.IsActive());

  float z = 0.f;
  // With no duration, endless loops would never use up any time, so the tween has to finish on its
  // first update despite SetLoops(-1).
  TweenFromTo(std::function<void(float)>([&](float x) { z = x; }), 1.f, 3.f, 0.f).SetLoops(-1).OnComplete([&] {
    ++completes;
  });
  Step(0.f);
  EXPECT_FLOAT_EQ(z, 3.f);
  EXPECT_EQ(completes, 2);
  EXPECT_EQ(Tweens::Count(), 0);
}

TEST_F(TweenTest, SequenceTimingWithAppendJoinInsertIntervalAndCallbacks) {
  std::vector<std::string> log;
  float a = 0.f, b = 0.f, c = 0.f;
  // Capturing the reference parameter binds to the caller's variable, not to the parameter, so the
  // function stays valid for as long as a, b or c does.
  auto setter = [](float& slot) { return std::function<void(float)>([&slot](float x) { slot = x; }); };
  Sequence s = NewSequence();
  s.AppendCallback([&] { log.push_back("start"); })
      .Append(TweenFromTo(setter(a), 0.f, 1.f, 1.f).SetEase(Ease::Linear))         // 0..1
      .Join(TweenFromTo(setter(b), 0.f, 2.f, 0.5f).SetEase(Ease::Linear))          // 0..0.5
      .AppendInterval(0.5f)                                                        // 1..1.5
      .AppendCallback([&] { log.push_back("after interval"); })                    // 1.5
      .Insert(0.25f, TweenFromTo(setter(c), 0.f, 4.f, 1.f).SetEase(Ease::Linear))  // 0.25..1.25
      .InsertCallback(1.f, [&] { log.push_back("at one"); });
  s.OnComplete([&] { log.push_back("complete"); }).OnKill([&] { log.push_back("kill"); });
  // The inserted tween ends at 0.25 + 1 = 1.25, inside the 1.5 s already laid out, so it does not
  // lengthen the sequence.
  EXPECT_FLOAT_EQ(s.Duration(), 1.5f);

  Step(0.f);
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  // At t = 0.25, b is half way through its 0.5 s, and c is just starting and still reads 0.
  Step(0.25f);
  EXPECT_FLOAT_EQ(a, 0.25f);
  EXPECT_FLOAT_EQ(b, 1.f);
  EXPECT_FLOAT_EQ(c, 0.f);
  // b ended at 0.5 and keeps its end value; c has run 0.5 s of its 1 s, half of 4.
  Step(0.5f);  // t = 0.75
  EXPECT_FLOAT_EQ(b, 2.f);
  EXPECT_FLOAT_EQ(c, 2.f);
  Step(0.25f);  // t = 1.0
  EXPECT_FLOAT_EQ(a, 1.f);
  // This callback was added last but fires before "after interval": time decides, not the order of
  // the calls.
  EXPECT_EQ(log.back(), "at one");
  // One step crosses the end of c at 1.25, the callback at 1.5 and the end of the sequence, and
  // they must still come out in time order, with kill after complete.
  Step(1.f);  // past the end in one step
  EXPECT_FLOAT_EQ(c, 4.f);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "at one", "after interval", "complete", "kill"}));
  EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, LoopingSequenceFiresCallbacksOncePerPassEvenInOneBigStep) {
  int on = 0, off = 0;
  Sequence s = NewSequence();
  s.AppendCallback([&] { ++on; }).AppendInterval(0.1f).AppendCallback([&] { ++off; });
  s.SetLoops(-1).SetId("PoliceLightsSeq");
  Step(0.f);
  EXPECT_EQ(on, 1);
  Step(0.35f);  // passes end at 0.1, 0.2, 0.3 and the fourth starts
  EXPECT_EQ(off, 3);
  EXPECT_EQ(on, 4);
  EXPECT_TRUE(Tweens::IsTweening("PoliceLightsSeq"));
  // Kill returns how many tweens it ended, and the id stops matching at once, without another
  // update.
  EXPECT_EQ(Tweens::Kill("PoliceLightsSeq"), 1);
  EXPECT_FALSE(Tweens::IsTweening("PoliceLightsSeq"));
}

TEST_F(TweenTest, YoyoSequenceRunsBackwardsThroughItsTweens) {
  float v = 0.f;
  Sequence s = NewSequence();
  s.Append(TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 1.f, 1.f).SetEase(Ease::Linear));
  s.SetLoops(2, LoopType::Yoyo);
  Step(0.f);
  // 0.25 s into the backward pass, so the nested tween reads 1 - 0.25.
  Step(1.25f);
  EXPECT_NEAR(v, 0.75f, 1e-5f);
  // Two yoyo passes end where they began, so the final value is 0 rather than the tween's end
  // value.
  Step(1.f);
  EXPECT_NEAR(v, 0.f, 1e-5f);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, KillByIdWithAndWithoutCompleting) {
  struct Case {
    bool complete;
    float expected;
    int completes;
  };
  for (const Case& c : {Case{false, 0.5f, 0}, Case{true, 1.f, 1}}) {
    // The 10 s tween of the previous case is still alive and its callback refers to a dead local.
    Tweens::Clear();
    float v = 0.f;
    int completes = 0, kills = 0, other = 0;
    TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 1.f, 1.f)
        .SetEase(Ease::Linear)
        .SetId(42)
        .OnComplete([&] { ++completes; })
        .OnKill([&] { ++kills; });
    // This tween outlives the case and is the one left in the final count.
    TweenFromTo(std::function<void(float)>([](float) {}), 0.f, 1.f, 10.f).SetId("42").OnKill([&] { ++other; });
    Step(0.5f);
    EXPECT_EQ(Tweens::Kill(42, c.complete), 1);
    EXPECT_EQ(Tweens::Kill(42, c.complete), 0);
    // Time moves on after the kill to show that the value stays at 0.5, or at 1 when the kill
    // completed it.
    Step(1.f);
    EXPECT_FLOAT_EQ(v, c.expected);
    EXPECT_EQ(completes, c.completes);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(other, 0);  // int and string ids are different ids
    EXPECT_EQ(Tweens::Count(), 1);
  }
}

TEST_F(TweenTest, CallbacksKillAndCreateTweensDuringUpdate) {
  float a = 0.f, b = 0.f;
  int bKills = 0, selfKills = 0, created = 0;
  Tween victim =
      TweenFromTo(std::function<void(float)>([&](float x) { b = x; }), 0.f, 1.f, 1.f).OnKill([&] { ++bKills; });
  // Declared before it is assigned so that the callback can capture it by reference; the handle is
  // filled in by the time an update runs the callback.
  Tween killer;
  killer = TweenFromTo(std::function<void(float)>([&](float x) { a = x; }), 0.f, 1.f, 1.f)
               .OnUpdate([&] {
                 victim.Kill();
                 killer.Kill();  // itself, from its own callback
                 // Adds to the registry while it is being updated, which must not upset the pass
                 // in progress.
                 TweenFromTo(std::function<void(float)>([&](float) { ++created; }), 0.f, 1.f, 1.f);
               })
               .OnKill([&] { ++selfKills; });
  Step(0.1f);
  EXPECT_EQ(bKills, 1);
  EXPECT_EQ(selfKills, 1);
  EXPECT_FALSE(victim.IsActive());
  EXPECT_FALSE(killer.IsActive());
  EXPECT_EQ(created, 0);  // the new tween first moves at the next update
  // The new tween moves now. The killer is dead and creates no more, which leaves a count of 1.
  Step(0.1f);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Tweens::Count(), 1);
}

TEST_F(TweenTest, KillingALaterTweenFromACallbackStopsItThisFrame) {
  int laterUpdates = 0, laterKills = 0;
  Tween later;
  // Built first so that it updates before the tween it kills. The lambda sees the handle assigned
  // by the next statement.
  TweenFromTo(std::function<void(float)>([](float) {}), 0.f, 1.f, 1.f).OnUpdate([&] { later.Kill(); });
  later = TweenFromTo(std::function<void(float)>([&](float) { ++laterUpdates; }), 0.f, 1.f, 1.f).OnKill([&] {
    ++laterKills;
  });
  Step(0.1f);
  Step(0.1f);
  EXPECT_EQ(laterUpdates, 0);
  EXPECT_EQ(laterKills, 1);
}

TEST_F(TweenTest, HandlesAreSafeAfterDeath) {
  float v = 0.f;
  Tween t = TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 1.f, 0.1f);
  Sequence s = NewSequence();
  Tween nested = TweenFromTo(std::function<void(float)>([](float) {}), 0.f, 1.f, 1.f);
  s.Append(nested);
  EXPECT_EQ(Tweens::Count(), 2);  // the nested tween belongs to the sequence
  nested.Kill();                  // control of a nested tween does nothing
  EXPECT_TRUE(nested.IsActive());
  Step(1.f);
  Tweens::Clear();
  // The cast gives the braced list one element type, as a Sequence pointer would not match the
  // Tween pointers.
  for (Tween* h : {&t, static_cast<Tween*>(&s), &nested}) {
    EXPECT_FALSE(h->IsActive());
    EXPECT_FALSE(h->IsPlaying());
    h->Play();
    h->Pause();
    h->Restart();
    h->Complete();
    h->Kill(true);
    // Setters on a dead handle must drop what they are given, so this callback would fail the test
    // if it ever ran.
    h->SetEase(Ease::InBack).SetLoops(3).OnComplete([] { FAIL(); });
    EXPECT_FALSE(*h);
  }
  s.Append(TweenFromTo(std::function<void(float)>([](float) {}), 0.f, 1.f, 1.f));  // refused, no crash
  Tween empty;
  empty.Kill();
  EXPECT_FALSE(empty.IsActive());
}

TEST_F(TweenTest, PauseRestartAndKillTarget) {
  float v = 0.f;
  int owner = 0;
  Tween t = TweenFromTo(std::function<void(float)>([&](float x) { v = x; }), 0.f, 1.f, 1.f)
                .SetEase(Ease::Linear)
                .SetTarget(&owner)
                .SetLoops(-1);
  Step(0.5f);
  t.Pause();
  Step(0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FALSE(t.IsPlaying());
  // Restart writes the start value straight away and also lifts the pause, since the next step
  // moves the tween again.
  t.Restart();
  EXPECT_FLOAT_EQ(v, 0.f);
  Step(0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  // The target is matched by its address.
  EXPECT_EQ(Tweens::KillTarget(&owner), 1);
  EXPECT_FALSE(t.IsActive());
}

}  // namespace
}  // namespace engine
