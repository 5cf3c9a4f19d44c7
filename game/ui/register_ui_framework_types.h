#pragma once
// Registers the screen framework's components (the screen bases, the navigator, the clip
// player) and the screen catalogue with the engine's registry, so that scenes, templates and
// data assets can carry them. Called once at start-up, before any game screen registers.

namespace game {

void RegisterUiFrameworkTypes();

}  // namespace game
