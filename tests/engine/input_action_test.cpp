// The action system over scripted devices: the game's action asset as stored in content (every
// binding of both maps, composites, schemes), enabling rules, pressed-this-frame, parse errors,
// the press stream and device removal.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "engine/input/scripted_device.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::DeviceKind;
using engine::Input;
using engine::InputAction;
using engine::InputActionAsset;
using engine::ScriptedDevice;

const char* kBigben = "Bigben Interactive Revolution Unlimited Pro Controller";

// If the file cannot be opened the result is an empty string, which then shows up as a parse
// failure in SetUp.
std::string GameActionsJson() {
  std::ifstream in(std::string(LANESPLIT_SOURCE_DIR) + "/content/input/gameplay_actions.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A field left empty does not narrow the match: a mask with just a path finds that path under any
// action, and one with just a group lets through the bindings of that group.
engine::InputBinding Mask(const std::string& path, const std::string& action = "", const std::string& groups = "") {
  engine::InputBinding b;
  b.path = path;
  b.action = action;
  b.groups = groups;
  return b;
}

// Loads the game's real action asset for each test, with the input system reset before and after.
// Devices, held keys and enabled maps therefore do not carry over from one test to the next.
class InputActions : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    std::string error;
    asset_ = InputActionAsset::FromJson(GameActionsJson(), error);
    ASSERT_TRUE(asset_) << error;
  }
  void TearDown() override {
    // The asset goes first, so none of its actions is still there when the input state is reset.
    asset_.reset();
    Input::Reset();
  }
  // The second argument makes a failed lookup throw instead of returning null, so the dereference
  // never sees a null pointer and a misspelt path ends the test with an exception.
  InputAction& A(const std::string& path) { return *asset_->FindAction(path, true); }
  // Which actions of a map are pressed now.
  std::set<std::string> Pressed(const std::string& map) {
    // The names come without the map's prefix, and the set makes comparisons independent of the
    // order in which the asset lists its actions.
    std::set<std::string> out;
    for (auto& a : asset_->FindActionMap(map)->actions())
      if (a->IsPressed()) out.insert(a->name());
    return out;
  }

  std::unique_ptr<InputActionAsset> asset_;
  // As a member it exists before SetUp runs, so it also collects what is logged while the asset
  // loads.
  testing_support::LogCapture log_;
};

TEST_F(InputActions, AssetHasBothMapsTheirActionsBindingsAndSchemes) {
  auto* player = asset_->FindActionMap("Player");
  auto* ui = asset_->FindActionMap("UI");
  ASSERT_TRUE(player && ui);
  std::vector<std::string> playerNames, uiNames;
  for (auto& a : player->actions()) playerNames.push_back(a->name());
  for (auto& a : ui->actions()) uiNames.push_back(a->name());
  // Vectors are compared here, so the order of the actions matters as well as their names.
  EXPECT_EQ(playerNames, (std::vector<std::string>{"Accelerate", "LateralMovement", "Brake", "ActivateBooster",
                                                   "FillBooster", "ChangeBooster", "Tilt", "Pause"}));
  EXPECT_EQ(uiNames, (std::vector<std::string>{"Navigate", "Submit", "Cancel"}));
  // These totals are tied to the content file; adding or removing a binding there means changing
  // them here.
  EXPECT_EQ(player->bindings().size(), 34u);
  EXPECT_EQ(ui->bindings().size(), 30u);
  EXPECT_EQ(A("Player/Tilt").type(), engine::InputActionType::Value);
  EXPECT_TRUE(A("Player/Tilt").initialStateCheck());
  EXPECT_EQ(A("UI/Navigate").type(), engine::InputActionType::PassThrough);

  std::vector<std::string> schemes;
  for (auto& s : asset_->controlSchemes()) {
    schemes.push_back(s.name);
    EXPECT_EQ(s.bindingGroup, s.name);
  }
  EXPECT_EQ(schemes, (std::vector<std::string>{"Keyboard&Mouse", "Gamepad", "Touch", "Joystick", "XR"}));

  // Each id goes into the set while the counter goes up by one. A repeated id would leave the set
  // smaller than the count, whether the clash is within a map or between maps, actions and
  // bindings.
  std::set<std::string> ids;
  size_t count = 0;
  for (auto& m : asset_->actionMaps()) {
    ids.insert(m->id());
    ++count;
    // The comma joins both steps into one statement, so the counter is raised for each action
    // without braces.
    for (auto& a : m->actions()) ids.insert(a->id()), ++count;
    for (auto& b : m->bindings()) {
      ids.insert(b.id), ++count;
      // The game's bindings use plain controls with no interactions or processors, so the expected
      // values in the later tests are the raw device values.
      EXPECT_TRUE(b.interactions.empty() && b.processors.empty());
    }
  }
  EXPECT_EQ(ids.size(), count) << "ids are unique";
  EXPECT_TRUE(log_.Errors().empty());
  EXPECT_FALSE(log_.Contains("[INPUT]")) << "the game's asset loads without a warning";
}

