// The start line from the player's camera, in a real window under Xvfb: the real boot and main
// scenes, the real road, rig and bike. Before the road is laid the camera shows nothing of the
// world; then, for a start in every environment, nothing below the horizon is the clear colour
// (road, dressing, ground and sky run on behind the rider and out to the horizon) and the rider
// sits on the bike, also when the bike leans. Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <iostream>
#include <string>

#include "engine/app/app.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "game/core/config/balance_records.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_references.h"
#include "game/register_types.h"
#include "game/world/road_view.h"
#include "game/world/world_generator.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"
#include "tests/visual/screen_probe.h"

using namespace game;

namespace {

using screen_probe::At;
using screen_probe::Px;
using screen_probe::ScreenOf;

// What the window shows where nothing is drawn, and the chase camera's background.
const Px kBackdrop{20, 28, 46};

bool Near(const uint8_t* p, const Px& c, int tolerance = 3) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

class StartLineVisual : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::PrepareDataFolder(data);
    engine::AppOptions o;
    o.headless = true;
    o.dataDir = data.path();
    o.contentDir = testing_support::RepoContentDir();
    ASSERT_TRUE(engine::App::Startup(o, RegisterGameTypes));
    started = true;
    engine::WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window.Open(wo));
    engine::RenderSystem::Init();
    ASSERT_TRUE(engine::RenderSystem::HasGL());
  }
  void TearDown() override {
    if (started) engine::App::Shutdown();
    engine::RenderSystem::Shutdown();
    window.Close();
    engine::RenderSettings::Reset();
    WorldLinks::Get() = WorldLinks();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::App::Frame(1.f / 60.f);
  }
  bool StepUntil(const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) Step();
    return done();
  }
  engine::Image Shoot(const std::string& name) {
    window.PumpEvents();
    window.BeginFrame();
    engine::RenderSystem::RenderFrame();
    std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
    std::cout << "[ screenshot ] " << path << std::endl;
    EXPECT_TRUE(window.SaveScreenshot(path));
    window.EndFrame();
    engine::Image im;
    EXPECT_TRUE(engine::LoadPng(path, im));
    return im;
  }
  static Px Background(const engine::Camera& cam) {
    auto byte = [](float f) { return int(std::lround(f * 255.f)); };
    return {byte(cam.backgroundColor.r), byte(cam.backgroundColor.g), byte(cam.backgroundColor.b)};
  }
  // Pixels at or below row `fromY` that show either clear colour.
  static int ClearPixelsFrom(const engine::Image& im, int fromY, const Px& background) {
    int n = 0;
    for (int y = std::max(0, fromY); y < im.height; ++y)
      for (int x = 0; x < im.width; ++x) {
        const uint8_t* p = &im.pixels[im.Offset(x, y)];
        // The backdrop exactly: the city's baked arcade shade is one step off it.
        n += Near(p, background) || Near(p, kBackdrop, 0);
      }
    return n;
  }

  testing_support::TempDir data;
  engine::Window window;
  bool started = false;
};

TEST_F(StartLineVisual, NothingOfTheWorldBeforeTheRoadThenEveryEnvironmentRunsOnBehindTheRider) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  // The main scene's first frame: its camera is there, its road is not.
  ASSERT_TRUE(StepUntil([] { return !engine::World::FindObjectsOfType<RoadView>().empty(); }, 60 * 60));
  ASSERT_FALSE(WorldGenerator::Instance() && WorldGenerator::Instance()->RoadReady());
  RoadView* view = engine::World::FindObjectsOfType<RoadView>().front();
  engine::Camera* cam = view->gameObject()->GetComponent<engine::Camera>();
  ASSERT_TRUE(cam);
  const Px background = Background(*cam);
  {
    engine::Image im = Shoot("start_line_before_road");
    ASSERT_EQ(im.width, 1280);
    EXPECT_GE(ClearPixelsFrom(im, 0, background), im.width * im.height * 99 / 100) << "the world shows before its road";
  }
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));

  LevelData level;
  level.levelLength = 3000;
  WorldLinks::Get().currentLevelData = [&level] { return &level; };
  for (const char* env : {"city", "suburbs", "coast", "desert", "mountain"}) {
    SCOPED_TRACE(env);
    level.environments = {env};
    bool reset = false;
    auto task = ManagerGameplay::Instance()->ResetGameplay([&reset] { reset = true; });
    ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60)) << "the reset did not finish";
    Step(2);
    ASSERT_EQ(WorldGenerator::Instance()->CurrentEnvironment(), env);
    ASSERT_TRUE(view->Showing());
    PlayerController* rig = PlayerController::Instance();
    engine::GameObject* bike = rig->PlayerGraphics();
    engine::GameObject* rider = rig->RiderGraphics();
    ASSERT_TRUE(bike && rider);

    engine::Image im = Shoot(std::string("start_line_") + env);
    const glm::vec3 eye = cam->transform().position();
    const int horizon = ScreenOf(*cam, eye + glm::vec3(0.f, 0.f, 100000.f), im).y;
    ASSERT_GT(horizon, 0);
    ASSERT_LT(horizon, im.height / 2);
    EXPECT_EQ(ClearPixelsFrom(im, horizon + 2, background), 0)
        << "the clear colour shows below the horizon (row " << horizon << ")";

    // The rider's yellow helmet above the bike, the bike's dark rear tyre below it.
    const glm::vec3 helmetAt = rider->transform().TransformPoint({0.f, 1.58f, 0.02f});
    const Px helmet = At(im, ScreenOf(*cam, helmetAt, im));
    EXPECT_GT(helmet.r, helmet.b + 40) << "helmet " << helmet;
    EXPECT_GT(helmet.g, helmet.b + 25) << "helmet " << helmet;
    auto* references = bike->GetComponent<VehicleReferences>();
    ASSERT_TRUE(references && references->wheels.size() == 2 && references->wheels[1]);
    const glm::ivec2 tyreAt = ScreenOf(*cam, references->wheels[1]->transform().position(), im);
    EXPECT_GT(tyreAt.y, ScreenOf(*cam, helmetAt, im).y + 40);
    EXPECT_LT(At(im, tyreAt).Sum(), helmet.Sum() - 150) << "rear tyre " << At(im, tyreAt);

    if (std::string(env) == "desert") {
      // Leaning 7 degrees to the right, as the effects will lean it: the rider goes with the bike.
      bike->transform().localRotation = glm::angleAxis(glm::radians(-7.f), glm::vec3(0.f, 0.f, 1.f));
      engine::Image leaned = Shoot("start_line_desert_leaning");
      const glm::vec3 leanedHelmetAt = rider->transform().TransformPoint({0.f, 1.58f, 0.02f});
      const glm::ivec2 at = ScreenOf(*cam, leanedHelmetAt, leaned);
      EXPECT_GT(at.x, ScreenOf(*cam, helmetAt, im).x + 8) << "the helmet stayed upright";
      const Px leanedHelmet = At(leaned, at);
      EXPECT_GT(leanedHelmet.r, leanedHelmet.b + 40) << "leaning helmet " << leanedHelmet;
      EXPECT_GT(leanedHelmet.g, leanedHelmet.b + 25) << "leaning helmet " << leanedHelmet;
      bike->transform().localRotation = glm::quat(1.f, 0.f, 0.f, 0.f);
    }
  }
}

}  // namespace
