/*
 * Holds the groundwork shared by the race modes: rounding, the links built from the configuration,
 * and the clock of timed modes. The clock counts time spent upwards, and the remaining time is
 * derived from it on demand. Each step and each continue therefore only adjusts the time spent.
 */
#include "game/race/game_mode.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "game/core/game_config.h"
#include "game/core/torvel.h"

namespace game {

int RoundToEvenInt(float value) {
  // NaN and infinity give 0, since converting them to int is undefined.
  if (!std::isfinite(value)) return 0;
  // The default rounding mode: to nearest, ties to even. Held to the int range, which a float
  // from balance data (a level length of 1e30) can leave.
  const double rounded = std::nearbyint(double(value));
  // So 2.5 gives 2 and 3.5 gives 4. The limits are compared as doubles, which hold them exactly.
  if (rounded >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (rounded <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(rounded);
}

GameModeLinks GameModeLinks::FromConfig(RaceEvents* race, RiderEvents* rider) {
  GameModeLinks links;
  links.race = race;
  links.rider = rider;
  GameConfig* config = GameConfig::Instance();
  if (!config || !config->Initialized()) {
    engine::Log::Warning("[GAME MODE] The configuration is not loaded; the modes use default values");
    return links;
  }
  links.continueExtraTime = config->GetActionPhaseCfg().continueExtraTime;
  links.league = config->GetLeagueModeData();
  return links;
}

GameMode::GameMode(const LevelData& level, GameModeLinks links)
    : levelData_(level), links_(std::move(links)), goal_(level.objectiveAmount) {}

TimedGameMode::TimedGameMode(const LevelData& level, const DifficultyData& difficulty, GameModeLinks links)
    : GameMode(level, std::move(links)), difficultyData_(difficulty) {
  // A continue lowers the time spent: 50 spent with 10 extra becomes 40.
  if (links_.race)
    resurrectSubscription_ =
        links_.race->PlayerResurrect().Subscribe([this] { time_ -= float(links_.continueExtraTime); });
}

float TimedGameMode::GetRemainingTime() const {
  // For example, 60 + 10 - 5 - 50 leaves 15 seconds.
  return levelData_.timeToComplete + difficultyData_.extraTime - timeModifier - time_;
}

std::string TimedGameMode::GetRemainigTimeStr() const {
  float remaining = GetRemainingTime();
  return Torvel::TimeUtils::FormatTime(remaining > 0.f ? remaining : 0.f);
}

void TimedGameMode::UpdateGameMode(float deltaTime) {
  time_ += deltaTime;
  lose_ = GetRemainingTime() <= 0.f;
}

void TimedGameMode::Destroy() { resurrectSubscription_.Reset(); }

}  // namespace game
