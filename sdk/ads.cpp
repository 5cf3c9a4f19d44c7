/*
 * Plays out scripted ad loads and showings, turning settings into delayed callbacks. A load takes
 * its step from the plan on the calling thread and queues its answer on a single worker, which
 * gives answers in the order they were queued. A shown FullScreenAd hands itself to an AdCard,
 * whose per-frame update reports the end and the close back to it, and these become further queued
 * answers. A BannerView counts as loaded only once its owner passes the answer on to Loaded.
 */
#include "sdk/ads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/platform/settings.h"
#include "sdk/ad_card.h"

namespace sdk {

namespace {

// The SDK's one worker: answers run in order, each after the answer delay.
class Worker {
 public:
  // Work already queued still runs, delays included: Loop returns only when the queue is empty, so
  // the join can last as long as all owed answers together.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // The thread starts with the first job. A delay counts from when the worker reaches the job, not
  // from this call: three jobs of 40 ms queued at once are given after about 40, 80 and 120 ms.
  void Run(std::function<void()> work, int delayMs) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    queue_.push_back({std::move(work), delayMs});
    ++owed_;
    wake_.notify_all();
  }
  // Waits on owed_ rather than on an empty queue, because a job leaves the queue before it sleeps
  // and runs. A job must not call this: it is itself still owed and would wait forever.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return owed_ == 0; });
  }

 private:
  struct Job {
    std::function<void()> work;
    int delayMs;
  };
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      // The sleep and the job run unlocked, so that a job can queue another through Run, which
      // takes the same mutex.
      lock.unlock();
      if (job.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(job.delayMs));
      try {
        job.work();
      } catch (const std::exception& e) {
        engine::Log::Error("[ADS SDK] An answer failed: {0}", e.what());
      }
      lock.lock();
      --owed_;
      idle_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  int owed_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

struct State {
  std::mutex mutex;
  std::map<AdKind, size_t> planPosition;
  std::vector<MobileAds::Request> requests;
  std::map<std::string, std::map<std::string, std::string>> consents;
};

State& Shared() {
  static State state;
  return state;
}
Worker& TheWorker() {
  static Worker worker;
  return worker;
}

int AnswerMs() { return std::max(0, engine::Settings::Main().GetInt("ads.answerMs", 40)); }

PlanStep ParseStep(const std::string& s) {
  if (s == "fail") return PlanStep::Fail;
  if (s == "early") return PlanStep::Early;
  if (s == "showFail") return PlanStep::ShowFail;
  if (s == "noShow") return PlanStep::NoShow;
  if (s != "fill") engine::Log::Warning("[ADS SDK] Unknown plan entry '{0}'; the ad fills", s);
  return PlanStep::Fill;
}

// The "ads.plan" setting: "kind: entry entry ...; kind: ..." (entries by spaces or commas).
std::map<std::string, std::vector<std::string>> Plan() {
  // From "init: none; banner: fail fill" come init with [none] and banner with [fail, fill]. A
  // part without a colon, or whose key is not exactly one word, is skipped; a kind named twice
  // keeps its later list.
  std::map<std::string, std::vector<std::string>> plan;
  const std::string text = engine::Settings::Main().GetString("ads.plan", "");
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = part.find(':');
    if (colon == std::string::npos) continue;
    auto words = [](const std::string& s) {
      std::vector<std::string> out;
      std::string word;
      for (char c : s + " ") {
        if (c == ' ' || c == ',' || c == '\t') {
          if (!word.empty()) out.push_back(word);
          word.clear();
        } else {
          word += c;
        }
      }
      return out;
    };
    const auto key = words(part.substr(0, colon));
    if (key.size() == 1) plan[key[0]] = words(part.substr(colon + 1));
  }
  return plan;
}

// GetResponseInfo picks by position, 0 for a rewarded video and 1 otherwise, and Initialize looks
// consents up by these exact names.
const char* AdapterNames[3] = {"sdk.ads.VideoNetworkAdapter", "sdk.ads.ExchangeAdapter", "sdk.ads.PlayableAdapter"};

}  // namespace

// NextStep looks the plan up by these words; a word changed here no longer matches the setting,
// and that kind's loads all fill.
const char* KindName(AdKind kind) {
  switch (kind) {
    case AdKind::Banner:
      return "banner";
    case AdKind::Interstitial:
      return "interstitial";
    case AdKind::Rewarded:
      return "rewarded";
  }
  return "banner";
}

// ------------------------------------------------------------------ MobileAds

