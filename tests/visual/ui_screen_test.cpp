// A sample UI screen drawn in the real window under Xvfb: a title, a filled bar, a radial
// gauge and a button with a label. The screenshot is checked where the layout says things are.
// Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/core/object.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "tests/support/ui_pixels.h"
#include "tests/support/xvfb.h"

namespace {

using namespace engine;

class UiScreenTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    World::Clear();
  }
  void TearDown() override {
    World::Clear();
    UiTextures::Clear();
    window_.Close();
    Canvas::SetScreenSize(1920, 1080);
  }
  RectTransform* Rect(const std::string& name, Transform* parent, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot,
                      glm::vec2 size, glm::vec2 pos) {
    GameObject* go = GameObject::Create(name, parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
  }
  Window window_;
};

using testsupport::At;
using testsupport::Rgb;
bool Near(Rgb a, Rgb b, int tol = 12) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST_F(UiScreenTest, ASampleScreenShowsTextImagesAFilledBarAndAButtonWhereTheLayoutPutsThem) {
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  ASSERT_TRUE(UiFonts::LoadIntoImGui());
  window_.SetClearColor(0.f, 0.f, 0.f);

  GameObject* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<RectTransform>();
  canvasGo->AddComponent<Canvas>();
  Transform* root = &canvasGo->transform();

  // Dark blue background over the whole canvas.
  auto* bg =
      Rect("Background", root, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0})->gameObject()->AddComponent<UiImage>();
  bg->color = Color(20 / 255.f, 30 / 255.f, 60 / 255.f);

  // Title: white, bold, centred along the top.
  RectTransform* titleRt = Rect("Title", root, {0, 1}, {1, 1}, {.5f, 1}, {0, 160}, {0, -40});
  auto* title = titleRt->gameObject()->AddComponent<Text>();
  title->text = "<b>LANESPLIT</b>";
  title->fontSize = 120.f;
  title->alignment = TextAnchor::MiddleCenter;

  // A bar: grey track, orange fill at 60 %.
  RectTransform* trackRt = Rect("Track", root, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {1000, 60}, {0, 100});
  trackRt->gameObject()->AddComponent<UiImage>()->color = Color(0.5f, 0.5f, 0.5f);
  RectTransform* fillRt = Rect("Fill", &trackRt->transform(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
  auto* fill = fillRt->gameObject()->AddComponent<UiImage>();
  fill->color = Color(1.f, 0.5f, 0.f);
  fill->type = UiImage::Type::Filled;
  fill->fillMethod = UiImage::FillMethod::Horizontal;
  fill->fillAmount = 0.6f;

  // A radial gauge, a quarter full from the top, clockwise.
  RectTransform* gaugeRt = Rect("Gauge", root, {0, 0}, {0, 0}, {0, 0}, {240, 240}, {120, 120});
  auto* gauge = gaugeRt->gameObject()->AddComponent<UiImage>();
  gauge->color = Color(0.f, 0.85f, 0.92f);
  gauge->type = UiImage::Type::Filled;
  gauge->fillOrigin = 2;
  gauge->fillAmount = 0.25f;

  // A green button with a dark label.
  RectTransform* buttonRt = Rect("Play", root, {.5f, 0}, {.5f, 0}, {.5f, 0}, {480, 140}, {0, 160});
  buttonRt->gameObject()->AddComponent<UiImage>()->color = Color(0.2f, 0.8f, 0.3f);
  buttonRt->gameObject()->AddComponent<Button>();
  RectTransform* labelRt = Rect("Label", &buttonRt->transform(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
  auto* label = labelRt->gameObject()->AddComponent<Text>();
  label->text = "PLAY";
  label->fontSize = 72.f;
  label->color = Color(0.05f, 0.05f, 0.05f);
  label->alignment = TextAnchor::MiddleCenter;
  World::Activate(canvasGo);

  std::string path;
  for (int frame = 0; frame < 2; ++frame) {  // the first frame uploads the font atlas
    window_.PumpEvents();
    window_.BeginFrame();
    UiRenderer::DrawWithImGui();
    path = testsupport::ArtifactsDir("visual") + "/ui_sample_screen.png";
    if (frame == 1) {
      std::cout << "[ screenshot ] " << path << std::endl;
      ASSERT_TRUE(window_.SaveScreenshot(path));
    }
    window_.EndFrame();
  }
  ASSERT_EQ(Canvas::ScreenSize(), glm::ivec2(1280, 720)) << "the canvas follows the window";

  Image im;
  ASSERT_TRUE(LoadPng(path, im));
  ASSERT_EQ(im.width, 1280);
  const Rgb background{20, 30, 60};
  EXPECT_TRUE(Near(At(im, 5, 400), background));

  // Title: white glyph pixels only inside the measured line, and spread across it.
  const TextLayout layout = title->Layout();
  ASSERT_EQ(layout.lines.size(), 1u);
  const UiRect tr = titleRt->ScreenRect();
  const float k = titleRt->PixelScale().x;
  const float x0 = tr.xMin + layout.lines[0].pieces[0].x * k, x1 = x0 + layout.lines[0].width * k;
  const float y0 = tr.yMin + layout.lines[0].top * k, y1 = y0 + layout.lines[0].height * k;
  int minX = im.width, maxX = -1, white = 0, strayWhite = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const Rgb p = At(im, float(x), float(y));
      if (p.r < 200 || p.g < 200 || p.b < 200) continue;
      if (x >= x0 - 3 && x <= x1 + 3 && y >= y0 - 3 && y <= y1 + 3) {
        ++white;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      } else {
        ++strayWhite;
      }
    }
  EXPECT_GT(white, 2000) << "the title should be drawn";
  EXPECT_EQ(strayWhite, 0) << "white only where the title is";
  EXPECT_LT(std::abs(float(minX) - x0), 12.f) << "drawn from " << minX << ", measured from " << x0;
  EXPECT_LT(std::abs(float(maxX) - x1), 12.f) << "drawn to " << maxX << ", measured to " << x1;

  // The bar: orange up to 60 %, grey after.
  const UiRect bar = trackRt->ScreenRect();
  const float barY = bar.center().y;
  EXPECT_TRUE(Near(At(im, bar.xMin + bar.width() * 0.3f, barY), {255, 128, 0}));
  EXPECT_TRUE(Near(At(im, bar.xMin + bar.width() * 0.55f, barY), {255, 128, 0}));
  EXPECT_TRUE(Near(At(im, bar.xMin + bar.width() * 0.65f, barY), {128, 128, 128}));
  EXPECT_TRUE(Near(At(im, bar.xMin + bar.width() * 0.9f, barY), {128, 128, 128}));

  // The gauge: filled top-right quarter only.
  const UiRect g = gaugeRt->ScreenRect();
  EXPECT_TRUE(Near(At(im, g.xMin + g.width() * 0.75f, g.yMin + g.height() * 0.25f), {0, 217, 235}));
  EXPECT_TRUE(Near(At(im, g.xMin + g.width() * 0.25f, g.yMin + g.height() * 0.25f), background));
  EXPECT_TRUE(Near(At(im, g.xMin + g.width() * 0.75f, g.yMin + g.height() * 0.75f), background));

  // The button: green at its edge, dark label pixels in its middle band.
  const UiRect b = buttonRt->ScreenRect();
  EXPECT_TRUE(Near(At(im, b.xMin + 6, b.yMin + 6), {51, 204, 77}));
  int dark = 0;
  for (int y = int(b.yMin); y < int(b.yMax); ++y)
    for (int x = int(b.xMin); x < int(b.xMax); ++x) {
      const Rgb p = At(im, float(x), float(y));
      if (p.r < 60 && p.g < 60 && p.b < 60) ++dark;
    }
  EXPECT_GT(dark, 500) << "the label should be drawn on the button";
  // A click at the button's centre on screen reaches it.
  EXPECT_EQ(UiRaycast::Raycast(b.center()), labelRt->gameObject());
}

}  // namespace
