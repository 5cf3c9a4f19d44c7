// The race's pause screen played with a real game controller (SDL's virtual joystick, opened as
// a game controller and fed through the input system as the window feeds it) and with the
// keyboard's Tab, Shift+Tab and Space: the selection moves with its lime outline, A and Space
// press the selected button, B and the back button do the screen's back action (resume).
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/scripted_device.h"
#include "engine/ui/ui.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_pause.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

class GamepadUi : public race_e2e::RaceBoot {
 protected:
  void TearDown() override {
    if (pad_) SDL_JoystickClose(pad_);
    if (padIndex_ >= 0) SDL_JoystickDetachVirtual(padIndex_);
    engine::Input::StopSdlDevices();
    RaceBoot::TearDown();
  }
  // SDL's events into the input system, as the window's event loop hands them over.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) engine::Input::HandleSdlEvent(e);
      Step();
    }
  }
  void Tap(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(pad_, b, 1);
    Frames(2);
    SDL_JoystickSetVirtualButton(pad_, b, 0);
    Frames(2);
  }
  void TapKey(engine::ScriptedDevice& kb, const char* key) {
    kb.Press(key);
    Frames(2);
    kb.Release(key);
    Frames(2);
  }
  // The pause's buttons whose lime outline shows.
  std::vector<std::string> Outlined(UIPause* pause) {
    std::vector<std::string> out;
    std::vector<engine::Button*> buttons;
    pause->gameObject()->GetComponentsInChildren(buttons, false);
    for (engine::Button* b : buttons)
      if (engine::Transform* h = b->transform().Find("Highlight"); h && h->gameObject()->activeSelf())
        out.push_back(b->gameObject()->name);
    return out;
  }
  SDL_Joystick* pad_ = nullptr;
  int padIndex_ = -1;
};

TEST_F(GamepadUi, TheControllerAndTheKeyboardMoveTheSelectionPressAndGoBackOnThePause) {
  RACE_BOOT();
  RemoveAdsManager();
  ASSERT_TRUE(engine::Input::StartSdlDevices());
  padIndex_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(padIndex_, 0) << SDL_GetError();
  pad_ = SDL_JoystickOpen(padIndex_);
  ASSERT_NE(pad_, nullptr) << SDL_GetError();
  Frames(3);
  ASSERT_NE(engine::Input::Current(engine::DeviceKind::Gamepad), nullptr) << "SDL reports a game controller";

  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  ManagerGameplay::Instance()->StartGameplay(true);
  auto hud = UI::UISystem::Instance()->SetScreen<UIGameplay>(false);
  ASSERT_TRUE(StepUntil([&] { return Current<UIGameplay>() != nullptr; }, 120));
  Frames(10);

  // Start pauses; the first button is selected and outlined.
  SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_START, 1);
  Frames(2);
  SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_START, 0);
  ASSERT_TRUE(StepUntil([&] { return Current<UIPause>() != nullptr; }, 60)) << "Start opens the pause";
  auto* pause = Current<UIPause>();
  Frames(2);
  ASSERT_NE(Selected(), nullptr);
  EXPECT_EQ(Selected()->name, "Resume");
  EXPECT_EQ(Outlined(pause), std::vector<std::string>{"Resume"});
  EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled());

  // The d-pad moves the selection and its outline, there and back.
  Tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_NE(Selected(), nullptr);
  const std::string below = Selected()->name;
  EXPECT_TRUE(below == "Retry" || below == "Exit") << below;
  EXPECT_EQ(Outlined(pause), std::vector<std::string>{below});
  Tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  EXPECT_EQ(Selected()->name, "Exit");
  Tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  EXPECT_EQ(Selected()->name, "Retry");
  Tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(Selected()->name, "Resume");

  // The left stick, pushed down past half way and let go, moves once.
  SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  Frames(3);
  EXPECT_EQ(Selected()->name, below) << "stick down";
  SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, 0);
  Frames(3);
  EXPECT_EQ(Selected()->name, below) << "one move for one push";
  SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, -32767);
  Frames(3);
  SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, 0);
  Frames(3);
  EXPECT_EQ(Selected()->name, "Resume") << "stick up";

  // A presses the selected Resume: back to the race.
  Tap(SDL_CONTROLLER_BUTTON_A);
  ASSERT_NE(Current<UIGameplay>(), nullptr) << "A pressed Resume";
  EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled());

  // B and the back button do the pause's back action.
  for (SDL_GameControllerButton back : {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_BACK}) {
    Tap(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(StepUntil([&] { return Current<UIPause>() != nullptr; }, 60));
    Frames(2);
    Tap(back);
    EXPECT_NE(Current<UIGameplay>(), nullptr) << "back button " << int(back) << " resumes";
    EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled());
  }

  // The keyboard: Tab and Shift+Tab move the selection, Space presses it.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  TapKey(kb, "escape");
  ASSERT_TRUE(StepUntil([&] { return Current<UIPause>() != nullptr; }, 60));
  Frames(2);
  ASSERT_EQ(Selected()->name, "Resume");
  TapKey(kb, "tab");
  EXPECT_EQ(Selected()->name, below) << "Tab: the next button";
  kb.Press("leftShift");
  TapKey(kb, "tab");
  kb.Release("leftShift");
  Frames(1);
  EXPECT_EQ(Selected()->name, "Resume") << "Shift+Tab: the one before";
  TapKey(kb, "space");
  EXPECT_NE(Current<UIGameplay>(), nullptr) << "Space pressed Resume";
}

}  // namespace
