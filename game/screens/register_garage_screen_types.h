#pragma once
// Registers the garage (UIGarage, its list entries, the preview and its drag) with the engine's
// registry, so UI templates and the preview rig can carry them.
namespace game {
void RegisterGarageScreenTypes();
}  // namespace game
