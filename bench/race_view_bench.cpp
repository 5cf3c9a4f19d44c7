// The race view as a player sees it: the real boot and main scenes in a 1280x720 window, a
// league race with the real road and traffic, the bike riding and the race HUD on top. Prints
// the frame rate (median and 1st percentile), the CPU time per frame of the game step and of the
// renderer's submission, the draws, triangles and, where the driver can tell
// (GL_ARB_pipeline_statistics_query), the fragments shaded per frame, and the GPU time of a
// frame (a timer query). Not a test: nothing is asserted.
//
//   bench_race_view_bench [--frames N] [--size WxH] [--data-dir DIR] [--headless]
//                         [--quality auto|low|high|INDEX]
// --quality picks the graphics level the race view is drawn at: "auto" (the default) is the
// level the game picks on its first run on this machine (the same warm-up: frames at the
// default level, kept only if they hold its target, else the lowest), measured here in the race
// view itself; a name or an index of the boot scene's levels takes that level.
// --frames counts the race's drawn frames (default 600), after the boot and the race's start;
// the program then prints "Frame loop ended after N frames", so a tool that times `--frames A`
// against `--frames B` gets the race view's frame rate without the start-up. With no DISPLAY it
// starts its own Xvfb (1280x720x24) and stops it at the end.
#include <SDL.h>
#include <epoxy/gl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw.h"
#include "game/core/manager_quality.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"
#include "game/world/world_generator.h"
#include "tools/autopilot/answered_prefs.h"
#include "tools/autopilot/autopilot.h"

using namespace game;

namespace {

pid_t gXvfb = -1;

// Starts Xvfb on a free display it picks itself; returns ":N" or empty.
std::string StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid < 0) return "";
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "+extension", "GLX", "-nolisten",
           "tcp", "-noreset", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  if (n <= 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return "";
  }
  gXvfb = pid;
  std::string display = ':' + std::string(buf, size_t(n));
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  return display;
}

void StopXvfb() {
  if (gXvfb > 0) {
    kill(gXvfb, SIGTERM);
    waitpid(gXvfb, nullptr, 0);
    gXvfb = -1;
  }
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// CPU time of the whole process (every thread: with a software rasteriser, its workers too).
double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

struct Options {
  int frames = 600;
  int width = 1280, height = 720;
  std::string dataDir;
  bool headless = false;
  std::string quality = "auto";
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--frames" && more)
      o.frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0) return false;
    } else if (a == "--data-dir" && more)
      o.dataDir = argv[++i];
    else if (a == "--headless")
      o.headless = true;
    else if (a == "--quality" && more)
      o.quality = argv[++i];
    else
      return false;
  }
  return true;
}

bool StepUntil(const std::function<bool()>& done, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine::App::Frame(1.f / 60.f);
  }
  return done();
}

// The race: the main scene up, a league race (untimed, so it goes on for as long as we draw)
// started as the menu and the countdown start it, the HUD current. Empty on success, else why not.
std::string StartRace() {
  if (!engine::SceneManager::LoadSceneNow(0) ||
      !StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60))
    return "the main scene did not come up (is the world content complete?)";
  if (WorldGenerator::Instance()) WorldGenerator::Instance()->random.Seed(20261227);
  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->random.Seed(4242);
  auto* manager = ManagerGameplay::Instance();
  if (auto p = ManagerSave::Instance()->GetData<ProgressionData>()) p->SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<LeagueMode>());
  bool reset = false;
  auto task = manager->ResetGameplay([&] { reset = true; });
  if (!StepUntil([&] { return reset; }, 60 * 60)) return "the race's reset did not finish";
  manager->StartGameplay(true);
  auto hudOpen = UI::UISystem::Instance()->SetScreen<game::UIGameplay>(false);
  StepUntil([&] { return hudOpen.IsCompleted(); }, 60 * 60);
  if (!dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()) ||
      !GameplayInputController::Instance()->PlayerInputEnabled())
    return "the race HUD did not open";
  return "";
}

// The rider: the careful autopilot rides through the traffic; after a crash the race goes on
// as the HUD lets it (or, if it stays stopped, as the HUD's continue starts it again).
class Rider {
 public:
  Rider() : pilot_(Autopilot::Skill::Careful) {}
  void Begin() {}
  void Step() {
    pilot_.Step(1.f / 60.f);
    auto* manager = ManagerGameplay::Instance();
    if (manager->GameplayEnabled()) {
      stopped_ = 0;
      return;
    }
    if (++stopped_ > 90) {
      manager->StartGameplay(false);
      stopped_ = 0;
    }
  }

