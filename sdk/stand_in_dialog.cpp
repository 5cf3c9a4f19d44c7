/*
 * Puts the selection on a dialog's first button and carries a button's cancel input up to the
 * dialog that holds it.
 */
#include "sdk/stand_in_dialog.h"

#include "engine/core/reflect.h"

namespace sdk {

void StandInDialog::Start() {
  if (!firstSelected) return;
  if (engine::EventSystem* events = engine::EventSystem::current()) events->SetSelectedGameObject(firstSelected.get());
}

void StandInCancel::OnCancel(engine::BaseEventData& e) {
  // The nearest dialog above, or on this object, takes the event; with none found, the event stays
  // unused.
  for (engine::Transform* t = &transform(); t; t = t->parent()) {
    if (auto* dialog = t->gameObject()->GetComponent<StandInDialog>()) {
      e.Use();
      dialog->Cancel();
      return;
    }
  }
}

void RegisterStandInDialogTypes() {
  using engine::Reflect;
  Reflect::Abstract<StandInDialog>("StandInDialog").Field("firstSelected", &StandInDialog::firstSelected);
  Reflect::Component<StandInCancel>("StandInCancel");
}

}  // namespace sdk
