#include "game/screens/register_common_screen_types.h"

namespace game {

void RegisterCommonScreenTypes() {}

}  // namespace game
