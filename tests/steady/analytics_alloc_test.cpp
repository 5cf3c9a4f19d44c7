// Analytics events take nothing from the heap once warmed up: the race's events, built from the
// readings of a race and sent through the race's link to the real analytics manager and both
// stand-in services, each writing its JSON line to its file on the sink's worker, allocate no
// block on any thread after the first rounds (the pool, the kept buffers and the slots have
// reached their size). The user properties change between events as the frame-rate figures do.
// Built without sanitizers (they replace the allocator): this binary counts every operator new of
// the process, and on a failure prints the stacks of the first allocations it saw.
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/platform/settings.h"
#include "game/race/race_analytics.h"
#include "game/services/manager_analytics.h"
#include "tests/support/engine_fixture.h"
#include "tools/autopilot/counting_new.h"

namespace {
std::atomic<bool> gArmed{false};
constexpr int kStacks = 6, kDepth = 20;
void* gStack[kStacks][kDepth];
int gDepth[kStacks];
std::atomic<int> gStacksTaken{0};
thread_local bool gInTrace = false;

// Called after each count: the stacks of the first allocations once armed.
void TraceAllocation() {
  if (!gArmed.load(std::memory_order_relaxed) || gInTrace) return;
  const int i = gStacksTaken.fetch_add(1);
  if (i >= kStacks) return;
  gInTrace = true;
  gDepth[i] = backtrace(gStack[i], kDepth);
  gInTrace = false;
}
}  // namespace

namespace game {
namespace {

class AnalyticsHeap : public testing_support::EngineFixture {
 protected:
  void TearDown() override {
    ManagerAnalytics::links = {};
    EngineFixture::TearDown();
  }
};

// A race's readings, with texts longer than a string keeps in itself.
RaceReadings InALongNamedRace() {
  RaceReadings r;
  r.levelId = "league_environment_crossing_07";
  r.levelDifficulty = "medium";
  r.levelObjective = "checkpoints";
  r.timeToComplete = 90.f;
  r.difficultyId = "medium_with_extra_time";
  r.extraTime = 5.f;
  r.gameMode = "LeagueMode";
  r.modeName = "CheckpointMode";
  r.vehicleSelected = "streetfox_special_edition";
  r.gameTime = 1.f;
  r.crashes = 0;
  r.continues = 0;
  r.lastCheckpoint = 0;
  r.boosterType = "BoosterBulletTime";
  r.currentScreen = "Gameplay";
  r.previousScreen = "Countdown";
  return r;
}

TEST_F(AnalyticsHeap, TheRacesEventsThroughTheManagerAndBothServicesAllocateNothingOnceWarm) {
  StartEngine();
  engine::Settings::Main().Set("analytics.dependencyCheckMs", 1);
  float fps = 60.f;
  ManagerAnalytics::links.firebaseEnabled = [] { return true; };
  ManagerAnalytics::links.fps = [&] { return fps; };
  ManagerAnalytics::links.cpuFps = [&] { return fps * 1.5f; };
  auto* m = engine::GameObject::Create("Analytics")->AddComponent<ManagerAnalytics>();
  bool called = false;
  m->Init([&] { called = true; });
  for (int i = 0; i < 5000 && !called; ++i) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(called);
  ASSERT_TRUE(m->amplitudeReady() && m->firebaseReady()) << "both services record";
  ASSERT_TRUE(AnalyticsLink::Get().Exists()) << "the race's link reaches the manager";

  RaceReadings r = InALongNamedRace();
  int round = 0;
  // A frame's worth of the race's events: the booster charged and fired, a screen change; the
  // figures and the readings move on between them, as they do while racing.
  auto ride = [&](int rounds) {
    for (int i = 0; i < rounds; ++i, ++round) {
      fps = 30.f + float(round % 37) * 0.731f;
      r.gameTime = 1.f + float(round) * 0.37f;
      r.boosterType = round % 2 ? "BoosterBulletTime" : "BoosterNitro";
      r.currentScreen = round % 3 ? "Gameplay" : "Pause";
      AnalyticsLink::Get().Send(analytics::PowerUpCharged(r, "action_phase"));
      AnalyticsLink::Get().Send(analytics::PowerUpActivated(r));
      AnalyticsLink::Get().Send(analytics::ScreenChange(r));
      m->serviceA()->Flush();  // the worker writes the lines to the file now
      m->serviceB()->Flush();
    }
  };
  ride(40);
  const size_t logged = m->EventsLogged();
  const long long before = counting_new::allocations.load();
  counting_new::onAllocate = TraceAllocation;
  gArmed = true;
  ride(300);
  gArmed = false;
  counting_new::onAllocate = nullptr;
  const long long taken = counting_new::allocations.load() - before;

  EXPECT_EQ(m->EventsLogged() - logged, 900u);
  EXPECT_EQ(taken, 0) << "heap allocations for 900 events";
  for (int i = 0; i < std::min(kStacks, gStacksTaken.load()); ++i) {
    std::fprintf(stderr, "allocation %d:\n", i);
    backtrace_symbols_fd(gStack[i], gDepth[i], 2);
  }
  // What went out is what was sent: the last event in both files, the figures as they stood.
  const auto a = m->serviceA()->Events(), b = m->serviceB()->Events();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.back().name, "screen_change");
  EXPECT_EQ(a.back().user["fps"]["value"], double(fps));
  EXPECT_EQ(b.back().params.size(), 8u) << "seven parameters and late_send";
  EXPECT_EQ(m->serviceA()->DroppedLines() + m->serviceB()->DroppedLines(), 0u);
}

}  // namespace
}  // namespace game
