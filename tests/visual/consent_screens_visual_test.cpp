// The age gate, the consent dialog and the games services' leaderboard and review dialog from
// their real templates and sprites, drawn in the real window under Xvfb. Each screenshot is
// checked where the layout puts the titles, the texts, the links and the buttons. Screenshots
// are kept in <build>/artifacts/visual/.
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
#include "game/screens/ui_coppa.h"
#include "sdk/games_services_views.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ui_pixels.h"
#include "tests/support/xvfb.h"

namespace {

using namespace engine;

using testsupport::At;
using testsupport::Count;
using testsupport::IsLime;
using testsupport::IsWhite;
using testsupport::Rgb;

// Upper bounds alone decide, so pure black passes as well as the panels' navy: (0, 0, 0) gives
// true and (60, 0, 0) gives false.
bool IsNavyish(Rgb p) { return p.r < 60 && p.g < 70 && p.b < 90; }

class ConsentScreensVisualTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    World::Clear();
    // SetUp runs before each test, but reflected types stay registered for the life of the
    // process. One known game type stands for the whole set, so a second test in the same run does
    // not register them again.
    if (!Reflect::Of<game::UICoppa>()) {
      RegisterEngineTypes();
      game::RegisterGameTypes();
    }
    ASSERT_TRUE(Content::Init(testing_support::RepoContentDir()));
    ASSERT_TRUE(window_.Open(WindowOptions{}));
    ASSERT_TRUE(UiFonts::LoadIntoImGui());
    // With black as the clear colour, a pixel nothing has drawn on reads 0, 0, 0. The age gate
    // test relies on this to tell its background picture from an empty window.
    window_.SetClearColor(0.f, 0.f, 0.f);
  }
  void TearDown() override {
    // The objects go first, then the textures and content they draw with, and the window closes
    // last of these. The canvas size is static state that outlives the fixture, so it is put back
    // for whichever test runs next.
    World::Clear();
    UiTextures::Clear();
    Content::Reset();
    window_.Close();
    Canvas::SetScreenSize(1920, 1080);
  }
  // Expects the template file to hold exactly one root and activates it. An empty result returns
  // null, which the tests turn into a fatal failure before taking a picture.
  GameObject* Load(const std::string& file) {
    auto roots = Templates::InstantiateFile(file, nullptr);
    EXPECT_EQ(roots.size(), 1u) << file;
    if (roots.empty()) return nullptr;
    World::Activate(roots[0]);
    return roots[0];
  }
  // Looks up a child by its path from the root. A wrong path records a failure and yields an empty
  // rectangle, so the test carries on and reports its other checks too. An object that is found
  // must have a RectTransform.
  UiRect Rect(GameObject* root, const std::string& path) {
    Transform* t = root->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t ? t->gameObject()->GetComponent<RectTransform>()->ScreenRect() : UiRect{};
  }
  // The picture is saved from the third frame while that frame is still open, then read back from
  // the PNG, so the checks judge the same file that is kept as an artifact.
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
};

TEST_F(ConsentScreensVisualTest, TheAgeGateShowsItsTitleNoticeWithLinksAndTheLimePrompt) {
  GameObject* root = Load("ui/coppa.json");
  ASSERT_TRUE(root);
  const Image im = Shoot("consent_age_gate.png");
  // The fixed sample points below, such as x 640 for the middle and y 710 near the bottom, are
  // written for a 1280 pixel wide window, so another size stops the test here.
  ASSERT_EQ(im.width, 1280);

  // The road picture fills the window behind the veil: never the black of the cleared window.
  EXPECT_GT(At(im, 640, 20).b, 10);
  EXPECT_GT(At(im, 5, 710).r + At(im, 5, 710).g + At(im, 5, 710).b, 0);
  EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 2000) << "the game's name";
  EXPECT_GT(Count(im, Rect(root, "Panel/Dialog/Heading"), IsWhite), 800);
  const UiRect notice = Rect(root, "Panel/Dialog/Notice");
  EXPECT_GT(Count(im, notice, IsWhite), 1500) << "the notice's words";
  EXPECT_GT(Count(im, notice, IsLime), 300) << "its two links, in lime";
  const UiRect dialog = Rect(root, "Panel/Dialog");
  // Screen y grows downwards, so yMax is the bottom edge and this point lies 30 pixels inside the
  // bottom left corner.
  EXPECT_TRUE(IsNavyish(At(im, dialog.xMin + 30, dialog.yMax - 30)));
  const UiRect prompt = Rect(root, "Panel/PressToStart");
  EXPECT_GT(prompt.yMin, dialog.yMax) << "the prompt stands below the panel";
  EXPECT_GT(Count(im, prompt, IsLime), 3000) << "PRESS TO START";
}

