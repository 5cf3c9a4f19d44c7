#pragma once
// The keyboard's and the gamepads' way into the UI: navigate, submit and cancel.
//
// The current EventSystem polls this once a frame (after the input update). It reads every
// enabled keyboard and gamepad, the real ones SDL reports and scripted ones alike:
//   navigate  the arrow keys, the d-pad and the left stick (past half way; the larger axis
//             wins); a held direction moves once, then again after kRepeatDelay and every
//             kRepeatInterval (real time). Tab moves to the next element (down, else right),
//             Shift+Tab to the previous one (up, else left);
//   submit    Enter, keypad Enter, Space, the gamepad's south button (A);
//   cancel    Escape, the gamepad's east button (B) and its back button.
// Submit and cancel go to the selected object only when it was already selected when the last
// poll ended, so the press that opened a screen (and selected its first button) never also
// presses that button. Text typed into input fields still comes from SDL's text events
// (sdl_feed.h). Main thread only.
#include "engine/core/object.h"
#include "engine/ui/event_system.h"

namespace engine {

class UiNavigationInput {
 public:
  static constexpr double kRepeatDelay = 0.45;
  static constexpr double kRepeatInterval = 0.12;

  void Poll(EventSystem& events, double now);

 private:
  MoveDirection held_ = MoveDirection::None;
  double nextRepeat_ = 0.0;
  Ref<GameObject> seen_;
};

}  // namespace engine
