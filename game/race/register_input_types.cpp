#include "game/race/register_input_types.h"

#include "engine/core/reflect.h"
#include "game/race/gameplay_input_controller.h"

void RegisterInputTypes() { engine::Reflect::Component<GameplayInputController>("GameplayInputController"); }
