#pragma once
// The screens the race opens (RaceScreens), through the navigator. The ones that are not built
// yet still log that they fail (UnbuiltRaceScreens). While the main menu is not built, the
// switch to it still takes the loading screen away (the loading is over), so the player sees the
// world instead of a loading picture that never ends.
#include "game/race/game_category.h"

namespace game {

class NavigatorRaceScreens : public UnbuiltRaceScreens {
 public:
  engine::Task<void> Loading() override;
  engine::Task<void> DownloadFailed(std::function<void()> retry, std::function<void()> back) override;
  engine::Task<void> MainMenu() override;
};

// Hands the race these screens, unless something else was given to it already.
void ConnectRaceScreens();

}  // namespace game
