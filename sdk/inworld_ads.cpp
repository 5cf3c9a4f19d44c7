/*
 * Simulates an ad service whose placements follow the settings. Init makes it ready in a posted
 * task and starts the placements already enabled; those enabled later ask for themselves. A
 * placement's Update counts the load delay, Answer settles the outcome, and a loaded one raises a
 * single impression after enough time on show. The placements share one ServiceState, which Reset
 * clears except for its event subscribers.
 */
#include "sdk/inworld_ads.h"

#include <algorithm>
#include <cctype>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/platform/settings.h"
#include "engine/render/components.h"
#include "engine/render/texture.h"

namespace sdk {

namespace {

struct ServiceState {
  bool started = false;
  bool initialized = false;
  // Bumped by Reset, so a start posted before it never lands after it.
  int generation = 0;
  engine::Event<bool> ready;
  engine::Event<InworldAdPlacement*> loaded, failed, noAd;
  engine::Event<const InworldImpression&> impression;
  engine::Ref<engine::Camera> camera;
  std::vector<InworldInteraction> interactions;
  std::vector<engine::Ref<InworldAdPlacement>> shown;
};

ServiceState& S() {
  static ServiceState s;
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The format's own setting wins over the general one, which defaults to "loaded". Only the answer
// is lower-cased; the format goes into the key as it is spelt.
std::string ScriptedAnswer(const std::string& format) {
  const engine::Settings& settings = engine::Settings::Main();
  std::string fallback = settings.GetString("inworldAds.answer", "loaded");
  return Lower(settings.GetString("inworldAds.answer." + format, fallback));
}

}  // namespace

void InworldAds::Init() {
  ServiceState& s = S();
  if (s.started) return;
  s.started = true;
  engine::Log::Info("[GADSME] Starting the in-world ads service");
  const int generation = s.generation;
  engine::MainThread::Post([generation] {
    ServiceState& st = S();
    // After Init, Reset and Init within one frame two tasks run: the first carries generation 0
    // while the state holds 1, so only the second goes on.
    if (st.generation != generation || st.initialized) return;
    st.initialized = true;
    engine::Log::Info("[GADSME] In-world ads ready");
    // Placements already on show ask for their ads now.
    auto shown = st.shown;
    for (auto& p : shown)
      if (p) p->Request();
    // Raised after the requests, so a listener finds those placements already loading.
    st.ready.Raise(true);
  });
}

bool InworldAds::IsInitialized() { return S().initialized; }
bool InworldAds::IsStarted() { return S().started; }
engine::Event<bool>& InworldAds::Ready() { return S().ready; }
engine::Event<InworldAdPlacement*>& InworldAds::PlacementLoaded() { return S().loaded; }
engine::Event<InworldAdPlacement*>& InworldAds::PlacementFailed() { return S().failed; }
engine::Event<InworldAdPlacement*>& InworldAds::PlacementNoAd() { return S().noAd; }
engine::Event<const InworldImpression&>& InworldAds::Impression() { return S().impression; }
void InworldAds::SetCamera(engine::Camera* camera) { S().camera = camera; }
engine::Camera* InworldAds::GetCamera() { return S().camera.get(); }
const std::vector<InworldInteraction>& InworldAds::Interactions() { return S().interactions; }

void InworldAds::Reset() {
  ServiceState& s = S();
  s.started = false;
  s.initialized = false;
  ++s.generation;
  s.camera.reset();
  s.interactions.clear();
  s.shown.clear();
}

// ------------------------------------------------------------------ placement

void InworldAdPlacement::OnEnable() {
  S().shown.emplace_back(this);
  if (InworldAds::IsInitialized()) Request();
}

void InworldAdPlacement::OnDisable() {
  std::erase_if(S().shown, [this](const engine::Ref<InworldAdPlacement>& p) { return !p || p.get() == this; });
  // A hidden slot drops what it was waiting for; it asks again when it is shown again.
  if (state_ == State::Loading) state_ = State::Idle;
  shownFor_ = 0.f;
}

// Starts over from any state but Loading, so a loaded placement that is shown again loads anew and
// can earn another impression. A call during loading leaves the wait running.
void InworldAdPlacement::Request() {
  if (state_ == State::Loading) return;
  state_ = State::Loading;
  waited_ = 0.f;
  shownFor_ = 0.f;
  impressionSent_ = false;
}

void InworldAdPlacement::Update() {
  const float dt = engine::Time::unscaledDeltaTime();
  if (state_ == State::Loading) {
    waited_ += dt;
    // Read on each frame, so a changed delay acts on a load already waiting. At 1.5 s with frames
    // of 0.4 s, the fourth frame answers, at 1.6 s.
    const float delay = engine::Settings::Main().GetFloat("inworldAds.loadDelay", 1.5f);
    if (waited_ >= delay) Answer();
    return;
  }
  if (state_ != State::Loaded || impressionSent_) return;
  shownFor_ += dt;
  if (shownFor_ < InworldAds::kImpressionSeconds) return;
  // Set before the event is raised, so a listener that calls Request does not have its reset of
  // this flag undone.
  impressionSent_ = true;
  ++impressions_;
  const engine::Settings& settings = engine::Settings::Main();
  InworldImpression imp;
  imp.revenue = double(settings.GetFloat("inworldAds.revenue", 0.0025f));
  imp.currency = "USD";
  imp.adFormat = adFormat;
  imp.placementId = placementId;
  imp.lineItemType = settings.GetString("inworldAds.lineItemType", "direct");
  S().impression.Raise(imp);
}

void InworldAdPlacement::Answer() {
  std::string answer = ScriptedAnswer(adFormat);
  // The state stays Loading with the delay already passed, so this runs again on the next frame
  // and a changed setting is then picked up.
  if (answer == "none") return;  // keeps loading for ever
  std::shared_ptr<engine::Texture> picture;
  if (answer == "loaded") {
    pictureAddress_ = "ui/art/ad_" + Lower(adFormat);
    picture = engine::Content::LoadNow<engine::Texture>(pictureAddress_);
    // Changing the answer sends a missing picture to the last branch, where unknown answer texts
    // end too.
    if (!picture) answer = "noad";
  }
  if (answer == "loaded") {
    // A slot with no renderer or material still becomes Loaded and earns its impression.
    if (engine::Renderer* r = FindRenderer()) {
      auto m = r->material();
      if (m) {
        m->mainTexture = picture;
        m->color = engine::Color::White();
      }
    }
    state_ = State::Loaded;
    S().loaded.Raise(this);
  } else if (answer == "failed") {
    state_ = State::Failed;
    S().failed.Raise(this);
  } else {
    state_ = State::NoAd;
    S().noAd.Raise(this);
  }
}

engine::Renderer* InworldAdPlacement::FindRenderer() const {
  if (auto* r = gameObject()->GetComponent<engine::Renderer>()) return r;
  return gameObject()->GetComponentInChildren<engine::Renderer>(true);
}

void InworldAdPlacement::Interact() {
  InworldInteraction i{placementId, adFormat, ""};
  // An interaction before an ad has loaded is recorded too, with an empty url.
  if (state_ == State::Loaded) i.url = "https://ads.example.invalid/click/" + placementId;
  engine::Log::Info("[GADSME] Interaction with placement {0} ({1}); the stand-in opens nothing{2}", placementId,
                    adFormat, i.url.empty() ? std::string() : ": " + i.url);
  S().interactions.push_back(std::move(i));
}

void RegisterInworldAdsTypes() {
  engine::Reflect::Component<InworldAdPlacement>("InworldAdPlacement")
      .Field("adFormat", &InworldAdPlacement::adFormat)
      .Field("placementId", &InworldAdPlacement::placementId);
}

}  // namespace sdk
