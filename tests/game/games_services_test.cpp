// The games services: sign-in and what it gates, leaderboard and review answers, the saved games'
// played time and conflicts; the cloud save between two data folders sharing one cloud.
#include <gtest/gtest.h>

#include <optional>

#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "engine/ui/ui.h"
#include "game/screens/ui_results.h"
#include "game/services/manager_social.h"
#include "sdk/games_services.h"
#include "sdk/games_services_views.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

// Base of both groups of tests here. StartEngine runs after the base SetUp and before a test body
// creates objects or steps frames.
class GamesServicesTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
  }
  // Puts the component on a new object, so a test that loops can destroy that object and begin its
  // next case with an untouched ManagerSocial.
  ManagerSocial* Make() { return engine::GameObject::Create("Social")->AddComponent<ManagerSocial>(); }
};

// Init answers in two stages: InitSuccess is raised inside the call, while the callback and the
// authenticated flag come with the sign-in answer some frames later. Each case looks at both
// moments.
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
    // Set before Init, because the answer to that sign-in is what the case scripts.
    engine::Settings::Main().Set("games.signIn", c.answer);
    ManagerSocial* social = Make();
    int callbacks = 0, successes = 0;
    auto sub = social->InitSuccess.Subscribe([&](ManagerBase*) { ++successes; });
    social->Init([&] { ++callbacks; });
    EXPECT_EQ(successes, 1) << "InitSuccess comes during Init";
    EXPECT_EQ(callbacks, 0) << "the callback waits for the answer";
    social->ShowLeaderboard();
    EXPECT_TRUE(log_.Contains("Cant show leaderboard cos user is not authenticated")) << "before the answer";
    // The answer is delivered by stepping frames; until then the leaderboard counts the user as
    // signed out, even in the Success case.
    Step(2);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(social->authenticated, c.authenticated);
    EXPECT_TRUE(log_.Contains(c.log));

    // League scores go to the platform whatever the sign-in; signed out it refuses them.
    const int refusals = log_.Count("[SOCIAL] Cant report score");
    social->ReportLeaderboardScore(1234);
    Step(2);
    // Compared as a difference because the log runs on through the loop: a refusal logged in the
    // Canceled case must not count again for InternalError. Signed out the difference is 1, signed
    // in 0.
    EXPECT_EQ(log_.Count("[SOCIAL] Cant report score") - refusals, c.authenticated ? 0 : 1);
    // The score really has to arrive: one entry after a successful sign-in, an empty board
    // otherwise. The failing cases need this board still empty, so they have to run before
    // Success.
    auto board = social->platform()->Leaderboard(ManagerSocial::LeaderboardId());
    EXPECT_EQ(board.size(), c.authenticated ? 1u : 0u);
    engine::World::DestroyImmediate(social->gameObject());
  }
}

// The caller continues its own flow from the callback, so it must come exactly once whether the
// review was launched or failed. A failure launches no review and leaves its error name in the
// log.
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
    // Compared as a std::string, since == on two const char pointers would compare addresses and
    // not text.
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
  // Declared before the two services so that the folder outlives them. Both get the same cloudDir
  // and so act as two installs of one player.
  testing_support::TempDir cloud;
  sdk::GamesServices::Options o;
  o.cloudDir = cloud.path();
  sdk::GamesServices a(o), b(o);
  for (auto* s : {&a, &b}) {
    s->Activate();
    s->SignInSilently(nullptr);
  }
  Step();
  // The request is answered through a callback during Step. The callback writes into the local
  // variable got by reference, so the frame must run before the lambda returns.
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
  // The version held in g tells the service which state of the slot this commit was built on; a
  // commit made from an older one is a conflict.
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

  // Opened at version 1, the same state that second holds. Once a commits "two", b's copy is out
  // of date, and its 20 seconds lose to a's 30.
  sdk::SavedGame staleB = open(b);
  commit(a, second, "two", 30.0);
  commit(b, staleB, "stale", 20.0);  // opened before a's commit, played less
  EXPECT_EQ(read(a, open(a)), "two") << "the longest played copy wins a conflict";
  // Opened afresh, so this commit builds on the current copy and goes through without a conflict.
  commit(b, open(b), "three", 40.0);
  EXPECT_EQ(read(a, open(a)), "three");

  // A name that is not a plain file name is refused.
  sdk::RequestStatus status = sdk::RequestStatus::Success;
  // status starts as Success, so BadInputError can only have been put there by the callback.
  a.OpenSavedGame("../escape", [&](sdk::RequestStatus st, sdk::SavedGame) { status = st; });
  Step();
  EXPECT_EQ(status, sdk::RequestStatus::BadInputError);
}

// ---- the games services' screens in the window