TEST_F(ConsentScreensVisualTest, TheConsentDialogShowsItsTextAcceptAllInLimeAndTheOtherChoices) {
  GameObject* root = Load("ui/consent_dialog.json");
  ASSERT_TRUE(root);
  const Image im = Shoot("consent_dialog.png");
  const UiRect panel = Rect(root, "Panel");
  EXPECT_NEAR(panel.center().x, 640.f, 1.f);
  EXPECT_TRUE(IsNavyish(At(im, panel.xMin + 30, panel.yMin + 320)));
  EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 1000);
  EXPECT_GT(Count(im, Rect(root, "Panel/Body"), IsWhite), 1500);
  const UiRect accept = Rect(root, "Panel/AcceptAll");
  // Sampling 12 pixels in from both ends at mid height shows that the lime fill spans the button.
  EXPECT_TRUE(IsLime(At(im, accept.xMin + 12, accept.center().y)));
  EXPECT_TRUE(IsLime(At(im, accept.xMax - 12, accept.center().y)));
  EXPECT_GT(Count(im, accept, IsNavyish), 300) << "its navy label";
  for (const char* other : {"Panel/DenyAll", "Panel/Customise"}) {
    const UiRect r = Rect(root, other);
    EXPECT_TRUE(IsNavyish(At(im, r.xMin + 30, r.yMin + 20))) << other;
    EXPECT_GT(Count(im, r, IsWhite), 800) << other << ": outline and label";
    // The one pixel allowance lets neighbouring edges touch: if the lime button ends at 500, the
    // other may start at 500 but not at 499.
    EXPECT_GT(r.xMin, accept.xMax - 1) << "side by side";
  }
  EXPECT_GT(Count(im, Rect(root, "Panel/Close"), IsWhite), 150) << "the close cross";
}

TEST_F(ConsentScreensVisualTest, TheLeaderboardListsTheEntriesWithThePlayersRowInLime) {
  GameObject* root = Load("ui/games_leaderboard.json");
  ASSERT_TRUE(root);
  auto* view = root->GetComponent<sdk::GamesLeaderboardView>();
  ASSERT_TRUE(view);
  // The entries are passed out of score order on purpose for the check: the rows must come out as
  // Ola, Marta, Player, Kenji. The last argument names the entry to be highlighted.
  view->Show("LEADERBOARD", {{"Player", 9120}, {"Marta", 12450}, {"Kenji", 8800}, {"Ola", 15010}}, "Player");
  const Image im = Shoot("games_leaderboard.png");
  EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 1000);
  for (int i = 0; i < 4; ++i) {
    const std::string row = "Panel/Rows/Row" + std::to_string(i);
    const bool mine = i == 2;  // 15010, 12450, 9120: the player is third
    EXPECT_GT(Count(im, Rect(root, row + "/Name"), mine ? IsLime : IsWhite), 80) << row;
    // The opposite colour must be wholly absent, so a name drawn partly in each colour fails.
    // Ranks are lime on each of the four rows and therefore don't mark the player.
    EXPECT_EQ(Count(im, Rect(root, row + "/Name"), mine ? IsWhite : IsLime), 0) << row;
    EXPECT_GT(Count(im, Rect(root, row + "/Score"), mine ? IsLime : IsWhite), 150) << row;
    EXPECT_GT(Count(im, Rect(root, row + "/Rank"), IsLime), 30) << row;
  }
  EXPECT_EQ(Count(im, Rect(root, "Panel/Rows/Row4"), IsWhite), 0) << "an unused row shows nothing";
  EXPECT_GT(Count(im, Rect(root, "Panel/CloseButton"), IsWhite), 800);
}

TEST_F(ConsentScreensVisualTest, TheReviewDialogShowsFiveStarsAndNotNow) {
  GameObject* root = Load("ui/games_review.json");
  ASSERT_TRUE(root);
  const Image im = Shoot("games_review.png");
  EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 1000);
  float lastX = 0.f;
  for (int i = 0; i < 5; ++i) {
    const UiRect star = Rect(root, "Panel/Stars/Star" + std::to_string(i));
    EXPECT_GT(star.xMin, lastX) << "left to right";
    // Carries this star's right edge, less one pixel of tolerance, to the next pass, so stars may
    // touch but not overlap further.
    lastX = star.xMax - 1;
    const Rgb centre = At(im, star.center().x, star.center().y);
    // A navy centre would mean the panel shows through where the star belongs. The star's own
    // colour is left open.
    EXPECT_FALSE(IsNavyish(centre)) << "star " << i << " is drawn";
  }
  EXPECT_GT(Count(im, Rect(root, "Panel/NotNow"), IsWhite), 800);
}

}  // namespace
