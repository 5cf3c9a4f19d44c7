#include "engine/app/app.h"

#include <SDL.h>

#include <charconv>
#include <cstring>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/platform/files.h"
#include "engine/platform/http.h"
#include "engine/platform/prefs.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/anim/tween.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/ui/event_system.h"
#include "engine/ui/sdl_feed.h"
#include "engine/ui/ui_draw.h"
#include "engine/app/desktop_window.h"
#include "engine/app/engine_types.h"

namespace engine {

namespace {
// What the window shows where nothing is drawn: a dusk blue.
constexpr float kClearColor[3] = {0.08f, 0.11f, 0.18f};
AppOptions gOptions;
bool gQuit = false;
bool gStarted = false;
Window* gWindow = nullptr;
double gRealtime = 0.0;

bool ParseInt(const char* s, int64_t& out) {
  auto r = std::from_chars(s, s + std::strlen(s), out);
  return r.ec == std::errc() && *r.ptr == '\0';
}

// The name in log lines and the log file's; a program that gave none is just "app".
std::string ProgramName() { return gOptions.name.empty() ? "app" : gOptions.name; }
}  // namespace

std::string UsageText(const std::string& program) {
  const std::string indent(program.size() + 8, ' ');
  return "usage: " + program + " [--headless] [--frames N] [--data-dir DIR] [--content-dir DIR]\n" + indent +
         "[--size WxH] [--fullscreen] [--no-vsync] [--screenshot FILE.png] [--screenshot-frame N]\n" + indent +
         "[--help]\n";
}

bool ParseArgs(int argc, char** argv, AppOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
      return true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames" || a == "--screenshot-frame") {
      const char* v = next("a number");
      int64_t n = 0;
      // Frames count from 1, so a screenshot of frame 0 would never be taken.
      if (!v || !ParseInt(v, n) || n < (a == "--frames" ? 0 : 1)) {
        if (error.empty()) error = a + " needs a number of frames";
        return false;
      }
      (a == "--frames" ? o.frames : o.screenshotFrame) = n;
    } else if (a == "--data-dir") {
      const char* v = next("a folder");
      if (!v) return false;
      o.dataDir = v;
    } else if (a == "--content-dir") {
      const char* v = next("a folder");
      if (!v) return false;
      o.contentDir = v;
    } else if (a == "--screenshot") {
      const char* v = next("a file name");
      if (!v) return false;
      o.screenshotPath = v;
    } else if (a == "--size") {
      const char* v = next("WIDTHxHEIGHT");
      if (!v) return false;
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 64 || h < 64) {
        error = "--size needs WIDTHxHEIGHT";
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  if (o.contentDir.empty()) o.contentDir = ENGINE_DEFAULT_CONTENT_DIR;
  return true;
}

Event<>& App::LowMemory() {
  static Event<>* e = new Event<>();
  return *e;
}

void App::KeepScreenAwake(bool on) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}

void App::Quit() { gQuit = true; }
bool App::IsHeadless() { return gOptions.headless; }
const AppOptions& App::Options() { return gOptions; }

bool App::Startup(const AppOptions& options, const std::function<void()>& registerTypes) {
  gOptions = options;
  if (gOptions.contentDir.empty()) gOptions.contentDir = ENGINE_DEFAULT_CONTENT_DIR;
  gQuit = false;
  gRealtime = 0.0;
  MainThread::MarkCurrent();
  const std::string& folderName = gOptions.dataFolderName.empty() ? gOptions.name : gOptions.dataFolderName;
  if (!folderName.empty()) DataFolder::SetName(folderName);
  if (!gOptions.name.empty()) Http::Default().SetUserAgent(gOptions.name);
  if (!DataFolder::Init(gOptions.dataDir)) {
    Log::Error("No data folder: the game cannot keep its progress. Give one with --data-dir.");
    return false;
  }
  Log::OpenFile(DataFolder::Join(ProgramName() + ".log"));
  Log::Info("{0} starting ({1}), data folder {2}", ProgramName(), gOptions.headless ? "headless" : "window", DataFolder::Path());
  Settings::Main().Load(gOptions.contentDir + "/settings.json", DataFolder::Join("settings.json"));
  OpenPrefs(DataFolder::Path());
  bool ok = Content::Init(gOptions.contentDir);
  ok = SceneManager::Init(gOptions.contentDir) && ok;
  RegisterEngineTypes();
  if (registerTypes) registerTypes();
  gStarted = true;
  return ok;
}

