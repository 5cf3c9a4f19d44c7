#pragma once
// Shows the content packs' download progress on the loading screen: while the loading screen is
// the current screen, GameConfig's pack downloads get its progress display (UILoading::
// SetProgress, which ignores reports once another screen is current); otherwise they only log.
namespace game {

void ConnectPackProgressToLoadingScreen();

}  // namespace game
