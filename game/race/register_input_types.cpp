/*
 * Registers GameplayInputController by name, with no fields that a template could set.
 */
#include "game/race/register_input_types.h"

#include "engine/core/reflect.h"
#include "game/race/gameplay_input_controller.h"

namespace game {

void RegisterInputTypes() { engine::Reflect::Component<GameplayInputController>("GameplayInputController"); }

}  // namespace game