void App::Frame(float unscaledDt) {
  gRealtime += gOptions.headless || !gWindow ? double(unscaledDt) : 0.0;
  double realtime = gWindow ? double(SDL_GetTicks64()) / 1000.0 : gRealtime;
  Time::BeginFrame(unscaledDt, realtime);
  MainThread::Drain();
  Input::BeginFrame();
  Content::Update();
  TaskScheduler::Step();
  World::Update();
  Tweens::Update(Time::deltaTime(), Time::unscaledDeltaTime());
  Physics::Step();
  if (gWindow) {
    gWindow->BeginFrame();
    if (RenderSystem::IsInitialised()) RenderSystem::RenderFrame();
    UiRenderer::DrawWithImGui();
    World::OnGUI();
    // Screenshots read the frame just drawn, before it is presented.
    int64_t frame = Time::frameCount();
    bool shot = !gOptions.screenshotPath.empty() &&
                (gOptions.screenshotFrame >= 0 ? frame == gOptions.screenshotFrame
                                               : gOptions.frames >= 0 && frame == gOptions.frames);
    if (shot) {
      if (gWindow->SaveScreenshot(gOptions.screenshotPath)) Log::Info("Screenshot written: {0}", gOptions.screenshotPath);
      else Log::Error("Screenshot failed: {0}", gOptions.screenshotPath);
    }
    gWindow->EndFrame();
  } else if (RenderSystem::IsInitialised() && !RenderSystem::HasGL()) {
    // Headless: the same cameras, culling and statistics, without GL.
    RenderSystem::RenderFrame();
  }
  UiInput::EndFrame();
  World::EndOfFrame();
}

void App::Shutdown() {
  if (!gStarted) return;
  World::ApplicationQuit();
  World::Clear();
  Tweens::Clear();
  Input::Reset();
  Routines::Reset();
  TaskScheduler::DestroyAllSuspended();
  Content::Reset();
  Http::Default().Shutdown();
  MainThread::Clear();
  Prefs().Save();
  Log::Info("{0} stopped", ProgramName());
  Log::OpenFile("");
  gStarted = false;
}

int App::Run(const AppOptions& options, const std::function<void()>& registerTypes) {
  if (!Startup(options, registerTypes)) {
    Shutdown();
    return 1;
  }
  Window window;
  if (!gOptions.headless) {
    WindowOptions wo;
    wo.title = gOptions.windowTitle.empty() ? gOptions.name : gOptions.windowTitle;
    wo.width = gOptions.width;
    wo.height = gOptions.height;
    wo.vsync = gOptions.vsync;
    wo.fullscreen = desktop::StartsFullscreen(gOptions);
    if (!gOptions.windowIcon.empty()) wo.iconPath = gOptions.contentDir + "/" + gOptions.windowIcon;
    if (!window.Open(wo)) {
      if (window.NoDisplay()) Log::Error(desktop::NoDisplayMessage());
      Shutdown();
      return 1;
    }
    if (gOptions.fullscreen) desktop::RememberFullscreen(true);
    window.SetFocusListener([](bool focus) { World::ApplicationFocus(focus); });
    window.SetClearColor(kClearColor[0], kClearColor[1], kClearColor[2]);
    UiFonts::LoadIntoImGui();
    window.SetEventListener([&window](const SDL_Event& e) {
      if (desktop::HandleEvent(window, e)) return;
      Input::HandleSdlEvent(e);
      FeedUiFromSdl(e, window.DrawableWidth(), window.DrawableHeight());
    });
    Input::StartSdlDevices();
    gWindow = &window;
  }
  RenderSystem::Init();
  if (gOptions.headless) RenderSystem::SetScreenSize(gOptions.width, gOptions.height);
  if (!SceneManager::LoadSceneNow(0)) {
    Log::Error("The first scene did not load; stopping.");
    gWindow = nullptr;
    Shutdown();
    RenderSystem::Shutdown();
    window.Close();
    return 1;
  }

  uint64_t last = SDL_GetPerformanceCounter();
  const double freq = double(SDL_GetPerformanceFrequency());
  int64_t frame = 0;
  while (!gQuit) {
    if (gOptions.frames >= 0 && frame >= gOptions.frames) break;
    float dt = gOptions.fixedStep;
    if (gWindow) {
      if (!window.PumpEvents()) break;
      uint64_t now = SDL_GetPerformanceCounter();
      dt = float(double(now - last) / freq);
      last = now;
      if (dt > 0.1f) dt = 0.1f;  // a stall (debugger, window drag) is not a giant step
      if (frame == 0) dt = gOptions.fixedStep;
    }
    uint64_t frameStart = SDL_GetPerformanceCounter();
    Frame(dt);
    ++frame;
    if (gWindow) {
      // The quality level's frame cap.
      double spent = double(SDL_GetPerformanceCounter() - frameStart) / freq;
      double wait = QualitySettings::FrameWait(spent);
      if (wait > 0) SDL_Delay(uint32_t(wait * 1000.0));
    }
  }
  Log::Info("Frame loop ended after {0} frames", frame);
  gWindow = nullptr;
  Shutdown();
  RenderSystem::Shutdown();
  Input::StopSdlDevices();
  UiTextures::Clear();
  window.Close();
  return 0;
}

}  // namespace engine
