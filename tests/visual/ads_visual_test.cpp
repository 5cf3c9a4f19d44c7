// A rewarded video and the menu banner in the real window under Xvfb: the ad card over the game
// with its countdown, picture and close button, the reward granted only once the countdown has
// run out and the card is closed with the confirm action (what Enter and the gamepad send), and
// the banner strip along the bottom. Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/platform/settings.h"
#include "engine/ui/ui.h"
#include "game/services/manager_ads.h"
#include "sdk/ad_card.h"
#include "sdk/ads.h"
#include "tests/support/game_window_fixture.h"

using namespace game;

namespace {

class AdsVisualTest : public testsupport::GameInWindow {
 protected:
  void SetUp() override {
    GameInWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sdk::MobileAds::Reset();
    engine::Settings::Main().Set("ads.answerMs", 0);
    engine::Settings::Main().Set("ads.cardSeconds", 3.0);
    ManagerAds::links.adsEnabled = [] { return true; };
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    ads_ = engine::GameObject::Create("Ads")->AddComponent<ManagerAds>();
    ads_->Init(nullptr);
    ASSERT_TRUE(Pump([&] { return ads_->initialized(); }));
  }
  void TearDown() override {
    sdk::MobileAds::Reset();
    ManagerAds::links = {};
    GameInWindow::TearDown();
  }
  bool Pump(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) {
      sdk::MobileAds::WaitForAnswers();
      Step();
    }
    return done();
  }
  static bool Dark(int r, int g, int b) { return r + g + b < 60; }
  static bool Cyan(int r, int g, int b) { return r < 90 && g > 170 && b > 190; }
  static bool Lit(int r, int g, int b) { return r + g + b > 200; }
  static bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
  static bool Lime(int r, int g, int b) { return r > 150 && g > 215 && b < 110; }

  ManagerAds* ads_ = nullptr;
};

TEST_F(AdsVisualTest, RewardedCardCountsDownAndRewardsOnlyWhenWatchedToTheEnd) {
  ads_->LoadRewardedVideo();
  ASSERT_TRUE(Pump([&] { return ads_->rewardedVideoIsLoaded(); }));
  int rewards = 0;
  ASSERT_TRUE(ads_->ShowRewardedVideoWithIttFallbackOrAdFailed([&] { ++rewards; }, [] {}));
  sdk::AdCard* card = engine::World::FindObjectOfType<sdk::AdCard>();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->txtCountdown && card->btnClose) << "the card's look is there";

  Step(30);
  engine::Image running = Shot("ads_rewarded_running.png");
  ASSERT_EQ(running.width, 1280);
  // 1920x1080 layout at 2/3: the panel spans x 140..1140, y 60..660; the veil is around it.
  EXPECT_GT(Count(running, 0, 0, 120, 720, Dark), 120 * 720 * 9 / 10) << "the veil covers the game";
  EXPECT_GT(Count(running, 340, 95, 940, 135, Cyan), 600) << "the title";
  EXPECT_GT(Count(running, 200, 180, 1080, 480, Lit), 40000) << "the picture";
  EXPECT_GT(Count(running, 880, 585, 1080, 630, White), 600) << "the close button's label";
  EXPECT_GT(Count(running, 840, 560, 1110, 655, Lime), 600) << "its selection outline";
  EXPECT_EQ(card->txtCountdown->text, "3");
  EXPECT_EQ(rewards, 0);

  ASSERT_TRUE(Pump([&] { return card->finished(); }, 400));
  engine::Image done = Shot("ads_rewarded_earned.png");
  EXPECT_EQ(card->txtCountdown->text, "0");
  EXPECT_EQ(card->txtHint->text, "Reward earned! Close the video to collect it");
  EXPECT_EQ(rewards, 0) << "not before the video is closed";

  // The close button keeps the selection: the confirm action closes the card.
  engine::EventSystem* events = engine::EventSystem::current();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->currentSelectedGameObject(), card->btnClose->gameObject());
  events->ProcessSubmit();
  ASSERT_TRUE(Pump([&] { return rewards == 1; }, 30));
  EXPECT_EQ(engine::World::FindObjectOfType<sdk::AdCard>(), nullptr);
}

TEST_F(AdsVisualTest, RewardedCardClosedEarlyGivesNothing) {
  ads_->LoadRewardedVideo();
  ASSERT_TRUE(Pump([&] { return ads_->rewardedVideoIsLoaded(); }));
  int rewards = 0;
  ASSERT_TRUE(ads_->ShowRewardedVideoWithIttFallbackOrAdFailed([&] { ++rewards; }, [] {}));
  sdk::AdCard* card = engine::World::FindObjectOfType<sdk::AdCard>();
  ASSERT_NE(card, nullptr);
  Step(20);
  card->btnClose->Press();
  Pump([] { return false; }, 240);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(engine::World::FindObjectOfType<sdk::AdCard>(), nullptr);
}

TEST_F(AdsVisualTest, BannerRunsAlongTheBottom) {
  ads_->LoadBanner();
  ads_->ShowBanner();
  ASSERT_TRUE(Pump([&] { return ads_->bannerIsLoaded(); }));
  engine::Image shot = Shot("ads_banner.png");
  // 96 reference units high: the bottom 64 pixels, under a lime edge.
  EXPECT_GT(Count(shot, 0, 660, 1280, 720, [](int r, int g, int b) { return !Dark(r, g, b); }), 1280 * 60 * 3 / 4)
      << "the strip";
  EXPECT_GT(Count(shot, 0, 654, 1280, 660, Lime), 1280 * 2) << "its edge";
  EXPECT_GT(Count(shot, 200, 670, 1000, 710, White), 1500) << "its text";
  EXPECT_GT(Count(shot, 0, 0, 1280, 600, Dark), 1280 * 600 * 95 / 100) << "nothing above it";
  ads_->HideBanner();
  engine::Image hidden = Shot("ads_banner_hidden.png");
  EXPECT_GT(Count(hidden, 0, 660, 1280, 720, Dark), 1280 * 60 * 95 / 100);
}

}  // namespace
