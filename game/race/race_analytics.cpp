/*
 * Turns the live state of a race into named analytics events. RaceReadings::Read copies values out
 * of the race manager, rider, progression and UI singletons into optionals, and the builders in
 * the analytics namespace arrange those copies into an AnalyticsEvent. The builders look only at
 * the readings they are given, so a reading has to be taken before an event is built. Parameter
 * order is simply the order of the insert calls, so moving a line in a builder changes what is
 * sent. AnalyticsLink::Send then hands the finished event to the installed callback.
 */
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

// Takes the event by value so its parameters can be moved on without a copy. The Exists check also
// keeps an unset std::function from being called, which would throw std::bad_function_call.
void AnalyticsLink::Send(AnalyticsEvent event) const {
  if (Exists()) send(event.name, std::move(event.params));
}

namespace {
// Sets the reading keeping the buffer it had; nullopt when there is no source.
void Set(std::optional<std::string>& reading, std::string_view text) {
  // Assigning reuses the string's capacity; emplace on a filled optional would destroy that string
  // and its buffer first.
  if (reading)
    reading->assign(text);
  else
    reading.emplace(text);
}
// The screen's text, named again only when the screen's type is not the one it was read from.
void SetScreen(std::optional<std::string>& text, const std::type_info*& readFrom, const UI::UISystem& ui,
               const UI::BaseUIScreen* screen, std::string (UI::UISystem::*name)() const) {
  // typeid(void) stands for "no screen", which keeps that case apart from nullptr, the mark for a
  // text that has not been read yet.
  const std::type_info* type = screen ? &typeid(*screen) : &typeid(void);
  // Only addresses are compared, so two addresses for one type would cost an extra read and not
  // give a wrong text.
  if (text && readFrom == type) return;
  readFrom = type;
  Set(text, (ui.*name)());
}
}  // namespace

RaceReadings RaceReadings::Now() {
  RaceReadings r;
  r.Read();
  return r;
}

// Each call refreshes the same instance, so a reference or RaceContext kept from an earlier call
// shows the new values. Use Now() for a snapshot that must stay put.
RaceReadings& RaceReadings::Current() {
  static RaceReadings kept;
  kept.Read();
  return kept;
}

// Each source is checked on its own, and the fields of an absent one are reset. Without the resets
// the kept instance would carry values from an earlier race into later events.
void RaceReadings::Read() {
  ManagerGameplay* race = ManagerGameplay::Instance();
  const LevelData* level = race ? race->CurrentLevelData() : nullptr;
  if (level) {
    Set(levelId, level->levelID);
    Set(levelDifficulty, level->difficulty);
    Set(levelObjective, level->levelObjective);
    timeToComplete = level->timeToComplete;
  } else {
    levelId.reset();
    levelDifficulty.reset();
    levelObjective.reset();
    timeToComplete.reset();
  }
  const DifficultyData* difficulty = race ? race->CurrentDifficultyData() : nullptr;
  if (difficulty) {
    Set(difficultyId, difficulty->difficultyID);
    extraTime = difficulty->extraTime;
  } else {
    difficultyId.reset();
    extraTime.reset();
  }
  if (const GameCategory* category = race ? race->CurrentGameCategory() : nullptr)
    Set(gameMode, category->PlayListName());
  else
    gameMode.reset();
  if (const GameMode* mode = race ? race->CurrentGameMode() : nullptr)
    Set(modeName, mode->ClassName());
  else
    modeName.reset();
  if (race)
    gameTime = race->GameTime();
  else
    gameTime.reset();
  // The race's own record wins and the service's is the fallback, so the selected vehicle can be
  // known even with no race running.
  const ProgressionData* progress =
      race && race->progressionData ? race->progressionData : RaceServices::Get().Progression();
  if (progress)
    Set(vehicleSelected, progress->SelectedVehicleID());
  else
    vehicleSelected.reset();
  // The rider is looked up independently of the race manager; the booster below is reached only
  // through the rider.
  const PlayerController* rider = PlayerController::Instance();
  if (rider) {
    crashes = rider->crashCount;
    continues = rider->continueCount;
    lastCheckpoint = rider->checkpointCount;
  } else {
    crashes.reset();
    continues.reset();
    lastCheckpoint.reset();
  }
  if (const Booster* booster = rider ? rider->booster() : nullptr)
    Set(boosterType, booster->GetBoosterType());
  else
    boosterType.reset();
  if (const UI::UISystem* ui = UI::UISystem::Instance()) {
    SetScreen(currentScreen, currentScreenType, *ui, ui->CurrentScreen(), &UI::UISystem::GetCurrentScreenStr);
    SetScreen(previousScreen, previousScreenType, *ui, ui->PreviousScreen(), &UI::UISystem::GetPreviousScreenStr);
  } else {
    currentScreen.reset();
    previousScreen.reset();
    // Cleared together with the texts so that a type never remains without the text it describes.
    currentScreenType = previousScreenType = nullptr;
  }
}

