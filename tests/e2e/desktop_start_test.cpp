// The real executable started as a desktop program: --help, the refused frame numbers, and a
// windowed start on a machine without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Runs the game with `args`, its environment changed by `env` (an `env` command's arguments).
RunResult RunGame(const std::string& args, const std::string& env = "") {
  RunResult r;
  std::string cmd = (env.empty() ? "" : "env " + env + " ") + std::string(LANESPLIT_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DesktopStart, HelpPrintsTheUsageAndExitsCleanly) {
  testing_support::TempDir data;
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    // --help wins over whatever else is on the line, and starts nothing.
    RunResult r = RunGame(std::string(flag) + " --frames nope --data-dir " + data.Join("unused"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.rfind("usage: lanesplit ", 0), 0u) << r.output;
    for (const char* option : {"--headless", "--fullscreen", "--screenshot-frame N", "--help"})
      EXPECT_TRUE(Has(r.output, option)) << option << " is not in the usage:\n" << r.output;
    EXPECT_FALSE(Has(r.output, "starting")) << "the game started";
  }
  EXPECT_FALSE(std::filesystem::exists(data.Join("unused"))) << "the data folder was made";
}

TEST(DesktopStart, FrameNumbersTheGameNeverReachesAreRefusedAlike) {
  const std::string message = "--screenshot-frame needs a number of frames";
  for (const char* value : {"0", "-1", "x", "3.5"}) {
    SCOPED_TRACE(value);
    RunResult r = RunGame(std::string("--headless --frames 3 --screenshot-frame ") + value);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(Has(r.output, message)) << r.output;
    EXPECT_TRUE(Has(r.output, "usage:")) << r.output;
  }
}

// Without DISPLAY and WAYLAND_DISPLAY SDL has no screen to show a window on: the start fails
// with one clear message that names --headless, instead of playing into an off-screen surface.
TEST(DesktopStart, AWindowedStartWithoutADisplayFailsAndNamesHeadless) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  RunResult r = RunGame("--frames 5 --data-dir " + data.path(), "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.exitCode, -1) << "it crashed:\n" << r.output;
  EXPECT_TRUE(Has(r.output, "no display")) << r.output;
  EXPECT_TRUE(Has(r.output, "--headless")) << r.output;
  EXPECT_FALSE(Has(r.output, "opened 1280x720")) << r.output;
  EXPECT_FALSE(Has(r.output, "Frame loop ended")) << "it played without a display:\n" << r.output;

  // The same machine headless plays.
  RunResult headless = RunGame("--headless --frames 5 --data-dir " + data.path(), "-u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(headless.exitCode, 0) << headless.output;
}

// A user who asks SDL for an off-screen driver gets what they asked for, not the refusal.
TEST(DesktopStart, AnOffScreenDriverTheUserAskedForIsNotRefused) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  for (const char* driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    RunResult r = RunGame("--frames 5 --data-dir " + data.path(),
                          std::string("-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=") + driver);
    EXPECT_NE(r.exitCode, -1) << "it crashed:\n" << r.output;
    EXPECT_FALSE(Has(r.output, "there is no display")) << r.output;
  }
}

}  // namespace
