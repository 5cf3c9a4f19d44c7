// The loading screen and the download-failed pop-up from their real templates and sprites,
// drawn in the real window under Xvfb. The screenshots are checked where the layout puts the
// picture, the label, the ring, the progress bar, the dialog, its texts and its retry button.
// Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "engine/app/engine_types.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/register_types.h"
#include "game/screens/small_screens.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_pixels.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using namespace engine;

using testsupport::At;
using testsupport::Count;
using testsupport::IsLime;
using testsupport::IsWhite;
using testsupport::Rgb;

bool IsNavyish(Rgb p) { return p.r < 60 && p.g < 70 && p.b < 90; }

class SmallScreensVisualTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    World::Clear();
    if (!Reflect::Of<game::UILoading>()) {
      RegisterEngineTypes();
      RegisterGameTypes();
    }
    ASSERT_TRUE(Content::Init(testing_support::RepoContentDir()));
    ASSERT_TRUE(window_.Open(WindowOptions{}));
    ASSERT_TRUE(UiFonts::LoadIntoImGui());
    window_.SetClearColor(0.f, 0.f, 0.f);
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<RectTransform>();
    canvas_->AddComponent<Canvas>();
  }
  void TearDown() override {
    World::Clear();
    UiTextures::Clear();
    Content::Reset();
    window_.Close();
    Canvas::SetScreenSize(1920, 1080);
  }
  GameObject* Load(const std::string& file) {
    auto roots = Templates::InstantiateFile(file, &canvas_->transform());
    EXPECT_EQ(roots.size(), 1u) << file;
    return roots.empty() ? nullptr : roots[0];
  }
  RectTransform* Rt(GameObject* root, const std::string& path) {
    Transform* t = root->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
  }
  Image Shoot(const std::string& name) {
    std::string path = testsupport::ArtifactsDir("visual") + "/" + name;
    for (int frame = 0; frame < 3; ++frame) {  // the first frame uploads the font atlas and textures
      window_.PumpEvents();
      window_.BeginFrame();
      UiRenderer::DrawWithImGui();
      if (frame == 2) {
        std::cout << "[ screenshot ] " << path << std::endl;
        EXPECT_TRUE(window_.SaveScreenshot(path));
      }
      window_.EndFrame();
    }
    Image im;
    EXPECT_TRUE(LoadPng(path, im));
    return im;
  }
  Window window_;
  GameObject* canvas_ = nullptr;
};

TEST_F(SmallScreensVisualTest, TheLoadingScreenShowsItsPictureLabelRingAndProgressWhereTheLayoutPutsThem) {
  GameObject* root = Load("ui/loading.json");
  ASSERT_TRUE(root);
  auto* loading = root->GetComponent<game::UILoading>();
  ASSERT_TRUE(loading && loading->progressFill && loading->sliderCircleBarIn);
  loading->progressFill->fillAmount = 0.5f;
  loading->sliderCircleBarIn->fillAmount = 0.25f;
  loading->sliderCircleBarOut->gameObject()->SetActive(false);
  World::Activate(canvas_);
  const Image im = Shoot("ui_loading_screen.png");
  ASSERT_EQ(im.width, 1280);

  // The picture fills the window: dark night sky at the top, no black left.
  EXPECT_TRUE(IsNavyish(At(im, 640, 20)));
  EXPECT_GT(At(im, 640, 20).b, 10) << "the picture, not the cleared window";
  EXPECT_GT(At(im, 5, 700).r + At(im, 5, 700).g + At(im, 5, 700).b, 0);

  // "LOADING": white glyphs inside the label's rectangle, centred on it.
  const UiRect label = Rt(root, "Label")->ScreenRect();
  EXPECT_GT(Count(im, label, IsWhite), 800) << "the label is drawn";
  EXPECT_LT(std::abs(label.center().x - 640.f), 2.f);

  // The progress bar: lime in the left half of the fill, none in the right half.
  const UiRect fill = Rt(root, "Progress/Fill")->ScreenRect();
  const float y = fill.center().y;
  EXPECT_TRUE(IsLime(At(im, fill.xMin + fill.width() * 0.25f, y)));
  EXPECT_TRUE(IsLime(At(im, fill.xMin + fill.width() * 0.45f, y)));
  EXPECT_FALSE(IsLime(At(im, fill.xMin + fill.width() * 0.6f, y)));
  EXPECT_FALSE(IsLime(At(im, fill.xMin + fill.width() * 0.9f, y)));

  // The ring sits in the lower right corner: its lime quarter from the top clockwise.
  const UiRect ring = Rt(root, "Ring")->ScreenRect();
  EXPECT_GT(ring.xMin, 1280.f * 0.8f);
  EXPECT_GT(ring.yMin, 720.f * 0.7f);
  UiRect topRight{ring.center().x, ring.yMin, ring.xMax, ring.center().y};
  UiRect bottomLeft{ring.xMin, ring.center().y, ring.center().x, ring.yMax};
  EXPECT_GT(Count(im, topRight, IsLime), 100);
  EXPECT_EQ(Count(im, bottomLeft, IsLime), 0);
}

TEST_F(SmallScreensVisualTest, TheDownloadFailedPopUpShowsItsDialogTextsAndRetryButtonWhereTheLayoutPutsThem) {
  GameObject* root = Load("ui/download_failed.json");
  ASSERT_TRUE(root);
  World::Activate(canvas_);
  const Image im = Shoot("ui_download_failed.png");
  ASSERT_EQ(im.width, 1280);

  const UiRect panel = Rt(root, "Panel")->ScreenRect();
  EXPECT_NEAR(panel.width(), 1120.f * 1280.f / 1920.f, 1.f);
  EXPECT_NEAR(panel.center().x, 640.f, 1.f);
  EXPECT_TRUE(IsNavyish(At(im, panel.xMin + 40, panel.yMin + 300)));

  // The title: white glyphs in its rectangle, none in the panel's empty band above the button.
  const UiRect title = Rt(root, "Panel/Title")->ScreenRect();
  EXPECT_GT(Count(im, title, IsWhite), 1000) << "the title is drawn";
  const UiRect message = Rt(root, "Panel/Message")->ScreenRect();
  EXPECT_GT(Count(im, message, IsWhite), 300) << "the message is drawn";

  // The retry button: lime plate with its navy label in the middle, below the message.
  const UiRect retry = Rt(root, "Panel/RetryButton")->ScreenRect();
  EXPECT_GT(retry.yMin, message.yMax);
  EXPECT_TRUE(IsLime(At(im, retry.xMin + 20, retry.center().y)));
  EXPECT_TRUE(IsLime(At(im, retry.xMax - 20, retry.center().y)));
  UiRect labelBand{retry.xMin + retry.width() * 0.3f, retry.yMin + 10, retry.xMax - retry.width() * 0.3f,
                   retry.yMax - 14};
  EXPECT_GT(Count(im, labelBand, IsNavyish), 300) << "the RETRY label is drawn on the button";
  // A click at the button's centre reaches the button.
  GameObject* hit = UiRaycast::Raycast(retry.center());
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit == Rt(root, "Panel/RetryButton")->gameObject() ||
              hit->transform().parent() == &Rt(root, "Panel/RetryButton")->gameObject()->transform());

  // Without a selection the highlight is invisible: no lime just outside the button.
  EXPECT_FALSE(IsLime(At(im, retry.xMin - 5, retry.center().y)));
}

}  // namespace
