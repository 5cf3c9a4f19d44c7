#pragma once
// A virtual X display for the visual tests.
//
// XvfbServer starts Xvfb (screen 0 1280x720x24 with GLX) on a display number Xvfb picks itself
// among the free ones (-displayfd), and returns only once the server accepts connections. It
// stops the server, and only that process, on Stop or destruction; the server also dies with
// the test process if that is killed.
//
// XvfbTest is the gtest fixture: one server per test suite, DISPLAY (and SDL_VIDEODRIVER=x11)
// set in this process's environment for the suite's duration, so in-process windows and child
// processes both draw into it; the previous values come back afterwards. Tests are skipped
// when Xvfb is not installed, and fail when it is installed but does not start.
//
// RunWithDisplay runs a command (argv[0] looked up in PATH unless it has a slash) with that
// DISPLAY and without leak checking (see docs/DESIGN.md), waits for it and returns its exit code: 128 + signal if a signal ended it, 127 if it
// could not be started, -1 if it outlived the timeout (it is then killed).
#include <gtest/gtest.h>

#include <sys/types.h>
#include <string>
#include <vector>

namespace testsupport {

// Full path of an executable found in PATH, or empty.
std::string FindInPath(const std::string& name);

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server; false with a reason in `error` if it could not.
  bool Start(std::string* error);
  void Stop();
  bool IsRunning() const { return pid_ > 0; }
  // ":N" once started.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct RunOptions {
  // Where the command's stdout and stderr go (truncated first); empty: inherited.
  std::string outputPath;
  // Extra "NAME=value" entries for the command's environment.
  std::vector<std::string> env;
  int timeoutSeconds = 300;
};

// Runs argv with DISPLAY=display (see above).
int RunWithDisplay(const std::string& display, const std::vector<std::string>& argv, const RunOptions& options = {});

// A folder for test output kept after the run: <build>/artifacts/<name>, created on demand.
// LANESPLIT_ARTIFACTS_DIR in the environment replaces <build>/artifacts.
std::string ArtifactsDir(const std::string& name);

class XvfbTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;

  static const std::string& Display();
  // RunWithDisplay on this suite's display.
  static int RunCommand(const std::vector<std::string>& argv, const RunOptions& options = {});
};

}  // namespace testsupport