class GamesServicesViewsTest : public GamesServicesTest {
 protected:
  void SetUp() override {
    GamesServicesTest::SetUp();
    // The game's own event system, which the screens' own take over while they are open.
    gameEvents_ = engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    // Six entries for five rows, with the scores out of order. Sorted they are Ana 1500, Cy 1500,
    // Player 900, Bo 300, Di 50, and Ed with 10 falls off the end.
    data_.Write("cloud/leaderboards.json",
                R"({"league_best_score": {"Player": 900, "Ana": 1500, "Bo": 300, "Cy": 1500, "Di": 50, "Ed": 10}})");
  }
  // Steps past the sign-in answer before handing the manager back, because the leaderboard refuses
  // to open until then.
  ManagerSocial* SignedIn() {
    ManagerSocial* social = Make();
    social->Init(nullptr);
    Step(2);
    EXPECT_TRUE(social->authenticated);
    return social;
  }
  // Press and release fall in different frames, as with a real mouse, and two more frames let the
  // click take effect before the caller looks at the result.
  void Click(glm::vec2 at) {
    engine::UiInput::MouseMove(at);
    engine::UiInput::MouseDown(engine::PointerButton::Left, at);
    Step();
    engine::UiInput::MouseUp(engine::PointerButton::Left, at);
    Step(2);
  }
  // A path that is not found fails the test and gives the origin, so a renamed child shows up as a
  // message with its path and not as a null dereference.
  static glm::vec2 CentreOf(engine::Component* root, const std::string& path) {
    engine::Transform* t = root->transform().Find(path);
    EXPECT_TRUE(t) << path;
    return t ? t->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect().center() : glm::vec2(0.f);
  }
  engine::Ref<engine::EventSystem> gameEvents_;
};

TEST_F(GamesServicesViewsTest, TheLeaderboardShowsTheBestFirstAndClosesByEscapeAClickOutsideOrItsButton) {
  ManagerSocial* social = SignedIn();
  sdk::GamesServices* platform = social->platform();
  std::optional<engine::ScriptedDevice> keyboard;
  for (const char* how : {"escape", "outside", "button"}) {
    SCOPED_TRACE(how);
    social->ShowLeaderboard();
    // An assertion, not an expectation: the view is dereferenced right after. The screen may take
    // up to 30 frames to appear.
    ASSERT_TRUE(StepUntil([&] { return platform->leaderboardView() != nullptr; }, 30));
    sdk::GamesLeaderboardView* view = platform->leaderboardView();
    EXPECT_EQ(view->ShownNames(), (std::vector<std::string>{"Ana", "Cy", "Player", "Bo", "Di"}))
        << "best first, ties by name, as many as there are rows";
    EXPECT_FALSE(view->txtEmpty->gameObject()->activeSelf());
    EXPECT_NE(engine::EventSystem::current(), gameEvents_.get()) << "the screen takes the input";
    // Asked for again while the first is open. The views are then counted among the scene's root
    // objects, as the platform's single pointer could not reveal a second one.
    social->ShowLeaderboard();
    Step(2);
    std::vector<sdk::GamesLeaderboardView*> open;
    for (engine::GameObject* root : engine::SceneManager::GetActiveScene()->GetRootGameObjects())
      if (auto* v = root->GetComponent<sdk::GamesLeaderboardView>()) open.push_back(v);
    EXPECT_EQ(open.size(), 1u) << "one leaderboard screen at a time";
    Step(2);
    if (std::string(how) == "escape") testing_support::TapKey(keyboard, SDLK_ESCAPE, [this] { Step(); });
    // A point close to the corner of the window, outside the panel.
    if (std::string(how) == "outside") Click({5.f, 5.f});
    if (std::string(how) == "button") Click(CentreOf(view, "Panel/CloseButton"));
    Step(2);
    // However the screen was closed, the platform forgets the view and the game's event system
    // becomes current again; without that the next round would start with the wrong input.
    EXPECT_EQ(platform->leaderboardView(), nullptr);
    EXPECT_EQ(engine::EventSystem::current(), gameEvents_.get()) << "the game has its input back";
  }
}

// The results screen is never handed the manager. The view turning up on this manager's platform
// shows that the button found its way there by itself.
TEST_F(GamesServicesViewsTest, TheVictoryResultsLeaderboardButtonOpensIt) {
  ManagerSocial* social = SignedIn();
  auto* results = engine::GameObject::Create("Results")->AddComponent<UIResultsWin>();
  results->Button_ShowLeaderboard();
  EXPECT_TRUE(StepUntil([&] { return social->platform()->leaderboardView() != nullptr; }, 30));
}

TEST_F(GamesServicesViewsTest, TheReviewDialogLeadsBackAtOnceAndClosesOnAStarOrNotNow) {
  ManagerSocial* social = SignedIn();
  sdk::GamesServices* platform = social->platform();
  for (const char* press : {"Panel/Stars/Star3", "Panel/NotNow"}) {
    SCOPED_TRACE(press);
    int back = 0;
    social->ShowInAppReview([&] { ++back; });
    ASSERT_TRUE(StepUntil([&] { return platform->reviewView() != nullptr; }, 30));
    // Checked while the dialog is still open, and again after it closes, so that closing it cannot
    // call back a second time.
    EXPECT_EQ(back, 1) << "the flow is launched without waiting for the player";
    Step(2);
    Click(CentreOf(platform->reviewView(), press));
    EXPECT_EQ(platform->reviewView(), nullptr);
    EXPECT_EQ(back, 1);
  }
  // The star objects count from 0, so pressing Star3 is an answer of 4 stars.
  EXPECT_TRUE(log_.Contains("[SOCIAL] The review dialog was answered with 4 stars"));
  EXPECT_TRUE(log_.Contains("[SOCIAL] The review dialog was put off"));
}

}  // namespace
