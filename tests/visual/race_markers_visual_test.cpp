// The race markers in the real window under Xvfb: the stage label standing over the start gate,
// projected from the world onto the screen, and the odometer widget with its needles and numbers.
// The screenshot (kept in <build>/artifacts/visual/) is checked where the projection and the
// layout put each text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/race/odometer_hud.h"
#include "game/race/race_markers.h"
#include "game/race/world_label.h"
#include "game/register_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/race_fakes.h"
#include "tests/support/xvfb.h"
#include "tests/visual/screen_probe.h"

using namespace game;

namespace {

using namespace engine;

struct CareerRace : testing_support::FakeRace {
  std::shared_ptr<GameCategory> category = std::make_shared<CareerMode>();
  const GameCategory* CurrentGameCategory() const override { return category.get(); }
};

class RaceMarkersVisualTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    testing_support::PrepareDataFolder(data_);
    AppOptions o;
    o.headless = true;  // the test draws into its own window below
    o.dataDir = data_.path();
    o.contentDir = testing_support::RepoContentDir();
    ASSERT_TRUE(App::Startup(o, RegisterGameTypes));
    WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window_.Open(wo));
    ASSERT_TRUE(UiFonts::LoadIntoImGui());
    RenderSystem::Init();
    ASSERT_TRUE(RenderSystem::HasGL());
  }
  void TearDown() override {
    RaceServices::Get().progression = nullptr;
    App::Shutdown();
    UiTextures::Clear();
    RenderSystem::Shutdown();
    window_.Close();
    Canvas::SetScreenSize(1920, 1080);
  }

  testing_support::TempDir data_;
  Window window_;
};

bool White(const screen_probe::Px& p) { return p.Min() >= 200; }
bool Lime(const screen_probe::Px& p) { return p.g >= 200 && p.b <= 130 && p.r >= 140 && p.r <= 235; }

// Pixels of `im` inside [x0, x1) x [y0, y1) for which `pred` holds.
template <class F>
int Count(const Image& im, int x0, int y0, int x1, int y1, F pred) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(im.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(im.width, x1); ++x) {
      const uint8_t* p = &im.pixels[im.Offset(x, y)];
      if (pred(screen_probe::Px{p[0], p[1], p[2]})) ++n;
    }
  return n;
}

