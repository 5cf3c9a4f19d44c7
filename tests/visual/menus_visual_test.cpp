// The menus from their real templates and sprites, drawn in the real window under Xvfb over the
// game's loading picture (a stand-in for the road behind the menus): the main menu with each
// category tab selected, the settings, the locked-category pop-up, the progress and unlock
// popups and the tutorial's screens. Each screenshot is checked where its layout puts the title,
// the main button and the selection. Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "engine/app/engine_types.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "engine/core/time.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/register_types.h"
#include "game/screens/category_tabs.h"
#include "game/screens/progress_popups.h"
#include "game/screens/ui_main_menu.h"
#include "game/screens/ui_settings.h"
#include "game/screens/ui_tutorial.h"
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

// Each test loads one or more templates under a shared canvas, activates them, writes sample texts
// and values into their components, and calls Shoot, which steps the world, draws it and reads the
// saved picture back. The checks then take rectangles from the live layout through Rect and use
// them directly as pixel positions, so the layout and the screenshot must have the same size.
// Templates, fonts and textures sit in process-wide state, which SetUp prepares and TearDown
// clears so that one test's objects cannot show in the next.
bool IsNavyish(Rgb p) { return p.r < 70 && p.g < 80 && p.b < 100; }

class MenusVisualTest : public testsupport::XvfbTest {
 protected:
  // The order matters: the component types are registered before a template can name them, and the
  // window is open before the fonts are loaded for it.
  void SetUp() override {
    XvfbTest::SetUp();
    World::Clear();
    // Registration outlasts a single test, so it runs only when UIMainMenu is still unknown;
    // finding that one type stands for both sets being registered.
    if (!Reflect::Of<game::UIMainMenu>()) {
      RegisterEngineTypes();
      game::RegisterGameTypes();
    }
    ASSERT_TRUE(Content::Init(testing_support::RepoContentDir()));
    ASSERT_TRUE(window.Open(WindowOptions{}));
    ASSERT_TRUE(UiFonts::LoadIntoImGui());
    window.SetClearColor(0.f, 0.f, 0.f);
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    // The backdrop is created before any template, so it is the canvas's first child and the menus
    // loaded later are drawn over it.
    GameObject* backdrop = GameObject::Create("Road", &canvas->transform());
    auto* rt = backdrop->AddComponent<RectTransform>();
    // Anchors at opposite corners with a zero sizeDelta stretch the picture over the whole canvas,
    // whatever its size.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    backdrop->AddComponent<UiImage>()->sprite.texture = "ui/art/loading_picture";
  }
  // The objects go before the textures and content they draw from, and the window closes after
  // those are released.
  void TearDown() override {
    World::Clear();
    UiTextures::Clear();
    Content::Reset();
    window.Close();
    // The screen size is static, so it is put back for tests that run later in the same process.
    Canvas::SetScreenSize(1920, 1080);
  }
  // ASSERT macros need a void function, so a bad template is recorded with EXPECT and an empty
  // file gives null. Callers must stop on null with ASSERT_TRUE before using the root.
  GameObject* Load(const std::string& file) {
    auto roots = Templates::InstantiateFile(file, &canvas->transform());
    EXPECT_EQ(roots.size(), 1u) << file;
    return roots.empty() ? nullptr : roots[0];
  }
  // The path is relative to the root. A missing child records a failure and gives a default
  // rectangle, so the test carries on to its other checks instead of crashing.
  UiRect Rect(GameObject* root, const std::string& path) {
    Transform* t = root->transform().Find(path);
    EXPECT_TRUE(t) << path;
    auto* rt = t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->ScreenRect() : UiRect{};
  }
  GameObject* Go(GameObject* root, const std::string& path) {
    Transform* t = root->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t ? t->gameObject() : nullptr;
  }
  Image Shoot(const std::string& name) {
    std::string path = testsupport::ArtifactsDir("visual") + "/" + name;
    for (int frame = 0; frame < 4; ++frame) {
      window.PumpEvents();
      window.BeginFrame();
      // A tenth of a second per frame, so the selection's colour fade has ended.
      clock_ += 0.1;
      // clock_ is a member, so time runs on between shots of one test: the first shot ends at 0.4
      // s and the next one's first frame is at 0.5 s.
      Time::BeginFrame(0.1f, clock_);
      World::Update();
      UiRenderer::DrawWithImGui();
      if (frame == 3) {
        std::cout << "[ screenshot ] " << path << std::endl;
        // Saved on the fourth frame, after the UI is drawn and before EndFrame closes the frame.
        EXPECT_TRUE(window.SaveScreenshot(path));
      }
      window.EndFrame();
    }
    Image im;
    // The checks read the file back, so they judge the same picture that is kept as the artifact.
    EXPECT_TRUE(LoadPng(path, im));
    return im;
  }
  // A title of white glyphs and a lime main button with its navy label.
  void ExpectTitleAndButton(const Image& im, GameObject* root, const std::string& title, const std::string& button,
                            bool titleLime = false) {
    const UiRect t = Rect(root, title);
    EXPECT_GT(Count(im, t, titleLime ? IsLime : IsWhite), 500) << title << " is drawn";
    const UiRect b = Rect(root, button);
    // Sampled 24 pixels in from the left edge at mid-height, where the plate is bare because the
    // label sits in the middle.
    EXPECT_TRUE(IsLime(At(im, b.xMin + 24, b.center().y))) << button << " is a lime button";
    // Only the middle half of the button is searched: one from x 100 to 300 gives 150 to 250.
    // IsNavyish merely caps each channel, so any dark pixel counts, and the trimmed edges keep the
    // dark surroundings out.
    UiRect label{b.xMin + b.width() * 0.25f, b.yMin + 10, b.xMax - b.width() * 0.25f, b.yMax - 14};
    EXPECT_GT(Count(im, label, IsNavyish), 150) << button << " has its label";
  }
  Window window;
  GameObject* canvas = nullptr;
  double clock_ = 0.0;
};

