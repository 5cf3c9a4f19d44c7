#pragma once
// The game's analytics events: the one place each event's parameters are put together, in the
// order the services receive them and with their types, from what the race and the player record
// hold at the moment of sending.
//
// RaceReadings::Now() reads the live race once (race manager, rider, player record, screens);
// every value that has no source (no race manager, no level, no mode, no rider, no record, no
// screen system) stays missing, and a missing value reaches the services as "QORN_NONE". An
// empty text is a value and stays empty (no current screen reads "").
//
// The race-context group has two forms:
//   level form          "level_difficulty" = the level's difficulty key, "objective" = the
//                       level's objective key ("timeTrial", "checkpoints", ...);
//   screen-state form   "level_difficulty" = the difficulty in use (difficultyID), "objective" =
//                       the running mode's class name ("TimeTrial", ...), missing without a mode.
// Both share "level_id", "game_mode" (the category's PlayListName) and "vehicle_selected"; each
// event lists the five in its own order.
//
// "remaining_time" is the level's time plus the difficulty's extra time minus the race time,
// never below 0, with one decimal and '.' as the decimal point on every machine ("12.5").
//
// The race sends through AnalyticsLink (the game fills it with the analytics manager); an empty
// link means there is no analytics manager and nothing is built or sent.
//
// Events go out while racing, so building one takes nothing from the heap once warmed up: event
// names are literals (views), the parameters come from their pool (game/core/analytics_params.h)
// and the texts are copied from the readings into the parameters' kept buffers. The race's own
// senders read into one kept RaceReadings (Current), whose texts keep their buffers too.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "game/core/analytics_params.h"

namespace game {

struct AnalyticsEvent {
  std::string_view name;  // a literal
  AnalyticsParams params;
};

// ManagerAnalytics::LogEvent(name, params, force false). Unset: there is no analytics manager.
struct AnalyticsLink {
  std::function<void(std::string_view name, AnalyticsParams params)> send;
  // Whether the analytics manager exists now. Unset: whenever `send` is set.
  std::function<bool()> exists;

  static AnalyticsLink& Get();
  bool Exists() const { return send && (!exists || exists()); }
  void Send(AnalyticsEvent event) const;
};

// What the events read, gathered at one moment.
struct RaceReadings {
  std::optional<std::string> levelId, levelDifficulty, levelObjective;  // the level record
  std::optional<float> timeToComplete;
  std::optional<std::string> difficultyId;  // the difficulty in use
  std::optional<float> extraTime;
  std::optional<std::string> gameMode;  // the category's PlayListName
  std::optional<std::string> modeName;  // the running mode's class name
  std::optional<std::string> vehicleSelected;
  std::optional<float> gameTime;
  std::optional<int32_t> crashes, continues, lastCheckpoint;
  std::optional<std::string> boosterType;  // the rider's booster
  std::optional<std::string> currentScreen, previousScreen;
  // The types of the screens the two texts above were read from (a screen's text is its type's
  // name): Read names a screen again only when its type changed.
  const std::type_info *currentScreenType = nullptr, *previousScreenType = nullptr;

  static RaceReadings Now();
  // Reads the live race into this one, keeping the buffers of the texts it had.
  void Read();
  // The readings of this moment in one kept instance (main thread only): what the race's own
  // senders use while racing.
  static RaceReadings& Current();
};

namespace analytics {

// The members of the race-context group, for the order an event lists them in.
enum class Context { VehicleSelected, LevelId, LevelDifficulty, GameMode, Objective };

// The group's values in either form (views of the readings they were made from).
struct RaceContext {
  const std::optional<std::string>*vehicleSelected, *levelId, *levelDifficulty, *gameMode, *objective;
  // Appends the members named in `order`, in that order.
  void AddTo(AnalyticsParams& params, std::initializer_list<Context> order) const;
};
RaceContext LevelForm(const RaceReadings& r);
RaceContext ScreenStateForm(const RaceReadings& r);

// A reading as a value: missing stays missing.
AnalyticsValue Text(const std::optional<std::string>& v);
AnalyticsValue Int(const std::optional<int32_t>& v);
AnalyticsValue Float(const std::optional<float>& v);
// max(0, seconds) as "0.0" with '.' always; not a number reads "0.0".
std::string RemainingTimeText(double seconds);
// The remaining time of the race as text; missing without a level or a race.
AnalyticsValue RemainingTime(const RaceReadings& r);

// The events, one builder each (parameters in the order the services receive them).
AnalyticsEvent ScreenChange(const RaceReadings& r);
AnalyticsEvent EndGame(const RaceReadings& r, std::string_view result);  // "win", "lose", "exit"
AnalyticsEvent RestartLevel(const RaceReadings& r);
AnalyticsEvent TimeUp(const RaceReadings& r);
AnalyticsEvent PowerUpActivated(const RaceReadings& r);
// source "action_phase" (the charge filled while racing) or "video_reward".
AnalyticsEvent PowerUpCharged(const RaceReadings& r, std::string_view source);
AnalyticsEvent ControlsChange(const RaceReadings& r, bool gyro);
// source: the category's PlayListName for a race's reward, "video_reward" for a rewarded video.
AnalyticsEvent CurrencyEarned(const RaceReadings& r, int32_t amount, AnalyticsValue source, int32_t before,
                              int32_t after);
AnalyticsEvent CurrencySpent(const RaceReadings& r, int32_t amount, std::string_view itemId, int32_t before,
                             int32_t after);
// source "currency" or "video_reward".
AnalyticsEvent VehicleAcquired(const RaceReadings& r, std::string_view vehicleId, int32_t power, int32_t cost,
                               int32_t before, int32_t after, std::string_view source);
AnalyticsEvent VehicleUpgraded(const RaceReadings& r, std::string_view vehicleId, int32_t upgradeLevel, int32_t cost);
// button "rate_us" or "not_now".
AnalyticsEvent RateUs(std::string_view button);

}  // namespace analytics

}  // namespace game