void MobileAds::SetAdapterConsent(const std::string& adapter, const std::string& key, const std::string& value) {
  std::lock_guard lock(Shared().mutex);
  Shared().consents[adapter][key] = value;
}

std::map<std::string, std::map<std::string, std::string>> MobileAds::AdapterConsents() {
  std::lock_guard lock(Shared().mutex);
  return Shared().consents;
}

// Plan and consents are read on the calling thread, so a consent set after this call is not in the
// status. Only the first word of the init list counts, and it is not used up.
void MobileAds::Initialize(std::function<void(std::optional<InitStatus>)> done) {
  const auto plan = Plan();
  const auto init = plan.find("init");
  const bool withStatus = init == plan.end() || init->second.empty() || init->second[0] != "none";
  const auto consents = AdapterConsents();
  Answer([done = std::move(done), withStatus, consents] {
    if (!withStatus) {
      done(std::nullopt);
      return;
    }
    InitStatus status;
    for (const char* name : AdapterNames) {
      auto it = consents.find(name);
      const bool hasConsent = it != consents.end() && !it->second.empty();
      status.adapters.push_back({name, "Ready", hasConsent ? "Local stand-in, consent given to it" : "Local stand-in"});
    }
    done(status);
  });
}

// The position moves only when a listed entry is used: with "fail fail fill" two loads fail, the
// third takes the listed fill, and from the fourth on it stays at 3 and the default applies. The
// setting is read anew each time, but the position lasts until Reset.
PlanStep MobileAds::NextStep(AdKind kind) {
  const auto plan = Plan();
  const auto it = plan.find(KindName(kind));
  std::lock_guard lock(Shared().mutex);
  size_t& at = Shared().planPosition[kind];
  if (it == plan.end() || at >= it->second.size()) return PlanStep::Fill;
  return ParseStep(it->second[at++]);
}

// The step is taken here and not on the worker, so the plan follows the order of the requests.
void MobileAds::Load(AdKind kind, const std::string& unitId, LoadAnswer done) {
  {
    std::lock_guard lock(Shared().mutex);
    Shared().requests.push_back({kind, engine::Time::realtimeSinceStartup()});
  }
  const PlanStep step = NextStep(kind);
  Answer([kind, step, unitId, done = std::move(done)] {
    if (step == PlanStep::Fail) {
      done(nullptr, AdError{3, "No fill"});
      return;
    }
    done(std::make_shared<FullScreenAd>(kind, step, unitId), std::nullopt);
  });
}

std::pair<int, int> MobileAds::AdaptiveBannerSize(int screenWidth) {
  // Landscape anchored banners run the whole width and about a tenth of it in height, bounded
  // as the phone SDKs bound them.
  const int width = std::max(screenWidth, 1);
  // A width of 1280 gives 64; 1920 gives 96, cut to 90; 400 gives 20, raised to 32.
  return {width, std::clamp(width / 20, 32, 90)};
}

void MobileAds::RunOnMainThread(std::function<void()> work) { engine::MainThread::Post(std::move(work)); }

void MobileAds::WaitForAnswers() { TheWorker().WaitIdle(); }

std::vector<MobileAds::Request> MobileAds::Requests() {
  std::lock_guard lock(Shared().mutex);
  return Shared().requests;
}

// The wait comes before the lock: an owed answer may itself call Load, which needs this mutex, and
// the two would block each other.
void MobileAds::Reset() {
  WaitForAnswers();
  std::lock_guard lock(Shared().mutex);
  Shared().planPosition.clear();
  Shared().requests.clear();
  Shared().consents.clear();
}

void MobileAds::Answer(std::function<void()> work) { TheWorker().Run(std::move(work), AnswerMs()); }

AdValue MobileAds::ImpressionValue() {
  const engine::Settings& s = engine::Settings::Main();
  return {int64_t(s.GetInt("ads.valueMicros", 25000)), s.GetString("ads.currency", "USD")};
}

// The floor of 0.1 keeps the length above zero, as AdCard::Refresh divides by it.
float MobileAds::CardSeconds() { return std::max(0.1f, engine::Settings::Main().GetFloat("ads.cardSeconds", 5.f)); }

// ------------------------------------------------------------------ FullScreenAd

FullScreenAd::FullScreenAd(AdKind kind, PlanStep step, std::string unitId)
    : kind_(kind), step_(step), unitId_(std::move(unitId)) {}

void FullScreenAd::SetHandlers(Handlers handlers) {
  std::lock_guard lock(mutex_);
  handlers_ = std::move(handlers);
}

