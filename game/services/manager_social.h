#pragma once
// The games services and the in-app review (the platform stand-in is sdk/games_services.h).
//
// Init activates the platform, raises InitSuccess at once and signs the player in silently; the
// answer sets `authenticated` ("[SOCIAL] Authentication successful!" or "[SOCIAL] Authentication
// failed! Status: <answer>") and then the completion callback runs. A failed sign-in leaves the
// game fully playable, without the cloud save and the leaderboard screen. League scores are
// reported whatever the sign-in state (the platform refuses them when signed out: "Cant report
// score"). The review flow always returns through its onComplete, once.
//
// The leaderboard and achievement ids are the "games.leaderboardId" and "games.achievementId"
// settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/core/manager_base.h"
#include "game/core/manager_save.h"
#include "sdk/games_services.h"

namespace game {

class ManagerSocial : public ManagerBase {
 public:
  static ManagerSocial* Instance() { return instance_.get(); }

  bool authenticated = false;

  void Init(std::function<void()> initCompleteCallback) override;
  void ReportLeaderboardScore(int32_t score);
  void ShowLeaderboard();
  void ShowLeaderboards(const std::string& leaderboardId);
  void UnlockCustomAchievement();
  void UnlockAchievement(const std::string& achievementId);
  void SendDataToLeaderboard(const std::string& leaderboardId, int64_t score);
  void ShowInAppReview(std::function<void()> onComplete);

  static std::string LeaderboardId();
  static std::string AchievementId();
  // The platform, once Init made it; null before.
  sdk::GamesServices* platform() { return platform_.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<ManagerSocial> instance_;
  std::unique_ptr<sdk::GamesServices> platform_;
};

// The cloud save's controller on the games services' saved games (see manager_save.h). The
// saved game is named "<program name>_save_KT1_0"; its played time grows by the time between
// two commits.
class GoogleCloudController : public ICloudController {
 public:
  GoogleCloudController();
  std::string Filename() const override;
  void ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) override;
  void SaveGame(const CloudData& cloudData) override;

 private:
  std::shared_ptr<double> startTime_;  // UTC seconds the current played-time span began
};

// Hands the save manager this controller and the analytics its "authenticated" property.
void ConnectSocialServices();

}  // namespace game
