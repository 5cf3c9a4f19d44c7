#pragma once
// Registers the rider's input components with the reflection registry (for templates).

namespace game {

void RegisterInputTypes();

}  // namespace game
