/*
 * Forwards to RegisterGarageTypes, so a caller need not include the garage's own header.
 */
#include "game/screens/register_garage_screen_types.h"

#include "game/screens/ui_garage.h"

namespace game {

void RegisterGarageScreenTypes() { RegisterGarageTypes(); }

}  // namespace game
