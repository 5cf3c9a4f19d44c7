// The games services: sign-in and what it gates, leaderboard and review answers, the saved games'
// played time and conflicts; the cloud save between two data folders sharing one cloud.
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/services/manager_social.h"
#include "sdk/games_services.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

class GamesServicesTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
  }
  ManagerSocial* Make() { return engine::GameObject::Create("Social")->AddComponent<ManagerSocial>(); }
};

TEST_F(GamesServicesTest, SignInAnswersAndWhatTheyGate) {
  struct Case {
    const char* answer;
    bool authenticated;
    const char* log;
  } cases[] = {
      {"Canceled", false, "[SOCIAL] Authentication failed! Status: Canceled"},
      {"InternalError", false, "[SOCIAL] Authentication failed! Status: InternalError"},
      {"Success", true, "[SOCIAL] Authentication successful!"},  // last: the cloud folder is shared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    engine::Settings::Main().Set("games.signIn", c.answer);
    ManagerSocial* social = Make();
    int callbacks = 0, successes = 0;
    auto sub = social->InitSuccess.Subscribe([&](ManagerBase*) { ++successes; });
    social->Init([&] { ++callbacks; });
    EXPECT_EQ(successes, 1) << "InitSuccess comes during Init";
    EXPECT_EQ(callbacks, 0) << "the callback waits for the answer";
    social->ShowLeaderboard();
    EXPECT_TRUE(log_.Contains("Cant show leaderboard cos user is not authenticated")) << "before the answer";
    Step(2);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(social->authenticated, c.authenticated);
    EXPECT_TRUE(log_.Contains(c.log));

    // League scores go to the platform whatever the sign-in; signed out it refuses them.
    const int refusals = log_.Count("[SOCIAL] Cant report score");
    social->ReportLeaderboardScore(1234);
    Step(2);
    EXPECT_EQ(log_.Count("[SOCIAL] Cant report score") - refusals, c.authenticated ? 0 : 1);
    auto board = social->platform()->Leaderboard(ManagerSocial::LeaderboardId());
    EXPECT_EQ(board.size(), c.authenticated ? 1u : 0u);
    engine::World::DestroyImmediate(social->gameObject());
  }
}

TEST_F(GamesServicesTest, TheReviewAlwaysLeadsBackOnce) {
  for (const char* error : {"NoError", "ErrorRequestingFlow", "PlayStoreNotFound"}) {
    SCOPED_TRACE(error);
    engine::Settings::Main().Set("games.reviewError", error);
    ManagerSocial* social = Make();
    social->Init(nullptr);
    Step(2);
    int back = 0;
    social->ShowInAppReview([&] { ++back; });
    Step(3);
    EXPECT_EQ(back, 1);
    const bool ok = std::string(error) == "NoError";
    EXPECT_EQ(social->platform()->reviewsLaunched(), ok ? 1 : 0);
    if (!ok) {
      EXPECT_TRUE(log_.Contains(std::string("cant complete in app review request: ") + error));
    }
    engine::World::DestroyImmediate(social->gameObject());
  }
}

// Two commits add up their played time; a commit from an older version loses to a copy that has
// been played longer.
TEST_F(GamesServicesTest, SavedGamesKeepPlayedTimeAndResolveConflicts) {
  testing_support::TempDir cloud;
  sdk::GamesServices::Options o;
  o.cloudDir = cloud.path();
  sdk::GamesServices a(o), b(o);
  for (auto* s : {&a, &b}) {
    s->Activate();
    s->SignInSilently(nullptr);
  }
  Step();
  auto open = [&](sdk::GamesServices& s) {
    sdk::SavedGame got;
    s.OpenSavedGame("slot", [&](sdk::RequestStatus st, sdk::SavedGame g) {
      EXPECT_EQ(st, sdk::RequestStatus::Success);
      got = g;
    });
    Step();
    return got;
  };
  auto read = [&](sdk::GamesServices& s, const sdk::SavedGame& g) {
    std::string bytes;
    s.ReadSavedGame(g, [&](sdk::RequestStatus, std::string b) { bytes = std::move(b); });
    Step();
    return bytes;
  };
  auto commit = [&](sdk::GamesServices& s, const sdk::SavedGame& g, const std::string& bytes, double played) {
    s.CommitUpdate(g, bytes, played, nullptr);
    Step();
  };
  sdk::SavedGame first = open(a);
  EXPECT_EQ(first.version, 0u);
  commit(a, first, "one", 10.0);
  sdk::SavedGame second = open(a);
  EXPECT_EQ(second.version, 1u);
  EXPECT_DOUBLE_EQ(second.playedSeconds, 10.0);
  EXPECT_EQ(read(b, open(b)), "one") << "the other install sees it";

  sdk::SavedGame staleB = open(b);
  commit(a, second, "two", 30.0);
  commit(b, staleB, "stale", 20.0);  // opened before a's commit, played less
  EXPECT_EQ(read(a, open(a)), "two") << "the longest played copy wins a conflict";
  commit(b, open(b), "three", 40.0);
  EXPECT_EQ(read(a, open(a)), "three");

  // A name that is not a plain file name is refused.
  sdk::RequestStatus status = sdk::RequestStatus::Success;
  a.OpenSavedGame("../escape", [&](sdk::RequestStatus st, sdk::SavedGame) { status = st; });
  Step();
  EXPECT_EQ(status, sdk::RequestStatus::BadInputError);
}

}  // namespace
