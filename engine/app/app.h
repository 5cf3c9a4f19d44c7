#pragma once
// The application: start-up, the frame loop and shutdown. This is the engine's top floor: the
// one place that knows every module and calls each in its turn; no module below calls back up.
//
// Run sets up, in order: the program's name (data folder, HTTP user agent), the data folder
// (which must be readable and writable) and its lock (file_lock.h: a second copy on the same
// folder stops here, touching nothing), the log file in it, the removal of temporaries left by
// killed writes, the build settings, the preference store, the content catalog, the scene build
// list, the engine's types and the game's (through the caller's registration function), the
// window (unless headless), then loads the scene at build index 0 and loops until the window
// closes, Quit or Fail is called or the frame budget (--frames) is spent. Run returns 0, or 1
// when start-up failed or Fail was called. Shutdown raises OnApplicationQuit, ends every tween,
// routine and suspended task (whose frames may point at objects), then destroys every object,
// and saves the preferences.
//
// One frame:
//   events -> time -> main-thread queue -> input -> content completions -> task continuations ->
//   Start/Update/routines/LateUpdate -> tweens -> trigger step -> audio (ended voices; headless:
//   the frame's mix) -> drawing (renderer, UI, OnGUI) -> end of frame (deferred destruction, scene load).
// Drawing happens inside the window's frame. Without a window (headless) the renderer still runs
// its frame there, without GL, once the render system is started, so visibility and statistics
// follow the scene; the UI and OnGUI draw only into a window.
// Headless runs have no window, no GL and no audio device (the mixer renders each frame's time
// into nothing), and step time by a fixed frame time;
// the real clock advances by the same step, so headless runs are repeatable.
//
// The engine knows no product: the program names itself in AppOptions (its name, the data
// folder's name, the window title).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/event.h"

namespace engine {

struct AppOptions {
  // Who the program is. `name` goes into log lines, the log file "<name>.log" and the HTTP user
  // agent; the data folder is $XDG_DATA_HOME/<dataFolderName> (else ~/.local/share/...) and the
  // window's title is `windowTitle`; each of those two is `name` when empty. A program that names
  // nothing (test fixtures) keeps the platform's defaults.
  std::string name;
  std::string dataFolderName;
  std::string windowTitle;

  bool headless = false;
  int64_t frames = -1;  // stop after this many frames (exit code 0); -1 = no limit
  std::string dataDir;  // empty: the usual data folder
  std::string contentDir;
  float fixedStep = 1.f / 60.f;
  int width = 1280;
  int height = 720;
  bool vsync = true;
  std::string screenshotPath;    // written after the last frame (or screenshotFrame)
  int64_t screenshotFrame = -1;  // -1: the last frame; frames count from 1
  bool help = false;             // --help / -h: print the usage and exit 0
  bool fullscreen = false;       // start in desktop full screen (see desktop_window.h)
  bool devTools = false;         // --dev-tools: the development tools, whatever the settings say
  std::string keyScript;         // --key-script FILE: synthetic keys for tests (key_script.h)
  // The window's icon, a PNG relative to the content folder; empty: none.
  std::string windowIcon;
};

// Parses the command line into `options` (leaving its name fields as they are). False with
// `error` set on a bad argument.
bool ParseArgs(int argc, char** argv, AppOptions& options, std::string& error);
// The command line's usage, for the program called `program`.
std::string UsageText(const std::string& program);

class App {
 public:
  // Returns the process exit code.
  static int Run(const AppOptions& options, const std::function<void()>& registerTypes);
  static void Quit();
  // Ends the run with an error, for a failure the game cannot go on from (start-up that cannot
  // finish, a scene that does not load): logs "[APP] <reason>; the game stops.", stops the
  // frame loop after this frame, and Run returns 1 with "<name> stopped with an error:
  // <reason>" as its last line. The first reason given is the one reported.
  static void Fail(const std::string& reason);
  // True once Fail was called in this run.
  static bool Failed();
  static bool IsHeadless();
  static const AppOptions& Options();

  // Sets up everything but the window and the first scene (used by Run and by test fixtures).
  static bool Startup(const AppOptions& options, const std::function<void()>& registerTypes);
  // One frame of the loop with the given frame time, without any window (tests).
  static void Frame(float unscaledDt);
  static void Shutdown();

  // Raised when the system warns of low memory (desktops rarely do; tests raise it).
  static Event<>& LowMemory();
  // Keeps the screen saver off while the game runs.
  static void KeepScreenAwake(bool on);
};

}  // namespace engine