 private:
  Autopilot pilot_;
  int stopped_ = 0;
};

// One drawn frame of the race view, as the game draws it.
void DrawFrame(engine::Window& window, Rider& rider) {
  rider.Step();
  engine::App::Frame(1.f / 60.f);
  window.BeginFrame();
  engine::RenderSystem::RenderFrame();
  engine::UiRenderer::DrawWithImGui();
  window.EndFrame();
}

// The level --quality names: "auto" (-1), a level's name (any case) or its index; -2 when none.
int NamedLevel(const QualitySetup& setup, const std::string& name) {
  if (name == "auto") return -1;
  const int count = int(setup.qualityLevels.size());
  for (int i = 0; i < count; ++i) {
    std::string a = setup.qualityLevels[size_t(i)].name, b = name;
    for (auto* t : {&a, &b})
      for (char& ch : *t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (a == b) return i;
  }
  char* end = nullptr;
  long index = std::strtol(name.c_str(), &end, 10);
  return end != name.c_str() && *end == 0 && index >= 0 && index < count ? int(index) : -2;
}

// GPU figures of one frame, the scene and the HUD apart: fragments shaded (pipeline
// statistics) and GPU time (timer).
class GpuProbe {
 public:
  void Init() {
    stats_ = epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
    timer_ = epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query");
    if (stats_) glGenQueries(2, fragments_);
    if (timer_) glGenQueries(2, time_);
  }
  // Part 0 is the scene, part 1 the HUD.
  void Begin(int part) {
    if (stats_) glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, fragments_[part]);
    if (timer_) glBeginQuery(GL_TIME_ELAPSED, time_[part]);
  }
  void End() {
    if (stats_) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    if (timer_) glEndQuery(GL_TIME_ELAPSED);
  }
  // Waits for the results (a stall: only on sampled frames).
  void Collect() {
    for (int part = 0; part < 2; ++part) {
      if (stats_) {
        GLuint64 n = 0;
        glGetQueryObjectui64v(fragments_[part], GL_QUERY_RESULT, &n);
        fragments[part].push_back(double(n));
      }
      if (timer_) {
        GLuint64 ns = 0;
        glGetQueryObjectui64v(time_[part], GL_QUERY_RESULT, &ns);
        gpuMs[part].push_back(double(ns) / 1e6);
      }
    }
  }
  bool HasStats() const { return stats_; }
  bool HasTimer() const { return timer_; }
  std::vector<double> fragments[2], gpuMs[2];

 private:
  bool stats_ = false, timer_ = false;
  GLuint fragments_[2] = {0, 0}, time_[2] = {0, 0};
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!Parse(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: %s [--frames N] [--size WxH] [--data-dir DIR] [--headless] [--quality auto|NAME|INDEX]\n",
                 argv[0]);
    return 2;
  }
  std::random_device rd;
  std::filesystem::path dataDir = opt.dataDir.empty() ? std::filesystem::temp_directory_path() /
                                                            ("lanesplit-race-view-bench-" + std::to_string(rd()))
                                                      : std::filesystem::path(opt.dataDir);
  const bool ownDataDir = opt.dataDir.empty();
  std::filesystem::create_directories(dataDir);
  // A data folder of its own starts as a player who has answered the start-up questions.
  if (ownDataDir || !std::filesystem::exists(dataDir / "prefs.json"))
    std::ofstream(dataDir / "prefs.json") << game::kAnsweredStartupPrefsJson;
  // Never reach out: the connectivity probe goes to a closed local port.
  std::ofstream(dataDir / "settings.json")
      << R"({"probe.urls": ["http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/"]})";
  engine::Log::SetStdoutLevel(engine::LogLevel::Warning);
  if (!opt.headless && (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))) {
    std::string d;
    for (int attempt = 0; attempt < 3 && d.empty(); ++attempt) d = StartXvfb();  // a display taken meanwhile
    if (d.empty()) {
      std::fprintf(stderr, "race view bench: no DISPLAY and Xvfb would not start\n");
      return 1;
    }
    setenv("DISPLAY", d.c_str(), 1);
  }
  if (!opt.headless) setenv("SDL_VIDEODRIVER", "x11", 0);

  engine::AppOptions o;
  o.name = "lanesplit";
  o.headless = opt.headless;
  o.dataDir = dataDir.string();
  o.contentDir = LANESPLIT_CONTENT_DIR;
  o.width = opt.width;
  o.height = opt.height;
  int rc = 0;
  engine::Window window;
  GpuProbe probe;
  if (!engine::App::Startup(o, RegisterGameTypes)) {
    std::printf("race view bench: start-up failed (content in %s)\n", o.contentDir.c_str());
    rc = 1;
  } else if (!opt.headless) {
    engine::WindowOptions wo;
    wo.title = "lanesplit race view bench";
    wo.width = opt.width;
    wo.height = opt.height;
    wo.vsync = false;
    wo.resizable = false;
    if (!window.Open(wo)) {
      std::printf("race view bench: the window did not open\n");
      rc = 1;
    } else {
      engine::UiFonts::LoadIntoImGui();
      std::printf("renderer: %s / %s\n", (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
      probe.Init();
    }
  }
  if (rc == 0) {
    engine::RenderSystem::Init();
    if (opt.headless) engine::RenderSystem::SetScreenSize(opt.width, opt.height);
    std::string why = StartRace();
    if (!why.empty()) {
      std::printf("race view bench: %s\n", why.c_str());
      rc = 1;
    }
  }
  std::optional<Rider> riding;  // ends before the engine does
  if (rc == 0) {
    engine::Canvas::SetScreenSize(opt.width, opt.height);
    riding.emplace();
    riding->Begin();
    // The graphics level: the game's own first-run warm-up must not change it under us.
    ManagerQuality* quality = ManagerQuality::Instance();
    StepUntil([&] { return !quality || !quality->WarmingUp(); }, 60 * 60);
    const int named = quality ? NamedLevel(quality->qualitySetup, opt.quality) : -2;
    if (!quality || named == -2) {
      std::printf("race view bench: no graphics level \"%s\" in the boot scene\n", opt.quality.c_str());
      rc = 1;
    } else if (named >= 0) {
      quality->ApplyQualityLevel(named);
      std::printf("graphics level: \"%s\" (asked for)\n", quality->ActualQualityLevelName().c_str());
    } else if (opt.headless) {
      std::printf("graphics level: \"%s\" (headless: the default, as the game takes it)\n",
                  quality->ActualQualityLevelName().c_str());
    } else {
      // The first run's warm-up, in the race view: the default level, frames skipped, then
      // measured; the game's own rule decides.
      const int byDefault =
          std::clamp(quality->qualitySetup.defaultLevel, 0, int(quality->qualitySetup.qualityLevels.size()) - 1);
      quality->ApplyQualityLevel(byDefault);
      for (int i = 0; i < ManagerQuality::kWarmUpSkip; ++i) DrawFrame(window, *riding);
      auto w0 = std::chrono::steady_clock::now();
      for (int i = 0; i < ManagerQuality::kWarmUpFrames; ++i) DrawFrame(window, *riding);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      const double fps = seconds > 0.0 ? ManagerQuality::kWarmUpFrames / seconds : 0.0;
      const std::string tried = quality->ActualQualityLevelName();
      quality->ApplyQualityLevel(ManagerQuality::WarmUpChoice(quality->qualitySetup, byDefault, fps));
      std::printf("graphics level: \"%s\" (the first-run warm-up: %.1f fps at \"%s\")\n",
                  quality->ActualQualityLevelName().c_str(), fps, tried.c_str());
    }
    if (rc == 0 && quality)
      std::printf("  render scale %.2f, MSAA %d, shadows %s, LOD bias %.2f, shader LOD %d, mipmap limit %d; uncapped\n",
                  engine::QualitySettings::EffectiveRenderScale(), engine::QualitySettings::EffectiveSamples(),
                  engine::QualitySettings::shadows == engine::ShadowQuality::Disable ? "off" : "on",
                  engine::QualitySettings::lodBias, engine::Shader::globalMaximumLOD,
                  engine::QualitySettings::globalTextureMipmapLimit);
  }
  if (rc == 0) {
    // The line a frame counter waits for: from here on every frame is the race view.
    std::printf("[GAMEPLAY] The main scene is ready\n");
    std::fflush(stdout);
    Rider& rider = *riding;
    std::vector<double> frameMs, stepMs, stepCpu, submitMs, submitCpu;
    for (auto* v : {&frameMs, &stepMs, &stepCpu, &submitMs, &submitCpu}) v->reserve(size_t(opt.frames));
    engine::RenderStats stats;
    int64_t statFrames = 0, drawCalls = 0, triangles = 0;
    auto last = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < opt.frames; ++i) {
      if (!opt.headless && !window.PumpEvents()) break;
      rider.Step();
      const bool sample = !opt.headless && i % 60 == 30;
      auto t0 = std::chrono::steady_clock::now();
      double c0 = ThreadCpuMs();
      engine::App::Frame(1.f / 60.f);
      auto t1 = std::chrono::steady_clock::now();
      double c1 = ThreadCpuMs();
      if (!opt.headless) {
        window.BeginFrame();
        if (sample) probe.Begin(0);
        auto r0 = std::chrono::steady_clock::now();
        double rc0 = ThreadCpuMs();
        engine::RenderSystem::RenderFrame();
        auto r1 = std::chrono::steady_clock::now();
        double rc1 = ThreadCpuMs();
        if (sample) probe.End();
        engine::UiRenderer::DrawWithImGui();
        // The window draws ImGui's lists (the HUD) as it ends the frame.
        if (sample) probe.Begin(1);
        window.EndFrame();
        if (sample) {
          probe.End();
          probe.Collect();
        }
        submitMs.push_back(std::chrono::duration<double, std::milli>(r1 - r0).count());
        submitCpu.push_back(rc1 - rc0);
      }
      stats = engine::RenderSystem::stats();
      drawCalls += stats.drawCalls;
      triangles += stats.triangles;
      ++statFrames;
      auto now = std::chrono::steady_clock::now();
      stepMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      stepCpu.push_back(c1 - c0);
      // A sampled frame waits for its queries: its time is not the race view's.
      if (i > 0 && !sample) frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    const double cpuPerFrame = (ProcessCpuMs() - cpuStart) / double(std::max(1, opt.frames));
    std::printf("Frame loop ended after %d frames\n", opt.frames);
    const double median = Percentile(frameMs, 0.5), slow = Percentile(frameMs, 0.99);
    std::printf("race view bench: %d frames at %dx%d (league race, HUD on, %d cars on the road at the end)\n",
                opt.frames, opt.width, opt.height,
                ManagerTraffic::Instance() ? [] {
                  int n = 0;
                  for (auto& lane : ManagerTraffic::Instance()->Lanes()) n += int(lane->VehicleCount());
                  return n;
                }()
                                           : 0);
    if (!opt.headless)
      std::printf("  fps: median %.1f, 1st percentile %.1f (frame median %.2f ms, p99 %.2f ms)\n",
                  median > 0 ? 1000.0 / median : 0.0, slow > 0 ? 1000.0 / slow : 0.0, median, slow);
    std::printf("  process CPU per frame: %.1f ms (all threads, a software rasteriser's included)\n", cpuPerFrame);
    std::printf("  game step: median %.2f ms wall, %.2f ms CPU\n", Percentile(stepMs, 0.5), Percentile(stepCpu, 0.5));
    if (!opt.headless)
      std::printf("  renderer submission: median %.2f ms wall, %.2f ms CPU\n", Percentile(submitMs, 0.5),
                  Percentile(submitCpu, 0.5));
    std::printf("  draw calls per frame %.1f, triangles per frame %.0f (the scene, without the HUD)\n",
                statFrames ? double(drawCalls) / double(statFrames) : 0.0,
                statFrames ? double(triangles) / double(statFrames) : 0.0);
    const double pixels = double(opt.width) * double(opt.height);
    if (probe.HasStats())
      std::printf(
          "  fragments shaded per frame: scene median %.0f (%.2f per pixel), HUD median %.0f (%.2f per pixel)\n",
          Percentile(probe.fragments[0], 0.5), Percentile(probe.fragments[0], 0.5) / pixels,
          Percentile(probe.fragments[1], 0.5), Percentile(probe.fragments[1], 0.5) / pixels);
    else if (!opt.headless)
      std::printf("  fragments shaded per frame: the driver cannot tell (no GL_ARB_pipeline_statistics_query)\n");
    if (probe.HasTimer())
      std::printf("  GPU time per frame: scene median %.2f ms, HUD median %.2f ms\n", Percentile(probe.gpuMs[0], 0.5),
                  Percentile(probe.gpuMs[1], 0.5));
  }
  riding.reset();
  engine::App::Shutdown();
  engine::RenderSystem::Shutdown();
  window.Close();
  StopXvfb();
  if (ownDataDir) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  return rc;
}
