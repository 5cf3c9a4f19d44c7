/*
 * Each frame this compares the event system's selected object with its own and switches the frame
 * only when the two states differ.
 */
#include "game/screens/selection_outline.h"

#include "engine/ui/event_system.h"

namespace game {

void SelectionOutline::Update() {
  engine::EventSystem* es = engine::EventSystem::current();
  const bool selected = es && es->currentSelectedGameObject() == gameObject();
  if (outline && outline->activeSelf() != selected) outline->SetActive(selected);
}

void SelectionOutline::OnDisable() {
  if (outline) outline->SetActive(false);
}

}  // namespace game
