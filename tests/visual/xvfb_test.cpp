// The Xvfb fixture's command runner, which the game-executable visual tests rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace {

using testsupport::RunOptions;

// Runs short shell commands through the fixture's RunCommand and checks the integer it returns,
// then the text it leaves in a file and the extra variable the command sees.
class XvfbRunTest : public testsupport::XvfbTest {};

TEST_F(XvfbRunTest, RunCommandReportsHowTheCommandEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int timeoutSeconds;
    // The exit code itself, 128 plus the signal number for a killed command (SIGTERM is 15, so
    // 143), 127 for a program not found, -1 on timeout.
    int expected;
  };
  const std::string display = Display();
  const std::vector<Case> cases = {
      {"sees_the_display", {"sh", "-c", "test \"$DISPLAY\" = \"" + display + "\""}, 60, 0},
      {"exit_code", {"sh", "-c", "exit 3"}, 60, 3},
      {"killed_by_signal", {"sh", "-c", "kill -TERM $$"}, 60, 128 + 15},
      {"not_found", {"lanesplit-no-such-command"}, 60, 127},
      {"outlives_timeout", {"sh", "-c", "sleep 30"}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.timeoutSeconds = c.timeoutSeconds;
    EXPECT_EQ(RunCommand(c.argv, options), c.expected);
  }
}

TEST_F(XvfbRunTest, RunCommandCapturesOutputAndAddsEnvironment) {
  RunOptions options;
  options.outputPath = testsupport::ArtifactsDir("visual") + "/run_command_output.txt";
  options.env = {"LANESPLIT_PROBE=42"};
  // The child shell expands the variable, so 42 appears only if options.env reached it.
  ASSERT_EQ(RunCommand({"sh", "-c", "echo out $LANESPLIT_PROBE; echo err >&2"}, options), 0);
  std::ifstream in(options.outputPath);
  std::stringstream text;
  text << in.rdbuf();
  // Both streams share one file, in the order written.
  EXPECT_EQ(text.str(), "out 42\nerr\n");
  std::filesystem::remove(options.outputPath);
}

}  // namespace
