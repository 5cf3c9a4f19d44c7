#pragma once
// The game's advertising: a banner on the menus, interstitials between races and rewarded
// videos the screens offer, through the ads SDK (sdk/ads.h).
//
// Init, when the balance data's `adsEnabled` is on, hands the mediation adapters the player's
// stored consent answer (CustomPrefs "CMP_RESPONSE_KEY": "AcceptAll" is consent, anything else or
// nothing is none) and starts the SDK; the completion callback comes at once, during the call,
// also with ads off. The SDK's answer, on the main thread: with a status the manager is
// initialized and raises InitSuccess; without one it raises NeedSomeHelpHehe and start-up calls
// Init again (a retry starts the SDK again and nothing else twice).
//
// Each kind holds at most one ad. A load is refused with a warning before the manager is
// initialized or while an ad is held, and does nothing while one runs or a retry waits. A failed
// load retries after 5, 10, 30, then 60 s of real time for every further failure; a success
// starts over at 5. A shown ad that closes or fails to show is dropped and another is loaded.
//
// Showing:
//   - ShowInterstitial(onClosed): onClosed always comes: when the ad closes, when it fails to
//     show, or at once when there is none to show.
//   - ShowRewardedVideo(onRewarded, onFailed): onRewarded only when the video was watched to its
//     end and then closed; a video closed early calls nothing; one that cannot show or fails to
//     show calls onFailed, so the caller is never left waiting.
//   - ShowRewardedVideoWithIttFallbackOrAdFailed(onRewarded, onAdFailedScreenCallback): the
//     rewarded video if one is loaded; else an interstitial, which rewards when it has been shown
//     and closed; else (and when either fails to show) the ad-failed pop-up with
//     onAdFailedScreenCallback as its back action and the warning "Rewarded and itt are not
//     loaded". Returns false only when nothing could be shown at all.
//
// Every SDK answer is re-posted to the main thread before it touches the manager. The
// configuration events (OnBannerConfiguration, OnInterstitialConfiguration,
// onRewardedConfiguration) are raised on the main thread with each new banner view or loaded ad,
// so a listener can hear its paid-value reports (PaidValue).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/manager_base.h"
#include "sdk/ads.h"

namespace game {

class ManagerAds : public ManagerBase {
 public:
  enum class Platform { Android_Gplay = 0, iOS = 1 };
  struct PlatformPlacements {
    Platform platform = Platform::Android_Gplay;
    std::string banner_placement, interstitial_placement, rewarded_video_placement;
  };
  // The paid-value report of one ad, as the configuration events' listeners hear it.
  struct PaidValue {
    std::string adType;  // "banner", "interstitial" or "rewarded"
    sdk::AdValue value;
  };
  // Outside the services: the ad-failed pop-up (unset: the warning alone) and the ads switch
  // (unset: the balance data's `adsEnabled`, off before the configuration is loaded).
  struct Links {
    std::function<void(std::function<void()> back)> openAdFailed;
    std::function<bool()> adsEnabled;
  };
  static inline Links links;

  static constexpr const char* CmpResponseKey = "CMP_RESPONSE_KEY";
  static constexpr std::array<float, 4> retryDownloadTime = {5.f, 10.f, 30.f, 60.f};

  static ManagerAds* Instance() { return instance_.get(); }

  // Public hooks, empty unless someone sets them.
  std::function<void()> onInterstitialClosed, onRewardedClosed;
  std::function<void(const std::string& kind, const sdk::AdValue& value)> onAdPaid;

  bool testMode = false;
  std::vector<PlatformPlacements> platformPlacements;

  // Configuration events: a new banner view, a newly loaded interstitial or rewarded video. Each
  // carries that ad's own event of paid-value reports (main thread), which lives as long as the ad.
  using PaidEvent = engine::Event<const PaidValue&>;
  engine::Event<PaidEvent&> OnBannerConfiguration;
  engine::Event<PaidEvent&> OnInterstitialConfiguration;
  engine::Event<PaidEvent&> onRewardedConfiguration;