// Show does not ask this first: a NoShow ad shown all the same reports showFailed, while a
// ShowFail ad answers true here and fails only in Show.
bool FullScreenAd::CanShow() const { return !destroyed_ && !shown_ && step_ != PlanStep::NoShow; }

ResponseInfo FullScreenAd::GetResponseInfo() const {
  return {AdapterNames[kind_ == AdKind::Rewarded ? 0 : 1],
          kind_ == AdKind::Rewarded ? "Local rewarded" : "Local interstitial"};
}

// The handlers are read when the answer runs, so ones set in the meantime still hear the event.
// They are copied under the lock and called outside it, which lets a handler call SetHandlers.
// shared_from_this needs an ad owned by a shared_ptr, as Load makes it, and keeps it alive until
// the answer.
void FullScreenAd::Emit(std::function<void(const Handlers&)> call) {
  auto self = shared_from_this();
  MobileAds::Answer([self, call = std::move(call)] {
    Handlers h;
    {
      std::lock_guard lock(self->mutex_);
      h = self->handlers_;
    }
    call(h);
  });
}

void FullScreenAd::Show(std::function<void()> onReward) {
  if (destroyed_ || shown_) {
    engine::Log::Warning("[ADS SDK] This {0} ad was already shown or destroyed", KindName(kind_));
    return;
  }
  // Set before the failure branch, so a failed showing uses the ad up too.
  shown_ = true;
  if (step_ == PlanStep::ShowFail || step_ == PlanStep::NoShow) {
    Emit([](const Handlers& h) {
      if (h.showFailed) h.showFailed();
    });
    return;
  }
  onReward_ = std::move(onReward);
  showing_ = true;
  // Queued before the card exists, so the paid event comes ahead of the reward and the close.
  const AdValue value = MobileAds::ImpressionValue();
  Emit([value](const Handlers& h) {
    if (h.paid) h.paid(value);
  });
  engine::GameObject* go = nullptr;
  try {
    go = engine::Content::InstantiateNow("ui/ad_card");
  } catch (const std::exception& e) {
    engine::Log::Warning("[ADS SDK] The ad card has no look ({0}); it runs undrawn", e.what());
  }
  // A bare object still carries the AdCard, so countdown, reward and close go on; AdCard tests
  // each widget before using it.
  if (!go) go = engine::GameObject::Create("AdCard");
  engine::DontDestroyOnLoad(go);
  AdCard* card = go->GetComponent<AdCard>();
  if (!card) card = go->AddComponent<AdCard>();
  card->Begin(shared_from_this(), MobileAds::CardSeconds(), kind_ == AdKind::Rewarded, step_);
}

// Update calls this before it checks for the close, so the reward is queued ahead of the closed
// event. rewarded_ limits it to one grant.
void FullScreenAd::CardFinished() {
  if (kind_ != AdKind::Rewarded || rewarded_ || !onReward_) return;
  rewarded_ = true;
  MobileAds::Answer(onReward_);
}

void FullScreenAd::CardClosed() {
  if (!showing_) return;
  showing_ = false;
  Emit([](const Handlers& h) {
    if (h.closed) h.closed();
  });
}

// Only bars a later Show; a card already on screen runs on and still reports its close.
void FullScreenAd::Destroy() { destroyed_ = true; }

// ------------------------------------------------------------------ AdCard

void AdCard::Begin(std::shared_ptr<FullScreenAd> ad, float seconds, bool rewarded, PlanStep step) {
  ad_ = std::move(ad);
  seconds_ = seconds;
  rewarded_ = rewarded;
  elapsed_ = 0.f;
  // With 5 seconds, an Early card is due to close at 2.5, before the countdown ends and so without
  // a reward. Otherwise it closes at 5, in the same update that reports the end.
  if (engine::App::IsHeadless()) {
    autoClose_ = true;
    autoCloseAt_ = step == PlanStep::Early ? seconds * 0.5f : seconds;
  }
  if (txtTitle) txtTitle->text = rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT";
  Refresh();
}

void AdCard::Close() {
  if (closed_) return;
  closed_ = true;
  if (ad_) ad_->CardClosed();
  ad_.reset();
  engine::World::Destroy(gameObject());
}

void AdCard::Update() {
  if (closed_) return;
  elapsed_ += engine::Time::unscaledDeltaTime();
  if (!finished_ && elapsed_ >= seconds_) {
    finished_ = true;
    if (ad_) ad_->CardFinished();
  }
  if (btnClose) {
    engine::EventSystem* events = engine::EventSystem::current();
    if (events && events->currentSelectedGameObject() != btnClose->gameObject())
      events->SetSelectedGameObject(btnClose->gameObject());
  }
  Refresh();
  if (autoClose_ && elapsed_ >= autoCloseAt_) Close();
}

