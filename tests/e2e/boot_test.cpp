// The real executable, headless, from the real boot scene.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

// The exit code starts at -1, so a command that could not be launched never looks like a normal
// exit.
struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Runs the command through the shell, so args is split at spaces and a data path must not contain
// any. The redirect puts error output into the same text.
RunResult RunGame(const std::string& args) {
  RunResult r;
  std::string cmd = std::string(LANESPLIT_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  // pclose waits for the command to end. Anything but a normal exit becomes -1, which matches
  // neither the 0 nor the 2 the tests expect.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Boot, HeadlessRunStartsUpLoadsTheMainSceneAndExitsCleanly) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  RunResult r = RunGame("--headless --frames 600 --data-dir " + data.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string log = testing_support::ReadFile(data.Join("lanesplit.log"));
  for (const char* line : {"[SCENE] Loading scene 0 (boot)", "Start-up sequence finished",
                           "[SCENE] Loading scene 1 (main)", "Frame loop ended after 600 frames"}) {
    EXPECT_NE(log.find(line), std::string::npos) << "missing log line: " << line << "\n" << log;
  }
  // The loop above proves that these lines exist, so comparing their first positions checks the
  // order: boot scene, start-up, main scene.
  EXPECT_LT(log.find("Loading scene 0"), log.find("Start-up sequence finished"));
  EXPECT_LT(log.find("Start-up sequence finished"), log.find("Loading scene 1"));
}

TEST(Boot, TheVariantIsDrawnOnceAndKeptOnTheNextStart) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  RunResult first = RunGame("--headless --frames 30 --data-dir " + data.path());
  // Same data folder as the first run, which is how the stored choice can be found again.
  RunResult second = RunGame("--headless --frames 30 --data-dir " + data.path());
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_EQ(second.exitCode, 0) << second.output;
  const std::string drawn = "[TEST AB] Enabled. NEW selected address for Zanthar data: ";
  const std::string kept = "[TEST AB] Enabled. ALREADY selected address for Zanthar data: ";
  size_t at = first.output.find(drawn);
  ASSERT_NE(at, std::string::npos) << first.output;
  // Takes the text between the end of the prefix and the line break: the address the first run
  // drew.
  std::string key = first.output.substr(at + drawn.size(), first.output.find('\n', at) - at - drawn.size());
  // Joining the other prefix to that address fails a second run that drew again or kept a
  // different one.
  EXPECT_NE(second.output.find(kept + key), std::string::npos) << second.output;
  for (const RunResult* r : {&first, &second})
    EXPECT_NE(r->output.find("Zanthar loaded successfully from Addressables."), std::string::npos);
}

TEST(Boot, BadArgumentsExitWithUsage) {
  RunResult r = RunGame("--frames nope");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("usage:"), std::string::npos);
}

}  // namespace
