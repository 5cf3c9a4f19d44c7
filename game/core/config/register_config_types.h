#pragma once
// Registers every reflected type of the configuration (GameConfig, the balance data assets, the
// data assets and their records) with the engine's field loader, and the content loader of the
// balance data folders. Called once at start-up, from the game's type registration.

namespace game {

void RegisterConfigTypes();

}  // namespace game