// Every plain binding of both maps: pressing its control presses its action and nothing else of
// the map.
struct ButtonCase {
  // The part before the slash picks the map to enable, the part after it is the name expected in
  // the set of pressed actions.
  const char* action;  // "Map/Action"
  DeviceKind kind;
  const char* layout;  // extra layout of the device ("" for none)
  const char* control;
};

// Joins the asset fixture with the parameter interface, so each row of the table gets a freshly
// loaded asset and a reset input system.
class InputActionButtons : public InputActions, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(InputActionButtons, ControlPressesItsActionOnly) {
  const ButtonCase& c = GetParam();
  std::string layout = c.layout;
  // Three kinds of device come out of one string. A "HID::" prefix of five characters is cut off
  // and the rest names a joystick; an empty string gives a plain device of the kind; anything else
  // is added as an extra layout.
  ScriptedDevice d = layout.rfind("HID::", 0) == 0 ? ScriptedDevice::HidJoystick(layout.substr(5))
                     : layout.empty()              ? ScriptedDevice::Add(c.kind)
                                                   : ScriptedDevice::Add(c.kind, "", {layout});
  std::string path = c.action;
  std::string map = path.substr(0, path.find('/'));
  // Just the map under test is enabled. Some controls are bound in both maps, such as escape for
  // Pause and Cancel.
  asset_->FindActionMap(map)->Enable();
  // One update passes with nothing held, because a control that is already down when its map is
  // enabled does not act until it has been released.
  Input::BeginFrame();
  EXPECT_TRUE(Pressed(map).empty());

  d.Press(c.control);
  Input::BeginFrame();
  // Comparing the whole set catches a second action on the same control, not just a missing one.
  // For "Player/Brake" the expected set is {"Brake"}.
  EXPECT_EQ(Pressed(map), std::set<std::string>{path.substr(path.find('/') + 1)});
  EXPECT_TRUE(A(path).WasPressedThisFrame());
  // Nothing changes on the device before this update, so the action stays pressed while the
  // one-update flag drops.
  Input::BeginFrame();
  EXPECT_TRUE(A(path).IsPressed());
  EXPECT_FALSE(A(path).WasPressedThisFrame()) << "pressed-this-frame lasts one update";

  d.Release(c.control);
  Input::BeginFrame();
  EXPECT_FALSE(A(path).IsPressed());
  EXPECT_TRUE(A(path).WasReleasedThisFrame());
}