namespace analytics {

using C = Context;

namespace {
// The reading as the value of `key`: missing stays missing.
void Put(AnalyticsParams& params, std::string_view key, const std::optional<std::string>* reading) {
  // Either a null pointer or an empty optional counts as missing. The key is written in both
  // cases, so the event keeps its full set of parameters.
  if (reading && *reading)
    params.InsertOrAssign(key, **reading);
  else
    params.InsertOrAssign(key, std::monostate{});
}
// Serves the numeric readings, passed by reference; text readings are passed by address and so
// pick the overload above.
template <class T>
void Put(AnalyticsParams& params, std::string_view key, const std::optional<T>& reading) {
  if (reading)
    params.InsertOrAssign(key, *reading);
  else
    params.InsertOrAssign(key, std::monostate{});
}
}  // namespace

// A member absent from `order` gets no key at all, unlike a member with a missing value, whose key
// is still written.
void RaceContext::AddTo(AnalyticsParams& params, std::initializer_list<Context> order) const {
  for (Context c : order) {
    switch (c) {
      case C::VehicleSelected:
        Put(params, "vehicle_selected", vehicleSelected);
        break;
      case C::LevelId:
        Put(params, "level_id", levelId);
        break;
      case C::LevelDifficulty:
        Put(params, "level_difficulty", levelDifficulty);
        break;
      case C::GameMode:
        Put(params, "game_mode", gameMode);
        break;
      case C::Objective:
        Put(params, "objective", objective);
        break;
    }
  }
}

AnalyticsValue Text(const std::optional<std::string>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }
AnalyticsValue Int(const std::optional<int32_t>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }
AnalyticsValue Float(const std::optional<float>& v) { return v ? AnalyticsValue(*v) : AnalyticsValue(); }

// The initialiser is positional and must follow the field order of RaceContext. The result points
// into `r` and must not outlive it.
RaceContext LevelForm(const RaceReadings& r) {
  return {&r.vehicleSelected, &r.levelId, &r.levelDifficulty, &r.gameMode, &r.levelObjective};
}

// Differs from LevelForm in the third and fifth slots only.
RaceContext ScreenStateForm(const RaceReadings& r) {
  return {&r.vehicleSelected, &r.levelId, &r.difficultyId, &r.gameMode, &r.modeName};
}

std::string RemainingTimeText(double seconds) {
  // Also catches -0.0 and not-a-number, which would print as "-0.0" and "nan".
  if (!(seconds > 0.0) || !std::isfinite(seconds)) seconds = 0.0;
  // Room for any value that began as a float, at most 39 digits before the point. A far larger
  // double makes to_chars report an error, and the text falls back to "0.0".
  char buffer[64];
  // to_chars ignores the locale, which is what guarantees the '.'; 12.46 gives "12.5".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

AnalyticsValue RemainingTime(const RaceReadings& r) {
  if (!r.timeToComplete || !r.gameTime) return {};
  // A missing extra time counts as 0. With 60 s for the level, 10 s extra and 57.5 s raced the
  // result is "12.5"; with no extra and 61 s raced, -1 becomes "0.0".
  const float remaining = r.extraTime.value_or(0.f) + *r.timeToComplete - *r.gameTime;
  return RemainingTimeText(double(remaining));
}

namespace {
// The order shared by the events that don't spell out their own.
constexpr std::initializer_list<Context> kGroupOrder = {C::VehicleSelected, C::LevelId, C::LevelDifficulty, C::GameMode,
                                                        C::Objective};
}  // namespace

AnalyticsEvent ScreenChange(const RaceReadings& r) {
  AnalyticsEvent e{"screen_change", {}};
  Put(e.params, "previous_screen", &r.previousScreen);
  Put(e.params, "current_screen", &r.currentScreen);
  ScreenStateForm(r).AddTo(e.params, kGroupOrder);
  return e;
}

// The remaining time goes out as formatted text, while crashes, continues and the checkpoint stay
// numbers.
AnalyticsEvent EndGame(const RaceReadings& r, std::string_view result) {
  AnalyticsEvent e{"end_game", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  e.params.InsertOrAssign("result", result);
  Put(e.params, "last_checkpoint", r.lastCheckpoint);
  e.params.InsertOrAssign("remaining_time", RemainingTime(r));
  Put(e.params, "crashes", r.crashes);
  Put(e.params, "continues", r.continues);
  return e;
}

AnalyticsEvent RestartLevel(const RaceReadings& r) {
  AnalyticsEvent e{"restart_level", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  Put(e.params, "crashes", r.crashes);
  return e;
}

AnalyticsEvent TimeUp(const RaceReadings& r) {
  AnalyticsEvent e{"time_up", {}};
  LevelForm(r).AddTo(e.params, kGroupOrder);
  return e;
}

// Here time_passed is the raw race time as a float, not text in the style of remaining_time.
AnalyticsEvent PowerUpActivated(const RaceReadings& r) {
  AnalyticsEvent e{"power_up_activated", {}};
  Put(e.params, "type", &r.boosterType);
  LevelForm(r).AddTo(e.params, {C::LevelId, C::LevelDifficulty, C::Objective, C::VehicleSelected, C::GameMode});
  Put(e.params, "time_passed", r.gameTime);
  return e;
}

// Leaves GameMode out of the group, so this event has no "game_mode" key, and "type" follows the
// group instead of leading it.
AnalyticsEvent PowerUpCharged(const RaceReadings& r, std::string_view source) {
  AnalyticsEvent e{"power_up_charged", {}};
  e.params.InsertOrAssign("source", source);
  LevelForm(r).AddTo(e.params, {C::LevelId, C::LevelDifficulty, C::Objective, C::VehicleSelected});
  Put(e.params, "type", &r.boosterType);
  Put(e.params, "time_passed", r.gameTime);
  return e;
}

AnalyticsEvent ControlsChange(const RaceReadings& r, bool gyro) {
  AnalyticsEvent e{"controls_change", {}};
  e.params.InsertOrAssign("new_control", gyro ? "Gyro" : "Arrows");
  Put(e.params, "level_id", &r.levelId);
  return e;
}

// The amount and both balances are sent as passed; none is derived from the others. `source` is an
// AnalyticsValue so that a caller can also pass a missing one.
AnalyticsEvent CurrencyEarned(const RaceReadings& r, int32_t amount, AnalyticsValue source, int32_t before,
                              int32_t after) {
  AnalyticsEvent e{"currency_earned", {}};
  e.params.InsertOrAssign("currency_amount", amount);
  e.params.InsertOrAssign("source", std::move(source));
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  Put(e.params, "level_id", &r.levelId);
  return e;
}

AnalyticsEvent CurrencySpent(const RaceReadings& r, int32_t amount, std::string_view itemId, int32_t before,
                             int32_t after) {
  AnalyticsEvent e{"currency_spent", {}};
  e.params.InsertOrAssign("currency_amount", amount);
  e.params.InsertOrAssign("item_id", itemId);
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  Put(e.params, "level_id", &r.levelId);
  return e;
}

// The price goes out as "vehicle_cost" here, but as "currency_amount" in VehicleUpgraded.
AnalyticsEvent VehicleAcquired(const RaceReadings& r, std::string_view vehicleId, int32_t power, int32_t cost,
                               int32_t before, int32_t after, std::string_view source) {
  AnalyticsEvent e{"vehicle_acquired", {}};
  e.params.InsertOrAssign("vehicle_id", vehicleId);
  e.params.InsertOrAssign("vehicle_power", power);
  e.params.InsertOrAssign("vehicle_cost", cost);
  Put(e.params, "level_id", &r.levelId);
  e.params.InsertOrAssign("currency_before", before);
  e.params.InsertOrAssign("currency_after", after);
  e.params.InsertOrAssign("source", source);
  return e;
}

AnalyticsEvent VehicleUpgraded(const RaceReadings& r, std::string_view vehicleId, int32_t upgradeLevel, int32_t cost) {
  AnalyticsEvent e{"vehicle_upgraded", {}};
  e.params.InsertOrAssign("vehicle_id", vehicleId);
  e.params.InsertOrAssign("upgrade_level", upgradeLevel);
  e.params.InsertOrAssign("currency_amount", cost);
  Put(e.params, "level_id", &r.levelId);
  return e;
}

AnalyticsEvent RateUs(std::string_view button) {
  AnalyticsEvent e{"rate_us", {}};
  e.params.InsertOrAssign("button_pressed", button);
  return e;
}

}  // namespace analytics

}  // namespace game
