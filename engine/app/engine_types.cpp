#include "engine/app/engine_types.h"

#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"

namespace engine {

void RegisterEngineTypes() {
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterUiTypes();
}

}  // namespace engine
