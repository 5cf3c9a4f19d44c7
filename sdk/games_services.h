#pragma once
// A stand-in for the games-services platform and the store's in-app review, kept on this machine.
//
// The local player signs in (or fails to, as the "games.signIn" setting says), leaderboards and
// achievements are JSON files, and saved games are files with their total played time, all in
// one folder, the "cloud": <data folder>/cloud unless the "games.cloudDir" setting names another,
// which several data folders may share (two installs on one machine then see one cloud). Saved
// games are opened by name, read, and committed with a played time; a commit made from an older
// version than the one stored is a conflict, resolved by keeping the copy with the longest played
// time. Every answer comes on the main thread, at the next frame (MainThread::Post), with the
// status the settings give ("games.openStatus", "games.readStatus", "games.commitStatus",
// "games.reportStatus", "games.reviewError"; all succeed by default), so tests can script
// failures.
//
// The leaderboard screen and the review dialog are shown in the window (games_services_views.h)
// from the templates the options name; one of each at a time (a second request while one is
// open does nothing). A template that cannot be made is logged and nothing is shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"

namespace sdk {

class GamesLeaderboardView;
class GamesReviewView;

enum class SignInStatus { Success, InternalError, Canceled };
enum class RequestStatus { Success, TimeoutError, InternalError, AuthenticationError, BadInputError };
enum class ReviewError { NoError, ErrorRequestingFlow, ErrorLaunchingFlow, PlayStoreNotFound };
const char* StatusName(SignInStatus s);
const char* StatusName(RequestStatus s);
const char* StatusName(ReviewError e);

struct SavedGame {
  std::string name;
  double playedSeconds = 0.0;  // total played time of the stored copy
  uint64_t version = 0;        // 0: nothing stored yet
};

class GamesServices {
 public:
  struct Options {
    std::string cloudDir;
    std::string player = "Player";
    SignInStatus signIn = SignInStatus::Success;
    RequestStatus openStatus = RequestStatus::Success;
    RequestStatus readStatus = RequestStatus::Success;
    RequestStatus commitStatus = RequestStatus::Success;
    RequestStatus reportStatus = RequestStatus::Success;
    ReviewError reviewError = ReviewError::NoError;
    std::string leaderboardTemplate = "ui/games_leaderboard";
    std::string reviewTemplate = "ui/games_review";
  };
  // The options the settings give, for the data folder `dataFolder`.
  static Options FromSettings(const std::string& dataFolder);

  explicit GamesServices(Options options) : options_(std::move(options)) {}
  ~GamesServices();
  GamesServices(const GamesServices&) = delete;
  GamesServices& operator=(const GamesServices&) = delete;

  void Activate() { activated_ = true; }
  bool activated() const { return activated_; }
  void SignInSilently(std::function<void(SignInStatus)> done);
  bool Authenticated() const { return authenticated_; }
  const Options& options() const { return options_; }

  // The best score of each player is kept.
  void ReportScore(const std::string& leaderboardId, int64_t score, std::function<void(bool)> done);
  std::vector<std::pair<std::string, int64_t>> Leaderboard(const std::string& leaderboardId) const;
  // Opens the leaderboard screen on this leaderboard's entries.
  void ShowLeaderboard(const std::string& leaderboardId);
  // The open leaderboard screen or review dialog, or null.
  GamesLeaderboardView* leaderboardView() const;
  GamesReviewView* reviewView() const;
  void UnlockAchievement(const std::string& achievementId);
  bool AchievementUnlocked(const std::string& achievementId) const;

  void OpenSavedGame(const std::string& name, std::function<void(RequestStatus, SavedGame)> done);
  void ReadSavedGame(const SavedGame& game, std::function<void(RequestStatus, std::string)> done);
  void CommitUpdate(const SavedGame& game, std::string bytes, double totalPlayedSeconds,
                    std::function<void(RequestStatus)> done);

  void RequestReviewFlow(std::function<void(ReviewError)> done);
  // Shows the review dialog; returns at once, without waiting for the player.
  void LaunchReviewFlow();
  int reviewsLaunched() const { return reviewsLaunched_; }

 private:
  std::string SavedGamePath(const std::string& name) const;
  template <class View, class Fill>
  void OpenView(engine::AsyncHandle<engine::Ref<engine::GameObject>>& handle, const std::string& key, Fill fill);

  Options options_;
  bool activated_ = false;
  bool authenticated_ = false;
  int reviewsLaunched_ = 0;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> leaderboardHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> reviewHandle_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // answers posted for a gone service are dropped
};

}  // namespace sdk
