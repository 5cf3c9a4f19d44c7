#pragma once
// Key presses for the end-to-end tests, through a scripted keyboard: the UI reads the keyboard
// as a device each frame, as it reads a real one.
#include <SDL.h>

#include <optional>

#include "engine/input/scripted_device.h"

namespace testing_support {

// The binding-path name of a key the tests press ("enter", "escape", "upArrow"...).
inline const char* KeyPathOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
      return "enter";
    case SDLK_KP_ENTER:
      return "numpadEnter";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_SPACE:
      return "space";
    case SDLK_TAB:
      return "tab";
    case SDLK_UP:
      return "upArrow";
    case SDLK_DOWN:
      return "downArrow";
    case SDLK_LEFT:
      return "leftArrow";
    case SDLK_RIGHT:
      return "rightArrow";
    default:
      return "";
  }
}

// One press and release of `key`, a frame each, on `keyboard` (made on first use).
template <class StepFn>
void TapKey(std::optional<engine::ScriptedDevice>& keyboard, SDL_Keycode key, StepFn step) {
  if (!keyboard) keyboard = engine::ScriptedDevice::Keyboard();
  keyboard->Press(KeyPathOf(key));
  step();
  keyboard->Release(KeyPathOf(key));
  step();
}

}  // namespace testing_support
