#include "engine/engine_types.h"

#include "engine/physics/physics.h"

namespace engine {

void RegisterEngineTypes() { RegisterPhysicsTypes(); }

}  // namespace engine
