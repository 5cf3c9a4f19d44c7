// The rider's input controller on scripted devices: the lateral value from keys, sticks, arrows
// and tilt; the map switches; the tilt setting; the device kind; the arrows cleared by the race's
// events; the key that pauses a race not also cancelling the pause screen.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/input/scripted_device.h"
#include "game/core/game_config.h"
#include "game/race/gameplay_input_controller.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using engine::Input;
using engine::ScriptedDevice;
using DeviceID = GameplayInputController::DeviceID;

struct FakeGameplayEvents : GameplayInputEvents {
  engine::Event<bool> status;
  engine::Event<> reset, resurrect;
  engine::Event<bool>& GameplayStatusChange() override { return status; }
  engine::Event<>& GameReset() override { return reset; }
  engine::Event<>& PlayerResurrect() override { return resurrect; }
};

// A device tilted `degrees` to the right, held upright.
glm::vec3 Tilted(float degrees) {
  float r = degrees * 3.14159265f / 180.f;
  return {std::sin(r), -std::cos(r), 0.f};
}

class GameplayInput : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    Input::Reset();
    // The action asset's entry, whether or not the repository catalog lists it yet.
    engine::Content::AddEntry({ISActions::kAddress, "", "TextAsset", "input/gameplay_actions.json"});
    GameplayInputController::SetGameplayEvents(&events);
    kb = ScriptedDevice::Keyboard();
    pad = ScriptedDevice::Gamepad({"XInputController"});
    accel = ScriptedDevice::Accelerometer();
    rig = engine::GameObject::Create("Rig");
    gic = rig->AddComponent<GameplayInputController>();
    Step();  // Start: subscribes to the race's events
  }
  void TearDown() override {
    GameplayInputController::SetGameplayEvents(nullptr);
    EngineFixture::TearDown();
    Input::Reset();
  }
  void Update() { Input::BeginFrame(); }
  void SetTilt(glm::vec3 v) { accel.SetVector3("acceleration", v); }

  FakeGameplayEvents events;
  ScriptedDevice kb, pad, accel;
  engine::GameObject* rig = nullptr;
  GameplayInputController* gic = nullptr;
};

TEST_F(GameplayInput, CreatedControllerIsTheInstanceWithItsActions) {
  EXPECT_EQ(GameplayInputController::Instance(), gic);
  ASSERT_TRUE(gic->inputSystemActions && gic->inputSystemActions->asset());
  EXPECT_FALSE(gic->PlayerInputEnabled());
  EXPECT_TRUE(log.Errors().empty());
}

struct LateralCase {
  const char* name;
  std::vector<const char*> keys;
  float stick;
  bool touchLeft, touchRight;
  bool gyro;
  float tiltDegrees;  // NAN: the accelerometer reports nothing
  float expected;
};

class GameplayInputLateral : public GameplayInput, public ::testing::WithParamInterface<LateralCase> {};

