// The garage of the real game in a real window under Xvfb: the game boots headless from its boot
// scene, opens the garage as the main menu does, and the window draws what the player sees: the
// bike with its rider turning on the turntable, the details, the actions and the list. Screenshots
// are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/screens/garage_preview.h"
#include "game/screens/ui_garage.h"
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

class GarageVisual : public race_e2e::RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    if (testsupport::FindInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error)) << error;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    engine::WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window.Open(wo));
    ASSERT_TRUE(engine::UiFonts::LoadIntoImGui());
    engine::RenderSystem::Init();
  }
  void TearDown() override {
    RaceBoot::TearDown();
    engine::RenderSystem::Shutdown();
    engine::UiTextures::Clear();
    window.Close();
    engine::Canvas::SetScreenSize(1920, 1080);
    unsetenv("DISPLAY");
  }
  engine::Image Shoot(const std::string& name) {
    const std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
    for (int frame = 0; frame < 2; ++frame) {
      window.PumpEvents();
      window.BeginFrame();
      engine::RenderSystem::RenderFrame();
      engine::UiRenderer::DrawWithImGui();
      if (frame == 1) {
        std::cout << "[ screenshot ] " << path << std::endl;
        EXPECT_TRUE(window.SaveScreenshot(path));
      }
      window.EndFrame();
    }
    engine::Image im;
    EXPECT_TRUE(engine::LoadPng(path, im));
    return im;
  }
  bool Shown(UIGarage* g, const std::string& id) {
    return StepUntil(
        [&] {
          GarageScenario* s = g->Scenario();
          return s->Model(id) && s->Model(id)->activeSelf() && g->bikeContent->activeSelf();
        },
        5 * 60);
  }
  testsupport::XvfbServer xvfb;
  engine::Window window;
};

TEST_F(GarageVisual, TheBikeAndItsRiderStandLitOnTheTurntableWithTheDetailsActionsAndList) {
  RACE_BOOT();
  ProgressionData* p = ManagerSave::Instance()->GetData<ProgressionData>().get();
  p->SetFtueCompleted(true);
  p->SetLevelIndex(8);
  p->SetCurrency(3200);
  p->UpgradeVehicle("rookie");
  ASSERT_TRUE(Reset());
  TaskTools::Forget(UI::UISystem::Instance()->SetScreen<UIGarage>(std::string("rookie")));
  UIGarage* g = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (g = dynamic_cast<UIGarage*>(UI::UISystem::Instance()->CurrentScreen())); }));
  ASSERT_TRUE(Shown(g, "rookie"));
  Step(30);
  engine::Image im = Shoot("garage_rookie");
  const engine::UiRect preview = RectOf(g->raw.get());
  ASSERT_TRUE(g->raw->texture.valid()) << "the preview's render texture is on screen";
  ASSERT_TRUE(g->Scenario()->BikeRenderTexture()->HasBeenDrawn());
  // The rookie's red paint on the turntable, lit (not a dark silhouette).
  const float red = Share(im, preview, 0, [](Rgb c) { return c.r > 120 && c.r > c.g * 2 && c.r > c.b * 2; });
  EXPECT_GT(red, 0.01f) << "the red bike is drawn in the preview";
  EXPECT_GT(Share(im, RectOf(g->btnDrive.get()), 12, Lime), 0.5f) << "the lime ride button";
  EXPECT_GT(Share(im, RectOf(g->txtMotoName.get()), 0, White), 0.03f) << "the bike's name";
  EXPECT_GT(Share(im, RectOf(g->txtMaxSpeed.get()), 0, Lime), 0.03f) << "its top speed in lime";

  // A bike for sale: the buy button with its price, the entry marked in the list.
  g->SelectMoto("streetfox");
  ASSERT_TRUE(Shown(g, "streetfox"));
  g->Scenario()->Rotate(-120.f);
  Step(10);
  im = Shoot("garage_streetfox");
  EXPECT_GT(Share(im, RectOf(g->btnPurchase.get()), 12, Lime), 0.4f) << "the lime buy button";
  // By hue, not brightness: the preview is lit by the time of day of the race behind it.
  const float orange = Share(im, preview, 0, [](Rgb c) {
    return c.r > 90 && float(c.r) > float(c.g) * 1.3f && c.g > 40 && float(c.g) > float(c.b) * 1.3f;
  });
  EXPECT_GT(orange, 0.01f) << "the orange Street Fox is drawn in the preview";
}

}  // namespace
