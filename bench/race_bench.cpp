// A long headless league race with full traffic, from the real boot scene, ridden by the careful
// autopilot as a player rides it (crashes and their blink included): the per-frame cost of the
// whole race step (median and 99th percentile of the frame) and heap allocations per frame over
// the whole ride. It fails only when it cannot measure, and says why.
// The race HUD is the current screen; its own share is measured apart: its per-frame update and
// the walk that draws its tree at 1280x720 (into a painter that only counts), with their
// allocations.
//
//   bench_race_bench [frames [contentDir]]   (default 3600 measured frames after a 20 s warm-up)
//
// LANESPLIT_ALLOC_TRACE=N records the call stacks of the first N allocations of the measured ride
// and prints each distinct stack (with its count) at the end, resolved with addr2line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_device.h"
#include "engine/ui/ui_draw.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/register_rig_types.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_ambience.h"
#include "game/world/manager_traffic.h"
#include "game/world/register_world_types.h"
#include "tools/autopilot/answered_prefs.h"
#include "tools/autopilot/autopilot.h"
#include "tools/autopilot/counting_new.h"

using namespace game;

namespace {

// The allocation trace: fixed storage, filled from inside operator new on the main thread.
constexpr int kTraceDepth = 24;
constexpr int kTraceCapacity = 1 << 16;
struct TraceStack {
  void* frames[kTraceDepth];
  int depth;
};
TraceStack gTrace[kTraceCapacity];
int gTraceLimit = 0;  // stacks to record once armed
int gTraceCount = 0;
bool gTraceArmed = false;
thread_local bool gInTrace = false;

void Record() {
  if (!gTraceArmed || gInTrace || gTraceCount >= gTraceLimit) return;
  gInTrace = true;
  TraceStack& t = gTrace[gTraceCount++];
  t.depth = backtrace(t.frames, kTraceDepth);
  gInTrace = false;
}
}  // namespace

namespace {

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

bool StepUntil(const std::function<bool()>& done, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine::App::Frame(1.f / 60.f);
  }
  return done();
}

// Counts what the UI would draw, without drawing it.
class CountingPainter : public engine::UiPainter {
 public:
  long long items = 0;
  void Polygon(std::span<const glm::vec2>, std::span<const glm::vec2>, const engine::Color&,
               const engine::UiTexture*) override {
    ++items;
  }
  void Text(const std::string&, glm::vec2, float, bool, const engine::Color&) override { ++items; }
  void PushClip(const engine::UiRect&) override {}
  void PopClip() override {}
};

// The rider for one frame: the autopilot reads the race and sets the pad. After a crash the HUD
// resumes the race; if it stays stopped for three seconds the race is started again as the HUD's
// continue does. False when it cannot go on (the race does not resume).
bool RideFrame(Autopilot& pilot, ManagerGameplay& manager, int& stoppedFrames) {
  pilot.Step(1.f / 60.f);
  if (manager.GameplayEnabled()) {
    stoppedFrames = 0;
    return true;
  }
  if (++stoppedFrames == 3 * 60) manager.StartGameplay(false);
  return stoppedFrames < 6 * 60;
}

