#pragma once
// The real game executable in a window under the suite's Xvfb display, played from outside:
// keys go in through its key script (--key-script, followed as the test appends to it), and the
// test learns what happened only from what the program writes (its output, its screenshots).
// Waits are on lines of the output with real-time limits, so a slow machine only takes longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"

namespace testsupport {

class WindowedGame {
 public:
  // Starts `binary` on `dataDir`; its key script and its output are <keptDir>/<name>.keys and
  // <name>.out (a folder that outlives the test, so a failure can be looked into).
  WindowedGame(const std::string& display, const std::string& binary, const std::string& dataDir,
               const std::string& keptDir, const std::string& name, std::vector<std::string> extraArgs = {})
      : keys_(keptDir + "/" + name + ".keys"), output_(keptDir + "/" + name + ".out") {
    // Both emptied before the game starts: what an earlier run left there is never read.
    testing_support::WriteFile(keys_, "");
    testing_support::WriteFile(output_, "");
    std::vector<std::string> argv = {binary, "--data-dir", dataDir, "--key-script", keys_};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    RunOptions options;
    options.outputPath = output_;
    // No sound card is opened (a test plays into nothing), and the window goes to X.
    options.env = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"};
    options.timeoutSeconds = 540;
    runner_ = std::thread([this, display, argv, options] {
      exitCode_ = RunWithDisplay(display, argv, options);
      ended_ = true;
    });
  }
  ~WindowedGame() {
    if (runner_.joinable()) {
      Send("quit");
      runner_.join();
    }
  }
  WindowedGame(const WindowedGame&) = delete;
  WindowedGame& operator=(const WindowedGame&) = delete;

  // Appends commands (a line each) to the key script.
  void Send(const std::string& lines) {
    std::ofstream out(keys_, std::ios::app | std::ios::binary);
    out << lines << "\n";
  }
  // A press and release of `key` (SDL's key name), a few frames apart.
  void Tap(const std::string& key) { Send("down " + key + "\nwait 3\nup " + key); }

  // Waits for an output line, after the last one found, that contains one of `texts`; the index
  // of the text found (the search goes on after its line), or -1 when the time ran out or the
  // game ended first.
  int WaitForAnyLine(const std::vector<std::string>& texts, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const bool ended = ended_;
      const std::string out = Output();
      for (size_t at = out.find('\n', cursor_); at != std::string::npos; at = out.find('\n', cursor_)) {
        const std::string line = out.substr(cursor_, at - cursor_);
        cursor_ = at + 1;
        for (size_t i = 0; i < texts.size(); ++i)
          if (line.find(texts[i]) != std::string::npos) return int(i);
      }
      if (ended || std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  bool WaitForLine(const std::string& text, int seconds) { return WaitForAnyLine({text}, seconds) == 0; }
  // Taps `key` until a line containing one of `texts` comes (a screen may take a moment to
  // listen), a few times at most; the index of the text found, or -1.
  int TapUntilAny(const std::string& key, const std::vector<std::string>& texts, int tries = 5, int secondsEach = 20) {
    for (int i = 0; i < tries && !ended_; ++i) {
      Tap(key);
      if (int found = WaitForAnyLine(texts, secondsEach); found >= 0) return found;
    }
    return -1;
  }
  bool TapUntil(const std::string& key, const std::string& text) { return TapUntilAny(key, {text}) == 0; }

  // Whether a line containing `text` was written yet (anywhere, whatever was waited for).
  bool Wrote(const std::string& text) const { return Output().find(text) != std::string::npos; }

  // A screenshot of the next frame into `path`, once the game says it wrote it.
  bool Shot(const std::string& path, int seconds = 60) {
    std::remove(path.c_str());
    Send("shot " + path);
    return WaitForLine("Screenshot written: " + path, seconds);
  }

  // Asks the window to close and waits for the program's end; its exit code.
  int Quit() {
    if (runner_.joinable()) {
      Send("quit");
      runner_.join();
    }
    return exitCode_;
  }

  std::string Output() const { return testing_support::ReadFile(output_); }
  const std::string& OutputPath() const { return output_; }

 private:
  std::string keys_, output_;
  std::thread runner_;
  int exitCode_ = -1;
  std::atomic<bool> ended_{false};
  size_t cursor_ = 0;
};

}  // namespace testsupport