// The table rows keep bare pointers into this string, so it has to be a lasting object and must be
// defined above them. A temporary in its place would leave the pointers dangling by the time the
// tests run.
const std::string kHid = std::string("HID::") + kBigben;
// Rows with an empty layout use a plain device and so cover bindings that hold for the whole kind,
// such as the triggers and the dpad. Face buttons need a row for each pad family, since a plain
// gamepad does not match them.
INSTANTIATE_TEST_SUITE_P(
    PlayerAndUi, InputActionButtons,
    ::testing::Values(ButtonCase{"Player/Accelerate", DeviceKind::Keyboard, "", "w"},
                      ButtonCase{"Player/Accelerate", DeviceKind::Gamepad, "XInputController", "buttonSouth"},
                      ButtonCase{"Player/Accelerate", DeviceKind::Gamepad, "DualShockGamepad", "buttonSouth"},
                      ButtonCase{"Player/Accelerate", DeviceKind::Joystick, kHid.c_str(), "button2"},
                      ButtonCase{"Player/Accelerate", DeviceKind::Gamepad, "", "rightTrigger"},
                      ButtonCase{"Player/Brake", DeviceKind::Keyboard, "", "s"},
                      ButtonCase{"Player/Brake", DeviceKind::Keyboard, "", "space"},
                      ButtonCase{"Player/Brake", DeviceKind::Joystick, kHid.c_str(), "button8"},
                      ButtonCase{"Player/Brake", DeviceKind::Joystick, kHid.c_str(), "button3"},
                      ButtonCase{"Player/Brake", DeviceKind::Gamepad, "DualShockGamepad", "buttonEast"},
                      ButtonCase{"Player/Brake", DeviceKind::Gamepad, "XInputController", "buttonEast"},
                      ButtonCase{"Player/Brake", DeviceKind::Gamepad, "", "leftTrigger"},
                      ButtonCase{"Player/ActivateBooster", DeviceKind::Joystick, "", "trigger"},
                      ButtonCase{"Player/ActivateBooster", DeviceKind::Keyboard, "", "f"},
                      ButtonCase{"Player/ActivateBooster", DeviceKind::Gamepad, "DualShockGamepad", "buttonWest"},
                      ButtonCase{"Player/ActivateBooster", DeviceKind::Gamepad, "XInputController", "buttonWest"},
                      ButtonCase{"Player/FillBooster", DeviceKind::Joystick, kHid.c_str(), "hat/up"},
                      ButtonCase{"Player/FillBooster", DeviceKind::Keyboard, "", "r"},
                      ButtonCase{"Player/FillBooster", DeviceKind::Gamepad, "", "dpad/up"},
                      ButtonCase{"Player/ChangeBooster", DeviceKind::Joystick, kHid.c_str(), "hat/right"},
                      ButtonCase{"Player/ChangeBooster", DeviceKind::Gamepad, "", "dpad/right"},
                      ButtonCase{"Player/ChangeBooster", DeviceKind::Keyboard, "", "tab"},
                      ButtonCase{"Player/Pause", DeviceKind::Gamepad, "", "start"},
                      ButtonCase{"Player/Pause", DeviceKind::Keyboard, "", "escape"},
                      ButtonCase{"UI/Submit", DeviceKind::Keyboard, "", "enter"},
                      ButtonCase{"UI/Submit", DeviceKind::Gamepad, "XInputController", "buttonSouth"},
                      ButtonCase{"UI/Submit", DeviceKind::Gamepad, "DualShockGamepad", "buttonSouth"},
                      ButtonCase{"UI/Cancel", DeviceKind::Keyboard, "", "escape"},
                      ButtonCase{"UI/Cancel", DeviceKind::Gamepad, "XInputController", "buttonEast"},
                      ButtonCase{"UI/Cancel", DeviceKind::Gamepad, "DualShockGamepad", "buttonEast"}));

TEST_F(InputActions, PadButtonsOfOneBrandDoNothingOnAnother) {
  // Face buttons are bound per pad family; a pad SDL knows only as a generic gamepad accelerates
  // with its trigger, not with buttonSouth.
  ScriptedDevice generic = ScriptedDevice::Gamepad();
  // The two buttons pressed on this joystick are bound to Accelerate and Brake on the HID device
  // named in the table above. Under another product name they must do nothing.
  ScriptedDevice otherHid = ScriptedDevice::HidJoystick("Some Other Pad");
  asset_->Enable();
  generic.Press("buttonSouth");
  generic.Press("buttonEast");
  otherHid.Press("button2");
  otherHid.Press("button8");
  Input::BeginFrame();
  EXPECT_TRUE(Pressed("Player").empty());
  EXPECT_TRUE(Pressed("UI").empty());
}

// Axis and vector actions, from the composites and the dpad binding.
struct ValueCase {
  const char* name;
  // Each device has its own list, and a row may fill several of them to check how their values
  // combine.
  std::vector<std::pair<const char*, glm::vec2>> keyboard, gamepad, joystick;  // control, value
  const char* action;
  glm::vec2 expected;
};

class InputActionValues : public InputActions, public ::testing::WithParamInterface<ValueCase> {};

