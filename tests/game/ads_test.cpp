// Advertising: the load retries, the rewarded flow with its fallbacks, the start-up contract, the
// consent the adapters get, and the rule that the SDK's worker answers change the manager only
// on the main thread. The stand-in SDK follows a scripted plan ("ads.plan") and answers at once.
#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/platform/settings.h"
#include "game/core/custom_prefs.h"
#include "game/race/manager_gameplay.h"
#include "game/services/manager_ads.h"
#include "game/services/manager_analytics.h"
#include "sdk/ad_card.h"
#include "sdk/ads.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Each test scripts the SDK through Plan, builds a ManagerAds with Make or Started, then runs
// frames with Pump until the answers have been handled. The SDK's record, the settings and the
// manager's links are static, so SetUp and TearDown both reset the SDK and TearDown replaces the
// links. A plan has to be set before the start or load it is meant for. The counters are fed by
// hooks and subscriptions that capture the fixture.
class AdsTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    sdk::MobileAds::Reset();
    auto& s = engine::Settings::Main();
    s.Set("ads.answerMs", 0);
    s.Set("ads.cardSeconds", 1.0);
    // Reads adsOn_ at the time of the call, so a test can switch ads off after SetUp.
    ManagerAds::links.adsEnabled = [this] { return adsOn_; };
    // The back action is kept instead of run, so a test can tell the opening of the pop-up from
    // the player leaving it.
    ManagerAds::links.openAdFailed = [this](std::function<void()> back) {
      ++adFailedOpened_;
      adFailedBack_ = std::move(back);
    };
  }
  void TearDown() override {
    sdk::MobileAds::Reset();
    // The hooks capture this fixture and would dangle in the static links once it is gone.
    ManagerAds::links = {};
    EngineFixture::TearDown();
  }
  void Plan(const std::string& plan) { engine::Settings::Main().Set("ads.plan", plan); }

  // One frame, after every answer the SDK owes has been posted.
  void Pump(int frames = 1, float dt = 1.f / 60.f) {
    // The wait comes first: an answer owed now is then already queued for the main thread when the
    // frame runs, so the result does not depend on the worker's timing.
    for (int i = 0; i < frames; ++i) {
      sdk::MobileAds::WaitForAnswers();
      Step(1, dt);
    }
  }
  // The condition is tested before each frame and once more at the end, so one that already holds
  // costs no frame and one met by the last frame still counts. A timeout only returns false; the
  // caller has to assert it. The default of 600 frames is ten seconds of game time.
  bool PumpUntil(const std::function<bool()>& done, int frames = 600, float dt = 1.f / 60.f) {
    for (int i = 0; i < frames && !done(); ++i) Pump(1, dt);
    return done();
  }
  ManagerAds* Make() {
    auto* m = engine::GameObject::Create("Ads")->AddComponent<ManagerAds>();
    // Make may run several times in one test, so the counts start over with each manager.
    successes_ = 0;
    helps_ = 0;
    subs_ += m->InitSuccess.Subscribe([this](ManagerBase*) { ++successes_; });
    subs_ += m->NeedSomeHelpHehe.Subscribe([this](ManagerBase*) { ++helps_; });
    return m;
  }
  ManagerAds* Started() {
    ManagerAds* m = Make();
    m->Init(nullptr);
    // A non-fatal check, because a function that returns a value cannot use ASSERT. The manager is
    // returned even if it did not start.
    EXPECT_TRUE(PumpUntil([&] { return m->initialized(); }));
    return m;
  }
  static size_t Requests(sdk::AdKind kind) {
    size_t n = 0;
    for (const auto& r : sdk::MobileAds::Requests()) n += r.kind == kind;
    return n;
  }
  // Times in request order, so the difference of two neighbours is the wait before a retry.
  static std::vector<double> RequestTimes(sdk::AdKind kind) {
    std::vector<double> out;
    for (const auto& r : sdk::MobileAds::Requests())
      if (r.kind == kind) out.push_back(r.realtime);
    return out;
  }
  // Steps until no ad card is on screen (a shown ad has ended) and its answers are in.
  void PlayOut() {
    // 400 frames are about 6.7 seconds, well over the one-second card set in SetUp. With no card
    // on screen the wait ends at once and only the three frames below run.
    PumpUntil([] { return engine::World::FindObjectOfType<sdk::AdCard>() == nullptr; }, 400);
    Pump(3);
  }

  bool adsOn_ = true;
  int successes_ = 0, helps_ = 0;
  int adFailedOpened_ = 0;
  std::function<void()> adFailedBack_;
  engine::SubscriptionSet subs_;
};

