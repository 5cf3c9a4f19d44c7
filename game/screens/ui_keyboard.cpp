/*
 * Walks a screen's children depth first and gives the current event system the first active,
 * interactable button it meets.
 */
#include "game/screens/ui_keyboard.h"

#include <functional>

namespace game {

void SelectFirstButton(engine::Component* screen) {
  engine::EventSystem* events = engine::EventSystem::current();
  if (!events || !screen) return;
  std::function<engine::Button*(const engine::Transform&)> find = [&](const engine::Transform& t) -> engine::Button* {
    for (size_t i = 0; i < t.childCount(); ++i) {
      engine::GameObject* go = t.GetChild(i)->gameObject();
      // An inactive child is skipped with its whole subtree, so buttons in a hidden panel can't
      // take the selection.
      if (!go->activeSelf()) continue;
      if (auto* b = go->GetComponent<engine::Button>(); b && b->IsInteractable()) return b;
      if (auto* b = find(go->transform())) return b;
    }
    return nullptr;
  };
  if (engine::Button* b = find(screen->gameObject()->transform())) events->SetSelectedGameObject(b->gameObject());
}

}  // namespace game
