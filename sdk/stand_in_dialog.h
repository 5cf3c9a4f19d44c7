#pragma once
// What the stand-in services' own dialogs share: each is a UI template with its own root canvas
// (drawn over the game's screens) and its own event system, which becomes the current one while
// the dialog is open, so the keyboard, the gamepad and the mouse reach the dialog alone; the
// game's event system is current again once the dialog is gone.
//
// StandInDialog is the dialog's root component; `Cancel` is what Escape, the gamepad's B or
// back do. StandInCancel sits beside each of the dialog's buttons and hands the cancel input of
// the selected button to the dialog above it. StandInDialog selects `firstSelected` on its first
// frame, so the lime outline shows and Enter, Space or A press it.
#include "engine/core/object.h"
#include "engine/ui/event_system.h"

namespace sdk {

class StandInDialog : public engine::Component {
 public:
  engine::Ref<engine::GameObject> firstSelected;

  virtual void Cancel() = 0;

 protected:
  void Start() override;
};

class StandInCancel : public engine::Component, public engine::ICancelHandler {
 public:
  void OnCancel(engine::BaseEventData& e) override;
};

// Registers the stand-in dialogs' reflected types and handlers.
void RegisterStandInDialogTypes();

}  // namespace sdk
