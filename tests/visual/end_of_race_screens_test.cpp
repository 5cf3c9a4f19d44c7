// The end-of-race screens of the real game in a real window under Xvfb: the game boots headless
// from its boot scene, races as the e2e tests race, and the window draws the frame the player
// would see at the results and at the time-up offer. Each screenshot is checked where the screen's
// layout puts its title and buttons. Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/input/scripted_device.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

struct Rgb {
  int r, g, b;
};
Rgb At(const engine::Image& im, int x, int y) {
  const uint8_t* p = &im.pixels[im.Offset(std::clamp(x, 0, im.width - 1), std::clamp(y, 0, im.height - 1))];
  return {p[0], p[1], p[2]};
}
bool Lime(Rgb p) { return p.r > 150 && p.g > 215 && p.b < 110; }
bool White(Rgb p) { return p.r > 215 && p.g > 215 && p.b > 215; }
bool Navy(Rgb p) { return p.r < 60 && p.g < 70 && p.b < 90 && p.b >= p.r; }

// The share of pixels of `rect` (inset by `inset`) for which `test` holds.
template <class F>
float Share(const engine::Image& im, const engine::UiRect& rect, float inset, F test) {
  int hit = 0, n = 0;
  for (int y = int(rect.yMin + inset); y < int(rect.yMax - inset); y += 2)
    for (int x = int(rect.xMin + inset); x < int(rect.xMax - inset); x += 2) {
      hit += test(At(im, x, y)) ? 1 : 0;
      ++n;
    }
  return n ? float(hit) / float(n) : 0.f;
}

engine::UiRect RectOf(engine::Component* c) {
  return c->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
}
engine::UiRect RectOf(engine::GameObject* go) { return go->GetComponent<engine::RectTransform>()->ScreenRect(); }

class EndOfRaceScreensVisual : public race_e2e::RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    if (testsupport::FindInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb_.Start(&error)) << error;
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    engine::WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window_.Open(wo));
    ASSERT_TRUE(engine::UiFonts::LoadIntoImGui());
    engine::RenderSystem::Init();
  }
  void TearDown() override {
    RaceBoot::TearDown();
    engine::RenderSystem::Shutdown();
    engine::UiTextures::Clear();
    window_.Close();
    engine::Canvas::SetScreenSize(1920, 1080);
    unsetenv("DISPLAY");
  }
  // Draws two frames (the first uploads fonts and textures) and keeps the second.
  engine::Image Shoot(const std::string& name) {
    const std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
    for (int frame = 0; frame < 2; ++frame) {
      window_.PumpEvents();
      window_.BeginFrame();
      engine::RenderSystem::RenderFrame();
      engine::UiRenderer::DrawWithImGui();
      if (frame == 1) {
        std::cout << "[ screenshot ] " << path << std::endl;
        EXPECT_TRUE(window_.SaveScreenshot(path));
      }
      window_.EndFrame();
    }
    engine::Image im;
    EXPECT_TRUE(engine::LoadPng(path, im));
    return im;
  }
  template <class T>
  T* WaitFor(int frames) {
    T* screen = nullptr;
    StepUntil([&] { return (screen = dynamic_cast<T*>(UI::UISystem::Instance()->CurrentScreen())) != nullptr; },
              frames);
    return screen;
  }
  testsupport::XvfbServer xvfb_;
  engine::Window window_;
};

TEST_F(EndOfRaceScreensVisual, TheResultsAndTheTimeUpOfferShowTheirTitlesAndButtonsWhereTheLayoutPutsThem) {
  RACE_BOOT();
  RemoveAdsManager();
  // A won tutorial race, to the win results after their count-up.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  StartRaceAsTheMenuDoes();
  kb.Press("w");
  ASSERT_TRUE(RideToTheEnd());
  kb.Release("w");
  auto* results = WaitFor<game::UIResultsWin>(10 * 60);
  ASSERT_TRUE(results);
  Step(3 * 60);
  engine::Image im = Shoot("end_of_race_results_win");
  ASSERT_EQ(im.width, 1280);
  const engine::UiRect cont = RectOf(results->btnContinue.get());
  EXPECT_GT(Share(im, cont, 12, Lime), 0.5f) << "the lime continue button is where the layout puts it";
  EXPECT_GT(Share(im, RectOf(results->btnContinue->transform().Find("Label")->gameObject()), 0, Navy), 0.02f)
      << "its navy label is drawn on it";
  const engine::UiRect total = RectOf(results->txtTotal.get());
  EXPECT_GT(Share(im, total, 0, White), 0.03f) << "the total is drawn in its box";
  EXPECT_EQ(results->txtTotal->text, std::to_string(results->TotalSC()));
  const engine::UiRect title = RectOf(results->transform().Find("Panel/Title")->gameObject());
  EXPECT_GT(Share(im, title, 0, White), 0.03f) << "the title is drawn";
  // Nothing lime in the dialog's middle, away from the buttons: the panel is navy there.
  EXPECT_LT(Share(im, RectOf(results->transform().Find("Panel/RowDistance/Name")->gameObject()), 0, Lime), 0.01f);

  // A career race without throttle: the time-up offer.
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  StartRaceAsTheMenuDoes();
  auto* timeUp = WaitFor<game::UITimeUp>(200 * 60);
  ASSERT_TRUE(timeUp);
  Step(60);
  im = Shoot("end_of_race_time_up");
  const engine::UiRect pay = RectOf(timeUp->btnContinueWithCurrency.get());
  EXPECT_GT(Share(im, pay, 16, [](Rgb p) { return Lime(p) || Navy(p); }), 0.9f);
  EXPECT_GT(Share(im, pay, 16, Lime), 0.5f) << "the lime continue button";
  EXPECT_GT(Share(im, RectOf(timeUp->txtContinuePrice.get()), 0, Navy), 0.03f) << "its price is written on it";
  EXPECT_GT(Share(im, RectOf(timeUp->transform().Find("Panel/Title")->gameObject()), 0, White), 0.05f) << "TIME UP!";
  const engine::UiRect cancel = RectOf(timeUp->transform().Find("Panel/BtnCancel")->gameObject());
  EXPECT_GT(Share(im, RectOf(timeUp->transform().Find("Panel/BtnCancel/Label")->gameObject()), 0, White), 0.03f)
      << "the refusal's white label";
  EXPECT_LT(Share(im, cancel, 16, Lime), 0.05f) << "the refusal is a secondary (navy) button";
  // The keyboard's selection: a lime outline around the selected continue, none around the refusal.
  engine::UiRect ring = pay;
  const float k = float(im.height) / 1080.f;
  EXPECT_TRUE(Lime(At(im, int(ring.center().x), int(ring.yMin - 6 * k)))) << "the selection outline above the button";
  EXPECT_FALSE(Lime(At(im, int(cancel.center().x), int(cancel.yMin - 6 * k))));
  EXPECT_FALSE(timeUp->goButtonContinueWithAds->activeInHierarchy()) << "no ad offer without an ads manager";
}

}  // namespace
