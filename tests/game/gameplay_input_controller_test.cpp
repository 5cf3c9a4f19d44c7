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

// Puts a keyboard, a gamepad and an accelerometer under script and checks what the input
// controller makes of them. A test sets device state, calls Update to begin an input frame and
// then reads the controller's values; device kind changes and the race's events arrive through
// subscriptions without such a frame. The controller finds the race's events through a static
// pointer and its actions through the content catalog, so both must be in place before it is
// created and started. The fake events let a test stop, reset or resurrect a race with no race
// running.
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
  // Upright gives (0, -1, 0); 10 degrees to the right moves x to about 0.17.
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
    // Has to be set before the Step that runs Start, where the controller subscribes.
    GameplayInputController::SetGameplayEvents(&events_);
    kb_ = ScriptedDevice::Keyboard();
    pad_ = ScriptedDevice::Gamepad({"XInputController"});
    accel_ = ScriptedDevice::Accelerometer();
    rig_ = engine::GameObject::Create("Rig");
    gic_ = rig_->AddComponent<GameplayInputController>();
    Step();  // Start: subscribes to the race's events
  }
  void TearDown() override {
    // The pointer is static and events_ dies with this fixture, so it is cleared before anything
    // else is torn down.
    GameplayInputController::SetGameplayEvents(nullptr);
    EngineFixture::TearDown();
    Input::Reset();
  }
  // Values that depend on a frame, such as "pressed now", move on only here; a test calls it after
  // changing a device and before reading the controller.
  void Update() { Input::BeginFrame(); }
  void SetTilt(glm::vec3 v) { accel_.SetVector3("acceleration", v); }

  FakeGameplayEvents events_;
  ScriptedDevice kb_, pad_, accel_;
  engine::GameObject* rig_ = nullptr;
  GameplayInputController* gic_ = nullptr;
};

TEST_F(GameplayInput, CreatedControllerIsTheInstanceWithItsActions) {
  EXPECT_EQ(GameplayInputController::Instance(), gic_);
  ASSERT_TRUE(gic_->inputSystemActions && gic_->inputSystemActions->asset());
  // A new controller reads no player input until EnablePlayerInput is called.
  EXPECT_FALSE(gic_->PlayerInputEnabled());
  EXPECT_TRUE(log_.Errors().empty());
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
  // Set before EnablePlayerInput, which switches the Tilt action on according to this setting.
  GameConfig::SetControlSetToGyro(c.gyro);
  gic_->EnablePlayerInput();
  for (const char* k : c.keys) kb_.Press(k);
  pad_.SetVector("leftStick", {c.stick, 0.f});
  gic_->SetTouchLeft(c.touchLeft);
  gic_->SetTouchRight(c.touchRight);
  if (!std::isnan(c.tiltDegrees)) {
    // Reported whatever the setting: with tilt off the sensor is on only because we say so.
    Input::EnableDevice(accel_.device());
    SetTilt(Tilted(c.tiltDegrees));
    if (!c.gyro) {
      // Forces the action on as well, so in the "tilt off" row a real 10 degree value is available
      // and the controller itself has to leave it out of the sum.
      gic_->inputSystemActions->Player().Tilt().Enable();
    }
  }
  Update();
  EXPECT_NEAR(gic_->LateralMovement(), c.expected, 1e-4f) << c.name;
}

