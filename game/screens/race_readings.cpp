/*
 * Reads balance data, configuration and the state of the running race, with a fallback when a
 * source is absent. Values come by three routes: RaceServices, the GameConfig that Config() hands
 * out, and the ManagerGameplay instance. Nothing is cached here, so each call asks its source
 * again.
 */
#include "game/screens/race_readings.h"

#include <exception>

#include "game/core/game_config.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"

namespace game {

namespace {
// Treats a configuration that exists but is not initialized as absent, so callers need one null
// test before reading it.
const GameConfig* Config() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? c : nullptr;
}
}  // namespace

ActionPhaseConfig ActionPhase() {
  const RaceData* d = RaceServices::Get().Data();
  return d ? d->ActionPhase() : ActionPhaseConfig{};
}

GameSetupControl SetupControl() {
  const RaceData* d = RaceServices::Get().Data();
  return d ? d->SetupControl() : GameSetupControl{};
}

AdControl AdControlRow() {
  const GameConfig* c = Config();
  if (!c) return {};
  try {
    return c->GetAdControl();
  } catch (const std::exception&) {
    return {};
  }
}

GameModesData GameModes() {
  const GameConfig* c = Config();
  if (!c) return {};
  try {
    return c->GetGameModesData();
  } catch (const std::exception&) {
    return {};
  }
}

// Both failure paths answer 2 instead of the value-initialized result used above; keep the two
// returns equal.
int BonusVrMultiplier() {
  const GameConfig* c = Config();
  if (!c) return 2;
  try {
    return c->GetBonusModeData().vrMultiplier;
  } catch (const std::exception&) {
    return 2;
  }
}

ProgressionData* Progression() { return RaceServices::Get().Progression(); }

GameCategory* CurrentCategory() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  return m ? m->CurrentGameCategory() : nullptr;
}

// With no current category the answer is false for every name, so a negated test is true when
// there is no race manager.
bool CategoryIs(const char* playListName) {
  GameCategory* c = CurrentCategory();
  return c && c->PlayListName() == playListName;
}

std::string CurrentLevelId() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  const LevelData* level = m ? m->CurrentLevelData() : nullptr;
  return level ? level->levelID : std::string();
}

int CurrentLevelReward() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  const LevelData* level = m ? m->CurrentLevelData() : nullptr;
  return level ? level->levelRewards : 0;
}

}  // namespace game
