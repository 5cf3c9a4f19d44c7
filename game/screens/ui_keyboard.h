#pragma once
// Keyboard and gamepad on the screens: what is selected when a screen opens, and the back key.
//
// SelectFirstButton selects the first interactable button under a screen (in template order),
// so navigation and the submit key work from the start; the selected button shows its lime
// highlight. UICancelCalls, placed on a screen's buttons, runs its calls when the cancel input
// (Escape, the gamepad's back button) reaches the selected one: the screen's back handler.
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

void SelectFirstButton(engine::Component* screen);

class UICancelCalls : public engine::Component, public engine::ICancelHandler {
 public:
  engine::UiEvent<> onCancel;
  void OnCancel(engine::BaseEventData& e) override { onCancel.Invoke(); }
};

}  // namespace game
