/*
 * Connects the game to the platform's games services: silent sign-in, leaderboards, achievements,
 * the review request and a cloud save kept in a saved game. The manager makes and owns the
 * platform object in Init, and before that its calls do nothing beyond a log line or a completion
 * callback. The cloud controller holds no platform pointer; it looks the platform up through the
 * manager at the start of a request and again when the saved game has been opened. Answers arrive
 * in callbacks, so anything needed later is captured by value or through a checked reference.
 */
#include "game/services/manager_social.h"

#include <chrono>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/manager_save.h"
#include "game/services/manager_analytics.h"

namespace game {

using engine::Log;

namespace {
double NowUtcSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Gives the platform only if the manager exists, Init has made the platform, and it is both
// activated and signed in; otherwise null. The sign-in is asked of the platform itself, not read
// from the manager's `authenticated` flag.
sdk::GamesServices* SignedInPlatform() {
  ManagerSocial* social = ManagerSocial::Instance();
  sdk::GamesServices* platform = social ? social->platform() : nullptr;
  return platform && platform->activated() && platform->Authenticated() ? platform : nullptr;
}

// Reports how a cloud save ended. `method` tells the stage that answered: "OpenSavedGame" when
// opening failed, "OpenSavedGame_CommitUpdate" once a commit was tried. Without an analytics
// manager nothing is recorded.
void CloudSaved(const char* result, const char* method) {
  if (ManagerAnalytics* analytics = ManagerAnalytics::Instance()) {
    AnalyticsParams p;
    p.InsertOrAssign("result", std::string(result));
    p.InsertOrAssign("method", std::string(method));
    analytics->LogEvent("cloud_saved", &p);
  }
}
}  // namespace

// ------------------------------------------------------------------------------- ManagerSocial

void ManagerSocial::Awake() {
  // The first instance stays registered; a later one destroys its own object and leaves the
  // pointer alone.
  if (instance_ && instance_.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
}

void ManagerSocial::OnDestroy() {
  // A duplicate being destroyed must not clear the pointer to the instance that stayed, hence the
  // comparison.
  if (instance_.get() == this) instance_ = nullptr;
}

std::string ManagerSocial::LeaderboardId() {
  return engine::Settings::Main().GetString("games.leaderboardId", "league_best_score");
}

std::string ManagerSocial::AchievementId() {
  return engine::Settings::Main().GetString("games.achievementId", "league_first_run");
}

void ManagerSocial::Init(std::function<void()> initCompleteCallback) {
  // A repeated call keeps the existing platform and runs its own callback at once, even if the
  // first call's sign-in has not been answered yet.
  if (platform_) {
    // The sign-in happens once per run.
    Initialized();
    if (initCompleteCallback) initCompleteCallback();
    return;
  }
  platform_ = std::make_unique<sdk::GamesServices>(sdk::GamesServices::FromSettings(engine::DataFolder::Path()));
  platform_->Activate();
  // The answer may come after the manager is gone, so the callback holds a reference it can test
  // instead of `this`. In that case neither the flag nor the completion callback is touched.
  engine::Ref<ManagerSocial> self(this);
  platform_->SignInSilently([self, callback = std::move(initCompleteCallback)](sdk::SignInStatus answer) {
    ManagerSocial* m = self.get();
    if (!m) return;
    // Set before the completion callback runs, so that code called from there already sees the
    // result.
    m->authenticated = answer == sdk::SignInStatus::Success;
    if (m->authenticated)
      Log::Info("[SOCIAL] Authentication successful!");
    else
      Log::Error("[SOCIAL] Authentication failed! Status: {0}", sdk::StatusName(answer));
    if (callback) callback();
  });
  Initialized();
}

void ManagerSocial::ReportLeaderboardScore(int32_t score) {
  if (!platform_) return;
  platform_->ReportScore(LeaderboardId(), score, [](bool ok) {
    if (ok)
      Log::Info("Score reported successfully");
    else
      Log::Error("[SOCIAL] Cant report score");
  });
}

void ManagerSocial::ShowLeaderboard() {
  if (!authenticated) {
    Log::Warning("[SOCIAL] Cant show leaderboard cos user is not authenticated");
    return;
  }
  ShowLeaderboards(LeaderboardId());
}

void ManagerSocial::ShowLeaderboards(const std::string& leaderboardId) {
  if (platform_ && authenticated) platform_->ShowLeaderboard(leaderboardId);
}

void ManagerSocial::UnlockCustomAchievement() { UnlockAchievement(AchievementId()); }

void ManagerSocial::UnlockAchievement(const std::string& achievementId) {
  if (platform_ && authenticated) platform_->UnlockAchievement(achievementId);
}

// Unlike ReportLeaderboardScore, this drops the score without a message when the player is signed
// out. The id and score are copied into the callback because the answer's log line needs them
// after this call has returned.
void ManagerSocial::SendDataToLeaderboard(const std::string& leaderboardId, int64_t score) {
  if (!platform_ || !authenticated) return;
  platform_->ReportScore(leaderboardId, score, [leaderboardId, score](bool ok) {
    if (ok)
      Log::Info("new score of {0} sent to leaderboard with id: {1}", score, leaderboardId);
    else
      Log::Warning("Error sending score to leaderboard with id: {0}", leaderboardId);
  });
}

// Works in two steps: request the review flow, then launch it if the request succeeded and the
// manager and its platform still exist. Each path calls onComplete, including the one without a
// platform, so a caller can wait on it before going on.
void ManagerSocial::ShowInAppReview(std::function<void()> onComplete) {
  if (!platform_) {
    if (onComplete) onComplete();
    return;
  }
  engine::Ref<ManagerSocial> self(this);
  platform_->RequestReviewFlow([self, onComplete = std::move(onComplete)](sdk::ReviewError error) {
    ManagerSocial* m = self.get();
    if (error != sdk::ReviewError::NoError || !m || !m->platform_) {
      if (onComplete) onComplete();
      Log::Error("cant complete in app review request: {0}", sdk::StatusName(error));
      return;
    }
    // The launch takes no callback, so onComplete follows as soon as this call returns and says
    // nothing about whether the player left a review.
    m->platform_->LaunchReviewFlow();
    if (onComplete) onComplete();
  });
}

// ------------------------------------------------------------------------------- cloud

GoogleCloudController::GoogleCloudController() : startTime_(std::make_shared<double>(NowUtcSeconds())) {}

// A program named "Racer" gives "Racer_save_KT1_0", and an empty name gives "game_save_KT1_0".
// Reading and saving both use this name, so changing it, or the program's name, makes earlier
// saves unreachable under the new one.
std::string GoogleCloudController::Filename() const {
  const std::string& name = engine::App::Options().name;
  return (name.empty() ? std::string("game") : name) + "_save_KT1_0";
}

// Opens the saved game, then reads its bytes and decodes them. A missing sign-in or a failure at
// either step hands the callback nullopt, so the caller gets an answer in those cases too. The
// callback is copied into each nested lambda because this call may have returned by then.
void GoogleCloudController::ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) {
  sdk::GamesServices* platform = SignedInPlatform();
  if (!platform) {
    Log::Warning("[CLOUD] Not authenticated, cannot read saved game.");
    if (callback) callback(std::nullopt);
    return;
  }
  platform->OpenSavedGame(Filename(), [callback](sdk::RequestStatus status, sdk::SavedGame game) {
    // Looked up again because the player may have signed out, or the manager gone, while the saved
    // game was being opened.
    sdk::GamesServices* platform = SignedInPlatform();
    if (status != sdk::RequestStatus::Success || !platform) {
      Log::Error("[CLOUD] Load failed! - {0}", sdk::StatusName(status));
      if (callback) callback(std::nullopt);
      return;
    }
    platform->ReadSavedGame(game, [callback](sdk::RequestStatus read, std::string bytes) {
      if (read != sdk::RequestStatus::Success) {
        Log::Error("[CLOUD] Load failed! - {0}", sdk::StatusName(read));
        if (callback) callback(std::nullopt);
        return;
      }
      Log::Info("[CLOUD] Load successful!");
      if (callback) callback(CloudData::FromBytes(bytes));
    });
  });
}

// Opens the saved game first, because the commit needs its handle and the played time stored so
// far, then encodes the payload and commits it.
void GoogleCloudController::SaveGame(const CloudData& cloudData) {
  sdk::GamesServices* platform = SignedInPlatform();
  if (!platform) {
    Log::Warning("[CLOUD] Not authenticated, cannot read saved game.");
    return;
  }
  // The payload as it is now is what goes up, whatever changes before the store answers.
  auto payload = std::make_shared<CloudData>(cloudData);
  // Sharing the start time lets the callback use and move it even if the controller has been
  // destroyed in the meantime.
  std::shared_ptr<double> startTime = startTime_;
  platform->OpenSavedGame(Filename(), [payload, startTime](sdk::RequestStatus status, sdk::SavedGame game) {
    sdk::GamesServices* platform = SignedInPlatform();
    if (status != sdk::RequestStatus::Success || !platform) {
      Log::Error("[CLOUD] Save failed! - {0}", sdk::StatusName(status));
      CloudSaved(sdk::StatusName(status), "OpenSavedGame");
      return;
    }
    std::optional<std::string> bytes = payload->ToByteArray();
    if (!bytes) {
      Log::Error("[CLOUD] Save failed! - Encryption error");
      return;
    }
    const double now = NowUtcSeconds();
    // Adds the span since the last mark to the stored total. With 600 seconds stored, a mark at
    // 1000 and now at 1090, the commit carries 690; the mark then moves to 1090, so a commit at
    // 1120 adds only 30 and no second is counted twice.
    const double played = game.playedSeconds + (now - *startTime);
    *startTime = now;
    platform->CommitUpdate(game, std::move(*bytes), played, [](sdk::RequestStatus commit) {
      if (commit == sdk::RequestStatus::Success)
        Log::Info("[CLOUD] Save successful!");
      else
        Log::Error("[CLOUD] Save failed! - {0}", sdk::StatusName(commit));
      CloudSaved(sdk::StatusName(commit), "OpenSavedGame_CommitUpdate");
    });
  });
}

void ConnectSocialServices() {
  ManagerSave::SetCloudControllerFactory([] { return std::make_unique<GoogleCloudController>(); });
  // The manager is looked up on each call, so this can be installed before it exists; until then
  // the answer is false.
  ManagerAnalytics::links.authenticated = [] {
    return ManagerSocial::Instance() && ManagerSocial::Instance()->authenticated;
  };
}

}  // namespace game