TEST_F(MenusVisualTest, TheMainMenuWithEachCategoryTabSelected) {
  GameObject* root = Load("ui/main_menu.json");
  ASSERT_TRUE(root);
  auto* menu = root->GetComponent<game::UIMainMenu>();
  ASSERT_TRUE(menu && menu->playlistTab && menu->txtStage);
  World::Activate(canvas);
  // Written after activation, so nothing the components set while activating can replace these
  // samples.
  menu->txtStage->text = "STAGE 4";
  menu->txtMotoName->text = "Street Fox";
  menu->txtTopSpeed->text = "212";
  const struct {
    game::CategoryKind kind;
    const char* tab;
    const char* shot;
    bool eliteLocked, leagueLocked;
  } cases[] = {{game::CategoryKind::Career, "Tabs/Career", "menu_main_career.png", true, true},
               {game::CategoryKind::Elite, "Tabs/Elite", "menu_main_elite.png", false, true},
               {game::CategoryKind::League, "Tabs/League", "menu_main_league.png", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    // One menu instance serves all three cases, so the selection and both locks are set every
    // time; otherwise the previous case's state would stay on screen.
    menu->playlistTab->ShowSelected(c.kind);
    menu->playlistTab->goLockEliteMode->SetActive(c.eliteLocked);
    menu->playlistTab->goLockLeagueMode->SetActive(c.leagueLocked);
    const Image im = Shoot(c.shot);
    // Stops the test before any pixel is sampled if the picture has another width than the layout
    // checks expect.
    ASSERT_EQ(im.width, 1280);
    ExpectTitleAndButton(im, root, "Stage/Text", "Buttons/Play");
    // The selected tab is a lime plate; the others are navy.
    for (const char* other : {"Tabs/Career", "Tabs/Elite", "Tabs/League"}) {
      const UiRect r = Rect(root, other);
      // A point near the corner shows the plate's own colour, away from what is drawn on it.
      const Rgb p = At(im, r.xMin + 14, r.yMin + 14);
      // Both names are C strings, so one becomes a std::string to compare the characters rather
      // than the pointers.
      if (std::string(other) == c.tab)
        EXPECT_TRUE(IsLime(p)) << other << " is selected";
      else
        EXPECT_FALSE(IsLime(p)) << other << " is not selected";
    }
  }
}

TEST_F(MenusVisualTest, TheSettingsScreen) {
  GameObject* root = Load("ui/settings.json");
  ASSERT_TRUE(root);
  auto* settings = root->GetComponent<game::UISettings>();
  ASSERT_TRUE(settings && settings->toggleSound && settings->toggleVibration);
  World::Activate(canvas);
  settings->toggleSound->SetValue(true, false, nullptr);
  // The colour is a field apart from the toggle's value, so the test sets both to match.
  settings->toggleSound->image->color = game::UISettings::kOn;
  settings->toggleVibration->SetValue(false, false, nullptr);
  settings->toggleVibration->image->color = game::UISettings::kOff;
  const Image im = Shoot("menu_settings.png");
  const UiRect title = Rect(root, "Panel/Title");
  EXPECT_GT(Count(im, title, IsWhite), 500);
  // On: the knob at the right; off: at the left, on the dark track.
  const UiRect sound = Rect(root, "Panel/SoundToggle");
  const UiRect vibration = Rect(root, "Panel/VibrationToggle");
  // The knob's centre is taken as half the toggle's height from its end: a 120 by 60 toggle
  // starting at x 0 is sampled at x 90 when on and x 30 when off.
  EXPECT_TRUE(IsWhite(At(im, sound.xMax - sound.height() / 2, sound.center().y))) << "the sound knob is on the right";
  EXPECT_TRUE(IsWhite(At(im, vibration.xMin + vibration.height() / 2, vibration.center().y)));
  // The end opposite the knob shows the bare track, so each toggle's track colour is read there.
  const Rgb onTrack = At(im, sound.xMin + 14, sound.center().y);
  EXPECT_GT(onTrack.b, 200) << "the on colour is light blue";
  EXPECT_GT(onTrack.g, 180);
  const Rgb offTrack = At(im, vibration.xMax - 14, vibration.center().y);
  EXPECT_LT(offTrack.r, 60) << "the off colour is dark";
  // The choice highlight is a lime plate behind the chosen option.
  const UiRect choice = Rect(root, "Panel/Units/Choice");
  // The rectangle belongs to the highlight itself, so this holds whichever option it stands
  // behind.
  EXPECT_TRUE(IsLime(At(im, choice.xMin + 16, choice.center().y)));
}

TEST_F(MenusVisualTest, TheLockedCategoryPopUp) {
  GameObject* root = Load("ui/game_mode_locked.json");
  ASSERT_TRUE(root);
  auto* locked = root->GetComponent<game::UIGameModeLocked>();
  ASSERT_TRUE(locked);
  World::Activate(canvas);
  // The wording comes from the game's own function, so the picture shows a text the game can
  // produce.
  const game::LockedTexts t = game::LockedPopupTexts(game::CategoryKind::Elite, {2, 0, 3, 5});
  locked->txtTitle->text = t.title;
  locked->txtDescription->text = t.description;
  const Image im = Shoot("menu_game_mode_locked.png");
  ExpectTitleAndButton(im, root, "Panel/Title", "Panel/Continue");
  // "Locked" in red.
  const UiRect title = Rect(root, "Panel/Title");
  // The same rectangle has already passed the white count, so the title must hold both colours:
  // over 500 white pixels and over 200 red ones.
  EXPECT_GT(Count(im, title, [](Rgb p) { return p.r > 170 && p.g < 60 && p.b < 90; }), 200);
}

// The popups share the canvas, so each is destroyed before the next is loaded and cannot show
// behind it; TearDown clears the last.
TEST_F(MenusVisualTest, TheProgressAndUnlockPopups) {
  {
    GameObject* root = Load("ui/next_motorbike.json");
    ASSERT_TRUE(root);
    auto* next = root->GetComponent<game::UINextMotorbike>();
    ASSERT_TRUE(next && next->sliderBar && next->txtMotoName);
    World::Activate(canvas);
    next->sliderBar->SetValueWithoutNotify(0.75f);
    next->sliderMoto->SetValueWithoutNotify(0.75f);
    // Two text objects carry the step count, so both get the same string.
    next->txtCurrentStepInline->text = next->txtCurrentStepOutline->text = "3/4";
    next->txtMotoName->text = "Scrambler";
    const Image im = Shoot("menu_next_motorbike.png");
    EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 500);
    const UiRect bar = Rect(root, "Panel/Bar");
    // The two samples lie either side of the fill's end: on a bar 400 pixels wide the fill stops
    // at 300, and the points are at 240 and 360.
    EXPECT_TRUE(IsLime(At(im, bar.xMin + bar.width() * 0.6f, bar.center().y))) << "three quarters filled";
    EXPECT_FALSE(IsLime(At(im, bar.xMin + bar.width() * 0.9f, bar.center().y)));
    EXPECT_GT(Count(im, Rect(root, "Panel/Picture/Image"), IsLime), 500) << "the bike picture";
    World::DestroyImmediate(root);
  }
  {
    GameObject* root = Load("ui/next_map.json");
    ASSERT_TRUE(root);
    // The canvas is activated again after each load, because the new root was not under it on the
    // earlier call.
    World::Activate(canvas);
    auto* next = root->GetComponent<game::UINextMap>();
    next->sliderBar->SetValueWithoutNotify(0.5f);
    next->txtCurrentStepInline->text = next->txtCurrentStepOutline->text = "2/4";
    next->txtMotoName->text = "suburbs (dusk)";
    const Image im = Shoot("menu_next_map.png");
    EXPECT_GT(Count(im, Rect(root, "Panel/Title"), IsWhite), 500);
    World::DestroyImmediate(root);
  }
  {
    GameObject* root = Load("ui/unlock_motorbike.json");
    ASSERT_TRUE(root);
    World::Activate(canvas);
    root->GetComponent<game::UIUnlockMotorbike>()->txtName->text = "Scrambler";
    const Image im = Shoot("menu_unlock_motorbike.png");
    // The last argument makes the helper look for a lime title instead of a white one.
    ExpectTitleAndButton(im, root, "Panel/Title", "Panel/Go", true);
    World::DestroyImmediate(root);
  }
  {
    GameObject* root = Load("ui/unlock_map.json");
    ASSERT_TRUE(root);
    World::Activate(canvas);
    root->GetComponent<game::UIUnlockMap>()->txtName->text = "coast (night)";
    const Image im = Shoot("menu_unlock_map.png");
    ExpectTitleAndButton(im, root, "Panel/Title", "Panel/Go", true);
  }
}