TEST_F(RaceMarkersVisualTest, TheStageLabelStandsOverTheStartGateAndTheOdometerShowsSpeedAndGear) {
  // The world: a camera at the rider's eye, a sun, the start gate 36 m ahead with its label.
  GameObject* camGo = GameObject::Create("MainCamera");
  camGo->tag = "MainCamera";
  camGo->transform().localPosition = {0.f, 2.2f, 0.f};
  auto* cam = camGo->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color(0.22f, 0.4f, 0.68f);
  GameObject* sunGo = GameObject::Create("Sun");
  sunGo->transform().localRotation = EulerDegrees({50.f, -30.f, 0.f});
  sunGo->AddComponent<Light>();
  World::Activate(camGo);
  World::Activate(sunGo);

  GameObject* gate = Content::InstantiateNow("race/start_gate");
  ASSERT_NE(gate, nullptr);
  gate->transform().SetPosition({0.f, 0.f, 36.f});
  GameObject* indicator = Content::InstantiateNow("race/stage_indicator", &gate->transform());
  ASSERT_NE(indicator, nullptr);
  ProgressionData record;
  record.SetLevelIndex(2);
  RaceServices::Get().progression = [&] { return &record; };
  CareerRace race;
  auto* stage = indicator->GetComponent<game::StageDisplay>();
  stage->race = &race;
  stage->SetStage();
  auto* label = indicator->GetComponent<game::WorldLabel>();
  ASSERT_EQ(label->text, "STAGE 3");

  // The HUD canvas with the odometer widget at its place (bottom right).
  GameObject* hud = GameObject::Create("HUD");
  hud->AddComponent<RectTransform>();
  hud->AddComponent<Canvas>();
  World::Activate(hud);
  GameObject* odoGo = Content::InstantiateNow("ui/odometer", &hud->transform());
  ASSERT_NE(odoGo, nullptr);
  auto* odo = odoGo->GetComponent<game::OdometerHUD>();
  odo->race = &race;
  odo->source = [] {
    game::OdometerHUD::Reading r;
    r.running = true;
    r.speedKmh = 128.f;
    r.rpm = 9000.f;
    r.gear = 3;
    return r;
  };

  const std::string path = testsupport::ArtifactsDir("visual") + "/race_markers.png";
  const int frames = 60;
  for (int frame = 0; frame < frames; ++frame) {
    App::Frame(1.f / 60.f);
    window_.PumpEvents();
    window_.BeginFrame();
    RenderSystem::RenderFrame();
    UiRenderer::DrawWithImGui();
    if (frame == frames - 1) {
      std::cout << "[ screenshot ] " << path << std::endl;
      ASSERT_TRUE(window_.SaveScreenshot(path));
    }
    window_.EndFrame();
  }
  Image im;
  ASSERT_TRUE(LoadPng(path, im));
  ASSERT_EQ(im.width, 1280);

  // The label sits where its world point projects, centred on the screen's middle line.
  ASSERT_TRUE(label->Visible());
  const glm::ivec2 expected = screen_probe::ScreenOf(*cam, indicator->transform().position(), im);
  EXPECT_NEAR(label->ScreenPoint().x, float(expected.x), 2.f);
  EXPECT_NEAR(label->ScreenPoint().y, float(expected.y), 2.f);
  // Its laid-out line on screen: white glyphs inside it, spread across its measured width.
  engine::Text* text = label->label();
  const UiRect box = text->GetComponent<RectTransform>()->ScreenRect();
  const TextLayout layout = text->Layout();
  ASSERT_EQ(layout.lines.size(), 1u);
  const float k = text->GetComponent<RectTransform>()->PixelScale().y;
  const float x0 = box.xMin + layout.lines[0].pieces[0].x * k, x1 = x0 + layout.lines[0].width * k;
  const float y0 = box.yMin + layout.lines[0].top * k, y1 = y0 + layout.lines[0].height * k;
  EXPECT_GT(x1 - x0, 60.f) << "a 1.6 m line 36 m away reads at a legible size";
  const int inLine = Count(im, int(x0) - 2, int(y0) - 2, int(x1) + 2, int(y1) + 2, White);
  EXPECT_GT(inLine, 300) << "the stage label is drawn";
  EXPECT_GT(Count(im, int(x0), int(y0), int((x0 + x1) / 2), int(y1), White), 100) << "its left half";
  EXPECT_GT(Count(im, int((x0 + x1) / 2), int(y0), int(x1), int(y1), White), 100) << "its right half";
  EXPECT_EQ(Count(im, 0, 0, im.width, int(y0) - 6, White), 0) << "nothing white above the label: only sky";
  // The gate's banner lies below the label, above the rider's eye.
  const glm::ivec2 banner = screen_probe::ScreenOf(*cam, {0.f, 7.5f, 36.f}, im);
  EXPECT_GT(float(banner.y), y1) << "the label stands over the banner";

  // The odometer: the speed and gear numbers where the layout puts them.
  ASSERT_EQ(odo->lblSpeed->text, "128");
  ASSERT_EQ(odo->lblGear->text, "4");
  const UiRect speed = odo->lblSpeed->GetComponent<RectTransform>()->ScreenRect();
  const UiRect gear = odo->lblGear->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GT(Count(im, int(speed.xMin), int(speed.yMin), int(speed.xMax), int(speed.yMax), White), 250);
  EXPECT_GT(Count(im, int(gear.xMin), int(gear.yMin), int(gear.xMax), int(gear.yMax), White), 60);
  EXPECT_GT(speed.xMin, im.width * 0.5f) << "the widget stands at the bottom right";
  EXPECT_GT(speed.yMin, im.height * 0.5f);
  // The speed needle points at 128 of 0..300 km/h: lime along that direction from its pivot.
  auto* needle = odo->speedNeedle->GetComponent<game::GaugeNeedle>();
  const UiRect dial = odo->speedNeedle->transform().parent()->gameObject()->GetComponent<RectTransform>()->ScreenRect();
  const float expectedAngle = 120.f + (128.f / 300.f) * odo->speedAngleAmplitude;
  EXPECT_NEAR(needle->AngleDegrees(), expectedAngle, 1.f);
  const glm::vec2 c = dial.center();
  const float a = glm::radians(expectedAngle + 90.f), r = dial.width() * 0.3f;
  const glm::ivec2 along(int(c.x + r * std::cos(a)), int(c.y - r * std::sin(a)));
  EXPECT_GT(Count(im, along.x - 3, along.y - 3, along.x + 4, along.y + 4, Lime), 10)
      << "the lime needle at " << along.x << ", " << along.y;
  const glm::ivec2 away(int(c.x - r * std::cos(a)), int(c.y + r * std::sin(a)));
  EXPECT_EQ(Count(im, away.x - 3, away.y - 3, away.x + 4, away.y + 4, Lime), 0) << "and not the other way";
}

}  // namespace
