#include "game/race/race_analytics.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "game/core/progression_data.h"
#include "game/race/booster.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/ui/ui_system.h"

namespace game {

AnalyticsLink& AnalyticsLink::Get() {
  static AnalyticsLink link;
  return link;
}

void AnalyticsLink::Send(AnalyticsEvent event) const {
  if (Exists()) send(event.name, std::move(event.params));
}

RaceReadings RaceReadings::Now() {
  RaceReadings r;
  ManagerGameplay* race = ManagerGameplay::Instance();
  if (race) {
    if (const LevelData* level = race->CurrentLevelData()) {
      r.levelId = level->levelID;
      r.levelDifficulty = level->difficulty;
      r.levelObjective = level->levelObjective;
      r.timeToComplete = level->timeToComplete;
    }
    if (const DifficultyData* difficulty = race->CurrentDifficultyData()) {
      r.difficultyId = difficulty->difficultyID;
      r.extraTime = difficulty->extraTime;
    }
    if (const GameCategory* category = race->CurrentGameCategory()) r.gameMode = category->PlayListName();
    if (const GameMode* mode = race->CurrentGameMode()) r.modeName = std::string(mode->ClassName());
    r.gameTime = race->GameTime();
  }
  const ProgressionData* progress =
      race && race->progressionData ? race->progressionData : RaceServices::Get().Progression();
  if (progress) r.vehicleSelected = progress->SelectedVehicleID();
  if (const PlayerController* rider = PlayerController::Instance()) {
    r.crashes = rider->crashCount;
    r.continues = rider->continueCount;
    r.lastCheckpoint = rider->checkpointCount;
    if (const Booster* booster = rider->booster()) r.boosterType = booster->GetBoosterType();
  }
  if (const UI::UISystem* ui = UI::UISystem::Instance()) {
    r.currentScreen = ui->GetCurrentScreenStr();
    r.previousScreen = ui->GetPreviousScreenStr();
  }
  return r;
}

namespace analytics {

using C = Context;

void RaceContext::AddTo(AnalyticsParams& params, std::initializer_list<Context> order) const {
  for (Context c : order) {
    switch (c) {
      case C::VehicleSelected:
        params.InsertOrAssign("vehicle_selected", vehicleSelected);
        break;
      case C::LevelId:
        params.InsertOrAssign("level_id", levelId);
        break;
      case C::LevelDifficulty:
        params.InsertOrAssign("level_difficulty", levelDifficulty);
        break;
      case C::GameMode:
        params.InsertOrAssign("game_mode", gameMode);
        break;
      case C::Objective:
        params.InsertOrAssign("objective", objective);
        break;
    }
  }
}

AnalyticsValue Text(const std::optional<std::string>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }
AnalyticsValue Int(const std::optional<int32_t>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }
AnalyticsValue Float(const std::optional<float>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }

RaceContext LevelForm(const RaceReadings& r) {
  return {Text(r.vehicleSelected), Text(r.levelId), Text(r.levelDifficulty), Text(r.gameMode), Text(r.levelObjective)};
}

RaceContext ScreenStateForm(const RaceReadings& r) {
  return {Text(r.vehicleSelected), Text(r.levelId), Text(r.difficultyId), Text(r.gameMode), Text(r.modeName)};
}

std::string RemainingTimeText(double seconds) {
  // Also catches -0.0 and not-a-number, which would print as "-0.0" and "nan".
  if (!(seconds > 0.0) || !std::isfinite(seconds)) seconds = 0.0;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

AnalyticsValue RemainingTime(const RaceReadings& r) {
  if (!r.timeToComplete || !r.gameTime) return {};
  const float remaining = r.extraTime.value_or(0.f) + *r.timeToComplete - *r.gameTime;
  return RemainingTimeText(double(remaining));
}

namespace {
constexpr std::initializer_list<Context> kGroupOrder = {C::VehicleSelected, C::LevelId, C::LevelDifficulty, C::GameMode,
                                                        C::Objective};
}  // namespace

AnalyticsEvent ScreenChange(const RaceReadings& r) {
  AnalyticsEvent e{"screen_change", {}};
  e.params.InsertOrAssign("previous_screen", Text(r.previousScreen));
  e.params.InsertOrAssign("current_screen", Text(r.currentScreen));
  ScreenStateForm(r).AddTo(e.params, kGroupOrder);
  return e;
}

AnalyticsEvent EndGame(const RaceReadings& r, const std::string& result) {
  AnalyticsEvent e{"end_game", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  e.params.InsertOrAssign("result", result);
  e.params.InsertOrAssign("last_checkpoint", Int(r.lastCheckpoint));
  e.params.InsertOrAssign("remaining_time", RemainingTime(r));
  e.params.InsertOrAssign("crashes", Int(r.crashes));
  e.params.InsertOrAssign("continues", Int(r.continues));
  return e;
}

AnalyticsEvent RestartLevel(const RaceReadings& r) {
  AnalyticsEvent e{"restart_level", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  e.params.InsertOrAssign("crashes", Int(r.crashes));
  return e;
}

AnalyticsEvent TimeUp(const RaceReadings& r) {
  AnalyticsEvent e{"time_up", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  return e;
}

AnalyticsEvent PowerUpActivated(const RaceReadings& r) {
  AnalyticsEvent e{"power_up_activated", {}};
  e.params.InsertOrAssign("type", Text(r.boosterType));
  LevelForm(r).AddTo(e.params, {C::LevelId, C::LevelDifficulty, C::Objective, C::VehicleSelected, C::GameMode});
  e.params.InsertOrAssign("time_passed", Float(r.gameTime));
  return e;
}

AnalyticsEvent PowerUpCharged(const RaceReadings& r, const std::string& source) {
  AnalyticsEvent e{"power_up_charged", {}};
  e.params.InsertOrAssign("source", source);
  LevelForm(r).AddTo(e.params, {C::LevelId, C::LevelDifficulty, C::Objective, C::VehicleSelected});
  e.params.InsertOrAssign("type", Text(r.boosterType));
  e.params.InsertOrAssign("time_passed", Float(r.gameTime));
  return e;
}

AnalyticsEvent ControlsChange(const RaceReadings& r, bool gyro) {
  AnalyticsEvent e{"controls_change", {}};
  e.params.InsertOrAssign("new_control", std::string(gyro ? "Gyro" : "Arrows"));
  e.params.InsertOrAssign("level_id", Text(r.levelId));
  return e;
}

AnalyticsEvent CurrencyEarned(const RaceReadings& r, int32_t amount, AnalyticsValue source, int32_t before,
                              int32_t after) {
  AnalyticsEvent e{"currency_earned", {}};
  e.params.InsertOrAssign("currency_amount", amount);
  e.params.InsertOrAssign("source", std::move(source));
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  e.params.InsertOrAssign("level_id", Text(r.levelId));
  return e;
}

AnalyticsEvent CurrencySpent(const RaceReadings& r, int32_t amount, const std::string& itemId, int32_t before,
                             int32_t after) {
  AnalyticsEvent e{"currency_spent", {}};
  e.params.InsertOrAssign("currency_amount", amount);
  e.params.InsertOrAssign("item_id", itemId);
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  e.params.InsertOrAssign("level_id", Text(r.levelId));
  return e;
}

AnalyticsEvent VehicleAcquired(const RaceReadings& r, const std::string& vehicleId, int32_t power, int32_t cost,
                               int32_t before, int32_t after, const std::string& source) {
  AnalyticsEvent e{"vehicle_acquired", {}};
  e.params.InsertOrAssign("vehicle_id", vehicleId);
  e.params.InsertOrAssign("vehicle_power", power);
  e.params.InsertOrAssign("vehicle_cost", cost);
  e.params.InsertOrAssign("level_id", Text(r.levelId));
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  e.params.InsertOrAssign("source", source);
  return e;
}

AnalyticsEvent VehicleUpgraded(const RaceReadings& r, const std::string& vehicleId, int32_t upgradeLevel,
                               int32_t cost) {
  AnalyticsEvent e{"vehicle_upgraded", {}};
  e.params.InsertOrAssign("vehicle_id", vehicleId);
  e.params.InsertOrAssign("upgrade_level", upgradeLevel);
  e.params.InsertOrAssign("currency_amount", cost);
  e.params.InsertOrAssign("level_id", Text(r.levelId));
  return e;
}

AnalyticsEvent RateUs(const std::string& button) {
  AnalyticsEvent e{"rate_us", {}};
  e.params.InsertOrAssign("button_pressed", button);
  return e;
}

}  // namespace analytics

}  // namespace game