// No texts are filled in here, so these checks cover what the templates themselves carry.
TEST_F(MenusVisualTest, TheTutorialScreens) {
  {
    GameObject* root = Load("ui/ftue_select_control.json");
    ASSERT_TRUE(root);
    World::Activate(canvas);
    const Image im = Shoot("menu_ftue_select_control.png");
    ExpectTitleAndButton(im, root, "Panel/Title", "Panel/Continue");
    EXPECT_GT(Count(im, Rect(root, "Panel/TouchText"), IsWhite), 300) << "the arrows' hint";
    World::DestroyImmediate(root);
  }
  {
    GameObject* root = Load("ui/ftue_accelerate.json");
    ASSERT_TRUE(root);
    World::Activate(canvas);
    const Image im = Shoot("menu_ftue_accelerate.png");
    EXPECT_GT(Count(im, Rect(root, "Hint/Title"), IsWhite), 500);
    // This screen is recognised by its pedal rather than a main button, so the title and the pedal
    // are counted separately instead of through ExpectTitleAndButton.
    EXPECT_GT(Count(im, Rect(root, "Throttle"), IsLime), 300) << "the throttle pedal's lime ridges";
    World::DestroyImmediate(root);
  }
  {
    GameObject* root = Load("ui/ftue_booster.json");
    ASSERT_TRUE(root);
    World::Activate(canvas);
    const Image im = Shoot("menu_ftue_booster.png");
    ExpectTitleAndButton(im, root, "Panel/Title", "Panel/Fire", true);
  }
}

}  // namespace
