/*
 * Loads, shows and replaces the banner, interstitial and rewarded ads of the mobile ads SDK. Init
 * must be answered with a status before the Load methods do anything, since they test
 * initialized_. SDK answers pass through Poster, which moves them to the main thread and drops
 * them once the manager is gone. The two full-screen kinds share one path: Load fills a Slot,
 * ShowFullScreen stores the caller's callbacks in it, and a close or failed show empties it and
 * loads the next ad. Failed loads are retried after a delay chosen by a failure counter.
 */
#include "game/services/manager_ads.h"

#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/ui/rect_transform.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"
#include "game/core/task_tools.h"
#include "game/services/inworld_ads_start.h"
#include "sdk/crash_reporter.h"

namespace game {

namespace {
constexpr const char* kClassName = "ManagerAds";
// The SDK's test units.
constexpr const char* kTestBanner = "test/banner";
constexpr const char* kTestInterstitial = "test/interstitial";
constexpr const char* kTestRewarded = "test/rewarded";

const char* PlatformName(ManagerAds::Platform p) { return p == ManagerAds::Platform::iOS ? "iOS" : "Android_Gplay"; }

void Breadcrumb(const std::string& text) { sdk::CrashReporter::Breadcrumb(text); }

// The link, when set, overrides the configuration entirely. Otherwise ads count as disabled until
// the configuration exists and is initialised.
bool AdsEnabled() {
  if (ManagerAds::links.adsEnabled) return ManagerAds::links.adsEnabled();
  const GameConfig* config = GameConfig::Instance();
  return config && config->Initialized() && config->GetGameSetupControl().adsEnabled;
}
}  // namespace

void ManagerAds::Awake() {
  if (instance_ && instance_.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  currentPlatform_ = Platform::Android_Gplay;
  // Keyed by platform, so a later entry for the same platform replaces an earlier one.
  for (const PlatformPlacements& p : platformPlacements) platformPlacementPairs_[p.platform] = p;
  if (platformPlacementPairs_.empty())
    engine::Log::Error("Cant initialize {0} because platform placements list is empty", kClassName);
  else if (!platformPlacementPairs_.count(currentPlatform_))
    engine::Log::Error("Cant initialize {0} because the placements for current platform [{1}] doesnt exist", kClassName,
                       PlatformName(currentPlatform_));
}

// Clearing the flag stops work that is already queued on the main thread, even if something still
// keeps the shared flag itself alive.
void ManagerAds::OnDestroy() {
  *alive_ = false;
  if (bannerView_) bannerView_->Destroy();
  if (instance_.get() == this) instance_ = nullptr;
}

// Returns a reference, so the fallback and the test ids are statics that outlive the call. The
// order of the tests array must match the numeric values of AdKind, which index it. Test mode wins
// without a look at the platform table; a platform that is not in the table gives the empty
// placement.
const std::string& ManagerAds::PlacementOf(sdk::AdKind kind) const {
  static const std::string none;
  static const std::string tests[3] = {kTestBanner, kTestInterstitial, kTestRewarded};
  if (testMode) return tests[int(kind)];
  auto it = platformPlacementPairs_.find(currentPlatform_);
  if (it == platformPlacementPairs_.end()) return none;
  switch (kind) {
    case sdk::AdKind::Banner:
      return it->second.banner_placement;
    case sdk::AdKind::Interstitial:
      return it->second.interstitial_placement;
    case sdk::AdKind::Rewarded:
      return it->second.rewarded_video_placement;
  }
  return none;
}

// The returned function holds no `this`, only a weak link to the alive flag, so SDK callbacks can
// call it after the manager has gone. The flag is tested on the main thread just before the work
// runs, not when it is queued; that is what allows the work itself to capture a bare `this`.
std::function<void(std::function<void()>)> ManagerAds::Poster() {
  std::weak_ptr<bool> alive = alive_;
  return [alive](std::function<void()> work) {
    sdk::MobileAds::RunOnMainThread([alive, work = std::move(work)] {
      auto a = alive.lock();
      if (a && *a) work();
    });
  };
}

// ------------------------------------------------------------------ start

bool ManagerAds::ConsentGiven() { return CustomPrefs::GetString(CmpResponseKey, "") == "AcceptAll"; }

void ManagerAds::SetAdapterConsent() {
  const std::string consent = ConsentGiven() ? "true" : "false";
  using sdk::MobileAds;
  MobileAds::SetAdapterConsent("sdk.ads.VideoNetworkAdapter", "gdpr.consent", consent);
  MobileAds::SetAdapterConsent("sdk.ads.VideoNetworkAdapter", "privacy.consent", consent);
  MobileAds::SetAdapterConsent("sdk.ads.ExchangeAdapter", "gdpr.status", consent);
  MobileAds::SetAdapterConsent("sdk.ads.ExchangeAdapter", "consent.message.version", "v1.0.0");
  MobileAds::SetAdapterConsent("sdk.ads.ExchangeAdapter", "gdpr.message.version", "v1.0.0");
  MobileAds::SetAdapterConsent("sdk.ads.ExchangeAdapter", "ccpa.status", consent);
  MobileAds::SetAdapterConsent("sdk.ads.PlayableAdapter", "gdpr.consent", consent);
  MobileAds::SetAdapterConsent("sdk.ads.PlayableAdapter", "personalized.ads.consent", consent);
}

void ManagerAds::Init(std::function<void()> initCompleteCallback) {
  if (AdsEnabled() && !initRunning_) {
    // The consent values are set before the SDK is initialised, so they are already in place when
    // it starts. No stored answer counts as "false".
    SetAdapterConsent();
    Breadcrumb("[ADMOB] Initializing ManagerAds");
    initRunning_ = true;
    auto post = Poster();
    sdk::MobileAds::Initialize([post, this](std::optional<sdk::InitStatus> status) {
      const bool withStatus = status.has_value();
      sdk::InitStatus s = status.value_or(sdk::InitStatus{});
      post([this, withStatus, s] { OnInitAnswer(withStatus, s); });
    });
    // The in-world advertising SDK, on machines that can carry it.
    StartInworldAds();
  }
  // Runs whether or not ads are enabled and does not wait for the SDK's answer, so the caller must
  // not take it as a sign that ads can be loaded.
  if (initCompleteCallback) initCompleteCallback();
}

void ManagerAds::OnInitAnswer(bool withStatus, const sdk::InitStatus& status) {
  initRunning_ = false;
  if (!withStatus) {
    engine::Log::Error("[ADMOB] Init failed!");
    Breadcrumb("[ADMOB] Init failed!");
    NeedSomeHelp();
    return;
  }
  for (const sdk::AdapterStatus& a : status.adapters)
    Breadcrumb("Adapter [" + a.name + "][" + a.state + "] --> " + a.description);
  Breadcrumb("[ADMOB] Init completed");
  engine::Log::Info("[ADMOB] Init completed");
  // Set before Initialized() is called, so a load started from there passes its guard.
  initialized_ = true;
  Initialized();
}

// ------------------------------------------------------------------ banner

std::pair<int, int> ManagerAds::GetBannerAdSize() const {
  return sdk::MobileAds::AdaptiveBannerSize(engine::Canvas::ScreenSize().x);
}

void ManagerAds::LoadBanner() {
  if (!initialized_) {
    engine::Log::Warning("Cant load banner because {0} isnt initialized", kClassName);
    return;
  }
  // The view exists from the moment of the request, so this also refuses a second call while the
  // first banner is still loading.
  if (bannerView_) {
    engine::Log::Warning("Banner already loaded");
    return;
  }
  const auto [w, h] = GetBannerAdSize();
  bannerView_ = std::make_unique<sdk::BannerView>(PlacementOf(sdk::AdKind::Banner), w, h);
  // The raw pointer serves as the banner's identity: each posted handler compares it with
  // bannerView_ first and ignores answers for a banner that is no longer the current one.
  sdk::BannerView* view = bannerView_.get();
  bannerPaid_ = std::make_shared<PaidEvent>();
  auto post = Poster();
  sdk::BannerView::Handlers handlers;
  handlers.loaded = [post, this, view] {
    post([this, view] {
      if (bannerView_.get() != view) return;
      Breadcrumb("[ADMOB] Banner loaded");
      bannerDelayCounter_ = 0;
      bannerIsLoaded_ = true;
      view->Loaded(true);
      // ShowBanner and HideBanner may have been called while the banner was loading; mustShow_
      // holds the last of these wishes and is applied here.
      if (mustShow_)
        view->Show();
      else
        view->Hide();
    });
  };
  handlers.failed = [post, this, view](sdk::AdError error) {
    post([this, view, error] {
      if (bannerView_.get() != view) return;
      engine::Log::Warning("Banner failed to load. {0}", error.message);
      // The view has to go before the retry, or LoadBanner would stop at its "already loaded"
      // test. `view` must not be used after this line.
      DestroyBanner();
      // Successive failures use delay entries 0, 1, 2, 3 and then 3 again, so the table needs at
      // least four entries. A successful load sets the counter back to 0.
      DoAfterTime(retryDownloadTime[size_t(bannerDelayCounter_)], [this] { LoadBanner(); });
      bannerDelayCounter_ = std::min(bannerDelayCounter_ + 1, 3);
    });
  };
  handlers.paid = [post, this, view](sdk::AdValue value) {
    post([this, view, value] {
      if (bannerView_.get() != view) return;
      bannerPaid_->Raise(PaidValue{"banner", value});
    });
  };
  view->SetHandlers(std::move(handlers));
  // Gives listeners this banner's own paid event to subscribe to. The banner may have been
  // destroyed or replaced by the time the work runs, hence the same identity test as in the
  // handlers.
  sdk::MobileAds::RunOnMainThread([weak = std::weak_ptr<bool>(alive_), this, view] {
    auto a = weak.lock();
    if (a && *a && bannerView_.get() == view) OnBannerConfiguration.Raise(*bannerPaid_);
  });
  Breadcrumb("[ADMOB] Loading Banner");
  view->LoadAd();
}

void ManagerAds::ShowBanner() {
  mustShow_ = true;
  if (bannerView_) bannerView_->Show();
}

void ManagerAds::HideBanner() {
  mustShow_ = false;
  if (bannerView_) bannerView_->Hide();
}

// Leaves mustShow_ as it is, so a banner loaded later appears if showing was the last wish.
void ManagerAds::DestroyBanner() {
  if (!bannerView_) return;
  bannerIsLoaded_ = false;
  bannerView_->Destroy();
  bannerView_.reset();
}

// ------------------------------------------------------------------ interstitial and rewarded

void ManagerAds::LoadInterstitial() {
  if (!initialized_) {
    engine::Log::Warning("Cant load interstitial because {0} isnt initialized", kClassName);
    return;
  }
  if (interstitial_.ad) {
    engine::Log::Warning("Interstitial already loaded");
    return;
  }
  // With the test for a held ad above, this keeps one slot from having two requests: one may be
  // under way, or a retry may be waiting for its delay.
  if (interstitial_.isLoading || interstitial_.delayedIsPending) return;
  Breadcrumb("[ADMOB] Loading Interstitial");
  Load(interstitial_);
}

void ManagerAds::LoadRewardedVideo() {
  if (!initialized_) {
    engine::Log::Warning("Cant load rewarded video because {0} isnt initialized", kClassName);
    return;
  }
  if (rewarded_.ad) {
    engine::Log::Warning("Rewarded video already loaded");
    return;
  }
  if (rewarded_.isLoading || rewarded_.delayedIsPending) return;
  Breadcrumb("[ADMOB] Loading rewarded video");
  Load(rewarded_);
}

void ManagerAds::Load(Slot& slot) {
  slot.isLoading = true;
  auto post = Poster();
  // The slots belong to the manager, so this pointer is good for as long as Poster lets the answer
  // through.
  Slot* s = &slot;
  sdk::MobileAds::Load(slot.kind, PlacementOf(slot.kind),
                       [post, this, s](std::shared_ptr<sdk::FullScreenAd> ad, std::optional<sdk::AdError> error) {
                         // An answer without an error but also without an ad is treated as a
                         // failure.
                         const bool failed = error.has_value() || !ad;
                         post([this, s, ad, failed] { OnLoadAnswer(*s, ad, failed); });
                       });
}

void ManagerAds::OnLoadAnswer(Slot& slot, std::shared_ptr<sdk::FullScreenAd> ad, bool failed) {
  const bool interstitial = slot.kind == sdk::AdKind::Interstitial;
  slot.isLoading = false;
  if (failed) {
    engine::Log::Warning(interstitial ? "Error loading interstitial" : "Error loading rewarded video");
    slot.delayedIsPending = true;
    Slot* s = &slot;
    DoAfterTime(retryDownloadTime[size_t(slot.delayCounter)], [this, s] {
      // Cleared before the load is called, because LoadInterstitial and LoadRewardedVideo return
      // at once while a retry is marked as pending.
      s->delayedIsPending = false;
      if (s->kind == sdk::AdKind::Interstitial)
        LoadInterstitial();
      else
        LoadRewardedVideo();
    });
    slot.delayCounter = std::min(slot.delayCounter + 1, 3);
    return;
  }
  Breadcrumb(interstitial ? "[ADMOB] Interstitial loaded" : "[ADMOB] rewarded video loaded");
  slot.ad = ad;
  slot.delayCounter = 0;
  slot.isLoaded = true;
  slot.paid = std::make_shared<PaidEvent>();
  auto post = Poster();
  Slot* s = &slot;
  // The handlers are stored in the ad itself; a shared pointer captured in them would form a cycle
  // and keep the ad alive. `mine` then tells whether the slot still holds this very ad, so late
  // events of a dropped one are ignored.
  std::weak_ptr<sdk::FullScreenAd> weakAd = ad;
  auto mine = [s, weakAd] {
    auto a = weakAd.lock();
    return a && s->ad == a;
  };
  sdk::FullScreenAd::Handlers handlers;
  handlers.showFailed = [post, this, s, mine] {
    post([this, s, mine] {
      if (mine()) OnAdShowFailed(*s);
    });
  };
  handlers.closed = [post, this, s, mine] {
    post([this, s, mine] {
      if (mine()) OnAdClosed(*s);
    });
  };
  const char* kind = interstitial ? "interstitial" : "rewarded";
  handlers.paid = [post, this, s, mine, kind, interstitial](sdk::AdValue value) {
    post([this, s, mine, kind, interstitial, value] {
      if (!mine()) return;
      // An interstitial's revenue goes to both onAdPaid and the slot's paid event, a rewarded ad's
      // to the paid event only.
      if (interstitial && onAdPaid) onAdPaid("interstitial", value);
      if (s->paid) s->paid->Raise(PaidValue{kind, value});
    });
  };
  ad->SetHandlers(std::move(handlers));
  // Raised on every successful load, because each load makes a new paid event that listeners have
  // to subscribe to again.
  if (interstitial)
    OnInterstitialConfiguration.Raise(*slot.paid);
  else
    onRewardedConfiguration.Raise(*slot.paid);
}

void ManagerAds::OnAdClosed(Slot& slot) {
  // The show's own callback first, then the ad is dropped: the drop never cuts a pending close.
  auto closed = std::move(slot.onClosed);
  // Both callbacks are cleared before either runs, so one show ends in a close or a failure, never
  // in both.
  slot.onClosed = nullptr;
  slot.onShowFailed = nullptr;
  if (closed) closed();
  if (slot.kind == sdk::AdKind::Interstitial) {
    if (onInterstitialClosed) onInterstitialClosed();
  }
  Destroy(slot, true);
}

void ManagerAds::OnAdShowFailed(Slot& slot) {
  auto failed = std::move(slot.onShowFailed);
  slot.onClosed = nullptr;
  slot.onShowFailed = nullptr;
  if (failed) failed();
  Destroy(slot, true);
}

// The ad is released before reloading, since the Load methods refuse while the slot holds one.
// With an empty slot and autoLoad set, this simply asks for a load.
void ManagerAds::Destroy(Slot& slot, bool autoLoad) {
  if (slot.ad) {
    slot.isLoaded = false;
    slot.ad->Destroy();
    slot.ad.reset();
  }
  if (!autoLoad) return;
  if (slot.kind == sdk::AdKind::Interstitial)
    LoadInterstitial();
  else
    LoadRewardedVideo();
}

void ManagerAds::DestroyInterstitial(bool autoLoad) { Destroy(interstitial_, autoLoad); }
void ManagerAds::DestroyRewardedVideo(bool autoLoad) { Destroy(rewarded_, autoLoad); }

// A false result means that nothing was shown and none of the callbacks was stored or run, so the
// caller has to deal with them itself. True means only that the show was started; it can still end
// in onShowFailed.
bool ManagerAds::ShowFullScreen(Slot& slot, std::function<void()> onClosed, std::function<void()> onShowFailed,
                                std::function<void()> onReward) {
  if (!slot.ad || !slot.ad->CanShow()) return false;
  const sdk::ResponseInfo info = slot.ad->GetResponseInfo();
  const bool interstitial = slot.kind == sdk::AdKind::Interstitial;
  Breadcrumb(std::string(interstitial ? "Show interstitial" : "Show rewarded") + ". Adapter [" + info.adapterClassName +
             "]. Campaign [" + info.adSourceName + "]");
  sdk::Activity::onPauseReason = interstitial ? "interstitial" : "rewarded video";
  // Stored before Show, so that a close or failure reported straight away finds them.
  slot.onClosed = std::move(onClosed);
  slot.onShowFailed = std::move(onShowFailed);
  slot.ad->Show(std::move(onReward));
  return true;
}

void ManagerAds::ShowInterstitial(std::function<void()> onClosed) {
  // onClosed is passed for both endings and called directly when there is nothing to show, so the
  // caller's flow goes on in each case. The slot receives copies, which leaves onClosed usable
  // below.
  if (!ShowFullScreen(interstitial_, onClosed, onClosed, {})) {
    if (onClosed) onClosed();
  }
}

bool ManagerAds::ShowRewardedVideo(std::function<void()> onRewarded, std::function<void()> onFailed) {
  // The reward handler runs on the SDK's thread: it only marks the reward; the close acts on it.
  auto obtained = std::make_shared<std::atomic<bool>>(false);
  auto closed = [this, obtained, onRewarded] {
    // Closing the video before the reward was earned runs neither onRewarded nor onRewardedClosed,
    // and onFailed is not called either.
    if (!obtained->load()) return;
    if (onRewarded) onRewarded();
    if (onRewardedClosed) onRewardedClosed();
  };
  if (ShowFullScreen(rewarded_, closed, onFailed, [obtained] { obtained->store(true); })) return true;
  if (onFailed) onFailed();
  return false;
}

void ManagerAds::OpenAdFailed(std::function<void()> back) {
  engine::Log::Warning("Rewarded and itt are not loaded");
  if (links.openAdFailed) links.openAdFailed(std::move(back));
}

bool ManagerAds::ShowRewardedVideoWithIttFallbackOrAdFailed(std::function<void()> onRewarded,
                                                            std::function<void()> onAdFailedScreenCallback) {
  auto failed = [this, back = onAdFailedScreenCallback] { OpenAdFailed(back); };
  // Readiness is tested here first because ShowRewardedVideo would otherwise run `failed` and open
  // the pop-up before the interstitial had been tried.
  if (rewarded_.isLoaded && rewarded_.ad && rewarded_.ad->CanShow()) return ShowRewardedVideo(onRewarded, failed);
  // The interstitial stands in for the video: its reward comes once it has really been shown and
  // closed; a show that fails ends on the ad-failed pop-up like having no ad at all.
  if (interstitial_.isLoaded && ShowFullScreen(interstitial_, onRewarded, failed, {})) return true;
  // `failed` keeps its own copy of the callback, so the parameter can be moved from here.
  OpenAdFailed(std::move(onAdFailedScreenCallback));
  return false;
}

// ------------------------------------------------------------------ timers

void ManagerAds::DoAfterTime(float seconds, std::function<void()> action) {
  const double ms = std::nearbyint(double(seconds) * 1000.0);
  TaskTools::Forget(After(ms / 1000.0, std::move(action)));
}

engine::Task<void> ManagerAds::After(double seconds, std::function<void()> action) {
  // Ties the wait to this component. The actions given to DoAfterTime capture a bare `this` and do
  // not test the alive flag, so they depend on the timer ending with its owner.
  co_await engine::Await::OwnedBy(this).OrReturn();
  co_await engine::Await::RealSeconds(seconds);
  if (action) action();
}

// Platform is registered ahead of the struct that has a field of that type, and the struct ahead
// of the component that holds a list of them.
void RegisterAdsManagerTypes() {
  using engine::Reflect;
  Reflect::Enum<ManagerAds::Platform>("ManagerAds.Platform", {{"Android_Gplay", ManagerAds::Platform::Android_Gplay},
                                                              {"iOS", ManagerAds::Platform::iOS}});
  Reflect::Struct<ManagerAds::PlatformPlacements>("ManagerAds.PlatformPlacements")
      .Field("platform", &ManagerAds::PlatformPlacements::platform)
      .Field("banner_placement", &ManagerAds::PlatformPlacements::banner_placement)
      .Field("interstitial_placement", &ManagerAds::PlatformPlacements::interstitial_placement)
      .Field("rewarded_video_placement", &ManagerAds::PlatformPlacements::rewarded_video_placement);
  Reflect::Component<ManagerAds>("ManagerAds")
      .Base<ManagerBase>()
      .Field("testMode", &ManagerAds::testMode)
      .Field("platformPlacements", &ManagerAds::platformPlacements);
  sdk::RegisterAdsTypes();
}

}  // namespace game
