// A steady league race allocates nothing on the heap: after a warm-up that has seen every kind of
// frame once (overtakes and their pop-ups, a crash and its blink, the resume), a further ride of
// the real boot and main scenes with full traffic and the race HUD, crashes and blinks included,
// takes no block from the heap. The frames in which the ambience changes its look at an
// environment border are counted apart and take nothing either (the reset prepared every look of
// the road); so are the frames that log an analytics event, which take nothing from the heap
// either. Built without sanitizers (./run-tests builds it alone): this binary counts every
// operator new of the process.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/register_rig_types.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/services/manager_analytics.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_ambience.h"
#include "game/world/manager_traffic.h"
#include "game/world/register_world_types.h"
#include "tools/autopilot/answered_prefs.h"
#include "tools/autopilot/autopilot.h"
#include "tools/autopilot/counting_new.h"

namespace {}

namespace game {
namespace {

constexpr float kDt = 1.f / 60.f;

void AddCatalog(const std::string& contentDir, const std::string& file) {
  std::ifstream in(contentDir + "/" + file);
  if (!in) return;
  auto doc = engine::Json::parse(in, nullptr, false);
  if (!doc.is_object() || !doc.contains("entries")) return;
  for (auto& e : doc["entries"]) {
    engine::ResourceLocation loc{e.value("address", ""), e.value("guid", ""), e.value("type", ""), e.value("file", "")};
    if (!engine::Content::Find(loc.address)) engine::Content::AddEntry(loc);
  }
}

size_t EventsLogged() {
  ManagerAnalytics* analytics = ManagerAnalytics::Instance();
  return analytics ? analytics->EventsLogged() : 0;
}

bool StepUntil(const std::function<bool()>& done, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine::App::Frame(kDt);
  }
  return done();
}

class SteadyRide : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dataDir_ = std::filesystem::temp_directory_path() / ("lanesplit-steady-ride-" + std::to_string(rd()));
    std::filesystem::create_directories(dataDir_);
    // A player who has answered the start-up questions; the connectivity probe goes to a closed
    // local port, so the test never reaches out.
    std::ofstream(dataDir_ / "prefs.json") << game::kAnsweredStartupPrefsJson;
    std::ofstream(dataDir_ / "settings.json")
        << R"({"probe.urls": ["http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/"]})";
    engine::Log::SetStdoutLevel(engine::LogLevel::Error);
    const std::string contentDir = std::string(LANESPLIT_SOURCE_DIR) + "/content";
    engine::AppOptions o;
    o.headless = true;
    o.dataDir = dataDir_.string();
    o.contentDir = contentDir;
    engine::App::Startup(o, RegisterGameTypes);
    for (const char* f : {"catalog/world.json", "catalog/race.json", "catalog/models.json"}) AddCatalog(contentDir, f);
    RegisterWorldTypes();
    RegisterRigTypes();
  }
  void TearDown() override {
    engine::App::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  std::filesystem::path dataDir_;
};

// The riders: the careful autopilot rides (and overtakes, which raises the score pop-ups); for
// a crash the poor one takes over (it holds its lane and never brakes) until it has crashed.
// After a crash the HUD resumes the race; one stopped for three seconds is started again as the
// HUD's continue does. Both pads exist for the whole ride: only one is written at a time.
struct Riders {
  Autopilot careful{Autopilot::Skill::Careful};
  Autopilot poor{Autopilot::Skill::Poor};
  bool wantCrash = false;
  int stoppedFrames = 0;
  // Heap allocations of the frames counted, and of those of a change of look (which must be none).
  long long allocations = 0, lookAllocations = 0, eventAllocations = 0;
  int frames = 0, lookFrames = 0, eventFrames = 0;
  // Overtakes seen (the rider's own count starts again after a crash).
  int overtakes = 0, lastOvertakes = 0;

