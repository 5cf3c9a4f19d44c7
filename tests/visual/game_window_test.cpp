// The real game in a real window under Xvfb: it opens, draws, and closes cleanly.
#include <gtest/gtest.h>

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
  int code = RunCommand({LANESPLIT_BINARY, "--frames", "30", "--screenshot", shot, "--data-dir", data.path()}, run);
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

}  // namespace