// All three devices are present in each case and both maps are enabled. Devices without an entry
// stay at rest and must add nothing to the result.
TEST_P(InputActionValues, CompositesStayAnalogueAndAddUp) {
  const ValueCase& c = GetParam();
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  ScriptedDevice pad = ScriptedDevice::Gamepad();
  ScriptedDevice js = ScriptedDevice::Add(DeviceKind::Joystick);
  asset_->Enable();
  // Keys go through the same vector call as sticks; a key has a single value, which is why the
  // rows give it as (1, 0).
  for (auto& [ctl, v] : c.keyboard) kb.SetVector(ctl, v);
  for (auto& [ctl, v] : c.gamepad) pad.SetVector(ctl, v);
  for (auto& [ctl, v] : c.joystick) js.SetVector(ctl, v);
  Input::BeginFrame();
  // Lateral movement has one axis and is read as a vector whose y stays 0. The half stick row
  // shows it: the stick at (-0.5, 0.2) gives (-0.5, 0).
  glm::vec2 got = A(c.action).ReadVector2();
  EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.name;
  EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << c.name;
}

const glm::vec2 kOn(1, 0);
// Contributions are added first and then limited to the range -1 to 1. The d key with the stick at
// -0.25 gives 1 - 0.25 = 0.75, while the stick at 0.5 gives 1.5, which is cut to 1. Navigation is
// not scaled to unit length: s and d together give (1, -1).
INSTANTIATE_TEST_SUITE_P(
    LateralAndNavigate, InputActionValues,
    ::testing::Values(
        ValueCase{"a", {{"a", kOn}}, {}, {}, "Player/LateralMovement", {-1, 0}},
        ValueCase{"d", {{"d", kOn}}, {}, {}, "Player/LateralMovement", {1, 0}},
        ValueCase{"a and d cancel", {{"a", kOn}, {"d", kOn}}, {}, {}, "Player/LateralMovement", {0, 0}},
        ValueCase{"half stick left", {}, {{"leftStick", {-0.5f, 0.2f}}}, {}, "Player/LateralMovement", {-0.5f, 0}},
        ValueCase{"joystick right", {}, {}, {{"stick", {1, 0}}}, "Player/LateralMovement", {1, 0}},
        ValueCase{"d plus stick against",
                  {{"d", kOn}},
                  {{"leftStick", {-0.25f, 0}}},
                  {},
                  "Player/LateralMovement",
                  {0.75f, 0}},
        ValueCase{"d plus stick along clamps",
                  {{"d", kOn}},
                  {{"leftStick", {0.5f, 0}}},
                  {},
                  "Player/LateralMovement",
                  {1, 0}},
        ValueCase{"w is up", {{"w", kOn}}, {}, {}, "UI/Navigate", {0, 1}},
        ValueCase{"down arrow", {{"downArrow", kOn}}, {}, {}, "UI/Navigate", {0, -1}},
        ValueCase{"a and right arrow", {{"a", kOn}, {"rightArrow", kOn}}, {}, {}, "UI/Navigate", {0, 0}},
        ValueCase{"s and d", {{"s", kOn}, {"d", kOn}}, {}, {}, "UI/Navigate", {1, -1}},
        ValueCase{"right stick", {}, {{"rightStick", {0.f, -0.6f}}}, {}, "UI/Navigate", {0, -0.6f}},
        ValueCase{"dpad", {}, {{"dpad/left", kOn}}, {}, "UI/Navigate", {-1, 0}},
        ValueCase{"joystick up", {}, {}, {{"stick", {0, 1}}}, "UI/Navigate", {0, 1}}),
    testing_support::CaseName());

// Both maps are enabled at once and neither uses up a key for the other. Here w accelerates and
// also navigates up, s brakes and navigates down, and escape serves Pause as well as Cancel.
TEST_F(InputActions, OneKeyServesBothMaps) {
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  asset_->Enable();
  kb.Press("w");
  kb.Press("escape");
  kb.Press("s");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/Accelerate").IsPressed());
  EXPECT_TRUE(A("Player/Brake").IsPressed());
  EXPECT_TRUE(A("Player/Pause").WasPressedThisFrame());
  EXPECT_TRUE(A("UI/Cancel").WasPressedThisFrame());
  EXPECT_EQ(A("UI/Navigate").ReadVector2(), glm::vec2(0, 0)) << "w up and s down cancel";
}

