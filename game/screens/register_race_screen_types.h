#pragma once
// Registers the race's screens (HUD, countdown, pause) and their handlers by name.
namespace game {
void RegisterRaceScreenTypes();
}  // namespace game
