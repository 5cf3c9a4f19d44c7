#pragma once
// Registers the menus (main menu with its category tabs, locked pop-up, settings, progress and
// unlock popups, first-run tutorial) and their handlers by name.
namespace game {
void RegisterMenuScreenTypes();
}  // namespace game