TEST_F(AdsTest, FailedLoadsRetryAfterGrowingDelaysAndASuccessStartsOver) {
  // Each load takes the next word of its list: requests 1 to 5 fail, 6 fills, 7 fails and 8 fills.
  Plan("interstitial: fail fail fail fail fail fill fail fill");
  ManagerAds* m = Started();
  m->LoadInterstitial();
  // The waits add up to 5 + 10 + 30 + 60 + 60 = 165 seconds, which is 660 frames of a quarter
  // second and fits the limit of 2000. At 1/60 it would take 9900 frames.
  const float dt = 0.25f;
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialIsLoaded(); }, 2000, dt));
  std::vector<double> t = RequestTimes(sdk::AdKind::Interstitial);
  ASSERT_EQ(t.size(), 6u) << "five failures, then the fill";
  // The fourth and fifth waits are equal: the delay stops growing at 60 seconds.
  const double expected[] = {5, 10, 30, 60, 60};
  for (size_t i = 0; i < 5; ++i) {
    const double gap = t[i + 1] - t[i];
    // The lower bound forgives rounding only. The upper one leaves a second for the frames of 0.25
    // s in which the answer is handled and the timer runs out.
    EXPECT_GE(gap, expected[i] - 1e-3) << "retry " << i + 1;
    EXPECT_LE(gap, expected[i] + 1.0) << "retry " << i + 1;
  }
  // A new failure after the success waits the first delay again.
  m->DestroyInterstitial(true);
  // No load is requested here: destroying with true starts the next one itself. That is request 7,
  // which fails, and its retry is request 8.
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialIsLoaded(); }, 2000, dt));
  t = RequestTimes(sdk::AdKind::Interstitial);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_GE(t[7] - t[6], 5.0 - 1e-3);
  EXPECT_LE(t[7] - t[6], 6.0);
}

TEST_F(AdsTest, LoadingWhileARetryWaitsDoesNothingAndLogsNothing) {
  Plan("interstitial: fail; rewarded: fail");
  ManagerAds* m = Started();
  m->LoadInterstitial();
  m->LoadRewardedVideo();
  // Both failures must have been handled first, or the calls below would meet a running load
  // instead of a waiting retry.
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialDelayedIsPending() && m->rewardedVideoDelayedIsPending(); }));
  const size_t before = sdk::MobileAds::Requests().size();
  // Opened only now, so whatever the two failed loads logged does not count.
  testing_support::LogCapture log;
  m->LoadInterstitial();
  m->LoadRewardedVideo();
  Pump(2);
  // Two frames are far shorter than the first delay of 5 seconds, so the retries themselves cannot
  // have added a request.
  EXPECT_EQ(sdk::MobileAds::Requests().size(), before);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

struct ChainCase {
  std::string name;
  std::string plan;
  // Given before the ad has run: it stays true when the ad is then closed early or fails to show.
  bool expectShown;    // the call's answer
  int expectRewards;   // onRewarded calls
  int expectAdFailed;  // ad-failed pop-ups opened
};

