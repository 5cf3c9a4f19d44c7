#pragma once
// A stand-in for a mediated mobile ads SDK: banners, interstitials and rewarded videos.
//
// Like the real one it answers on a worker thread of its own: the start (with a status and the
// mediation adapters' states, or without a status), every load answer, the banner's loaded and
// failed answers, and the events of a shown ad (paid value, show failed, closed, reward). Callers
// re-post what they hear to the main thread (MobileAds::RunOnMainThread) before they touch
// anything. Nothing ever leaves the machine: an "ad" is a card drawn in the game's window.
//
// What each load answers follows a scripted plan, the "ads.plan" setting, a text such as
//   "init: none; banner: fail fill; interstitial: fail fail fill; rewarded: early"
// ("init: none" starts the SDK without a status; by default it answers with one). Each kind's
// list is used in order, one entry per load request; past its end every load fills.
//   "fill"     the ad loads; shown, it is watched to the end (headless) and closed
//   "fail"     the load fails with "No fill"
//   "early"    the ad loads; shown headless, it is closed before its end (no reward)
//   "showFail" the ad loads, and fails when it is shown
//   "noShow"   the ad loads, but says it cannot show
// Other settings: "ads.answerMs" (the worker's answer delay, default 40), "ads.cardSeconds" (how
// long a full-screen ad runs before its end, default 5), "ads.valueMicros" and "ads.currency"
// (the paid value reported for each impression, default 25000 "USD").
//
// A full-screen ad, once shown, puts an AdCard (ad_card.h) over the game: a countdown and a close
// button, reachable by pointer, keyboard and gamepad. A rewarded ad grants its reward only when
// its countdown has run out; closed before that, it grants nothing. Headless runs have nobody to
// press close: the card closes itself as the plan entry says. A banner is a strip at the bottom
// of the screen, visible only while shown.
//
// The objects below are used from the main thread; only their handlers run on the worker.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

enum class AdKind { Banner, Interstitial, Rewarded };
// "banner", "interstitial" or "rewarded".
const char* KindName(AdKind kind);

struct AdValue {
  int64_t valueMicros = 0;  // millionths of the currency unit
  std::string currencyCode;
};
struct AdError {
  int code = 0;
  std::string message;
};
struct AdapterStatus {
  std::string name, state, description;
};
struct InitStatus {
  std::vector<AdapterStatus> adapters;
};
struct ResponseInfo {
  std::string adapterClassName, adSourceName;
};

// What a plan entry makes of one load.
enum class PlanStep { Fill, Fail, Early, ShowFail, NoShow };

// An interstitial or a rewarded video that has loaded.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  // Each runs on the SDK's worker thread.
  struct Handlers {
    std::function<void(AdValue)> paid;
    std::function<void()> showFailed;
    std::function<void()> closed;
  };
  FullScreenAd(AdKind kind, PlanStep step, std::string unitId);

  AdKind kind() const { return kind_; }
  const std::string& unitId() const { return unitId_; }
  void SetHandlers(Handlers handlers);
  bool CanShow() const;
  ResponseInfo GetResponseInfo() const;
  // Main thread. Shows the card; `onReward` (rewarded videos) runs on the worker when the ad has
  // been watched to its end. An ad shows once.
  void Show(std::function<void()> onReward = {});
  void Destroy();
  bool destroyed() const { return destroyed_; }
  bool showing() const { return showing_; }

  // The card's outcome (AdCard calls these on the main thread).
  void CardFinished();
  void CardClosed();

 private:
  void Emit(std::function<void(const Handlers&)> call);
  AdKind kind_;
  PlanStep step_;
  std::string unitId_;
  mutable std::mutex mutex_;
  Handlers handlers_;
  std::function<void()> onReward_;
  bool shown_ = false, showing_ = false, rewarded_ = false, destroyed_ = false;
};

// A banner strip at the bottom of the screen.
class BannerView {
 public:
  struct Handlers {
    std::function<void()> loaded;
    std::function<void(AdError)> failed;
    std::function<void(AdValue)> paid;
  };
  BannerView(std::string unitId, int width, int height);
  ~BannerView();
  void SetHandlers(Handlers handlers);
  // Asks for an ad; the plan's next banner entry answers.
  void LoadAd();
  void Show();
  void Hide();
  void Destroy();
  bool visible() const { return visible_; }
  bool loaded() const { return loaded_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Main thread, from the load answer.
  void Loaded(bool ok);

 private:
  void Refresh();
  std::string unitId_;
  int width_, height_;
  std::mutex mutex_;
  Handlers handlers_;
  bool visible_ = false, loaded_ = false, destroyed_ = false, paidReported_ = false;
  struct Strip;
  std::unique_ptr<Strip> strip_;
};

class MobileAds {
 public:
  using LoadAnswer = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;

  // The consent an adapter was given, by adapter name then key ("gdpr.consent", ...).
  static void SetAdapterConsent(const std::string& adapter, const std::string& key, const std::string& value);
  static std::map<std::string, std::map<std::string, std::string>> AdapterConsents();

  // Starts the SDK; `done` runs on the worker with the status (none: the plan's "init" is "none").
  static void Initialize(std::function<void(std::optional<InitStatus>)> done);
  static void Load(AdKind kind, const std::string& unitId, LoadAnswer done);
  // The adaptive banner size at full screen width, in screen pixels.
  static std::pair<int, int> AdaptiveBannerSize(int screenWidth);

  // The SDK's main-thread dispatcher.
  static void RunOnMainThread(std::function<void()> work);

  // Tests and tools: blocks until every answer the worker owes has been given.
  static void WaitForAnswers();
  // Every load request so far (kind, real time of the request), oldest first.
  struct Request {
    AdKind kind;
    double realtime;
  };
  static std::vector<Request> Requests();
  // Forgets the plan's position, the requests and the consents (tests).
  static void Reset();

  // Internal: runs `work` on the worker after the answer delay.
  static void Answer(std::function<void()> work);
  static PlanStep NextStep(AdKind kind);
  static AdValue ImpressionValue();
  static float CardSeconds();
};

// The phone activity's field the game sets just before a full-screen ad takes the screen
// ("interstitial" or "rewarded video"). Main thread.
struct Activity {
  static inline std::string onPauseReason;
};

// Registers the card and strip components with the engine's reflection (once, at start-up).
void RegisterAdsTypes();

}  // namespace sdk
