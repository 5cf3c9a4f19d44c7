#pragma once
// Registers the shared screen widgets and the small screens (store, rate-us, download failed,
// loading, first loading) with the engine's registry, so UI templates can carry them.
namespace game {
void RegisterCommonScreenTypes();
}  // namespace game
