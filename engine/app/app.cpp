#include "engine/app/app.h"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "engine/anim/tween.h"
#include "engine/app/desktop_window.h"
#include "engine/app/engine_types.h"
#include "engine/app/key_script.h"
#include "engine/audio/audio_system.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/file_lock.h"
#include "engine/platform/files.h"
#include "engine/platform/http.h"
#include "engine/platform/prefs.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/ui/event_system.h"
#include "engine/ui/sdl_feed.h"
#include "engine/ui/ui_draw.h"

namespace engine {

namespace {
// What the window shows where nothing is drawn: a dusk blue.
constexpr float kClearColor[3] = {0.08f, 0.11f, 0.18f};
AppOptions gOptions;
bool gQuit = false;
bool gStarted = false;
Window* gWindow = nullptr;
KeyScript* gKeyScript = nullptr;
double gRealtime = 0.0;

std::string gFailure;  // why the run ends with an error; empty while all is well
FileLock gFolderLock;

bool ParseInt(const char* s, int64_t& out) {
  auto r = std::from_chars(s, s + std::strlen(s), out);
  return r.ec == std::errc() && *r.ptr == '\0';
}

// The name in log lines and the log file's; a program that gave none is just "app".
std::string ProgramName() { return gOptions.name.empty() ? "app" : gOptions.name; }
// "WIDTHxHEIGHT", both whole numbers in range, nothing after them.
bool ParseSize(const char* s, int& width, int& height) {
  constexpr int kMin = 64, kMax = 16384;
  const char* end = s + std::strlen(s);
  auto w = std::from_chars(s, end, width);
  if (w.ec != std::errc() || w.ptr == s || w.ptr == end || *w.ptr != 'x') return false;
  const char* h0 = w.ptr + 1;
  auto h = std::from_chars(h0, end, height);
  if (h.ec != std::errc() || h.ptr == h0 || h.ptr != end) return false;
  return width >= kMin && width <= kMax && height >= kMin && height <= kMax;
}

// The data folder must be readable and writable, or the game can keep no progress.
bool DataFolderUsable(const std::string& folder) {
  if (::access(folder.c_str(), R_OK | W_OK | X_OK) == 0) return true;
  Log::Error(
      "[APP] The data folder \"{0}\" cannot be both read and written ({1}); the game cannot keep "
      "progress there and stops. Give another one with --data-dir.",
      folder, std::strerror(errno));
  return false;
}

// The lock of the data folder (see file_lock.h), taken before anything in it is read or written.
bool LockDataFolder(const std::string& folder) {
  std::string error;
  switch (gFolderLock.Acquire(Files::JoinPath(folder, ProgramName() + ".lock"), &error)) {
    case FileLock::Result::Acquired:
      return true;
    case FileLock::Result::Busy:
      Log::Error(
          "[APP] {1} is already running with the data folder \"{0}\"; this copy stops without "
          "touching it.",
          folder, ProgramName());
      return false;
    case FileLock::Result::Failed:
      break;
  }
  Log::Error("[APP] Cannot lock the data folder \"{0}\" ({1}); the game stops without touching it.", folder, error);
  return false;
}
}  // namespace

std::string UsageText(const std::string& program) {
  const std::string indent(program.size() + 8, ' ');
  return "usage: " + program + " [--headless] [--frames N] [--data-dir DIR] [--content-dir DIR]\n" + indent +
         "[--size WxH] [--fullscreen] [--no-vsync] [--screenshot FILE.png] [--screenshot-frame N]\n" + indent +
         "[--dev-tools] [--key-script FILE] [--help]\n";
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
    } else if (a == "--data-dir" || a == "--content-dir") {
      const char* v = next("a folder");
      if (!v) return false;
      if (*v == '\0') {
        error = a + " needs a folder, not an empty name";
        return false;
      }
      (a == "--data-dir" ? o.dataDir : o.contentDir) = v;
    } else if (a == "--screenshot" || a == "--key-script") {
      const char* v = next("a file name");
      if (!v) return false;
      if (*v == '\0') {
        error = a + " needs a file name, not an empty name";
        return false;
      }
      (a == "--screenshot" ? o.screenshotPath : o.keyScript) = v;
    } else if (a == "--size") {
      const char* v = next("WIDTHxHEIGHT");
      if (!v) return false;
      int w = 0, h = 0;
      if (!ParseSize(v, w, h)) {
        error = std::string("--size needs WIDTHxHEIGHT, each 64 to 16384 (got \"") + v + "\")";
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--dev-tools") {
      o.devTools = true;
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  if (o.headless && !o.screenshotPath.empty()) {
    // Headless runs draw nothing: there would be no picture to write.
    error = "--screenshot needs a window; it cannot be used with --headless";
    return false;
  }
  if (o.headless && !o.keyScript.empty()) {
    // Its keys go through the window's event queue.
    error = "--key-script needs a window; it cannot be used with --headless";
    return false;
  }
  if (o.screenshotFrame >= 0 && o.screenshotPath.empty()) {
    // The frame says when to take a picture; without a file there is none to take.
    error = "--screenshot-frame needs --screenshot FILE";
    return false;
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
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void App::Quit() { gQuit = true; }

void App::Fail(const std::string& reason) {
  Log::Error("[APP] {0}; the game stops.", reason);
  if (gFailure.empty()) gFailure = reason;
  gQuit = true;
}

bool App::Failed() { return !gFailure.empty(); }
bool App::IsHeadless() { return gOptions.headless; }
const AppOptions& App::Options() { return gOptions; }

bool App::Startup(const AppOptions& options, const std::function<void()>& registerTypes) {
  gOptions = options;
  if (gOptions.contentDir.empty()) gOptions.contentDir = ENGINE_DEFAULT_CONTENT_DIR;
  gQuit = false;
  gFailure.clear();
  gRealtime = 0.0;
  MainThread::MarkCurrent();
  const std::string& folderName = gOptions.dataFolderName.empty() ? gOptions.name : gOptions.dataFolderName;
  if (!folderName.empty()) DataFolder::SetName(folderName);
  if (!gOptions.name.empty()) Http::Default().SetUserAgent(gOptions.name);
  if (!DataFolder::Init(gOptions.dataDir)) {
    Log::Error("[APP] No data folder: the game cannot keep its progress. Give one with --data-dir.");
    return false;
  }
  // Nothing in the folder is read or written before the lock is held.
  if (!DataFolderUsable(DataFolder::Path()) || !LockDataFolder(DataFolder::Path())) {
    DataFolder::Clear();
    return false;
  }
  Log::OpenFile(DataFolder::Join(ProgramName() + ".log"));
  Log::Info("[APP] {0} starting ({1}), data folder {2}", ProgramName(), gOptions.headless ? "headless" : "window",
            DataFolder::Path());
  if (int removed = Files::RemoveLeftoverTemporaries(DataFolder::Path()))
    Log::Info("[FILES] Removed {0} temporary file(s) left by an interrupted write.", removed);
  Settings::Main().Load(gOptions.contentDir + "/settings.json", DataFolder::Join("settings.json"));
  OpenPrefs(DataFolder::Path());
  bool ok = Content::Init(gOptions.contentDir);
  ok = SceneManager::Init(gOptions.contentDir) && ok;
  // A scene that does not load leaves nothing to play (the loaded ones are gone already).
  World::SetSceneLoader([](int index) {
    if (SceneManager::LoadSceneNow(index)) return true;
    Fail("scene " + std::to_string(index) + " (" +
         (SceneManager::ScenePath(index).empty() ? std::string("not in the build list")
                                                 : SceneManager::ScenePath(index)) +
         ") did not load");
    return false;
  });
  RegisterEngineTypes();
  // Sound: the audio device in a window; headless runs (and a machine without a device) mix on
  // with the frame, into nothing, so sounds end and music moves on all the same.
  if (gOptions.headless || !AudioSystem::InitDevice()) {
    AudioSystem::InitOffline();
    AudioSystem::SetAutoRender(true);
  }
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
  AudioSystem::Update(unscaledDt);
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
      if (gWindow->SaveScreenshot(gOptions.screenshotPath))
        Log::Info("[APP] Screenshot written: {0}", gOptions.screenshotPath);
      else
        Log::Error("[APP] Screenshot failed: {0}", gOptions.screenshotPath);
    }
    if (std::string path = gKeyScript ? gKeyScript->TakeScreenshotRequest() : std::string(); !path.empty()) {
      if (gWindow->SaveScreenshot(path))
        Log::Info("[APP] Screenshot written: {0}", path);
      else
        Log::Error("[APP] Screenshot failed: {0}", path);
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
  // Tweens, routines and suspended tasks end before the objects they belong to: their frames
  // and callbacks may still point at them (a road reset waiting on its pieces guards the
  // generator's flags). Whatever the objects' OnDisable/OnDestroy start is ended after them.
  Tweens::Clear();
  Routines::Reset();
  TaskScheduler::DestroyAllSuspended();
  World::Clear();
  Tweens::Clear();
  Routines::Reset();
  TaskScheduler::DestroyAllSuspended();
  Input::Reset();
  Content::Reset();
  AudioSystem::Shutdown();
  Http::Default().Shutdown();
  MainThread::Clear();
  Prefs().Save();
  if (gFailure.empty())
    Log::Info("[APP] {0} stopped", ProgramName());
  else
    Log::Error("[APP] {0} stopped with an error: {1}", ProgramName(), gFailure);
  Log::OpenFile("");
  gFolderLock.Release();
  gStarted = false;
}

int App::Run(const AppOptions& options, const std::function<void()>& registerTypes) {
  if (!Startup(options, registerTypes)) {
    // A start-up that got as far as the data folder failed on the content (logged above).
    if (gStarted) Fail("the content in \"" + gOptions.contentDir + "\" is missing or broken");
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
      Fail("the window could not be opened");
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
  KeyScript keyScript;
  if (gWindow && !gOptions.keyScript.empty()) {
    if (!keyScript.Open(gOptions.keyScript)) Fail("the key script could not be read");
    gKeyScript = &keyScript;
  }
  RenderSystem::Init();
  if (gOptions.headless) RenderSystem::SetScreenSize(gOptions.width, gOptions.height);
  if (!SceneManager::LoadSceneNow(0)) {
    Fail("the first scene did not load");
    gWindow = nullptr;
    gKeyScript = nullptr;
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
      keyScript.Step();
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
  Log::Info("[APP] Frame loop ended after {0} frames", frame);
  gWindow = nullptr;
  gKeyScript = nullptr;
  Shutdown();
  RenderSystem::Shutdown();
  Input::StopSdlDevices();
  UiTextures::Clear();
  window.Close();
  return Failed() ? 1 : 0;
}

}  // namespace engine