void AdCard::Refresh() {
  // At 4.2 of 5 seconds, 0.8 is left and shows as "1", with the bar at 0.84; rounding up keeps "0"
  // for the end.
  const float left = std::max(0.f, seconds_ - elapsed_);
  if (txtCountdown) txtCountdown->text = finished_ ? "0" : std::to_string(int(std::ceil(left)));
  if (imgProgress) imgProgress->fillAmount = std::clamp(elapsed_ / seconds_, 0.f, 1.f);
  if (txtHint) {
    if (!rewarded_)
      txtHint->text = "You can close this ad at any time";
    else if (finished_)
      txtHint->text = "Reward earned! Close the video to collect it";
    else
      txtHint->text = "Watch to the end to earn your reward";
  }
}

// ------------------------------------------------------------------ BannerView

struct BannerView::Strip {
  engine::Ref<engine::GameObject> go;
};

BannerView::BannerView(std::string unitId, int width, int height)
    : unitId_(std::move(unitId)), width_(width), height_(height), strip_(std::make_unique<Strip>()) {}

BannerView::~BannerView() { Destroy(); }

void BannerView::SetHandlers(Handlers handlers) {
  std::lock_guard lock(mutex_);
  handlers_ = std::move(handlers);
}

// The handlers are copied now, unlike a full-screen ad's, so they must be set before this call.
// The answer holds no pointer to the view and may come after its end. For a banner, every step but
// Fail counts as loaded.
void BannerView::LoadAd() {
  {
    std::lock_guard lock(Shared().mutex);
    Shared().requests.push_back({AdKind::Banner, engine::Time::realtimeSinceStartup()});
  }
  const PlanStep step = MobileAds::NextStep(AdKind::Banner);
  Handlers h;
  {
    std::lock_guard lock(mutex_);
    h = handlers_;
  }
  MobileAds::Answer([h, step] {
    if (step == PlanStep::Fail) {
      if (h.failed) h.failed(AdError{3, "No fill"});
    } else if (h.loaded) {
      h.loaded();
    }
  });
}

// An answer re-posted to the main thread can arrive after Destroy and is then dropped. A false
// hides a strip that was up.
void BannerView::Loaded(bool ok) {
  if (destroyed_) return;
  loaded_ = ok;
  Refresh();
}

void BannerView::Show() {
  visible_ = true;
  Refresh();
}

void BannerView::Hide() {
  visible_ = false;
  Refresh();
}

void BannerView::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  visible_ = false;
  if (strip_ && strip_->go) engine::World::Destroy(strip_->go.get());
}

// The strip needs both flags, so a Show before the load takes effect once Loaded(true) arrives.
// Its object is made at first need, then switched on and off until Destroy.
void BannerView::Refresh() {
  if (destroyed_) return;
  const bool show = visible_ && loaded_;
  if (show && !strip_->go) {
    engine::GameObject* go = nullptr;
    try {
      go = engine::Content::InstantiateNow("ui/ad_banner");
    } catch (const std::exception& e) {
      engine::Log::Warning("[ADS SDK] The banner has no look ({0}); it runs undrawn", e.what());
    }
    if (!go) go = engine::GameObject::Create("AdBanner");
    engine::DontDestroyOnLoad(go);
    strip_->go = go;
  }
  if (strip_->go && strip_->go->activeSelf() != show) strip_->go->SetActive(show);
  // paidReported_ is not cleared again, so a view reports one paid value, at its first appearance,
  // however many loads follow.
  if (show && !paidReported_) {
    paidReported_ = true;
    Handlers h;
    {
      std::lock_guard lock(mutex_);
      h = handlers_;
    }
    const AdValue value = MobileAds::ImpressionValue();
    MobileAds::Answer([h, value] {
      if (h.paid) h.paid(value);
    });
  }
}

void RegisterAdsTypes() {
  engine::Reflect::Component<AdCard>("AdCard")
      .Field("txtTitle", &AdCard::txtTitle)
      .Field("txtCountdown", &AdCard::txtCountdown)
      .Field("txtHint", &AdCard::txtHint)
      .Field("imgProgress", &AdCard::imgProgress)
      .Field("btnClose", &AdCard::btnClose);
  engine::UiHandlers::Register<AdCard>("Close", &AdCard::Close);
}

}  // namespace sdk