  void Frame(ManagerGameplay& manager) {
    if (wantCrash) {
      poor.Step(kDt);
    } else {
      careful.Step(kDt);
    }
    if (manager.GameplayEnabled()) {
      stoppedFrames = 0;
    } else if (++stoppedFrames == 3 * 60) {
      manager.StartGameplay(false);
    }
    auto* ambience = ManagerAmbience::Instance();
    const int environment = ambience ? ambience->CurrentEnvironmentIndex() : 0;
    const bool applying = ambience && ambience->Applying();
    const size_t events = EventsLogged();
    const long long before = counting_new::allocations.load();
    engine::App::Frame(kDt);
    const long long taken = counting_new::allocations.load() - before;
    ambience = ManagerAmbience::Instance();
    if (ambience && (applying || ambience->Applying() || ambience->CurrentEnvironmentIndex() != environment) &&
        EventsLogged() == events) {
      lookAllocations += taken;
      ++lookFrames;
    } else if (EventsLogged() != events) {
      // An analytics event (a booster charged or fired, a screen change at a crash): built from
      // the parameters' pool and written into the services' kept buffers.
      eventAllocations += taken;
      ++eventFrames;
    } else {
      allocations += taken;
    }
    ++frames;
    if (auto* rider = PlayerController::Instance()) {
      if (rider->overtakesDone > lastOvertakes) overtakes += rider->overtakesDone - lastOvertakes;
      lastOvertakes = rider->overtakesDone;
    }
  }
  // Rides until the rider has crashed once more and the blink after it has run out (false when
  // that takes longer than two minutes).
  bool RideThroughACrash(ManagerGameplay& manager, PlayerController& rider) {
    const int crashes = rider.crashCount;
    wantCrash = true;
    careful.Release();
    int i = 0;
    for (; i < 120 * 60 && rider.crashCount == crashes; ++i) Frame(manager);
    wantCrash = false;
    poor.Release();
    for (; i < 120 * 60 && (rider.Blinking() || !manager.GameplayEnabled()); ++i) Frame(manager);
    return rider.crashCount > crashes && !rider.Blinking() && manager.GameplayEnabled();
  }
  // Rides `frames` frames, crashes or not.
  void Ride(ManagerGameplay& manager, int frames) {
    for (int i = 0; i < frames; ++i) Frame(manager);
  }
};

TEST_F(SteadyRide, ALeagueRaceWithCrashesAndBlinksTakesNothingFromTheHeap) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60))
      << "the main scene did not come up";
  auto* manager = ManagerGameplay::Instance();
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<LeagueMode>());
  bool reset = false;
  auto task = manager->ResetGameplay([&] { reset = true; });
  ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60)) << "the reset did not finish";
  // The traffic's vehicles load on worker threads in real time: the ride waits for them, so it
  // rides among cars rather than on a road that is still empty.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(ManagerTraffic::Instance() && ManagerTraffic::Instance()->PoolsReady()) &&
         std::chrono::steady_clock::now() < until) {
    engine::App::Frame(kDt);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ManagerTraffic::Instance() && ManagerTraffic::Instance()->PoolsReady()) << "the traffic never loaded";
  Riders riders;
  manager->StartGameplay(true);
  auto hudOpen = UI::UISystem::Instance()->SetScreen<UIGameplay>(false);
  StepUntil([&] { return hudOpen.IsCompleted(); }, 60 * 60);
  ASSERT_TRUE(GameplayInputController::Instance()->PlayerInputEnabled()) << "the race HUD did not open";
  auto* rider = PlayerController::Instance();
  ASSERT_NE(rider, nullptr);

  // Warm-up: every kind of frame once, so pools and kept buffers reach their size.
  riders.Ride(*manager, 15 * 60);
  ASSERT_TRUE(riders.RideThroughACrash(*manager, *rider)) << "the warm-up's crash did not happen or did not end";
  riders.Ride(*manager, 10 * 60);
  const int crashesBefore = rider->crashCount, overtakesBefore = riders.overtakes;

  riders.allocations = riders.lookAllocations = riders.eventAllocations = 0;
  riders.frames = riders.lookFrames = riders.eventFrames = 0;
  riders.Ride(*manager, 20 * 60);
  const bool crashed = riders.RideThroughACrash(*manager, *rider);
  riders.Ride(*manager, 20 * 60);

  ASSERT_TRUE(crashed) << "the measured ride's crash did not happen or did not end";
  EXPECT_GT(rider->crashCount, crashesBefore);
  EXPECT_EQ(riders.allocations, 0) << "heap allocations in a steady ride of " << riders.frames
                                   << " frames (bench_race_bench with LANESPLIT_ALLOC_TRACE=N shows where they "
                                      "come from)";
  EXPECT_EQ(riders.lookAllocations, 0) << "heap allocations in the " << riders.lookFrames
                                       << " frames of a change of look at an environment border";
  EXPECT_EQ(riders.eventAllocations, 0) << "heap allocations in the " << riders.eventFrames
                                        << " frames that logged analytics events";
  std::printf(
      "steady ride: %d frames, %d overtakes, %lld heap allocations; %d frames of a change of look, %lld allocations; "
      "%d frames sending analytics events, %lld allocations\n",
      riders.frames, riders.overtakes - overtakesBefore, riders.allocations, riders.lookFrames, riders.lookAllocations,
      riders.eventFrames, riders.eventAllocations);
}

}  // namespace
}  // namespace game
