// The real game in a real window under Xvfb: it opens, draws, and closes cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/platform/image.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"

namespace {

class GameWindowTest : public testsupport::XvfbTest {};

TEST_F(GameWindowTest, TheClearedWindowShowsTheBackdropColour) {
  testing_support::TempDir data;
  data.Write("settings.json", testing_support::OfflineSettingsJson());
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
  data.Write("settings.json", testing_support::OfflineSettingsJson());
  std::string shot = testsupport::ArtifactsDir("visual") + "/game_start_line.png";
  testsupport::RunOptions run;
  run.outputPath = data.Join("out.txt");
  int code = RunCommand({LANESPLIT_BINARY, "--frames", "120", "--screenshot", shot, "--data-dir", data.path()}, run);
  ASSERT_EQ(code, 0) << "see " << run.outputPath;
  std::printf("screenshot: %s\n", shot.c_str());
  engine::Image img;
  ASSERT_TRUE(engine::LoadPng(shot, img));
  // Below the horizon, in the middle, lies the grey asphalt; the bike stands on it.
  auto px = [&](int x, int y) { return &img.pixels[img.Offset(x, y)]; };
  int grey = 0, samples = 0;
  for (int y = img.height * 55 / 100; y < img.height * 65 / 100; y += 4)
    for (int x = img.width * 30 / 100; x < img.width * 42 / 100; x += 4) {
      const uint8_t* p = px(x, y);
      int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
      if (mx - mn < 24 && mx > 60 && mx < 200) ++grey;
      ++samples;
    }
  EXPECT_GT(grey, samples * 7 / 10) << "the road is not where the chase camera should show it";
}

}  // namespace