class AdsChainTest : public AdsTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(AdsChainTest, RewardedFlowFallsBackAndNeverLeavesTheCallerWaiting) {
  const ChainCase& c = GetParam();
  Plan(c.plan);
  ManagerAds* m = Started();
  m->LoadRewardedVideo();
  m->LoadInterstitial();
  // Waits for the loads to end, not to succeed, since several cases plan a failure. A failed load
  // with a waiting retry no longer counts as loading.
  ASSERT_TRUE(PumpUntil([&] { return !m->rewardedVideoIsLoading() && !m->interstitialIsLoading(); }));
  int rewards = 0, backs = 0;
  testing_support::LogCapture log;
  const bool shown = m->ShowRewardedVideoWithIttFallbackOrAdFailed([&] { ++rewards; }, [&] { ++backs; });
  PlayOut();
  EXPECT_EQ(shown, c.expectShown);
  EXPECT_EQ(rewards, c.expectRewards);
  EXPECT_EQ(adFailedOpened_, c.expectAdFailed);
  if (c.expectAdFailed) {
    EXPECT_TRUE(log.Contains("Rewarded and itt are not loaded"));
    ASSERT_TRUE(adFailedBack_);
    adFailedBack_();
    // Still exactly one here, so the chain had not already called the failure step itself before
    // the pop-up's back action ran.
    EXPECT_EQ(backs, 1) << "the pop-up's back action is the caller's failure step";
  }
  // In the cases without a pop-up this is zero: neither a reward nor an early close runs the
  // failure step.
  EXPECT_EQ(backs, c.expectAdFailed);
}

// A kind the plan does not name fills, so "rewarded: noShow" still has an interstitial to fall
// back on and pays one reward. A rewarded video pays only when watched to its end, while an
// interstitial standing in for it pays even when closed early. The pop-up opens once nothing is
// left to show.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsChainTest,
    ::testing::Values(
        ChainCase{"rewarded_watched", "rewarded: fill", true, 1, 0},
        ChainCase{"rewarded_closed_before_its_end", "rewarded: early", true, 0, 0},
        ChainCase{"rewarded_fails_to_show", "rewarded: showFail; interstitial: fail", true, 0, 1},
        ChainCase{"rewarded_cannot_show_interstitial_closes", "rewarded: noShow", true, 1, 0},
        ChainCase{"interstitial_only_closed", "rewarded: fail", true, 1, 0},
        ChainCase{"interstitial_only_closed_early_still_rewards", "rewarded: fail; interstitial: early", true, 1, 0},
        ChainCase{"interstitial_only_fails_to_show", "rewarded: fail; interstitial: showFail", true, 0, 1},
        ChainCase{"nothing_loaded", "rewarded: fail; interstitial: fail", false, 0, 1}),
    testing_support::CaseName());

TEST_F(AdsTest, RewardedVideoClosedBeforeItsEndCallsNothing) {
  Plan("rewarded: early");
  ManagerAds* m = Started();
  int closedHook = 0, rewards = 0, failures = 0;
  m->onRewardedClosed = [&] { ++closedHook; };
  m->LoadRewardedVideo();
  ASSERT_TRUE(PumpUntil([&] { return m->rewardedVideoIsLoaded(); }));
  // True means the show began. An early close then counts neither as a reward nor as a failure, so
  // all three counters stay at zero.
  EXPECT_TRUE(m->ShowRewardedVideo([&] { ++rewards; }, [&] { ++failures; }));
  PlayOut();
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(closedHook, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(PumpUntil([&] { return m->rewardedVideoIsLoaded(); })) << "a closed video is replaced";
}

TEST_F(AdsTest, InterstitialAlwaysCallsBack) {
  // The first ad plays normally; the second word is taken by the ad that replaces it.
  Plan("interstitial: fill showFail");
  ManagerAds* m = Started();
  int closed = 0;
  m->ShowInterstitial([&] { ++closed; });
  EXPECT_EQ(closed, 1) << "none loaded: at once";
  m->LoadInterstitial();
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialIsLoaded(); }));
  m->ShowInterstitial([&] { ++closed; });
  EXPECT_EQ(closed, 1) << "not before the ad closes";
  PlayOut();
  EXPECT_EQ(closed, 2);
  // There is no load call before this wait: the manager replaces a closed interstitial by itself.
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialIsLoaded(); }));
  m->ShowInterstitial([&] { ++closed; });
  PlayOut();
  EXPECT_EQ(closed, 3) << "also when it fails to show";
}