TEST_F(InputActions, DisabledMapReadsNothingAndAHeldKeyWaitsForItsRelease) {
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  ScriptedDevice accel = ScriptedDevice::Accelerometer();
  // The keys go down while the map is still disabled, which sets up the held-over state that the
  // rest of the test depends on.
  kb.Press("w");
  kb.Press("d");
  Input::BeginFrame();
  EXPECT_FALSE(A("Player/Accelerate").IsPressed());
  EXPECT_EQ(A("Player/LateralMovement").ReadFloat(), 0.f);

  // Enabled while held: the held keys do not act (the key that opened a menu must not act in it).
  asset_->FindActionMap("Player")->Enable();
  // Checked once before and once after an update, since neither the enabling itself nor the first
  // update may pick up the held key.
  EXPECT_FALSE(A("Player/Accelerate").IsPressed());
  Input::BeginFrame();
  EXPECT_FALSE(A("Player/Accelerate").IsPressed());
  EXPECT_FALSE(A("Player/Accelerate").WasPressedThisFrame());
  kb.Release("w");
  // This update takes in the release, which ends the waiting of w. The press that follows then
  // counts as new, while d was never let go and stays ignored.
  Input::BeginFrame();
  kb.Press("w");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/Accelerate").WasPressedThisFrame());
  EXPECT_EQ(A("Player/LateralMovement").ReadFloat(), 0.f) << "d is still the held-over key";

  // A sensor action checks the state when enabled.
  Input::EnableDevice(accel.device());
  // The value is set while the action is already enabled, and no update follows. Turning the
  // action off and on again makes it read the sensor at once, which is what its initial state
  // check is for.
  accel.SetVector3("acceleration", {0.2f, -0.9f, 0.1f});
  A("Player/Tilt").Disable();
  A("Player/Tilt").Enable();
  EXPECT_EQ(A("Player/Tilt").ReadVector3(), glm::vec3(0.2f, -0.9f, 0.1f));

  asset_->FindActionMap("Player")->Disable();
  EXPECT_FALSE(asset_->FindActionMap("Player")->enabled());
  // No update runs after the disable, so the values drop at once, although w is still down and the
  // sensor still holds its last reading.
  EXPECT_FALSE(A("Player/Accelerate").IsPressed());
  EXPECT_EQ(A("Player/Tilt").ReadVector3(), glm::vec3(0.f));
}

TEST_F(InputActions, MissingActionIsAnError) {
  // Without the second argument a failed lookup gives a null pointer, whether the path names a map
  // or just an action.
  EXPECT_EQ(asset_->FindAction("Player/Jump"), nullptr);
  EXPECT_EQ(asset_->FindAction("Jump"), nullptr);
  EXPECT_THROW(asset_->FindAction("Jump", true), std::out_of_range);
  EXPECT_THROW(asset_->FindAction("NoMap/Accelerate", true), std::out_of_range);
  // Comparing addresses shows that the short name, the full path and the id all lead to the same
  // action object.
  EXPECT_EQ(asset_->FindAction("accelerate"), &A("Player/Accelerate")) << "names ignore case";
  EXPECT_EQ(asset_->FindAction(A("UI/Cancel").id()), &A("UI/Cancel"));
}