// Prints the recorded stacks, most frequent first, each frame as "function (file:line)".
void PrintTrace() {
  std::vector<int> order;
  std::vector<int> counts;
  for (int i = 0; i < gTraceCount; ++i) {
    bool found = false;
    for (size_t k = 0; k < order.size(); ++k) {
      const TraceStack& a = gTrace[order[k]];
      if (a.depth == gTrace[i].depth && std::equal(a.frames, a.frames + a.depth, gTrace[i].frames)) {
        ++counts[k];
        found = true;
        break;
      }
    }
    if (!found) {
      order.push_back(i);
      counts.push_back(1);
    }
  }
  std::vector<size_t> rank(order.size());
  for (size_t k = 0; k < rank.size(); ++k) rank[k] = k;
  std::sort(rank.begin(), rank.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
  std::printf("allocation trace: %d allocations recorded, %zu distinct stacks\n", gTraceCount, order.size());
  for (size_t k : rank) {
    const TraceStack& t = gTrace[order[k]];
    std::printf("-- %d x\n", counts[k]);
    for (int f = 1; f < t.depth; ++f) {  // frame 0 is Record itself
      Dl_info info{};
      if (!dladdr(t.frames[f], &info) || !info.dli_fname) continue;
      // Return addresses point after the call: step back one byte to name the calling line.
      auto offset = std::uintptr_t(t.frames[f]) - std::uintptr_t(info.dli_fbase) - 1;
      std::string cmd = "addr2line -C -f -p -e '" + std::string(info.dli_fname) + "' 0x";
      char hex[32];
      std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(offset));
      cmd += hex;
      std::string line;
      if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, pipe)) line += buf;
        pclose(pipe);
      }
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::printf("   %s\n", line.c_str());
    }
  }
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 3600;
  std::random_device rd;
  auto dataDir = std::filesystem::temp_directory_path() / ("lanesplit-race-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dataDir);
  // A player who has answered the start-up questions; the connectivity probe goes to a closed
  // local port, so the bench never reaches out.
  std::ofstream(dataDir / "prefs.json") << game::kAnsweredStartupPrefsJson;
  std::ofstream(dataDir / "settings.json")
      << R"({"probe.urls": ["http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/"]})";
  engine::Log::SetStdoutLevel(engine::LogLevel::Error);
  if (const char* trace = std::getenv("LANESPLIT_ALLOC_TRACE")) {
    gTraceLimit = std::clamp(std::atoi(trace), 0, kTraceCapacity);
    counting_new::onAllocate = Record;
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder now, not inside the ride
  }

  // The repository's content folder, next to this file's folder (or the first argument after the frames).
  const std::string contentDir =
      argc > 2 ? std::string(argv[2])
               : (std::filesystem::path(__FILE__).parent_path().parent_path() / "content").string();
  engine::AppOptions o;
  o.headless = true;
  o.dataDir = dataDir.string();
  o.contentDir = contentDir;
  engine::App::Startup(o, RegisterGameTypes);
  for (const char* f : {"catalog/world.json", "catalog/race.json", "catalog/models.json"}) AddCatalog(contentDir, f);
  RegisterWorldTypes();
  RegisterRigTypes();

  int rc = 0;
  do {
    if (!engine::SceneManager::LoadSceneNow(0) ||
        !StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60)) {
      std::printf("race bench: the main scene did not come up (is the world content complete?)\n");
      rc = 1;
      break;
    }
    // A league race: untimed and never won, so it runs for as long as the bench rides.
    auto* manager = ManagerGameplay::Instance();
    if (auto p = ManagerSave::Instance()->GetData<ProgressionData>()) p->SetFtueCompleted(true);
    manager->SetCurrentGameCategory(std::make_shared<LeagueMode>());
    bool reset = false;
    auto task = manager->ResetGameplay([&] { reset = true; });
    if (!StepUntil([&] { return reset; }, 60 * 60)) {
      std::printf("race bench: the reset did not finish\n");
      rc = 1;
      break;
    }
    Autopilot pilot(Autopilot::Skill::Careful);
    int stoppedFrames = 0;
    manager->StartGameplay(true);
    // The countdown's hand-over: the HUD, which turns the controls on.
    auto hudOpen = UI::UISystem::Instance()->SetScreen<game::UIGameplay>(false);
    StepUntil([&] { return hudOpen.IsCompleted(); }, 60 * 60);
    auto* hud = dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen());
    if (!hud || !GameplayInputController::Instance()->PlayerInputEnabled()) {
      std::printf("race bench: the race HUD did not open\n");
      rc = 1;
      break;
    }
    engine::Canvas::SetScreenSize(1280, 720);
    CountingPainter painter;
    // Warm-up: pools and buffers reach their size, the HUD's draw walk included (headless frames
    // do not draw).
    bool riding = true;
    auto warmFrames = [&](int count, const std::function<bool()>& done) {
      for (int i = 0; i < count && riding && !done(); ++i) {
        riding = RideFrame(pilot, *manager, stoppedFrames);
        engine::App::Frame(1.f / 60.f);
        engine::UiRenderer::Draw(painter);
      }
    };
    warmFrames(20 * 60, [] { return false; });
    // ...and a crash, as the ride may have one: in a league race it ends the run on the continue
    // offer, which the rider takes (RideFrame starts the race again), and the blink follows. The
    // rider rides poorly (it holds its lane) until it has crashed, then carefully again.
    if (PlayerController* rider = PlayerController::Instance(); rider && riding) {
      const int crashes = rider->crashCount;
      pilot.SetSkill(Autopilot::Skill::Poor);
      warmFrames(120 * 60, [&] { return rider->crashCount > crashes; });
      pilot.SetSkill(Autopilot::Skill::Careful);
      warmFrames(120 * 60, [&] { return !rider->Blinking() && manager->GameplayEnabled(); });
      warmFrames(10 * 60, [] { return false; });
    }
    painter.items = 0;
    if (!riding) {
      std::printf("race bench: the race stopped during the warm-up and did not resume\n");
      rc = 1;
      break;
    }

    std::vector<double> micros;
    micros.reserve(size_t(frames));
    std::vector<double> hudMicros;
    hudMicros.reserve(size_t(frames));
    long long allocations = 0, hudAllocations = 0, hudUpdateAllocations = 0;
    // The frames in which the ambience changes its look at an environment border, apart.
    long long lookAllocations = 0;
    int lookFrames = 0;
    int measured = 0;
    gTraceArmed = gTraceLimit > 0;
    for (int i = 0; i < frames; ++i) {
      if (!RideFrame(pilot, *manager, stoppedFrames)) break;
      auto* ambience = ManagerAmbience::Instance();
      const int environment = ambience ? ambience->CurrentEnvironmentIndex() : 0;
      const bool applying = ambience && ambience->Applying();
      long long before = counting_new::allocations.load(std::memory_order_relaxed);
      auto t0 = std::chrono::steady_clock::now();
      engine::App::Frame(1.f / 60.f);
      auto t1 = std::chrono::steady_clock::now();
      const long long taken = counting_new::allocations.load(std::memory_order_relaxed) - before;
      allocations += taken;
      ambience = ManagerAmbience::Instance();
      if (ambience && (applying || ambience->Applying() || ambience->CurrentEnvironmentIndex() != environment)) {
        lookAllocations += taken;
        ++lookFrames;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      // The HUD's own work once more, alone: its update and the walk over what it draws.
      long long hudBefore = counting_new::allocations.load(std::memory_order_relaxed);
      auto h0 = std::chrono::steady_clock::now();
      hud->UpdateScreen();
      long long hudUpdated = counting_new::allocations.load(std::memory_order_relaxed);
      engine::UiRenderer::Draw(painter);
      auto h1 = std::chrono::steady_clock::now();
      hudUpdateAllocations += hudUpdated - hudBefore;
      hudAllocations += counting_new::allocations.load(std::memory_order_relaxed) - hudBefore;
      hudMicros.push_back(std::chrono::duration<double, std::micro>(h1 - h0).count());
      ++measured;
    }
    gTraceArmed = false;
    if (measured < frames) {
      std::printf("race bench: the race stopped after %d of %d frames and did not resume\n", measured, frames);
      rc = 1;
      if (measured == 0) break;
    }
    int cars = 0;
    if (auto* traffic = ManagerTraffic::Instance())
      for (auto& lane : traffic->Lanes()) cars += int(lane->VehicleCount());
    std::printf("race bench: %d frames (level %s, %d cars on the road at the end, %d overtakes, z %.0f m)\n", measured,
                manager->CurrentLevelData()->levelID.c_str(), cars, PlayerController::Instance()->overtakesDone,
                PlayerController::Instance()->Position().z);
    std::printf("  frame: median %.1f us, p99 %.1f us\n", Percentile(micros, 0.5), Percentile(micros, 0.99));
    std::printf("  heap allocations per frame: %.3f (%lld in all)\n", double(allocations) / measured, allocations);
    std::printf(
        "  of them in the %d frames of a change of look at an environment border: %lld; in the other %d: %lld\n",
        lookFrames, lookAllocations, measured - lookFrames, allocations - lookAllocations);
    std::printf(
        "  race HUD at 1280x720 (update + draw walk, %lld items drawn a frame): median %.1f us, p99 %.1f us CPU\n",
        painter.items / measured, Percentile(hudMicros, 0.5), Percentile(hudMicros, 0.99));
    std::printf(
        "  race HUD heap allocations per frame: %.3f (%lld in all; its update alone %.3f, the rest the draw walk)\n",
        double(hudAllocations) / measured, hudAllocations, double(hudUpdateAllocations) / measured);
    if (gTraceLimit > 0) PrintTrace();
  } while (false);

  engine::App::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
  return rc;
}
