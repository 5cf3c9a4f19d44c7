#pragma once
// Registers every reflected type of the game (components, data assets, records) with the
// engine's registry, and names the game's render layers. Called once at start-up.

namespace game {

void RegisterGameTypes();

}  // namespace game
