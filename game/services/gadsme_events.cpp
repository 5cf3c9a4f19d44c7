/*
 * Builds the parameter lists of the two in-world ad events and passes finished events to a sender.
 * The builders read the race, level and screen through singletons at the time of the call, so they
 * have to be called at the moment the event describes. Helpers that take the race manager accept
 * null and answer with the missing value, which lets the builders work outside a race.
 */
#include "game/services/gadsme_events.h"

#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {

// Makes an empty text and an absent object look the same to the receiver: both become the missing
// value.
AnalyticsValue TextOrMissing(const std::string& s) {
  if (s.empty()) return std::monostate{};
  return s;
}

AnalyticsValue CurrentScreen() {
  if (UI::UISystem* ui = UI::UISystem::Instance()) return TextOrMissing(ui->GetCurrentScreenStr());
  return std::monostate{};
}

AnalyticsValue GameModeName(const ManagerGameplay* gm) {
  if (gm && gm->CurrentGameCategory()) return TextOrMissing(gm->CurrentGameCategory()->PlayListName());
  return std::monostate{};
}

AnalyticsValue LevelId(const ManagerGameplay* gm) {
  if (gm && gm->CurrentLevelData()) return TextOrMissing(gm->CurrentLevelData()->levelID);
  return std::monostate{};
}

}  // namespace

bool GadsmeEvents::Send(const std::string& name, AnalyticsParams params) {
  if (send) {
    send(name, std::move(params));
    return true;
  }
  if (ManagerAnalytics* analytics = ManagerAnalytics::Instance()) {
    // LogEvent gets the address of this function's own copy of the parameters, which lives only
    // until Send returns.
    analytics->LogEvent(name, &params, false);
    return true;
  }
  return false;
}

std::string GadsmeChannel(const std::string& placementId) {
  if (placementId.empty()) return ManagerAnalytics::NullValue;
  const size_t cut = placementId.rfind('_');
  // Example: "bike_phone_ top " is cut after its last "_" to " top "; first is 1 and last is 3, so
  // substr(1, 3) gives "top".
  std::string part = cut == std::string::npos ? placementId : placementId.substr(cut + 1);
  const char* space = " \t\n\r\f\v";
  const size_t first = part.find_first_not_of(space);
  // An id that ends in "_" or has only white space after it gives an empty string, not the
  // NullValue used for an empty id.
  if (first == std::string::npos) return "";
  const size_t last = part.find_last_not_of(space);
  return part.substr(first, last - first + 1);
}

AnalyticsParams GadsmeBackfillParams(const std::string& currentFormat, const std::string& previousFormat) {
  const ManagerGameplay* gm = ManagerGameplay::Instance();
  AnalyticsParams p;
  p.InsertOrAssign("current_format", TextOrMissing(currentFormat));
  p.InsertOrAssign("previous_format", TextOrMissing(previousFormat));
  p.InsertOrAssign("current_screen", CurrentScreen());
  p.InsertOrAssign("game_mode", GameModeName(gm));
  p.InsertOrAssign("level_id", LevelId(gm));
  return p;
}

AnalyticsParams GadsmeCallbackParams(const sdk::InworldImpression& impression) {
  const ManagerGameplay* gm = ManagerGameplay::Instance();
  AnalyticsParams p;
  p.InsertOrAssign("revenue", impression.revenue);
  p.InsertOrAssign("currency", TextOrMissing(impression.currency));
  // The format is replaced by the NullValue text here, while the currency and line item type stay
  // missing when empty.
  p.InsertOrAssign("ad_format",
                   impression.adFormat.empty() ? std::string(ManagerAnalytics::NullValue) : impression.adFormat);
  p.InsertOrAssign("channel", GadsmeChannel(impression.placementId));
  p.InsertOrAssign("line_item_type", TextOrMissing(impression.lineItemType));
  // `&&` binds tighter than `?:`, so both a missing race manager and one without progression data
  // fall back to RaceServices. That source may give null as well, hence the test below.
  ProgressionData* progression = gm && gm->progressionData ? gm->progressionData : RaceServices::Get().Progression();
  p.InsertOrAssign("vehicle_selected",
                   progression ? TextOrMissing(progression->SelectedVehicleID()) : AnalyticsValue{});
  p.InsertOrAssign("current_screen", CurrentScreen());
  p.InsertOrAssign("level_id", LevelId(gm));
  p.InsertOrAssign("level_difficulty", gm && gm->CurrentDifficultyData()
                                           ? TextOrMissing(gm->CurrentDifficultyData()->difficultyID)
                                           : AnalyticsValue{});
  p.InsertOrAssign("game_mode", GameModeName(gm));
  p.InsertOrAssign("objective", gm && gm->CurrentGameMode()
                                    ? AnalyticsValue{std::string(gm->CurrentGameMode()->ClassName())}
                                    : AnalyticsValue{});
  return p;
}

}  // namespace game
