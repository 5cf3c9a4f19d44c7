// The key script of the frame loop (--key-script): its commands become SDL events in SDL's own
// queue, frame by frame; the file is followed as it grows; a line that is not understood is
// logged and skipped without stopping the rest; the command line takes it only with a window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/key_script.h"
#include "tests/support/engine_fixture.h"

namespace {

// The fixture appends commands to a temporary file that a KeyScript holds open, steps the script
// once per simulated frame, and turns whatever reached SDL's queue into short strings that are
// easy to compare. Only SDL's event subsystem is started, so no window is needed. Screenshot
// requests do not travel through the queue; they are fetched from the script itself. The
// command-line test stands apart and uses no fixture.
class KeyScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Events already waiting in the queue would otherwise show up in the first Frame() of a test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    path_ = dir_.Join("keys.txt");
    // The file has to exist before Open, and starting it empty lets each test decide what arrives
    // and when.
    testing_support::WriteFile(path_, "");
    ASSERT_TRUE(script_.Open(path_));
  }
  void TearDown() override {
    script_.Close();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  void Append(const std::string& text) {
    // The stream closes on return, so the text is in the file before the next Step. Binary mode
    // keeps "\n" and "\r\n" exactly as given on every platform.
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    out << text;
  }
  // One frame of the script; what it put in SDL's queue, as "down W", "up Return", "quit".
  std::vector<std::string> Frame() {
    script_.Step();
    std::vector<std::string> out;
    SDL_Event e;
    // Polling until the queue is empty keeps one frame's events out of the next frame's result.
    // Event types other than keys and quit are dropped.
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // A pushed event must carry the keycode that belongs to its scancode, since a reader of
        // the event may use either one.
        EXPECT_EQ(SDL_GetKeyFromScancode(e.key.keysym.scancode), e.key.keysym.sym);
        EXPECT_EQ(e.key.repeat, 0);
        out.push_back(std::string(e.type == SDL_KEYDOWN ? "down " : "up ") +
                      SDL_GetScancodeName(e.key.keysym.scancode));
      } else if (e.type == SDL_QUIT) {
        out.push_back("quit");
      }
    }
    return out;
  }
  using Events = std::vector<std::string>;

  testing_support::TempDir dir_;
  std::string path_;
  engine::KeyScript script_;
};

TEST_F(KeyScriptTest, CommandsRunFrameByFrameAndWaitsHoldBackWhatFollows) {
  // "wait n" makes the following commands run n frames later. Frame 1 stops at "wait 2", frame 2
  // is empty, frame 3 runs from "up w" to "wait 1", and frame 4 does the rest.
  Append("down W\nwait 2\nup w\ndown Return\nshot /tmp/a.png\nwait 1\nup Return\nquit\n");
  EXPECT_EQ(Frame(), (Events{"down W"}));
  EXPECT_EQ(script_.TakeScreenshotRequest(), "");
  EXPECT_EQ(Frame(), Events{}) << "waiting";
  EXPECT_EQ(Frame(), (Events{"up W", "down Return"})) << "key names in any case";
  EXPECT_EQ(script_.TakeScreenshotRequest(), "/tmp/a.png");
  EXPECT_EQ(script_.TakeScreenshotRequest(), "") << "handed out once";
  EXPECT_EQ(Frame(), (Events{"up Return", "quit"}));
  EXPECT_EQ(Frame(), Events{});
}

TEST_F(KeyScriptTest, TheFileIsFollowedAsItGrowsAndAHalfWrittenLineWaitsForItsEnd) {
  EXPECT_EQ(Frame(), Events{});
  // Run too early, this piece would name the wrong key and leave "ape" behind as a line of its
  // own.
  Append("down Esc");
  EXPECT_EQ(Frame(), Events{}) << "no newline yet";
  Append("ape\n");
  EXPECT_EQ(Frame(), (Events{"down Escape"}));
  Append("up Escape\r\n");
  EXPECT_EQ(Frame(), (Events{"up Escape"})) << "a Windows line end";
}

TEST_F(KeyScriptTest, LinesNotUnderstoodAreLoggedAndSkippedAndTheRestRuns) {
  testing_support::LogCapture log;
  Append("\n# a comment\njump W\ndown NoSuchKey\ndown\nwait x\nwait -1\nwait 2 3\nshot\nquit now\ndown Down\n");
  EXPECT_EQ(Frame(), (Events{"down Down"}));
  const std::vector<std::string> errors = log.Errors();
  ASSERT_EQ(errors.size(), 8u);
  EXPECT_NE(errors[0].find("line 3 is not understood and is skipped: jump W"), std::string::npos) << errors[0];
  EXPECT_NE(errors[7].find("line 10"), std::string::npos) << errors[7];
}

TEST(KeyScriptArgs, TheCommandLineTakesAScriptOnlyWithAWindow) {
  struct Case {
    std::vector<const char*> args;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {{"--key-script", "keys.txt"}, ""},
      {{"--headless", "--key-script", "keys.txt"}, "--key-script needs a window"},
      {{"--key-script"}, "--key-script needs a file name"},
      {{"--key-script", ""}, "--key-script needs a file name, not an empty name"},
  };
  for (const Case& c : cases) {
    // The array ends after the last argument with no closing null pointer, so parsing has to go by
    // the count.
    std::vector<char*> argv = {const_cast<char*>("game")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    engine::AppOptions options;
    std::string error;
    const bool ok = engine::ParseArgs(int(argv.size()), argv.data(), options, error);
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ok, *c.error == '\0');
    // This is a prefix test. An empty expected text matches anything, so for accepted rows the
    // check on ok is the one that counts.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    if (ok) {
      EXPECT_EQ(options.keyScript, "keys.txt");
    }
  }
  EXPECT_NE(engine::UsageText("game").find("[--key-script FILE]"), std::string::npos);
}

}  // namespace
