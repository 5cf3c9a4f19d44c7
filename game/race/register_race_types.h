#pragma once
// Registers the race's components (the bike's physics, the bonus coin) and their tuning fields
// with the engine's registry, so scene and template files can carry them.

namespace game {

void RegisterRaceTypes();

}  // namespace game