TEST_F(AdsTest, WithAdsOffStartUpGoesOnAndEveryLoadWarns) {
  adsOn_ = false;
  ManagerAds* m = Make();
  bool called = false;
  m->Init([&] { called = true; });
  EXPECT_TRUE(called) << "during the call";
  // Ten frames give a start that was wrongly begun the time to show itself.
  Pump(10);
  EXPECT_FALSE(m->initialized());
  // Neither count can be negative, so a sum of zero means that neither event was raised.
  EXPECT_EQ(successes_ + helps_, 0);
  m->LoadBanner();
  m->LoadInterstitial();
  m->LoadRewardedVideo();
  EXPECT_TRUE(log_.Mentions("Cant load banner because ManagerAds isnt initialized"));
  EXPECT_TRUE(log_.Mentions("Cant load interstitial because ManagerAds isnt initialized"));
  EXPECT_TRUE(log_.Mentions("Cant load rewarded video because ManagerAds isnt initialized"));
  EXPECT_TRUE(sdk::MobileAds::Requests().empty());
}

TEST_F(AdsTest, WorkerAnswersChangeTheManagerOnlyOnTheMainThread) {
  ManagerAds* m = Make();
  bool called = false;
  m->Init([&] { called = true; });
  EXPECT_TRUE(called) << "the callback comes at once, with ads on too";
  // Pump's two halves are run apart here, with Drain instead of a frame, so the state between the
  // worker's answer and its handling can be checked.
  sdk::MobileAds::WaitForAnswers();
  EXPECT_FALSE(m->initialized()) << "answered on the worker, not yet handled";
  EXPECT_EQ(successes_, 0);
  engine::MainThread::Drain();
  EXPECT_TRUE(m->initialized());
  EXPECT_EQ(successes_, 1);

  m->LoadRewardedVideo();
  sdk::MobileAds::WaitForAnswers();
  // The answer already waits in the queue, yet the state still reads as loading until Drain runs
  // it.
  EXPECT_TRUE(m->rewardedVideoIsLoading());
  EXPECT_FALSE(m->rewardedVideoIsLoaded());
  engine::MainThread::Drain();
  EXPECT_FALSE(m->rewardedVideoIsLoading());
  EXPECT_TRUE(m->rewardedVideoIsLoaded());
}

TEST_F(AdsTest, AStartWithoutStatusAsksForARetryAndTheRetryStartsOnce) {
  Plan("init: none");
  ManagerAds* m = Make();
  m->Init(nullptr);
  m->Init(nullptr);  // while the first start runs: no second start
  Pump(3);
  // A second start would have failed as well and made this 2.
  EXPECT_EQ(helps_, 1);
  EXPECT_FALSE(m->initialized());
  EXPECT_TRUE(log_.Mentions("[ADMOB] Init failed!"));
  Plan("");
  // The failed start is over, so this call is accepted where the second one was ignored.
  m->Init(nullptr);
  Pump(3);
  EXPECT_EQ(successes_, 1);
  EXPECT_TRUE(m->initialized());
}