  void Init(std::function<void()> initCompleteCallback) override;

  void LoadBanner();
  void ShowBanner();
  void HideBanner();
  void DestroyBanner();
  std::pair<int, int> GetBannerAdSize() const;

  void LoadInterstitial();
  void ShowInterstitial(std::function<void()> onClosed);
  void DestroyInterstitial(bool autoLoad);

  void LoadRewardedVideo();
  // True when the video is showing (see the header's rules for the callbacks).
  bool ShowRewardedVideo(std::function<void()> onRewarded, std::function<void()> onFailed = {});
  void DestroyRewardedVideo(bool autoLoad);

  bool ShowRewardedVideoWithIttFallbackOrAdFailed(std::function<void()> onRewarded,
                                                  std::function<void()> onAdFailedScreenCallback);

  // Runs `action` after `seconds` of real time, without blocking (milliseconds rounded to the
  // nearest, halves to even). Nothing runs once the manager is gone.
  void DoAfterTime(float seconds, std::function<void()> action);

  bool initialized() const { return initialized_; }
  bool bannerIsLoaded() const { return bannerIsLoaded_; }
  bool mustShow() const { return mustShow_; }
  bool interstitialIsLoaded() const { return interstitial_.isLoaded; }
  bool interstitialIsLoading() const { return interstitial_.isLoading; }
  bool interstitialDelayedIsPending() const { return interstitial_.delayedIsPending; }
  bool rewardedVideoIsLoaded() const { return rewarded_.isLoaded; }
  bool rewardedVideoIsLoading() const { return rewarded_.isLoading; }
  bool rewardedVideoDelayedIsPending() const { return rewarded_.delayedIsPending; }
  sdk::BannerView* bannerView() const { return bannerView_.get(); }
  const std::string& PlacementOf(sdk::AdKind kind) const;

  // The consent the adapters get from the stored answer.
  static bool ConsentGiven();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct Slot {
    explicit Slot(sdk::AdKind k) : kind(k) {}
    sdk::AdKind kind;
    std::shared_ptr<sdk::FullScreenAd> ad;
    bool isLoaded = false, isLoading = false, delayedIsPending = false;
    int delayCounter = 0;
    std::shared_ptr<PaidEvent> paid;
    // The show in progress: what its end calls.
    std::function<void()> onClosed, onShowFailed;
  };

  void SetAdapterConsent();
  void OnInitAnswer(bool withStatus, const sdk::InitStatus& status);
  void Load(Slot& slot);
  void OnLoadAnswer(Slot& slot, std::shared_ptr<sdk::FullScreenAd> ad, bool failed);
  void OnAdClosed(Slot& slot);
  void OnAdShowFailed(Slot& slot);
  void Destroy(Slot& slot, bool autoLoad);
  bool ShowFullScreen(Slot& slot, std::function<void()> onClosed, std::function<void()> onShowFailed,
                      std::function<void()> onReward);
  void OpenAdFailed(std::function<void()> back);
  // Posts `work` to the main thread; it runs only while this manager lives.
  std::function<void(std::function<void()>)> Poster();
  engine::Task<void> After(double seconds, std::function<void()> action);

  static inline engine::Ref<ManagerAds> instance_;
  std::map<Platform, PlatformPlacements> platformPlacementPairs_;
  Platform currentPlatform_ = Platform::Android_Gplay;
  bool initialized_ = false;
  bool initRunning_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<sdk::BannerView> bannerView_;
  bool mustShow_ = false;
  bool bannerIsLoaded_ = false;
  int bannerDelayCounter_ = 0;
  std::shared_ptr<PaidEvent> bannerPaid_;

  Slot interstitial_{sdk::AdKind::Interstitial};
  Slot rewarded_{sdk::AdKind::Rewarded};
};

void RegisterAdsManagerTypes();

}  // namespace game
