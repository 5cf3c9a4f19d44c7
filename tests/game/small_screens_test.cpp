// The small screens loaded from their real templates: the download-failed retry (with a retry
// that completes inside the call or later, the loading screen cached or still to load), the
// rate-us pop-up's one choice per showing and the results' route to it, and the loading screen's progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "game/core/task_tools.h"
#include "game/screens/end_of_race_services.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/small_screens.h"
#include "game/ui/ui_system.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using UI::UISystem;

// A stand-in for the screen a successful retry opens.
class UISmallMenu : public UI::UIScreen<> {
 public:
  void Back() override {}
};

// Gives each test a UI root with a navigator and one menu already in the scene. The other screens
// are opened through Open, while menu_ is the place to go when a test needs to leave one.
class SmallScreensTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    // The registration can outlast one fixture, and SetUp runs again for every test, so the type
    // is registered only when it is not known yet.
    if (!engine::Reflect::Of<UISmallMenu>()) UI::RegisterScreen<UISmallMenu, UI::UIScreen<>>("UISmallMenu");
    catalog_ = LoadAsset<UI::UICatalog>("UICatalog");
    ASSERT_TRUE(catalog_);
    // The root serves as its own screensParent, and the menu is built as its child, so the menu
    // needs no load from the catalog.
    auto roots = engine::Templates::Instantiate(engine::Json::parse(R"({"objects": [
      {"name": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "EventSystem"},
        {"type": "UISystem", "fields": {"screensParent": {"ref": "UI"}}}], "children": [
        {"name": "Menu", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"}, {"type": "UIAnimation"},
          {"type": "UISmallMenu"}]}]}]})"),
                                                "ui.json", nullptr);
    ASSERT_EQ(roots.size(), 1u);
    nav_ = roots[0]->GetComponent<UISystem>();
    menu_ = roots[0]->transform().Find("Menu")->gameObject()->GetComponent<UISmallMenu>();
    ASSERT_TRUE(nav_ && menu_);
  }
  // The service hooks hold lambdas over locals of the finished test, so they are replaced by empty
  // ones. The catalog is released while the engine is still up.
  void TearDown() override {
    game::ScreenServices::Get() = {};
    catalog_.reset();
    EngineFixture::TearDown();
  }
  template <class T, class... A>
  T* Open(A&&... args) {
    // The task is not awaited here; the frames stepped below carry the load. If the screen never
    // becomes current the expectation fails and the caller gets null, which is why many tests
    // assert on the result.
    TaskTools::Forget(nav_->SetScreen<T>(std::forward<A>(args)...));
    EXPECT_TRUE(StepUntil([&] { return dynamic_cast<T*>(nav_->CurrentScreen()) != nullptr; }));
    return dynamic_cast<T*>(nav_->CurrentScreen());
  }
  std::string Current() const { return nav_->CurrentScreen() ? UI::ScreenClassName(nav_->CurrentScreen()) : "-"; }

  std::shared_ptr<UI::UICatalog> catalog_;
  UISystem* nav_ = nullptr;
  UISmallMenu* menu_ = nullptr;
};

struct RetryCase {
  std::string name;
  bool loadingCached;  // the loading screen was shown before (the race shows it first)
  bool retryLater;     // the retry completes frames after the click, not inside it
};

class DownloadFailedRetry : public SmallScreensTest, public ::testing::WithParamInterface<RetryCase> {};

// The retry and the loading screen compete for the navigator. Whichever finishes first, the screen
// opened by the retry must be the one that stays.
TEST_P(DownloadFailedRetry, EndsOnTheScreenTheRetryOpens) {
  const RetryCase& c = GetParam();
  // Showing it once beforehand makes the later switch to it quick. Without this the switch has to
  // load the screen first and can finish after the retry has opened the menu.
  if (c.loadingCached) Open<game::UILoading>();
  int retries = 0;
  // The cast picks the SetScreen overload that takes an existing screen, not the template that
  // loads one by type.
  auto openMenu = [this] { nav_->SetScreen(static_cast<UI::UIScreen<>*>(menu_)); };
  UI::BackAction retry = [&, openMenu] {
    ++retries;
    if (!c.retryLater) {
      openMenu();
      return;
    }
    // The opener is passed as a parameter because a coroutine keeps its parameters in its own
    // frame. A capture would live in this temporary lambda, which is destroyed at the end of the
    // statement, before the five frames have passed.
    TaskTools::Forget([](auto open) -> engine::Task<void> {
      for (int i = 0; i < 5; ++i) co_await engine::Await::NextFrame();
      open();
    }(openMenu));
  };
  // Going back leads to the loading screen, so the retry button sets off two screen changes that
  // can overlap.
  UI::BackAction back = [this] { TaskTools::Forget(nav_->SetScreen<game::UILoading>()); };
  auto* failed = Open<game::UIDownloadFailed>(retry, back);
  ASSERT_TRUE(failed);

  failed->Btn_Retry();
  EXPECT_TRUE(StepUntil([&] { return retries == 1 && !nav_->IsLoading(); }));
  // The navigator can be idle while a late retry is still counting its five frames. The extra
  // frames let it open the menu and would also show a loading screen that arrives too late.
  Step(30);
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(Current(), "UISmallMenu") << "the loading screen must not cover what the retry opened";
  EXPECT_FALSE(failed->retryAction) << "the retry is held only while the pop-up is shown";
}