TEST_F(InputActions, SchemesAndTheBindingMask) {
  // The triggers and one Submit binding belong to no scheme; tilt belongs to Touch only.
  InputAction* action = nullptr;
  int i = asset_->FindBinding(Mask("<Gamepad>/rightTrigger"), action);
  // The result is an index into the list of all bindings. It must be checked before the cast
  // below, since a negative value would turn into a huge unsigned index.
  ASSERT_GE(i, 0);
  EXPECT_EQ(action, &A("Player/Accelerate"));
  auto all = asset_->AllBindings();
  EXPECT_EQ(all[static_cast<size_t>(i)]->groups, "");
  EXPECT_EQ(all[static_cast<size_t>(asset_->FindBinding(Mask("<Gamepad>/leftTrigger"), action))]->groups, "");
  // The action name is needed here because the same control is also bound to Accelerate in the
  // Player map, and the path alone would fit both.
  EXPECT_EQ(
      all[static_cast<size_t>(asset_->FindBinding(Mask("<DualShockGamepad>/buttonSouth", "Submit"), action))]->groups,
      "");
  const auto* tilt = all[static_cast<size_t>(asset_->FindBinding(Mask("<Accelerometer>/acceleration"), action))];
  EXPECT_TRUE(tilt->InGroup("Touch"));
  EXPECT_FALSE(tilt->InGroup("Gamepad"));
  EXPECT_FALSE(tilt->InGroup("Keyboard&Mouse"));

  // Under a Keyboard&Mouse mask the pad does nothing and the keys still work.
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  ScriptedDevice pad = ScriptedDevice::Gamepad({"XInputController"});
  // The pad carries a layout whose south button is bound to Accelerate, so it is the mask that
  // keeps it quiet and not a missing binding.
  asset_->bindingMask = Mask("", "", "Keyboard&Mouse");
  asset_->Enable();
  pad.Press("buttonSouth");
  pad.Press("rightTrigger");
  pad.SetVector("leftStick", {1, 0});
  Input::BeginFrame();
  EXPECT_TRUE(Pressed("Player").empty());
  kb.Press("w");
  kb.Press("a");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/Accelerate").IsPressed());
  // The stick is still at +1. If the mask let it through, it would cancel the key's -1 and the
  // result would be 0.
  EXPECT_EQ(A("Player/LateralMovement").ReadFloat(), -1.f);

  // Restricting to listed devices.
  asset_->bindingMask.reset();
  // Both the a key and the stick are still held. With the mask gone they would add up to 0, so
  // reading +1 shows that the keyboard is now left out. The change takes effect on a map that is
  // already enabled.
  asset_->devices = std::vector<int>{pad.id()};
  Input::BeginFrame();
  EXPECT_EQ(A("Player/LateralMovement").ReadFloat(), 1.f);
}

TEST_F(InputActions, QuickTapBetweenUpdatesCountsOnce) {
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  asset_->Enable();
  Input::BeginFrame();
  // Both changes happen between two updates, so the key is up again by the time the next one runs.
  // The press is still reported in that update and the release in the one after, so a tap shorter
  // than a frame is not lost.
  kb.Press("f");
  kb.Release("f");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/ActivateBooster").WasPressedThisFrame());
  Input::BeginFrame();
  EXPECT_FALSE(A("Player/ActivateBooster").IsPressed());
  EXPECT_TRUE(A("Player/ActivateBooster").WasReleasedThisFrame());
}

TEST_F(InputActions, UnpluggingAPadReleasesItsActions) {
  ScriptedDevice pad = ScriptedDevice::Gamepad();
  asset_->Enable();
  pad.Press("rightTrigger");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/Accelerate").IsPressed());
  // The trigger is never released by hand; taking the device away has to end the press.
  pad.Remove();
  Input::BeginFrame();
  EXPECT_FALSE(A("Player/Accelerate").IsPressed());
  pad.Press("rightTrigger");  // gone: a warning, nothing else
  EXPECT_TRUE(log_.Contains("is gone"));
  // Bindings match by kind of device and not by a particular one, so the asset needs no reload or
  // new enable when a pad is plugged in.
  ScriptedDevice again = ScriptedDevice::Gamepad();
  again.Press("rightTrigger");
  Input::BeginFrame();
  EXPECT_TRUE(A("Player/Accelerate").IsPressed()) << "a new pad is found by the same bindings";
}

TEST_F(InputActions, PressStreamReportsButtonsWithTheirDeviceButNotStickMotion) {
  std::vector<DeviceKind> seen;
  // Subscribers are told as soon as the control changes: this test never starts a frame, and no
  // action map is enabled.
  auto sub = Input::ButtonPressed().Subscribe([&](const engine::InputDevice* d) { seen.push_back(d->kind()); });
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  ScriptedDevice pad = ScriptedDevice::Gamepad();
  ScriptedDevice touch = ScriptedDevice::Touchscreen();
  kb.Press("w");
  kb.Press("w");  // still held: no second press
  pad.SetVector("leftStick", {1, 0});
  pad.Press("buttonNorth");
  touch.Touch(0, {10, 20}, true);
  // The list has one entry per device, so the repeated w and the stick motion left no trace. The
  // order is that of the presses.
  EXPECT_EQ(seen, (std::vector<DeviceKind>{DeviceKind::Keyboard, DeviceKind::Gamepad, DeviceKind::Touchscreen}));
  // The first finger also drives the primary touch control. Its position is stored as three
  // numbers, with the last one at 0.
  EXPECT_EQ(touch.device()->control(touch.device()->FindControl("primaryTouch/position")).value, glm::vec3(10, 20, 0));
}

