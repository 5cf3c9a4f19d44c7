#pragma once
// Registers the engine's own reflected types (colliders, and later renderers, UI controls)
// so that templates can declare them. App::Startup calls it before the game registers its own.
namespace engine {
void RegisterEngineTypes();
}