// All four pairings of a cached or uncached loading screen with an immediate or delayed retry,
// since each gives a different order of screen changes.
INSTANTIATE_TEST_SUITE_P(Table, DownloadFailedRetry,
                         ::testing::Values(RetryCase{"at_once_loading_cached", true, false},
                                           RetryCase{"later_loading_cached", true, true},
                                           RetryCase{"at_once_loading_to_load", false, false},
                                           RetryCase{"later_loading_to_load", false, true}),
                         testing_support::CaseName{});

// An empty retry action must not be called. The back action is expected within the click itself,
// as no frame is stepped before the check.
TEST_F(SmallScreensTest, RetryWithoutARetryActionOnlyGoesBack) {
  int backs = 0;
  auto* failed = Open<game::UIDownloadFailed>(UI::BackAction{}, UI::BackAction([&] { ++backs; }));
  failed->Btn_Retry();
  EXPECT_EQ(backs, 1);
}

TEST_F(SmallScreensTest, RateUsTakesOneChoicePerShowing) {
  std::vector<std::string> events;
  int reviews = 0, backs = 0;
  std::function<void()> pendingReview;
  // The assertion returns only from this lambda, not from the test, so a wrong parameter count
  // also leaves the event out of the list compared below.
  game::ScreenServices::Get().analyticsEvent = [&](const std::string& name, const game::ScreenServices::Params& p) {
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p.at(0).first, "button_pressed");
    events.push_back(name + ":" + std::get<std::string>(p.at(0).second));
  };
  // The callback is stored, not called, so the test decides when the review flow ends and can look
  // at the state before that.
  game::ScreenServices::Get().showInAppReview = [&](std::function<void()> done) {
    ++reviews;
    pendingReview = std::move(done);
  };
  // With this hook empty, accepting must still start the review, as the count of 1 below shows.
  game::ScreenServices::Get().gamesServicesExists = nullptr;
  auto* rate = Open<game::UIRateUs>(UI::BackAction([&] { ++backs; }));
  ASSERT_TRUE(rate);
  // The first press takes the choice. The second accept and the cancel must then do nothing: no
  // event, no further review and no early return.
  rate->Button_Accept();
  rate->Button_Accept();
  rate->Button_Cancel();
  EXPECT_EQ(events, std::vector<std::string>{"rate_us:rate_us"});
  EXPECT_EQ(reviews, 1);
  EXPECT_EQ(backs, 0) << "the back action waits for the review flow";
  ASSERT_TRUE(pendingReview);
  pendingReview();
  EXPECT_EQ(backs, 1);

  // Shown again: a new choice.
  nav_->SetScreen(static_cast<UI::UIScreen<>*>(menu_));
  // The counters carry on from the first showing, so one more return makes 2 and the event list
  // grows by one.
  rate = Open<game::UIRateUs>(UI::BackAction([&] { ++backs; }));
  rate->Button_Cancel();
  EXPECT_EQ(events, (std::vector<std::string>{"rate_us:rate_us", "rate_us:not_now"}));
  EXPECT_EQ(backs, 2);
}

// This test sets no review hook, so there is no flow to wait for and the back action has to run
// inside the accept call.
TEST_F(SmallScreensTest, RateUsWithoutGamesServicesStillGoesBack) {
  int backs = 0;
  auto* rate = Open<game::UIRateUs>(UI::BackAction([&] { ++backs; }));
  rate->Button_Accept();
  EXPECT_EQ(backs, 1);
}

// Goes through the real end-of-race route, not Open. The request's continuation has to end up as
// the pop-up's back action and run only once a choice is made.
TEST_F(SmallScreensTest, TheResultsRouteToRateUsOpensItAndItsChoiceGoesOn) {
  int nexts = 0;
  EndScreenRequest request;
  request.screen = EndScreen::RateUs;
  request.then = [&] { ++nexts; };
  EndOfRaceServices::Get().Open(request);
  ASSERT_TRUE(StepUntil([&] { return dynamic_cast<UIRateUs*>(nav_->CurrentScreen()) != nullptr; }))
      << "the route ends on " << Current();
  EXPECT_EQ(nexts, 0) << "the flow waits for the player's choice";
  dynamic_cast<UIRateUs*>(nav_->CurrentScreen())->Button_Cancel();
  EXPECT_EQ(nexts, 1);
}