TEST_F(InputActions, BrokenAssetsFailOrLeaveOutTheBadParts) {
  std::string error;
  EXPECT_EQ(InputActionAsset::FromJson("{not json", error), nullptr);
  EXPECT_FALSE(error.empty());
  // This text is valid JSON, so it gets past the parser and fails on the missing list of maps. The
  // error has to name what is missing.
  EXPECT_EQ(InputActionAsset::FromJson(R"({"name": "x"})", error), nullptr);
  EXPECT_NE(error.find("maps"), std::string::npos);

  // One bad part must not cost the whole asset. The unknown action, the path without a slash and
  // the unsupported composite are each left out with a warning, and the two parts that follow that
  // composite go with it. The second composite is kept but loses its "middle" part. The last
  // binding names an unknown processor, yet stays in use.
  auto a = InputActionAsset::FromJson(R"({"maps": [{"name": "M",
      "actions": [{"name": "Go", "type": "Button"}, {"name": "Steer", "type": "Value"}],
      "bindings": [
        {"path": "<Keyboard>/g", "action": "Nope"},
        {"path": "<Keyboard>g", "action": "Go"},
        {"path": "ButtonWithTwoModifiers", "action": "Steer", "isComposite": true},
        {"name": "modifier", "path": "<Keyboard>/x", "action": "Steer", "isPartOfComposite": true},
        {"name": "sideways", "path": "<Keyboard>/y", "action": "Steer", "isPartOfComposite": true},
        {"path": "1DAxis", "action": "Steer", "isComposite": true},
        {"name": "positive", "path": "<Keyboard>/l", "action": "Steer", "isPartOfComposite": true},
        {"name": "middle", "path": "<Keyboard>/m", "action": "Steer", "isPartOfComposite": true},
        {"path": "<Keyboard>/h", "action": "Go", "processors": "wobble"}]}]})",
                                      error);
  ASSERT_TRUE(a) << error;
  EXPECT_TRUE(log_.Contains("unknown action 'Nope'"));
  EXPECT_TRUE(log_.Contains("is not of the form"));
  EXPECT_TRUE(log_.Contains("composite 'ButtonWithTwoModifiers' is not supported"));
  EXPECT_TRUE(log_.Contains("'middle' is not a part"));
  EXPECT_TRUE(log_.Contains("processor 'wobble'"));
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  a->Enable();
  // The valid and the rejected keys are pressed together. Steer must come out as the 1 that l
  // gives as the positive part, with x, y and m adding nothing.
  for (const char* k : {"g", "x", "y", "m", "h", "l"}) kb.Press(k);
  Input::BeginFrame();
  EXPECT_TRUE(a->FindAction("Go")->IsPressed()) << "h still works";
  EXPECT_EQ(a->FindAction("Steer")->ReadFloat(), 1.f) << "only the valid part counts";
}

TEST_F(InputActions, NotificationsFollowPressAndRelease) {
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  std::vector<engine::InputActionPhase> phases;
  // All three notifications write to one list, so the comparison at the end checks their order
  // across the separate events and not just that each one came.
  auto record = [&](const engine::InputActionCallbackContext& c) { phases.push_back(c.phase); };
  auto s1 = A("Player/Brake").started.Subscribe(record);
  auto s2 = A("Player/Brake").performed.Subscribe(record);
  auto s3 = A("Player/Brake").canceled.Subscribe(record);
  asset_->Enable();
  kb.Press("space");
  // A button has no stage between being touched and being complete, so this one update brings both
  // the started and the performed notification. The canceled one follows with the release.
  Input::BeginFrame();
  kb.Release("space");
  Input::BeginFrame();
  using P = engine::InputActionPhase;
  EXPECT_EQ(phases, (std::vector<P>{P::Started, P::Performed, P::Canceled}));
}

}  // namespace
