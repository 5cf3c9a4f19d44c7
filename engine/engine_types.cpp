/*
 * Registers the engine's physics types, then its UI types, in one call.
 */
#include "engine/engine_types.h"

#include "engine/physics/physics.h"
#include "engine/ui/ui.h"

namespace engine {

void RegisterEngineTypes() {
  RegisterPhysicsTypes();
  RegisterUiTypes();
}

}  // namespace engine