// Tilt reaches full steering at 5 degrees: -2.5 gives -0.5, and 10 is clamped to 1. The sources
// are added before the clamp, so 0.3 from the stick and -0.5 from the tilt give -0.2, opposite
// arrows cancel out, and an arrow with a key the same way stays at 1 instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Combinations, GameplayInputLateral,
    ::testing::Values(LateralCase{"both arrows", {}, 0.f, true, true, false, NAN, 0.f},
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
  auto& acts = *gic_->inputSystemActions;
  struct Row {
    const char* step;
    // The UI map, the Player map as seen through Accelerate, the Tilt action, the accelerometer
    // itself, and the controller's own flag. They are separate columns because the steps below do
    // not switch them together.
    bool ui, player, tilt, sensor, playerInput;
  };
  // Turning the setting on (in the settings menu) switches the sensor on at once; the menu's UI
  // map keeps the Player map, and with it the Tilt action, off.
  GameConfig::SetControlSetToGyro(true);
  gic_->EnableUIInput();
  Row menus{"menus", true, false, false, true, false};
  auto check = [&](const Row& r) {
    EXPECT_EQ(acts.UI().enabled(), r.ui) << r.step;
    EXPECT_EQ(acts.Player().Accelerate().enabled(), r.player) << r.step;
    EXPECT_EQ(acts.Player().Tilt().enabled(), r.tilt) << r.step;
    EXPECT_EQ(accel_.device()->enabled(), r.sensor) << r.step;
    EXPECT_EQ(gic_->PlayerInputEnabled(), r.playerInput) << r.step;
  };
  check(menus);
  gic_->EnablePlayerInput();
  check({"race with tilt", false, true, true, true, true});
  gic_->EnableUIInput();  // the pause screen: the flag and the sensor stay as they were
  check({"pause", true, false, false, true, true});
  gic_->EnablePlayerInput();
  GameConfig::SetControlSetToGyro(false);  // the setting switches tilt off at once
  check({"tilt turned off", false, true, false, false, true});
  GameConfig::SetControlSetToGyro(true);
  check({"tilt turned on", false, true, true, true, true});
  // Stops everything, the sensor included, although the tilt setting is still on; the UI map is
  // not switched on in its place.
  gic_->DisablePlayerInput();
  check({"race over", false, false, false, false, false});
}

TEST_F(GameplayInput, ValuesReadTheirActions) {
  gic_->EnablePlayerInput();
  kb_.Press("w");
  kb_.Press("space");
  kb_.Press("f");
  kb_.Press("tab");
  pad_.Press("dpad/up");
  pad_.Press("start");
  Update();
  EXPECT_TRUE(gic_->Accelerate());
  EXPECT_TRUE(gic_->Brake());
  EXPECT_TRUE(gic_->ActivateBooster());
  EXPECT_TRUE(gic_->ChangeBooster());
  EXPECT_TRUE(gic_->FillBooster());
  EXPECT_TRUE(gic_->Pause());
  // No device has changed, so this frame tells held actions from those that answer only in the
  // frame of the press.
  Update();
  EXPECT_TRUE(gic_->Accelerate()) << "held";
  EXPECT_FALSE(gic_->ActivateBooster()) << "pressed in one frame only";
  EXPECT_FALSE(gic_->Pause());

  // Swaps the Player map for the UI map; from here on the left stick is read through Dpad.
  gic_->EnableUIInput();
  kb_.Release("w");
  Update();
  EXPECT_FALSE(gic_->Accelerate());
  pad_.SetVector("leftStick", {0.f, -1.f});
  kb_.Press("enter");
  Update();
  EXPECT_EQ(gic_->Dpad(), glm::vec2(0.f, -1.f));
  EXPECT_TRUE(gic_->Submit());
}

TEST_F(GameplayInput, EscapeThatPausesDoesNotAlsoCancelThePause) {
  gic_->EnablePlayerInput();
  kb_.Press("escape");
  Update();
  ASSERT_TRUE(gic_->Pause());
  // Escape is bound to both Pause and Cancel and is still down when the UI map comes on. If
  // enabling the map counted a held key as a new press, the pause screen would close as soon as it
  // opened.
  gic_->EnableUIInput();  // the pause screen opens in the same frame
  EXPECT_FALSE(gic_->Cancel());
  Update();
  EXPECT_FALSE(gic_->Cancel()) << "still the same press";
  // The release needs a frame of its own, so that the next press counts as a new one.
  kb_.Release("escape");
  Update();
  kb_.Press("escape");
  Update();
  EXPECT_TRUE(gic_->Cancel());
}

