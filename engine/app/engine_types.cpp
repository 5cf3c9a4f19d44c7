/*
 * Calls the audio, physics, render and UI registration functions in turn, giving startup one entry
 * point.
 */
#include "engine/app/engine_types.h"

#include "engine/audio/audio_source.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"

namespace engine {

void RegisterEngineTypes() {
  RegisterAudioTypes();
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterUiTypes();
}

}  // namespace engine
