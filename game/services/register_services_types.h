#pragma once

namespace game {

// Registers the platform services' managers.
void RegisterServicesTypes();

}  // namespace game
