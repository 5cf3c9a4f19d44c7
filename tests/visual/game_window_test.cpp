// The real game in a real window under Xvfb: it opens, draws, and closes cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/image.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"

namespace {

class GameWindowTest : public testsupport::XvfbTest {};

TEST_F(GameWindowTest, TheClearedWindowShowsTheBackdropColour) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  std::string shot = testsupport::ArtifactsDir("visual") + "/game_cleared_window.png";
  testsupport::RunOptions run;
  run.outputPath = data.Join("out.txt");
  // The first frame: the boot scene has no camera, so the window shows only its backdrop.
  int code = RunCommand(
      {LANESPLIT_BINARY, "--frames", "30", "--screenshot", shot, "--screenshot-frame", "1", "--data-dir", data.path()},
      run);
  ASSERT_EQ(code, 0) << "see " << run.outputPath;
  std::printf("screenshot: %s\n", shot.c_str());

  engine::Image img;
  ASSERT_TRUE(engine::LoadPng(shot, img));
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 720);
  // The backdrop (0.08, 0.11, 0.18) fills the window: nothing is drawn yet.
  int backdrop = 0;
  const int total = img.width * img.height;
  for (int i = 0; i < total; ++i) {
    const uint8_t* p = &img.pixels[size_t(i) * size_t(img.channels)];
    if (std::abs(p[0] - 20) <= 2 && std::abs(p[1] - 28) <= 2 && std::abs(p[2] - 46) <= 2) ++backdrop;
  }
  EXPECT_GT(backdrop, total * 95 / 100);
}

TEST_F(GameWindowTest, TheMainSceneShowsTheRiderOnTheRoad) {
  testing_support::TempDir data;
  testing_support::PrepareDataFolder(data);
  std::string shot = testsupport::ArtifactsDir("visual") + "/game_start_line.png";
  testsupport::RunOptions run;
  run.outputPath = data.Join("out.txt");
  int code = RunCommand({LANESPLIT_BINARY, "--frames", "120", "--screenshot", shot, "--data-dir", data.path()}, run);
  ASSERT_EQ(code, 0) << "see " << run.outputPath;
  std::printf("screenshot: %s\n", shot.c_str());
  engine::Image img;
  ASSERT_TRUE(engine::LoadPng(shot, img));
  // Below the horizon, on either side of the bike, lies the grey asphalt. Traffic drives on the
  // idle road, and where it is at the shot's frame depends on how fast its templates loaded: a
  // car may cover one side, never both.
  auto px = [&](int x, int y) { return &img.pixels[img.Offset(x, y)]; };
  auto greyShare = [&](int x0, int x1) {
    int grey = 0, samples = 0;
    for (int y = img.height * 55 / 100; y < img.height * 65 / 100; y += 4)
      for (int x = img.width * x0 / 100; x < img.width * x1 / 100; x += 4) {
        const uint8_t* p = px(x, y);
        int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
        // Asphalt grey or lane-marking white under the time of day's light (a blue hour tints the
        // road by a quarter): the dashes pass through the window as the bike rolls.
        if (mx - mn < std::max(24, mx / 4) && mx > 60) ++grey;
        ++samples;
      }
    return float(grey) / float(samples);
  };
  EXPECT_GT(std::max(greyShare(30, 42), greyShare(58, 70)), 0.7f)
      << "the road is not where the chase camera should show it";

  // Below the horizon (the chase camera looks 10 degrees down with a 60 degree field of view:
  // row 250 of 720) nothing is the clear colour: road, dressing, ground and sky run on behind
  // the rider and out to the horizon. Neither the camera's background nor the window's backdrop.
  const int horizon = int(360.f - 360.f * std::tan(10.f * 3.14159265f / 180.f) / std::tan(30.f * 3.14159265f / 180.f));
  int clear = 0;
  for (int y = horizon + 3; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = px(x, y);
      auto near = [&](int r, int g, int b, int t) {
        return std::abs(p[0] - r) <= t && std::abs(p[1] - g) <= t && std::abs(p[2] - b) <= t;
      };
      // The backdrop is matched exactly: the city's baked arcade shade is one step off it.
      clear += near(48, 77, 120, 3) || near(20, 28, 46, 0);
    }
  EXPECT_EQ(clear, 0) << "pixels of the clear colour below the horizon";

  // The rider's yellow helmet above the bike, in the middle of the picture.
  int helmet = 0;
  for (int y = img.height * 38 / 100; y < img.height * 54 / 100; ++y)
    for (int x = img.width * 46 / 100; x < img.width * 54 / 100; ++x) {
      const uint8_t* p = px(x, y);
      helmet += p[0] > p[2] + 60 && p[1] > p[2] + 40;
    }
  EXPECT_GT(helmet, 30) << "no rider on the bike";
}

}  // namespace
