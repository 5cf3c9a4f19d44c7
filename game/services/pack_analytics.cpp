/*
 * Fills GameConfig's two pack-download hooks with functions that turn each report into an
 * analytics event. The analytics manager is looked up per report, so the hooks can be set before
 * it exists.
 */
#include "game/services/pack_analytics.h"

#include "game/core/game_config.h"
#include "game/services/manager_analytics.h"

namespace game {

void ConnectPackAnalytics() {
  GameConfig::packLinks.downloadStarted = [](const std::string& packs) {
    ManagerAnalytics* analytics = ManagerAnalytics::Instance();
    if (!analytics) return;
    AnalyticsParams params;
    params.InsertOrAssign("packs", packs);
    // Moving the map selects the by-value overload, so the marks LogEvent adds go into that copy.
    analytics->LogEvent("asset_packs_download_start", std::move(params));
  };
  GameConfig::packLinks.downloadEnded = [](bool completed, const GameConfig::PackDownloadReport& report) {
    ManagerAnalytics* analytics = ManagerAnalytics::Instance();
    if (!analytics) return;
    AnalyticsParams params;
    params.InsertOrAssign("pack", report.pack);
    params.InsertOrAssign("status", report.status);
    params.InsertOrAssign("error", report.error);
    params.InsertOrAssign("download_time", report.downloadTime);
    analytics->LogEvent(completed ? "asset_pack_download_completed" : "asset_pack_download_failed", std::move(params));
  };
}

}  // namespace game
