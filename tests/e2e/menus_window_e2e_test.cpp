// The real game in a window under Xvfb, played only with synthetic keys from its key script: a
// first run goes through the tutorial into the tutorial race, to its results and on to the main
// menu; a later run (a profile past the tutorial, saved by the game's own save) comes to the main
// menu, plays a race to its end and shows the results. Every step is read from the game's own
// output (its screen changes and screenshots); each step's screenshot is kept in
// <build>/artifacts/e2e_window/ with the runs' key scripts and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/platform/image.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/windowed_game.h"
#include "tests/support/xvfb.h"

namespace {

// How long a step may take on a loaded machine (a software-rendered debug build).
constexpr int kStartSeconds = 240;
constexpr int kStepSeconds = 60;
constexpr int kRaceSeconds = 420;

std::string Changed(const std::string& from, const std::string& to) { return "Screen changed: " + from + " -> " + to; }

std::string Kept() { return testsupport::ArtifactsDir("e2e_window"); }

// The game's accent green (buttons, highlights).
bool Accent(const uint8_t* p) { return p[1] > 200 && p[0] > 150 && p[0] < 235 && p[2] < 110; }

// The share of accent-green pixels in [x0, x1) x [y0, y1).
double AccentShare(const engine::Image& img, int x0, int y0, int x1, int y1) {
  if (img.width < x1 || img.height < y1) return 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Accent(&img.pixels[img.Offset(x, y)]);
  return double(n) / double((x1 - x0) * (y1 - y0));
}
// The results' continue button: bottom middle, or right of the video offer when that shows.
double ContinueButtonGreen(const engine::Image& img) {
  return std::max(AccentShare(img, 485, 600, 795, 680), AccentShare(img, 672, 600, 982, 680));
}

// The screenshot `name` of the game's next frame, read back: a full window's picture with
// something drawn on it (not one flat colour).
engine::Image Shot(testsupport::WindowedGame& game, const std::string& name) {
  engine::Image img;
  const std::string path = Kept() + "/" + name;
  EXPECT_TRUE(game.Shot(path)) << "no screenshot " << path << "; see " << game.OutputPath();
  if (!engine::LoadPng(path, img)) {
    ADD_FAILURE() << "unreadable " << path;
    return img;
  }
  std::printf("screenshot: %s\n", path.c_str());
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 720);
  int differing = 0;
  const uint8_t* first = &img.pixels[0];
  for (int y = 0; y < img.height; y += 4)
    for (int x = 0; x < img.width; x += 4) {
      const uint8_t* p = &img.pixels[img.Offset(x, y)];
      if (std::abs(p[0] - first[0]) + std::abs(p[1] - first[1]) + std::abs(p[2] - first[2]) > 30) ++differing;
    }
  EXPECT_GT(differing, (img.width / 4) * (img.height / 4) / 4) << name << " is nearly one colour";
  return img;
}

class MenusWindowE2e : public testsupport::XvfbTest {
 protected:
  testing_support::TempDir data_;
};

TEST_F(MenusWindowE2e, AFirstRunPlaysTheTutorialRaceToItsResultsAndComesToTheMainMenu) {
  // A new player who has answered the age gate and the consent dialog (their own tests play
  // them): a fresh profile passes the main menu and goes straight into the tutorial race.
  testing_support::PrepareDataFolder(data_);
  testsupport::WindowedGame game(Display(), LANESPLIT_BINARY, data_.path(), Kept(), "first_run");
  ASSERT_TRUE(game.WaitForLine(Changed("UILoading", "UIMainMenu"), kStartSeconds)) << game.OutputPath();
  ASSERT_TRUE(game.WaitForLine(Changed("UIMainMenu", "UIStartCountdown"), kStepSeconds)) << game.OutputPath();
  ASSERT_TRUE(game.WaitForLine(Changed("UIStartCountdown", "UIFTUESelectControl"), kStepSeconds));
  const engine::Image controls = Shot(game, "first_run_1_tutorial_controls.png");
  EXPECT_GT(AccentShare(controls, 830, 135, 1110, 195), 0.5) << "the control choice's continue button";
  ASSERT_TRUE(game.TapUntil("Return", Changed("UIFTUESelectControl", "UIFTUEAccelerate"))) << game.OutputPath();
  Shot(game, "first_run_2_tutorial_accelerate.png");
  ASSERT_TRUE(game.TapUntil("Return", Changed("UIFTUEAccelerate", "UIGameplay"))) << game.OutputPath();

  // Riding with the throttle held: the booster step stops the race for a press.
  game.Send("down W");
  ASSERT_TRUE(game.WaitForLine(Changed("UIGameplay", "UIFTUEBooster"), kRaceSeconds)) << game.OutputPath();
  Shot(game, "first_run_3_tutorial_booster.png");
  ASSERT_TRUE(game.TapUntil("Return", Changed("UIFTUEBooster", "UIGameplay"))) << game.OutputPath();
  game.Send("wait 20");
  Shot(game, "first_run_4_riding.png");
  ASSERT_TRUE(game.WaitForLine(Changed("UIGameplay", "UIWin"), kRaceSeconds)) << game.OutputPath();
  game.Send("up W");
  ASSERT_TRUE(game.WaitForLine(Changed("UIWin", "UIResultsWin"), kStepSeconds)) << game.OutputPath();
  game.Send("wait 40");  // the count-up
  const engine::Image results = Shot(game, "first_run_5_results.png");
  EXPECT_GT(ContinueButtonGreen(results), 0.5) << "the results' continue button";

  // Continue: the coins are credited and a player past the tutorial comes to the main menu.
  ASSERT_TRUE(game.TapUntil("Return", Changed("UIResultsWin", "UILoading"))) << game.OutputPath();
  ASSERT_TRUE(game.WaitForLine(Changed("UILoading", "UIMainMenu"), kStepSeconds)) << game.OutputPath();
  EXPECT_TRUE(game.Wrote("coins credited"));
  EXPECT_EQ(game.Quit(), 0) << game.OutputPath();
  EXPECT_TRUE(game.Wrote("lanesplit stopped")) << game.OutputPath();
}

