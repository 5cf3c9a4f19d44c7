#pragma once
// The in-world ads' two analytics events and their parameters, in the order they are sent.
//
// "gadsme_backfill" (the phone moved on to its next placement): "current_format",
// "previous_format", "current_screen", "game_mode", "level_id".
// "gadsme_callback" (an impression): "revenue" (double), "currency", "ad_format" ("QORN_NONE"
// when the impression has none), "channel", "line_item_type", then the race context in its
// screen-state form: "vehicle_selected", "current_screen", "level_id", "level_difficulty" (the
// difficulty's id), "game_mode", "objective" (the running mode's class name).
// Values read at the moment of sending; what is not there (no race manager, no level, no mode,
// no screen) is left missing and reaches the services as "QORN_NONE".
//
// Events go through `GadsmeEvents::send` when set (tests), else ManagerAnalytics::Instance()
// when it exists, else nowhere.
#include <functional>
#include <string>

#include "game/services/manager_analytics.h"
#include "sdk/inworld_ads.h"

namespace game {

struct GadsmeEvents {
  static inline std::function<void(const std::string& name, AnalyticsParams params)> send;
  // Sends through `send`, else the analytics manager; false when there is neither.
  static bool Send(const std::string& name, AnalyticsParams params);
};

// The "channel" of an impression: missing or empty id: "QORN_NONE"; else what follows the id's
// last "_" (the whole id without one), trimmed of white space at both ends.
std::string GadsmeChannel(const std::string& placementId);

AnalyticsParams GadsmeBackfillParams(const std::string& currentFormat, const std::string& previousFormat);
AnalyticsParams GadsmeCallbackParams(const sdk::InworldImpression& impression);

}  // namespace game
