/*
 * Answers sign-in, score, achievement, saved-game and review requests from files under one cloud
 * folder. File work happens inside the call; the answer is posted to the main thread with its
 * status already settled. Scores, achievements and saved games are refused until a sign-in, made
 * after Activate, has answered Success. A saved game goes through open, read and commit, and the
 * commit compares the version the open handed out. Both screens go through OpenView, whose handle
 * tells whether one is already up.
 */
#include "sdk/games_services.h"

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "sdk/games_services_views.h"

namespace sdk {

using Json = nlohmann::json;

const char* StatusName(SignInStatus s) {
  switch (s) {
    case SignInStatus::Success:
      return "Success";
    case SignInStatus::InternalError:
      return "InternalError";
    case SignInStatus::Canceled:
      return "Canceled";
  }
  return "InternalError";
}

const char* StatusName(RequestStatus s) {
  switch (s) {
    case RequestStatus::Success:
      return "Success";
    case RequestStatus::TimeoutError:
      return "TimeoutError";
    case RequestStatus::InternalError:
      return "InternalError";
    case RequestStatus::AuthenticationError:
      return "AuthenticationError";
    case RequestStatus::BadInputError:
      return "BadInputError";
  }
  return "InternalError";
}

const char* StatusName(ReviewError e) {
  switch (e) {
    case ReviewError::NoError:
      return "NoError";
    case ReviewError::ErrorRequestingFlow:
      return "ErrorRequestingFlow";
    case ReviewError::ErrorLaunchingFlow:
      return "ErrorLaunchingFlow";
    case ReviewError::PlayStoreNotFound:
      return "PlayStoreNotFound";
  }
  return "ErrorRequestingFlow";
}

namespace {
// Matches a setting against the printed status names, case included: "canceled" does not match
// "Canceled" and gives the fallback with a warning. An empty setting gives the fallback silently.
template <class E, size_t N>
E Parse(const std::string& key, const E (&all)[N], E fallback) {
  const std::string text = engine::Settings::Main().GetString(key);
  if (text.empty()) return fallback;
  for (E e : all)
    if (text == StatusName(e)) return e;
  engine::Log::Warning("[SOCIAL] Setting {0} names no status; {1} is used", key, StatusName(fallback));
  return fallback;
}

// A missing, unreadable or malformed file, or one whose top level is not an object, reads as an
// empty object, so callers can look up keys at once.
Json ReadJsonFile(const std::string& path) {
  std::string text;
  Json out;
  if (engine::Files::ReadAll(path, text) != engine::ReadResult::Ok || !engine::ParseJson(text, out) || !out.is_object())
    return Json::object();
  return out;
}

void WriteJsonFile(const std::string& path, const Json& j) {
  engine::Files::CreateDirectories(path.substr(0, path.find_last_of('/')));
  if (!engine::Files::WriteAtomic(path, j.dump(2)))
    engine::Log::Warning("[SOCIAL] The games services could not write {0}", path);
}

// A saved game's name becomes a file name: plain names only.
bool UsableName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  // Slashes fail this test, so a name cannot lead into another folder. The cast is needed because
  // isalnum is undefined for negative values, which non-ASCII bytes have where char is signed.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}
}  // namespace

GamesServices::Options GamesServices::FromSettings(const std::string& dataFolder) {
  const engine::Settings& s = engine::Settings::Main();
  Options o;
  o.cloudDir = s.GetString("games.cloudDir");
  if (o.cloudDir.empty()) {
    o.cloudDir = dataFolder + "/cloud";
    // This cloud is the data folder's own, which the running game holds locked: what a killed
    // write left there can go. A shared one may be in use by another copy, so it is left alone.
    engine::Files::RemoveLeftoverTemporaries(o.cloudDir);
  }
  o.player = s.GetString("games.player", "Player");
  // Parse can choose only from these lists, so a new status must be added here as well as to
  // StatusName.
  static const SignInStatus kSignIn[] = {SignInStatus::Success, SignInStatus::InternalError, SignInStatus::Canceled};
  static const RequestStatus kRequest[] = {RequestStatus::Success, RequestStatus::TimeoutError,
                                           RequestStatus::InternalError, RequestStatus::AuthenticationError,
                                           RequestStatus::BadInputError};
  static const ReviewError kReview[] = {ReviewError::NoError, ReviewError::ErrorRequestingFlow,
                                        ReviewError::ErrorLaunchingFlow, ReviewError::PlayStoreNotFound};
  o.signIn = Parse("games.signIn", kSignIn, SignInStatus::Success);
  o.openStatus = Parse("games.openStatus", kRequest, RequestStatus::Success);
  o.readStatus = Parse("games.readStatus", kRequest, RequestStatus::Success);
  o.commitStatus = Parse("games.commitStatus", kRequest, RequestStatus::Success);
  o.reportStatus = Parse("games.reportStatus", kRequest, RequestStatus::Success);
  o.reviewError = Parse("games.reviewError", kReview, ReviewError::NoError);
  return o;
}

// Without a prior Activate the answer is InternalError whatever the setting says. authenticated_
// changes only when the posted task runs, so a score reported straight after this call does not
// yet profit from it. A later failed sign-in clears the flag again.
void GamesServices::SignInSilently(std::function<void(SignInStatus)> done) {
  const SignInStatus answer = activated_ ? options_.signIn : SignInStatus::InternalError;
  std::weak_ptr<int> life = life_;
  engine::MainThread::Post([this, life, answer, done = std::move(done)] {
    // The task writes to the service through `this`, so it must first see that life_, which dies
    // with the service, still exists.
    if (life.expired()) return;
    authenticated_ = answer == SignInStatus::Success;
    if (done) done(answer);
  });
}

void GamesServices::ReportScore(const std::string& leaderboardId, int64_t score, std::function<void(bool)> done) {
  bool ok = authenticated_ && options_.reportStatus == RequestStatus::Success;
  if (ok) {
    const std::string path = options_.cloudDir + "/leaderboards.json";
    Json boards = ReadJsonFile(path);
    Json& board = boards[leaderboardId];
    if (!board.is_object()) board = Json::object();
    // A stored value that is not an integer counts as no score and is replaced. With 500 stored, a
    // report of 400 or 500 leaves it and 600 replaces it.
    const Json* best = board.contains(options_.player) ? &board[options_.player] : nullptr;
    if (!best || !best->is_number_integer() || best->get<int64_t>() < score) board[options_.player] = score;
    WriteJsonFile(path, boards);
  }
  // Captures only values, not the service, so this answer still arrives when the service has been
  // destroyed in the meantime.
  engine::MainThread::Post([ok, done = std::move(done)] {
    if (done) done(ok);
  });
}

// Entries come in the order of the player names, not of the scores; the leaderboard view sorts
// them.
std::vector<std::pair<std::string, int64_t>> GamesServices::Leaderboard(const std::string& leaderboardId) const {
  std::vector<std::pair<std::string, int64_t>> out;
  Json boards = ReadJsonFile(options_.cloudDir + "/leaderboards.json");
  if (boards.contains(leaderboardId) && boards[leaderboardId].is_object())
    for (auto& [player, score] : boards[leaderboardId].items())
      if (score.is_number_integer()) out.emplace_back(player, score.get<int64_t>());
  return out;
}

GamesServices::~GamesServices() {
  if (leaderboardHandle_.IsValid()) leaderboardHandle_.Release();
  if (reviewHandle_.IsValid()) reviewHandle_.Release();
}

// Makes the template, lets `fill` set up its View component and hooks onClosed so that closing
// gives the handle back. `handle` must be a member of this service: the callbacks keep its address
// and check life_ before using it.
template <class View, class Fill>
void GamesServices::OpenView(engine::AsyncHandle<engine::Ref<engine::GameObject>>& handle, const std::string& key,
                             Fill fill) {
  if (handle.IsValid()) {
    // A finished handle with a null result belongs to a screen that went away without calling
    // onClosed; it is given up so a new one can open. One still loading has no result yet and
    // counts as open.
    const bool gone = handle.IsDone() && !handle.Result();
    if (!gone) return;  // already open (or opening)
    handle.ReleaseKeepingInstance();
  }
  handle = engine::Content::InstantiateAsync(key);
  std::weak_ptr<int> life = life_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>>* slot = &handle;
  handle.OnCompleted([this, life, slot, key, fill] {
    if (life.expired()) return;
    engine::GameObject* go = slot->IsValid() ? slot->Result().get() : nullptr;
    View* view = go ? go->GetComponent<View>() : nullptr;
    // Covers a template that could not be made and one whose root lacks the View component.
    // Releasing the handle lets a later request try again.
    if (!view) {
      engine::Log::Error("[SOCIAL] The games services' screen '{0}' could not be shown", key);
      if (slot->IsValid()) slot->Release();
      return;
    }
    fill(*view);
    // The variadic parameter lets one lambda fit both views, as the review's onClosed passes the
    // stars and the leaderboard's passes nothing. The instance is kept because the view has
    // already asked for its own destruction.
    view->onClosed = [this, life, slot](auto...) {
      if (!life.expired() && slot->IsValid()) slot->ReleaseKeepingInstance();
    };
  });
}

void GamesServices::ShowLeaderboard(const std::string& leaderboardId) {
  auto entries = Leaderboard(leaderboardId);
  engine::Log::Info("[SOCIAL] Leaderboard {0}: {1} entries", leaderboardId, entries.size());
  const std::string player = options_.player;
  OpenView<GamesLeaderboardView>(
      leaderboardHandle_, options_.leaderboardTemplate,
      [entries, player](GamesLeaderboardView& view) { view.Show("LEADERBOARD", entries, player); });
}

GamesLeaderboardView* GamesServices::leaderboardView() const {
  engine::GameObject* go =
      leaderboardHandle_.IsValid() && leaderboardHandle_.IsDone() ? leaderboardHandle_.Result().get() : nullptr;
  return go ? go->GetComponent<GamesLeaderboardView>() : nullptr;
}

GamesReviewView* GamesServices::reviewView() const {
  engine::GameObject* go = reviewHandle_.IsValid() && reviewHandle_.IsDone() ? reviewHandle_.Result().get() : nullptr;
  return go ? go->GetComponent<GamesReviewView>() : nullptr;
}

// Without a sign-in the unlock is dropped silently and not kept for later. The file holds one
// object per player, from achievement id to true.
void GamesServices::UnlockAchievement(const std::string& achievementId) {
  if (!authenticated_) return;
  const std::string path = options_.cloudDir + "/achievements.json";
  Json all = ReadJsonFile(path);
  Json& mine = all[options_.player];
  if (!mine.is_object()) mine = Json::object();
  mine[achievementId] = true;
  WriteJsonFile(path, all);
}

bool GamesServices::AchievementUnlocked(const std::string& achievementId) const {
  Json all = ReadJsonFile(options_.cloudDir + "/achievements.json");
  return all.contains(options_.player) && all[options_.player].is_object() &&
         all[options_.player].value(achievementId, false);
}

std::string GamesServices::SavedGamePath(const std::string& name) const {
  return options_.cloudDir + "/saved_games/" + name;
}

void GamesServices::OpenSavedGame(const std::string& name, std::function<void(RequestStatus, SavedGame)> done) {
  RequestStatus status = options_.openStatus;
  SavedGame game;
  game.name = name;
  // A missing sign-in overrides the scripted status, while a bad name counts only where the status
  // would otherwise be Success. A usable name with nothing stored opens with Success at version 0.
  if (!authenticated_) status = RequestStatus::AuthenticationError;
  if (status == RequestStatus::Success && !UsableName(name)) status = RequestStatus::BadInputError;
  if (status == RequestStatus::Success) {
    Json meta = ReadJsonFile(SavedGamePath(name) + ".json");
    game.playedSeconds = meta.value("playedSeconds", 0.0);
    game.version = meta.value("version", uint64_t(0));
  }
  engine::MainThread::Post([status, game, done = std::move(done)] {
    if (done) done(status, game);
  });
}

void GamesServices::ReadSavedGame(const SavedGame& game, std::function<void(RequestStatus, std::string)> done) {
  RequestStatus status = authenticated_ ? options_.readStatus : RequestStatus::AuthenticationError;
  std::string bytes;
  // The status stays Success for version 0, an unusable name and a failed read alike, so the
  // status alone does not tell the caller whether a save was read.
  if (status == RequestStatus::Success && UsableName(game.name) && game.version > 0)
    (void)engine::Files::ReadAll(SavedGamePath(game.name) + ".sav", bytes);
  engine::MainThread::Post([status, bytes = std::move(bytes), done = std::move(done)]() mutable {
    if (done) done(status, std::move(bytes));
  });
}

void GamesServices::CommitUpdate(const SavedGame& game, std::string bytes, double totalPlayedSeconds,
                                 std::function<void(RequestStatus)> done) {
  RequestStatus status = authenticated_ ? options_.commitStatus : RequestStatus::AuthenticationError;
  if (status == RequestStatus::Success && !UsableName(game.name)) status = RequestStatus::BadInputError;
  if (status == RequestStatus::Success) {
    const std::string base = SavedGamePath(game.name);
    Json meta = ReadJsonFile(base + ".json");
    const uint64_t stored = meta.value("version", uint64_t(0));
    const double storedPlayed = meta.value("playedSeconds", 0.0);
    // Another device committed since this copy was opened: the longest played time wins.
    const bool keepStored = stored > game.version && storedPlayed > totalPlayedSeconds;
    // Opened at version 3 with 5 now stored: 900 stored seconds against 600 new ones keeps the
    // stored copy, while a tie or a longer new time writes. A kept copy also answers Success, so
    // the caller sees it only by opening again.
    if (!keepStored) {
      engine::Files::CreateDirectories(options_.cloudDir + "/saved_games");
      // Counted from the stored version, not the opened one, so a commit made from version 3 over
      // a stored 5 writes 6.
      Json next = {{"playedSeconds", totalPlayedSeconds}, {"version", stored + 1}};
      // The bytes go first: when that write fails, the metadata is not touched and the old version
      // number stays.
      if (!engine::Files::WriteAtomic(base + ".sav", bytes) || !engine::Files::WriteAtomic(base + ".json", next.dump()))
        status = RequestStatus::InternalError;
    }
  }
  engine::MainThread::Post([status, done = std::move(done)] {
    if (done) done(status);
  });
}

void GamesServices::RequestReviewFlow(std::function<void(ReviewError)> done) {
  const ReviewError answer = options_.reviewError;
  engine::MainThread::Post([answer, done = std::move(done)] {
    if (done) done(answer);
  });
}

void GamesServices::LaunchReviewFlow() {
  // Counts requests, including those made while a dialog is already open or whose template fails.
  ++reviewsLaunched_;
  engine::Log::Info("[SOCIAL] The review dialog is shown");
  OpenView<GamesReviewView>(reviewHandle_, options_.reviewTemplate, [](GamesReviewView&) {});
}

}  // namespace sdk