TEST_F(GameplayInput, DeviceKindFollowsTheLastButtonPress) {
  std::vector<DeviceID> changes;
  auto sub = gic_->onInputChanged.Subscribe([&](DeviceID id) { changes.push_back(id); });
  ScriptedDevice touch = ScriptedDevice::Touchscreen();
  // The change is raised by the press itself, so no Update is needed in this test.
  kb_.Press("w");
  EXPECT_TRUE(changes.empty()) << "already KeyboardMouse";
  pad_.Press("buttonSouth");
  // The second press on the same gamepad changes nothing and is not reported again.
  pad_.Press("buttonEast");
  pad_.SetVector("leftStick", {1, 0});
  EXPECT_EQ(changes, std::vector<DeviceID>{DeviceID::Gamepad});
  touch.Touch(0, {5, 5}, true);  // never Touch
  EXPECT_EQ(changes, (std::vector<DeviceID>{DeviceID::Gamepad, DeviceID::KeyboardMouse}));
  EXPECT_EQ(gic_->deviceId(), DeviceID::KeyboardMouse);
}

TEST_F(GameplayInput, ArrowsAreClearedWhenTheRaceStopsResetsOrResurrects) {
  // Both arrows are set again before each event, because the event before it has cleared them.
  auto hold = [&] {
    gic_->SetTouchLeft(true);
    gic_->SetTouchRight(true);
  };
  auto cleared = [&] { return !gic_->touchLeft && !gic_->touchRight; };
  hold();
  events_.status.Raise(true);
  EXPECT_FALSE(cleared()) << "a race starting keeps them";
  events_.status.Raise(false);
  EXPECT_TRUE(cleared());
  hold();
  events_.reset.Raise();
  EXPECT_TRUE(cleared());
  hold();
  events_.resurrect.Raise();
  EXPECT_TRUE(cleared());
}

TEST_F(GameplayInput, DestroyedControllerLetsGoOfEverything) {
  gic_->EnablePlayerInput();
  engine::World::Destroy(rig_);
  // The destroy takes effect in this step; the checks after it look for what the controller left
  // behind.
  Step();
  EXPECT_EQ(GameplayInputController::Instance(), nullptr);
  EXPECT_FALSE(events_.status.HasSubscribers());
  EXPECT_FALSE(GameConfig::OnControlSetToGyroChanged.HasSubscribers());
  pad_.Press("buttonSouth");  // the press stream no longer reaches it
  // The setting's event is static and outlives the controller, so a handler still attached would
  // run on a destroyed object here.
  GameConfig::SetControlSetToGyro(true);
  Update();
}

TEST_F(GameplayInput, LaterControllerBecomesTheInstance) {
  auto* second = engine::GameObject::Create("Rig2")->AddComponent<GameplayInputController>();
  EXPECT_EQ(GameplayInputController::Instance(), second);
  // The older controller may clear the instance only if it is still the instance; clearing it
  // regardless would leave the newer one unreachable.
  engine::World::Destroy(rig_);
  Step();
  EXPECT_EQ(GameplayInputController::Instance(), second) << "destroying the older one keeps the newer";
}

TEST(GameplayInputActions, MissingMapsAndActionsAreLoggedAndReadNothing) {
  // This test runs without the fixture, so it resets the input state itself, here and at the end.
  Input::Reset();
  testing_support::LogCapture log;
  // Has one map with one action, so every other lookup has to be logged and give an action that
  // can be used but does nothing.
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
  // This call makes the first lookup of the scheme, so the message that was absent above appears
  // now.
  EXPECT_TRUE(partial.GamepadScheme().name.empty());
  EXPECT_TRUE(log.Contains("no control scheme 'Gamepad'"));
  EXPECT_THROW(partial.FindAction("Tilt", true), std::out_of_range);

  // JSON that cannot be parsed leaves no asset, yet the maps and actions can still be called and
  // stay off.
  ISActions broken("{");
  EXPECT_TRUE(log.Contains("the input actions are broken"));
  EXPECT_EQ(broken.asset(), nullptr);
  broken.Player().Enable();
  EXPECT_FALSE(broken.Player().Accelerate().enabled());
  // The "w" key was not released, so Accelerate reads as not pressed because of Dispose and not
  // because of the device.
  partial.Dispose();
  EXPECT_FALSE(partial.Player().Accelerate().IsPressed());
  Input::Reset();
}

}  // namespace
