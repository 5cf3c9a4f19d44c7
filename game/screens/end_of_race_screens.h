#pragma once
// The race's screens as the screen navigator opens them: the navigator's (loading, download
// failed, main menu) and, built here, the victory splash, the time-up offer and the league
// continue. Installed as RaceServices' screens when the end-of-race types are registered, in
// place of the navigator's own set (never in place of a test's).
#include "game/race/game_category.h"
#include "game/screens/race_screens.h"

namespace game {

class EndOfRaceScreens : public NavigatorRaceScreens {
 public:
  static EndOfRaceScreens& Shared();
  engine::Task<void> Win(bool justCompletedTutorial) override;
  engine::Task<void> TimeUp() override;
  engine::Task<void> LeagueContinue() override;
};

// Registers the time-up, victory and results screens and installs EndOfRaceScreens.
void RegisterEndOfRaceTypes();

}  // namespace game
