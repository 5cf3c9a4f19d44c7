#pragma once
// The real game in a real window under Xvfb, for the visual tests: a 1280x720 window with its GL
// context and the UI fonts, the engine started on a temporary data folder with the repository's
// content, the renderer on GL. Frames are stepped by the test; Shot draws them into the window
// as the frame loop does (the scene, the UI, the immediate-mode tools) and keeps the screenshot
// in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/app/app.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/image.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/register_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"

namespace testsupport {

class GameInWindow : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::PrepareDataFolder(data_);
    engine::WindowOptions wo;
    wo.vsync = false;
    wo.width = 1280;
    wo.height = 720;
    ASSERT_TRUE(window_.Open(wo));
    ASSERT_TRUE(engine::UiFonts::LoadIntoImGui());
    engine::AppOptions o;
    o.dataDir = data_.path();
    o.contentDir = testing_support::RepoContentDir();
    ASSERT_TRUE(engine::App::Startup(o, game::RegisterGameTypes));
    started_ = true;
    engine::RenderSystem::Init();
    ASSERT_TRUE(engine::RenderSystem::HasGL());
  }
  void TearDown() override {
    if (started_) engine::App::Shutdown();
    engine::RenderSystem::Shutdown();
    engine::UiTextures::Clear();
    window_.Close();
    engine::Canvas::SetScreenSize(1920, 1080);
    engine::Settings::Main().Clear();
    engine::Time::Reset();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::App::Frame(1.f / 60.f);
  }
  bool StepUntil(const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // One frame drawn into the window; with a name, its screenshot is written there.
  void Draw(const std::string& screenshotPath = "") {
    window_.BeginFrame();
    engine::RenderSystem::RenderFrame();
    engine::UiRenderer::DrawWithImGui();
    engine::World::OnGUI();
    if (!screenshotPath.empty()) {
      EXPECT_TRUE(window_.SaveScreenshot(screenshotPath));
    }
    window_.EndFrame();
  }
  // Two more frames, drawn (the first one fills the renderer's caches), and the second one's
  // screenshot, read back.
  engine::Image Shot(const std::string& name) {
    Step();
    Draw();
    Step();
    const std::string path = ArtifactsDir("visual") + "/" + name;
    Draw(path);
    std::printf("screenshot: %s\n", path.c_str());
    engine::Image img;
    EXPECT_TRUE(engine::LoadPng(path, img)) << path;
    return img;
  }
  // Pixels of the rectangle [x0, x1) x [y0, y1) for which `test` holds.
  static int Count(const engine::Image& im, int x0, int y0, int x1, int y1,
                   const std::function<bool(int, int, int)>& test) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(im.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(im.width, x1); ++x) {
        const uint8_t* p = &im.pixels[im.Offset(x, y)];
        if (test(p[0], p[1], p[2])) ++n;
      }
    return n;
  }

  testing_support::TempDir data_;
  engine::Window window_;
  bool started_ = false;
};

}  // namespace testsupport
