#pragma once
// The race's screens as the screen navigator opens them: the victory splash, the time-up offer
// and the league continue are built here; the rest are the not-built-yet switches that log their
// failure. Installed as RaceServices' screens when the end-of-race types are registered (unless a
// test installed its own).
#include "game/race/game_category.h"

namespace game {

class EndOfRaceScreens : public UnbuiltRaceScreens {
 public:
  static EndOfRaceScreens& Shared();
  engine::Task<void> Win(bool justCompletedTutorial) override;
  engine::Task<void> TimeUp() override;
  engine::Task<void> LeagueContinue() override;
};

// Registers the time-up, victory and results screens and installs EndOfRaceScreens.
void RegisterEndOfRaceTypes();

}  // namespace game
