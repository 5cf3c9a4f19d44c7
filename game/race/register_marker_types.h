#pragma once
// Registers the race markers (stage label, objective panel, odometer, police lights), the world
// label and the odometer's dial and needle graphics with the engine's registry.
namespace game {
void RegisterMarkerTypes();
}  // namespace game
