/*
 * Installs a function that looks up the current screen when called and returns a progress reporter
 * for it, or an empty function when it is not the loading screen.
 */
#include "game/screens/pack_screen_links.h"

#include "game/core/game_config.h"
#include "game/screens/small_screens.h"
#include "game/ui/ui_system.h"

namespace game {

void ConnectPackProgressToLoadingScreen() {
  GameConfig::packLinks.currentLoadingProgress = []() -> std::function<void(float)> {
    UI::UISystem* ui = UI::UISystem::Instance();
    auto* loading = ui ? dynamic_cast<UILoading*>(ui->CurrentScreen()) : nullptr;
    if (!loading) return {};
    engine::Ref<UILoading> screen(loading);
    // The Ref lets a late report be dropped if the screen has been destroyed.
    return [screen](float progress) {
      if (screen) screen->SetProgress(progress);
    };
  };
}

}  // namespace game