TEST_P(GameplayInputLateral, SumOfActionArrowsAndTiltClamped) {
  const LateralCase& c = GetParam();
  GameConfig::SetControlSetToGyro(c.gyro);
  gic->EnablePlayerInput();
  for (const char* k : c.keys) kb.Press(k);
  pad.SetVector("leftStick", {c.stick, 0.f});
  gic->SetTouchLeft(c.touchLeft);
  gic->SetTouchRight(c.touchRight);
  if (!std::isnan(c.tiltDegrees)) {
    // Reported whatever the setting: with tilt off the sensor is on only because we say so.
    Input::EnableDevice(accel.device());
    SetTilt(Tilted(c.tiltDegrees));
    if (!c.gyro) {
      gic->inputSystemActions->Player().Tilt().Enable();
    }
  }
  Update();
  EXPECT_NEAR(gic->LateralMovement(), c.expected, 1e-4f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, GameplayInputLateral,
    ::testing::Values(
        LateralCase{"both arrows", {}, 0.f, true, true, false, NAN, 0.f},
        LateralCase{"left arrow", {}, 0.f, true, false, false, NAN, -1.f},
        LateralCase{"arrow and key same way", {"d"}, 0.f, false, true, false, NAN, 1.f},
        LateralCase{"arrow left key right", {"d"}, 0.f, true, false, false, NAN, 0.f},
        LateralCase{"half stick", {}, 0.5f, false, false, false, NAN, 0.5f},
        LateralCase{"tilt 10 degrees", {}, 0.f, false, false, true, 10.f, 1.f},
        LateralCase{"tilt -2.5 degrees", {}, 0.f, false, false, true, -2.5f, -0.5f},
        LateralCase{"tilt plus stick", {}, 0.3f, false, false, true, -2.5f, -0.2f},
        LateralCase{"tilt off", {}, 0.f, false, false, false, 10.f, 0.f},
        LateralCase{"tilt on, sensor silent", {}, 0.f, false, false, true, NAN, 0.f}),
    testing_support::CaseName());

TEST_F(GameplayInput, ModeSwitches) {
  auto& acts = *gic->inputSystemActions;
  struct Row {
    const char* step;
    bool ui, player, tilt, sensor, playerInput;
  };
  // Turning the setting on (in the settings menu) switches the sensor on at once; the menu's UI
  // map keeps the Player map, and with it the Tilt action, off.
  GameConfig::SetControlSetToGyro(true);
  gic->EnableUIInput();
  Row menus{"menus", true, false, false, true, false};
  auto check = [&](const Row& r) {
    EXPECT_EQ(acts.UI().enabled(), r.ui) << r.step;
    EXPECT_EQ(acts.Player().Accelerate().enabled(), r.player) << r.step;
    EXPECT_EQ(acts.Player().Tilt().enabled(), r.tilt) << r.step;
    EXPECT_EQ(accel.device()->enabled(), r.sensor) << r.step;
    EXPECT_EQ(gic->PlayerInputEnabled(), r.playerInput) << r.step;
  };
  check(menus);
  gic->EnablePlayerInput();
  check({"race with tilt", false, true, true, true, true});
  gic->EnableUIInput();  // the pause screen: the flag and the sensor stay as they were
  check({"pause", true, false, false, true, true});
  gic->EnablePlayerInput();
  GameConfig::SetControlSetToGyro(false);  // the setting switches tilt off at once
  check({"tilt turned off", false, true, false, false, true});
  GameConfig::SetControlSetToGyro(true);
  check({"tilt turned on", false, true, true, true, true});
  gic->DisablePlayerInput();
  check({"race over", false, false, false, false, false});
}

TEST_F(GameplayInput, ValuesReadTheirActions) {
  gic->EnablePlayerInput();
  kb.Press("w");
  kb.Press("space");
  kb.Press("f");
  kb.Press("tab");
  pad.Press("dpad/up");
  pad.Press("start");
  Update();
  EXPECT_TRUE(gic->Accelerate());
  EXPECT_TRUE(gic->Brake());
  EXPECT_TRUE(gic->ActivateBooster());
  EXPECT_TRUE(gic->ChangeBooster());
  EXPECT_TRUE(gic->FillBooster());
  EXPECT_TRUE(gic->Pause());
  Update();
  EXPECT_TRUE(gic->Accelerate()) << "held";
  EXPECT_FALSE(gic->ActivateBooster()) << "pressed in one frame only";
  EXPECT_FALSE(gic->Pause());

  gic->EnableUIInput();
  kb.Release("w");
  Update();
  EXPECT_FALSE(gic->Accelerate());
  pad.SetVector("leftStick", {0.f, -1.f});
  kb.Press("enter");
  Update();
  EXPECT_EQ(gic->Dpad(), glm::vec2(0.f, -1.f));
  EXPECT_TRUE(gic->Submit());
}

TEST_F(GameplayInput, EscapeThatPausesDoesNotAlsoCancelThePause) {
  gic->EnablePlayerInput();
  kb.Press("escape");
  Update();
  ASSERT_TRUE(gic->Pause());
  gic->EnableUIInput();  // the pause screen opens in the same frame
  EXPECT_FALSE(gic->Cancel());
  Update();
  EXPECT_FALSE(gic->Cancel()) << "still the same press";
  kb.Release("escape");
  Update();
  kb.Press("escape");
  Update();
  EXPECT_TRUE(gic->Cancel());
}

TEST_F(GameplayInput, DeviceKindFollowsTheLastButtonPress) {
  std::vector<DeviceID> changes;
  auto sub = gic->onInputChanged.Subscribe([&](DeviceID id) { changes.push_back(id); });
  ScriptedDevice touch = ScriptedDevice::Touchscreen();
  kb.Press("w");
  EXPECT_TRUE(changes.empty()) << "already KeyboardMouse";
  pad.Press("buttonSouth");
  pad.Press("buttonEast");
  pad.SetVector("leftStick", {1, 0});
  EXPECT_EQ(changes, std::vector<DeviceID>{DeviceID::Gamepad});
  touch.Touch(0, {5, 5}, true);  // never Touch
  EXPECT_EQ(changes, (std::vector<DeviceID>{DeviceID::Gamepad, DeviceID::KeyboardMouse}));
  EXPECT_EQ(gic->deviceId(), DeviceID::KeyboardMouse);
}

TEST_F(GameplayInput, ArrowsAreClearedWhenTheRaceStopsResetsOrResurrects) {
  auto hold = [&] {
    gic->SetTouchLeft(true);
    gic->SetTouchRight(true);
  };
  auto cleared = [&] { return !gic->touchLeft && !gic->touchRight; };
  hold();
  events.status.Raise(true);
  EXPECT_FALSE(cleared()) << "a race starting keeps them";
  events.status.Raise(false);
  EXPECT_TRUE(cleared());
  hold();
  events.reset.Raise();
  EXPECT_TRUE(cleared());
  hold();
  events.resurrect.Raise();
  EXPECT_TRUE(cleared());
}

TEST_F(GameplayInput, DestroyedControllerLetsGoOfEverything) {
  gic->EnablePlayerInput();
  engine::World::Destroy(rig);
  Step();
  EXPECT_EQ(GameplayInputController::Instance(), nullptr);
  EXPECT_FALSE(events.status.HasSubscribers());
  EXPECT_FALSE(GameConfig::OnControlSetToGyroChanged.HasSubscribers());
  pad.Press("buttonSouth");  // the press stream no longer reaches it
  GameConfig::SetControlSetToGyro(true);
  Update();
}

TEST_F(GameplayInput, LaterControllerBecomesTheInstance) {
  auto* second = engine::GameObject::Create("Rig2")->AddComponent<GameplayInputController>();
  EXPECT_EQ(GameplayInputController::Instance(), second);
  engine::World::Destroy(rig);
  Step();
  EXPECT_EQ(GameplayInputController::Instance(), second) << "destroying the older one keeps the newer";
}

TEST(GameplayInputActions, MissingMapsAndActionsAreLoggedAndReadNothing) {
  Input::Reset();
  testing_support::LogCapture log;
  ISActions partial(R"({"maps": [{"name": "Player", "actions": [{"name": "Accelerate", "type": "Button"}],
      "bindings": [{"path": "<Keyboard>/w", "action": "Accelerate"}]}]})");
  EXPECT_TRUE(log.Contains("no map 'UI'"));
  EXPECT_TRUE(log.Contains("no action 'Tilt'"));
  EXPECT_FALSE(log.Contains("no control scheme 'Gamepad'")) << "schemes are looked up on first use";
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  partial.Player().Enable();
  partial.UI().Enable();  // no map: nothing happens
  kb.Press("w");
  kb.Press("escape");
  Input::BeginFrame();
  EXPECT_TRUE(partial.Player().Accelerate().IsPressed());
  EXPECT_FALSE(partial.Player().Pause().IsPressed());
  EXPECT_FALSE(partial.UI().Cancel().enabled());
  EXPECT_TRUE(partial.GamepadScheme().name.empty());
  EXPECT_TRUE(log.Contains("no control scheme 'Gamepad'"));
  EXPECT_THROW(partial.FindAction("Tilt", true), std::out_of_range);

  ISActions broken("{");
  EXPECT_TRUE(log.Contains("the input actions are broken"));
  EXPECT_EQ(broken.asset(), nullptr);
  broken.Player().Enable();
  EXPECT_FALSE(broken.Player().Accelerate().enabled());
  partial.Dispose();
  EXPECT_FALSE(partial.Player().Accelerate().IsPressed());
  Input::Reset();
}

}  // namespace
