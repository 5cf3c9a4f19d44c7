#pragma once

namespace game {

// Registers the development tools' components.
void RegisterDevToolsTypes();

}  // namespace game