// A later run: the profile is made by the game itself (booted headless in this process, past
// the tutorial, saved and shut down), then the real program starts on it in a window.
class MenusWindowLaterRunE2e : public race_e2e::RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    if (testsupport::FindInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
  }
  testsupport::XvfbServer xvfb_;
};

TEST_F(MenusWindowLaterRunE2e, ALaterRunGoesFromTheMainMenuThroughARaceToItsResults) {
  RACE_BOOT();
  game::ManagerSave::Instance()->GetData<game::ProgressionData>()->SetFtueCompleted(true);
  game::ManagerSave::Instance()->SaveGame(false);
  engine::App::Shutdown();
  started_ = false;

  testsupport::WindowedGame game(xvfb_.Display(), LANESPLIT_BINARY, data_.path(), Kept(), "later_run");
  ASSERT_TRUE(game.WaitForLine(Changed("UILoading", "UIMainMenu"), kStartSeconds)) << game.OutputPath();
  game.Send("wait 20");  // the menu's entrance
  const engine::Image menu = Shot(game, "later_run_1_main_menu.png");
  EXPECT_FALSE(game.Wrote("-> UIStartCountdown")) << "the menu waits for the player";
  EXPECT_FALSE(game.Wrote("UIFTUE")) << "the tutorial is done";
  EXPECT_GT(AccentShare(menu, 870, 270, 1170, 340), 0.5) << "the play button";

  // Play (selected for the keyboard): the countdown, then the race.
  ASSERT_TRUE(game.TapUntil("Return", Changed("UIMainMenu", "UIStartCountdown"))) << game.OutputPath();
  ASSERT_TRUE(game.WaitForLine(Changed("UIStartCountdown", "UIGameplay"), kStepSeconds)) << game.OutputPath();
  game.Send("down W");
  game.Send("wait 40");
  Shot(game, "later_run_2_race.png");

  // The race ends either way: a win, or the time running out (the continue offer refused).
  const int end =
      game.WaitForAnyLine({Changed("UIGameplay", "UIWin"), Changed("UIGameplay", "UITimeUp")}, kRaceSeconds);
  ASSERT_NE(end, -1) << "the race did not end; see " << game.OutputPath();
  game.Send("up W");
  if (end == 1) {
    Shot(game, "later_run_3_time_up.png");
    game.Tap("Down");
    ASSERT_TRUE(game.TapUntil("Return", Changed("UITimeUp", "UIResultsDefeat"))) << game.OutputPath();
  } else {
    // A win may first show what the next stages bring (a bike, a map), each until a press.
    const std::vector<std::string> next = {"-> UIResultsWin", "-> UINext", "-> UIUnlock"};
    int shown = game.WaitForAnyLine(next, kStepSeconds);
    for (int popups = 0; shown > 0 && popups < 4; ++popups) {
      Shot(game, "later_run_3_next_" + std::to_string(popups) + ".png");
      shown = game.TapUntilAny("Return", next);
    }
    ASSERT_EQ(shown, 0) << "no win results; see " << game.OutputPath();
  }
  game.Send("wait 40");  // the count-up
  const engine::Image results = Shot(game, "later_run_4_results.png");
  EXPECT_GT(ContinueButtonGreen(results), 0.5) << "the results' continue button";
  EXPECT_EQ(game.Quit(), 0) << game.OutputPath();
  EXPECT_TRUE(game.Wrote("lanesplit stopped")) << game.OutputPath();
}

}  // namespace