TEST_F(SmallScreensTest, LoadingProgressCountsOnlyWhileTheLoadingScreenIsCurrent) {
  auto* loading = Open<game::UILoading>();
  ASSERT_TRUE(loading && loading->progressFill);
  loading->SetProgress(0.4f);
  EXPECT_FLOAT_EQ(loading->progressFill->fillAmount, 0.4f);
  // Long enough to show that the turning goes on and is not a single short tween. The tweens are
  // found under the screen's instance id, which is also how the check after leaving finds that
  // they are gone.
  Step(90);
  EXPECT_TRUE(engine::Tweens::IsTweening(int(loading->InstanceId()))) << "the rings turn while it is shown";

  // Leaving resets the bar and stops the tweens within this call, as no frame is stepped before
  // the checks.
  nav_->SetScreen(static_cast<UI::UIScreen<>*>(menu_));
  EXPECT_FLOAT_EQ(loading->progressFill->fillAmount, 0.f);
  EXPECT_FALSE(engine::Tweens::IsTweening(int(loading->InstanceId())));
  loading->SetProgress(0.7f);
  EXPECT_FLOAT_EQ(loading->progressFill->fillAmount, 0.f) << "a report for a screen that is not current is ignored";

  // The old pointer is used again after this, which relies on the screen being kept and shown
  // again, not built anew.
  Open<game::UILoading>();
  EXPECT_FLOAT_EQ(loading->progressFill->fillAmount, 0.f) << "every entry starts at 0";
}

// While alive, the screens see an ads manager.
struct AdsManagerPresent {
  // Copied before the constructor body replaces the exists hook, so the destructor can put back
  // the whole earlier state, even when an assertion ends the test early.
  game::ScreenAds saved = game::ScreenAds::Get();
  AdsManagerPresent() {
    game::ScreenAds::Get().exists = [] { return true; };
  }
  ~AdsManagerPresent() { game::ScreenAds::Get() = saved; }
};

TEST_F(SmallScreensTest, APopUpSelectsItsMainButtonAndTheCancelKeyGoesBack) {
  // Needed for the store to select its video button. Without an ads manager that button is hidden
  // and the back button is selected.
  AdsManagerPresent ads;
  int backs = 0;
  Open<game::UIStore>(UI::BackAction([&] { ++backs; }));
  engine::EventSystem* events = engine::EventSystem::current();
  ASSERT_TRUE(events);
  ASSERT_TRUE(events->currentSelectedGameObject());
  EXPECT_EQ(events->currentSelectedGameObject()->name, "VideoButton");
  engine::BaseEventData e;
  // Sent to the selected button, not to the screen, so it also checks that a cancel on the button
  // reaches the screen's back action.
  engine::Execute<engine::ICancelHandler>(events->currentSelectedGameObject(),
                                          [&](engine::ICancelHandler& h) { h.OnCancel(e); });
  EXPECT_EQ(backs, 1);

  nav_->SetScreen(static_cast<UI::UIScreen<>*>(menu_));
  Open<game::UIRateUs>(UI::BackAction([&] { ++backs; }));
  EXPECT_EQ(events->currentSelectedGameObject()->name, "AcceptButton");
}

TEST_F(SmallScreensTest, TheStoreOffersItsVideoOnlyWithAnAdsManager) {
  game::ScreenAds::Get().exists = [] { return false; };
  auto* store = Open<game::UIStore>(UI::BackAction{});
  ASSERT_TRUE(store);
  // Looked up by path so that it is found while hidden. The same pointer is checked after the
  // second showing, where the offer must have been decided afresh.
  engine::Transform* offer = store->transform().Find("Panel/VideoButton");
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->gameObject()->activeSelf());
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject()->name, "BackButton");

  nav_->SetScreen(static_cast<UI::UIScreen<>*>(menu_));
  AdsManagerPresent ads;
  Open<game::UIStore>(UI::BackAction{});
  EXPECT_TRUE(offer->gameObject()->activeSelf());
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject()->name, "VideoButton");
}

TEST_F(SmallScreensTest, TheAdFailedPopUpClosesThroughItsBackAction) {
  int backs = 0;
  auto* popup = Open<game::UIAdFailed>(UI::BackAction([&] { ++backs; }));
  ASSERT_TRUE(popup);
  engine::EventSystem* events = engine::EventSystem::current();
  ASSERT_TRUE(events->currentSelectedGameObject());
  EXPECT_EQ(events->currentSelectedGameObject()->name, "CloseButton");
  // Submit acts on the selected object, so the pop-up closes only if its close button was really
  // selected when it opened.
  events->ProcessSubmit();
  EXPECT_EQ(backs, 1);
}

TEST_F(SmallScreensTest, EveryScreenTemplateLoadsWithItsReferencesSet) {
  auto* store = Open<game::UIStore>(UI::BackAction{});
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->txtSCVideoReward);
  auto* loading = Open<game::UILoading>();
  EXPECT_TRUE(loading->sliderCircleBarIn && loading->sliderCircleBarOut && loading->progressFill);
  EXPECT_TRUE(Open<game::UIRateUs>(UI::BackAction{}));
  EXPECT_TRUE(Open<game::UIDownloadFailed>(UI::BackAction{}, UI::BackAction{}));
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(log_.Errors().empty()) << log_.Errors().front();
}

}  // namespace