TEST_F(AdsTest, AdaptersGetTheStoredConsentAnswer) {
  struct Case {
    const char* stored;  // null: nothing stored
    const char* expect;
  };
  for (const Case& c : {Case{"AcceptAll", "true"}, Case{"Granular", "false"}, Case{nullptr, "false"}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Drops the previous pass's consents, so the three counted below belong to this start.
    sdk::MobileAds::Reset();
    // The null pass has to delete the key, because the pass before it stored "Granular".
    if (c.stored)
      CustomPrefs::SetString(ManagerAds::CmpResponseKey, c.stored);
    else
      CustomPrefs::DeleteKey(ManagerAds::CmpResponseKey);
    ManagerAds* m = Make();
    m->Init(nullptr);
    // Read before any frame has run: the adapters get their consent during Init, not after the
    // SDK's answer.
    const auto consents = sdk::MobileAds::AdapterConsents();
    ASSERT_EQ(consents.size(), 3u);
    for (const auto& [adapter, values] : consents) {
      for (const auto& [key, value] : values) {
        // Version entries do not carry the consent answer and are left out of the comparison.
        if (key.find("version") == std::string::npos) {
          EXPECT_EQ(value, c.expect) << adapter << " " << key;
        }
      }
    }
    // Lets the start's answer arrive while its manager still exists, before the next pass makes
    // another.
    Pump(2);
    engine::World::DestroyImmediate(m->gameObject());
  }
}

TEST_F(AdsTest, PaidValuesReachTheRaceManagersHookAsAdmobCallback) {
  ManagerAds* m = Started();
  std::vector<std::tuple<std::string, int64_t, std::string>> heard;
  // Calling an empty std::function throws, so an unset hook has to stop the test here.
  ASSERT_TRUE(ManagerGameplay::adsLinks.subscribePaid);
  // Declared after heard and so destroyed before it, which matters because the callback holds a
  // reference to heard.
  engine::SubscriptionSet hook =
      ManagerGameplay::adsLinks.subscribePaid([&](const std::string& type, int64_t micros, const std::string& code) {
        heard.emplace_back(type, micros, code);
      });
  engine::Settings::Main().Set("ads.valueMicros", 41000);
  engine::Settings::Main().Set("ads.currency", "EUR");
  m->LoadInterstitial();
  ASSERT_TRUE(PumpUntil([&] { return m->interstitialIsLoaded(); }));
  m->ShowInterstitial(nullptr);
  PlayOut();
  m->LoadBanner();
  m->ShowBanner();
  Pump(5);
  // One payment for each ad shown. The interstitial that loads after the first one closed is not
  // shown and pays nothing.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_tuple(std::string("interstitial"), int64_t(41000), std::string("EUR")));
  EXPECT_EQ(heard[1], std::make_tuple(std::string("banner"), int64_t(41000), std::string("EUR")));
}

TEST_F(AdsTest, AdmobCallbackGoesOutWithTheCataloguesParametersInOrder) {
  ManagerAnalytics::links.firebaseEnabled = [] { return false; };
  engine::Settings::Main().Set("analytics.apiKey", "0123456789abcdef0123456789abcdef");
  auto* analytics = engine::GameObject::Create("Analytics")->AddComponent<ManagerAnalytics>();
  analytics->Init(nullptr);
  ASSERT_TRUE(analytics->amplitudeReady());
  AdPaidRecord r;
  r.adType = "rewarded";
  r.current_screen = "Pause";
  r.game_mode = "CareerMode";
  r.level_id = "career_03";
  r.level_difficulty = "normal";
  r.objective = "";  // missing
  // Too large for 32 bits: cut down to them, it would arrive as 705,032,704, and the last check
  // would fail.
  r.valueMicros = 5'000'000'000LL;
  r.currencyCode = "USD";
  ASSERT_TRUE(ManagerGameplay::adsLinks.logAdmobCallback);
  ManagerGameplay::adsLinks.logAdmobCallback(r);
  const auto events = analytics->serviceA()->Events();
  // Put back before the remaining ASSERTs, which leave the function when they fail. events is a
  // copy, so it is unaffected.
  ManagerAnalytics::links = {};
  ASSERT_FALSE(events.empty());
  const sdk::RecordedEvent& e = events.back();
  EXPECT_EQ(e.name, "admob_callback");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& p : e.params) got.emplace_back(p["name"], p["type"]);
  // Comparing whole vectors checks names, types, order and count at once. The eight fields filled
  // in above come first, then late_send, which the test does not set.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"adType", "string"},     {"current_screen", "string"},   {"game_mode", "string"},
      {"level_id", "string"},   {"level_difficulty", "string"}, {"objective", "string"},
      {"valueMicros", "int64"}, {"currencyCode", "string"},     {"late_send", "bool"}};
  EXPECT_EQ(got, want);
  // The missing objective goes out as a placeholder, so the parameters after it keep their places.
  EXPECT_EQ(e.params[5]["value"], "QORN_NONE");
  EXPECT_EQ(e.params[6]["value"], 5'000'000'000LL);
}

}  // namespace
