// The in-world ads: the phone's rotation through its placements (time-outs in scaled time,
// answers only for the shown one, the rider's renderers), the stand-in's scripted answers and
// impressions, the start's capability rule and single subscription, the "channel" rule, and the
// tap handler's mouse and touch rules against a real ray cast and a real UI ray cast.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/layers.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/input/scripted_device.h"
#include "engine/physics/physics.h"
#include "engine/platform/settings.h"
#include "engine/render/components.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/race/vehicle_references.h"
#include "game/services/gadsme_events.h"
#include "game/services/gadsme_phone_controller.h"
#include "game/services/inmersive_ads_input.h"
#include "game/services/inworld_ads_start.h"
#include "sdk/inworld_ads.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Drives the ad code on a headless engine at three depths and checks what comes out of it. The
// first fixture hangs a phone on a bare rider, diverts analytics into a list and advances time by
// hand, so that rotation, answers and impressions can be counted. The second aims scripted mouse
// and touch input at one placement and one button, and reads the result from the list of recorded
// interactions. The last loads the game's own scenes and follows the phone through a change of
// bike. Events, settings and the ads start are reached through statics, so the fixtures set them
// up before use and undo several of them afterwards.
struct Sent {
  std::string name;
  AnalyticsParams params;
};

// A missing key and a value of another type both give "<not text>", so a comparison with the
// expected text fails with a readable message instead of throwing from std::get.
std::string Text(const AnalyticsParams& p, const std::string& key) {
  const AnalyticsValue* v = p.Find(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<not text>";
}

// Gives the tests a started engine, initialized ads, a rider without a bike and a captured event
// stream. The scripted answer is "none" by default, so a test that wants answers has to change the
// settings before it calls MakePhone.
class InworldAdsTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    engine::Settings::Main().Set("inworldAds.answer", "none");
    // The hook is static and the lambda holds this fixture's address, so it must be cleared before
    // the fixture dies; TearDown does that first.
    GadsmeEvents::send = [this](const std::string& name, AnalyticsParams params) {
      sent_.push_back({name, std::move(params)});
    };
    rig_ = engine::GameObject::Create("Rig");
    rig_->AddComponent<engine::BoxCollider>()->isTrigger = true;
    rider_ = rig_->AddComponent<PlayerController>();
    sdk::InworldAds::Init();
    Step();
    // Initialization is checked after a step has run, and a fatal failure here keeps the test body
    // from running on ads that are not up.
    ASSERT_TRUE(sdk::InworldAds::IsInitialized());
  }
  void TearDown() override {
    GadsmeEvents::send = nullptr;
    ResetInworldAdsStart();
    // Time scale is set through a static, and one test halves it. Without this line, later tests
    // that count seconds could run at the wrong speed.
    engine::Time::setTimeScale(1.f);
    EngineFixture::TearDown();
  }
  // Builds the phone from its content prefab as a child of the rig that carries the rider, then
  // runs one step, so callers see it after its first frame. The phone belongs to the scene; the
  // returned pointer is only borrowed.
  GadsmePhoneController* MakePhone() {
    engine::GameObject* go = engine::Content::InstantiateNow("inworld/phone", &rig_->transform());
    auto* phone = go->GetComponent<GadsmePhoneController>();
    EXPECT_NE(phone, nullptr);
    Step();
    return phone;
  }
  static engine::Renderer* RendererOf(sdk::InworldAdPlacement* p) {
    return p->gameObject()->GetComponent<engine::Renderer>();
  }
  // Compares addresses, so it asks for this very renderer and not for one with equal settings.
  bool RiderHas(engine::Renderer* r) const {
    for (auto& x : rider_->PlayerRenderers())
      if (x.get() == r) return true;
    return false;
  }
  // The shown placement's index, checked against what is on: exactly that placement's object is
  // active and only its renderer is the rider's.
  int Shown(GadsmePhoneController* phone) {
    // -1 means no active placement was found. It is then compared with the phone's own index, so a
    // phone that shows nothing while claiming an index fails too.
    int active = -1;
    for (size_t i = 0; i < phone->priorityPlacements.size(); ++i) {
      sdk::InworldAdPlacement* p = phone->priorityPlacements[i].get();
      const bool on = p->gameObject()->activeSelf();
      EXPECT_EQ(RiderHas(RendererOf(p)), on) << "placement " << i;
      if (on) {
        EXPECT_EQ(active, -1) << "two placements on";
        active = int(i);
      }
    }
    EXPECT_EQ(active, phone->currentPriority());
    return active;
  }

  engine::GameObject* rig_ = nullptr;
  PlayerController* rider_ = nullptr;
  std::vector<Sent> sent_;
};

TEST_F(InworldAdsTest, WithoutAnswersThePhoneMovesOnEveryTenSecondsOfScaledTimeAndReportsEachMove) {
  GadsmePhoneController* phone = MakePhone();
  ASSERT_EQ(phone->priorityPlacements.size(), 3u);
  EXPECT_EQ(Shown(phone), 0);
  EXPECT_TRUE(phone->waitingToLoad());

  // Steps of 0.1 s until `moves` more moves; the real seconds at which each one happened.
  std::vector<int> order{Shown(phone)};
  // Frames are counted from 1 on each call, so times are relative to the start of that call, while
  // order keeps growing across calls. The limit of 1000 frames is 100 s of real time; if the moves
  // don't come, the list is returned short and the size check after the call fails instead of
  // looping forever.
  auto moveTimes = [&](int moves) {
    std::vector<float> at;
    for (int frame = 1; frame <= 1000 && int(at.size()) < moves; ++frame) {
      Step(1, 0.1f);
      if (Shown(phone) != order.back()) {
        order.push_back(Shown(phone));
        at.push_back(float(frame) * 0.1f);
      }
    }
    return at;
  };
  const std::vector<float> at = moveTimes(3);
  ASSERT_EQ(at.size(), 3u);
  // Moves are expected at 10, 20 and 30 s. The 0.15 s margin leaves room for one 0.1 s step plus
  // rounding, and because the times are cumulative it also bounds drift from one wait to the next.
  for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], 10.f * float(i + 1), 0.15f) << "move " << i;
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));
  // Pairs are current format, then previous. The first move goes from index 0 to 1, so it reports
  // display_4x3 as current and display_16x9 as previous; the third wraps from 2 back to 0.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"display_4x3", "display_16x9"}, {"display_1x1", "display_4x3"}, {"display_16x9", "display_1x1"}};
  ASSERT_EQ(sent_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sent_[i].name, "gadsme_backfill");
    EXPECT_EQ(Text(sent_[i].params, "current_format"), expected[i].first) << i;
    EXPECT_EQ(Text(sent_[i].params, "previous_format"), expected[i].second) << i;
    std::vector<std::string> keys;
    for (auto& [k, v] : sent_[i].params) keys.push_back(k);
    // Comparing vectors checks the order of the keys as well as their presence, so inserting a
    // parameter in the middle fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"current_format", "previous_format", "current_screen", "game_mode",
                                              "level_id"}));
  }
  EXPECT_TRUE(log_.Contains("[GADSME] Placement: display_16x9 load timeout"));

  // Slowed game time stretches the wait in real time: at half speed a move takes 20 s.
  engine::Time::setTimeScale(0.5f);
  // This wait began at full speed, so its length is thrown away. The call returns on the frame of
  // the move, which makes the next call measure one whole wait at half speed: 0.1 s steps add 0.05
  // s of game time, so 10 s take 200 steps, or 20 s.
  moveTimes(1);  // the wait that was under way
  const std::vector<float> slowed = moveTimes(1);
  ASSERT_EQ(slowed.size(), 1u);
  EXPECT_NEAR(slowed[0], 20.f, 0.25f);
}

TEST_F(InworldAdsTest, OnlyAnswersForTheShownPlacementCount) {
  GadsmePhoneController* phone = MakePhone();
  auto* first = phone->priorityPlacements[0].get();
  auto* hidden = phone->priorityPlacements[1].get();
  // 50 steps of 0.1 s are 5 s, half of the 10 s wait. That leaves the timer at a value which would
  // visibly change if a hidden placement's answer restarted or ended the wait.
  Step(50, 0.1f);
  // The events are shared by all placements and carry the one that answered, so the phone has to
  // compare it with the shown one. All three kinds of answer are raised to check that none gets
  // past that comparison.
  sdk::InworldAds::PlacementLoaded().Raise(hidden);
  sdk::InworldAds::PlacementFailed().Raise(hidden);
  sdk::InworldAds::PlacementNoAd().Raise(hidden);
  EXPECT_EQ(Shown(phone), 0);
  EXPECT_TRUE(phone->waitingToLoad());
  EXPECT_NEAR(phone->waitingTimer(), 5.f, 0.05f) << "the wait goes on";
  EXPECT_TRUE(sent_.empty());

  sdk::InworldAds::PlacementLoaded().Raise(first);
  EXPECT_FALSE(phone->waitingToLoad());
  EXPECT_TRUE(log_.Contains("[GADSME] Placement loaded: display_16x9"));
  // 30 s is three times the time-out, so a timer still running after the load would have moved the
  // phone on.
  Step(300, 0.1f);
  EXPECT_EQ(Shown(phone), 0) << "a loaded placement is kept";

  // A placement that has already loaded can still lose its ad. The phone then moves to index 1 and
  // starts a fresh wait from 0, without waiting for a time-out.
  sdk::InworldAds::PlacementNoAd().Raise(first);
  EXPECT_EQ(Shown(phone), 1) << "no ad moves on at once";
  EXPECT_TRUE(phone->waitingToLoad());
  EXPECT_EQ(phone->waitingTimer(), 0.f);
  // A single event in total also shows that neither the hidden answers nor the 30 s after the load
  // sent one.
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(log_.Contains("[GADSME] Placement failed: display_16x9"));
}

TEST_F(InworldAdsTest, TheStandInsScriptedAnswersPutThePictureOnTheShownPlacementAndCountOneImpression) {
  // The general answer applies to formats without a setting of their own; the key ending in
  // display_16x9 overrides it for the first placement. These must be set before MakePhone, since
  // the fixture's default is "none".
  engine::Settings::Main().Set("inworldAds.answer", "loaded");
  engine::Settings::Main().Set("inworldAds.answer.display_16x9", "failed");
  engine::Settings::Main().Set("inworldAds.loadDelay", 1.0);
  std::vector<sdk::InworldImpression> impressions;
  // The handler writes into the vector by reference. The vector is declared first, so it is
  // destroyed after sub.
  auto sub =
      sdk::InworldAds::Impression().Subscribe([&](const sdk::InworldImpression& i) { impressions.push_back(i); });
  GadsmePhoneController* phone = MakePhone();
  // 2.5 s covers both one-second delays and leaves half a second to spare, well short of the 10 s
  // time-out, so the move can only come from the "failed" answer.
  Step(25, 0.1f);  // the first answers "failed" after 1 s, the second loads 1 s later
  EXPECT_EQ(Shown(phone), 1);
  EXPECT_FALSE(phone->waitingToLoad());
  auto* shown = phone->priorityPlacements[1].get();
  EXPECT_TRUE(shown->IsLoaded());
  auto material = RendererOf(shown)->sharedMaterial();
  ASSERT_NE(material, nullptr);
  ASSERT_NE(material->mainTexture, nullptr) << "the 4:3 ad's picture is on the quad";
  EXPECT_EQ(material->mainTexture->width(), 384);
  EXPECT_EQ(phone->priorityPlacements[0]->state(), sdk::InworldAdPlacement::State::Failed);

  // Another 10 s with the ad still shown must not add a second impression.
  Step(100, 0.1f);
  ASSERT_EQ(impressions.size(), 1u) << "one impression per load";
  EXPECT_EQ(impressions[0].adFormat, "display_4x3");
  EXPECT_EQ(impressions[0].placementId, "lanesplit_phone_4x3");
  EXPECT_EQ(impressions[0].currency, "USD");
  EXPECT_GT(impressions[0].revenue, 0.0);

  shown->Interact();
  ASSERT_EQ(sdk::InworldAds::Interactions().size(), 1u);
  EXPECT_EQ(sdk::InworldAds::Interactions()[0].placementId, "lanesplit_phone_4x3");
  EXPECT_TRUE(log_.Contains("opens nothing"));
}

TEST_F(InworldAdsTest, TheStartNeedsACapableMachineAndSendsEachImpressionOnce) {
  // Returns the start to its initial state, so that the refusals below can be told from a start
  // that has already happened.
  ResetInworldAdsStart();
  // Two rules are checked apart. An Adreno name is refused however much memory there is, in any
  // letter case, as "ADRENO 730" with 16384 shows; other names need more than 3072 MB, so 3073 is
  // the smallest amount that passes.
  EXPECT_FALSE(InworldAdsCapable("Adreno (TM) 640", 8192));
  EXPECT_FALSE(InworldAdsCapable("llvmpipe", 3072)) << "3.0 is not more than 3";
  EXPECT_TRUE(InworldAdsCapable("llvmpipe", 3073));
  EXPECT_FALSE(StartInworldAds("ADRENO 730", 16384));
  EXPECT_FALSE(sdk::InworldAds::IsStarted());

  ASSERT_TRUE(StartInworldAds("Mesa Intel(R) UHD", 16384));
  // The second call must also return true but must not subscribe again. A double subscription
  // would show below as two events for one raised impression.
  ASSERT_TRUE(StartInworldAds("Mesa Intel(R) UHD", 16384)) << "a retry";
  ASSERT_NE(InmersiveAdsInput::Instance(), nullptr);
  Step();
  EXPECT_TRUE(sdk::InworldAds::IsInitialized());
  // The stray spaces in the id are deliberate input: the part after the last underscore is " 1x1
  // ", and the channel must come out as "1x1".
  sdk::InworldImpression imp{0.125, "EUR", "display_1x1", "lanesplit_phone_ 1x1 ", "programmatic"};
  sdk::InworldAds::Impression().Raise(imp);
  ASSERT_EQ(sent_.size(), 1u) << "the handler is subscribed once";
  const Sent& e = sent_[0];
  EXPECT_EQ(e.name, "gadsme_callback");
  std::vector<std::string> keys;
  for (auto& [k, v] : e.params) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"revenue", "currency", "ad_format", "channel", "line_item_type",
                                            "vehicle_selected", "current_screen", "level_id", "level_difficulty",
                                            "game_mode", "objective"}));
  // Revenue has to stay a number; sent as text it would fail here even if the digits matched.
  ASSERT_TRUE(std::holds_alternative<double>(*e.params.Find("revenue")));
  EXPECT_EQ(std::get<double>(*e.params.Find("revenue")), 0.125);
  EXPECT_EQ(Text(e.params, "currency"), "EUR");
  EXPECT_EQ(Text(e.params, "ad_format"), "display_1x1");
  EXPECT_EQ(Text(e.params, "channel"), "1x1");
  EXPECT_EQ(Text(e.params, "line_item_type"), "programmatic");
  // The key is still sent when there is no objective, holding an empty value, so the list of keys
  // doesn't depend on whether a mode runs.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*e.params.Find("objective"))) << "no mode runs";

  sent_.clear();
  // An impression left at its defaults is still reported, with the placeholder in place of the
  // missing format.
  sdk::InworldAds::Impression().Raise(sdk::InworldImpression{});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(Text(sent_[0].params, "ad_format"), "QORN_NONE");
}

TEST(GadsmeChannel, IsTheTrimmedPartAfterTheLastUnderscore) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"x_y_ 12 ", "12"}, {"abc", "abc"}, {"", "QORN_NONE"}, {"  a b  ", "a b"}, {"lanesplit_phone_16x9", "16x9"}};
  // "x_y_ 12 " is cut at the second underscore, leaving " 12 ", which is trimmed to "12". "abc"
  // has no underscore and is used whole, and in "  a b  " only the outer spaces go.
  for (const auto& [id, channel] : cases) EXPECT_EQ(GadsmeChannel(id), channel) << "'" << id << "'";
}

// A camera at the origin looking along +z, a placement 5 m ahead in the middle of the view, and a
// UI button on the right of the screen.
class InmersiveAdsInputTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    // The test points are in pixels of a 1920 by 1080 screen, with the ad at its centre, 960, 540.
    // SetUp ends by checking the camera's width, since another size would make the points miss
    // their targets.
    engine::RenderSystem::SetScreenSize(1920, 1080);
    auto* camGo = engine::GameObject::Create("Camera");
    camera_ = camGo->AddComponent<engine::Camera>();
    auto* ad = engine::GameObject::Create("Ad");
    ad->layer = engine::Layers::NameToLayer("InmersiveAds");
    ad->transform().localPosition = {0.f, 0.f, 5.f};
    auto* box = ad->AddComponent<engine::BoxCollider>();
    // The ad's box is a trigger, so the handler's ray cast has to accept triggers or it would
    // never find the ad.
    box->isTrigger = true;
    box->size = {1.f, 1.f, 0.02f};
    placement_ = ad->AddComponent<sdk::InworldAdPlacement>();
    placement_->adFormat = "display_16x9";
    placement_->placementId = "test_ad";
    // The same box on another layer, nearer: the cast must look through it.
    auto* other = engine::GameObject::Create("NotAnAd");
    other->transform().localPosition = {0.f, 0.f, 3.f};
    other->AddComponent<engine::BoxCollider>()->size = {1.f, 1.f, 0.02f};

    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto* button = engine::GameObject::Create("Button", &canvas->transform());
    auto* rt = button->AddComponent<engine::RectTransform>();
    // Anchors and pivot share the top left corner, so the offset places the button from x 1400 to
    // 1800 and from 400 to 700 below the top edge. onButton_ at 1600, 550 lies well inside.
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->sizeDelta = {400, 300};
    rt->anchoredPosition = {1400, -400};
    button->AddComponent<engine::UiImage>();
    button->AddComponent<engine::Button>();

    input_ = engine::GameObject::Create("InmersiveAdsInput")->AddComponent<InmersiveAdsInput>();
    input_->SetCamera(camera_);
    Step();
    ASSERT_EQ(camera_->pixelWidth(), 1920);
  }
  void TearDown() override {
    engine::UiInput::Reset();
    EngineFixture::TearDown();
  }
  // The SDK's record of interactions only grows during a test, so the tests compare it with an
  // earlier count or a running total.
  size_t Interactions() const { return sdk::InworldAds::Interactions().size(); }

  const glm::vec2 onAd_{960.f, 540.f};
  const glm::vec2 onButton_{1600.f, 550.f};
  const glm::vec2 beside_{300.f, 540.f};
  engine::Camera* camera_ = nullptr;
  sdk::InworldAdPlacement* placement_ = nullptr;
  InmersiveAdsInput* input_ = nullptr;
};

TEST_F(InmersiveAdsInputTest, ATouchOpensTheAdOnlyWhenReleasedOverItAndNotOverTheUI) {
  ASSERT_FALSE(InmersiveAdsInput::IsOverUI(onAd_));
  ASSERT_TRUE(InmersiveAdsInput::IsOverUI(onButton_));
  struct Case {
    glm::vec2 down, moved;
    size_t interactions;
  };
  const std::vector<Case> cases{
      {onAd_, onButton_, 0},  // starts on the ad, released over a button
      {onAd_, onAd_, 1},      // released over the ad
      {onAd_, beside_, 0},    // released beside it: the ray misses
      {beside_, onAd_, 1},    // the release position is what counts
  };
  engine::ScriptedDevice touch = engine::ScriptedDevice::Touchscreen();
  size_t before = Interactions();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Press, move and release each get their own step, so the handler sees three separate frames.
    // Folding them together could hide an interaction fired too early, which the check before the
    // release looks for.
    touch.Touch(0, cases[i].down, true);
    Step();
    touch.Touch(0, cases[i].moved, true);
    Step();
    EXPECT_EQ(Interactions(), before) << "case " << i << ": nothing while the finger is down";
    touch.Touch(0, cases[i].moved, false);
    Step();
    EXPECT_EQ(Interactions() - before, cases[i].interactions) << "case " << i;
    // -1 means no finger is being followed. If the id stayed set after a release, the next case's
    // touch could be ignored.
    EXPECT_EQ(input_->activeTouchId, -1);
    before = Interactions();
  }
  EXPECT_EQ(sdk::InworldAds::Interactions().back().placementId, "test_ad");
}

TEST_F(InmersiveAdsInputTest, AMousePressCastsAtOnceUnlessOverTheUIAndNothingWithoutACamera) {
  engine::ScriptedDevice mouse = engine::ScriptedDevice::Mouse();
  // Press and release are each followed by a step, so the button is up again before the next click
  // and that click counts as a new press.
  auto click = [&](glm::vec2 at) {
    mouse.SetVector("position", at);
    mouse.Press("leftButton");
    Step();
    mouse.Release("leftButton");
    Step();
  };
  click(onAd_);
  EXPECT_EQ(Interactions(), 1u);
  click(onButton_);
  EXPECT_EQ(Interactions(), 1u);
  // With no camera there is nothing to cast from, so the same point that worked before must
  // neither count nor crash.
  input_->SetCamera(nullptr);
  click(onAd_);
  EXPECT_EQ(Interactions(), 1u);
  // Farther than 1000 units the ray does not reach.
  input_->SetCamera(camera_);
  // The box is 0.02 deep, so its near face is at 1000.99, still past the ray's 1000 units. The
  // camera is set again first, so distance is the only thing that stops this click.
  placement_->transform().localPosition = {0.f, 0.f, 1001.f};
  click(onAd_);
  EXPECT_EQ(Interactions(), 1u);
}

TEST_F(InmersiveAdsInputTest, ASecondHandlerRemovesItself) {
  auto* second = engine::GameObject::Create("Second")->AddComponent<InmersiveAdsInput>();
  // The Ref is taken before the step because the object is expected to be destroyed during it. It
  // then tests false, which a raw pointer could not show.
  engine::Ref<engine::GameObject> go(second->gameObject());
  Step();
  EXPECT_EQ(InmersiveAdsInput::Instance(), input_);
  EXPECT_FALSE(go);
}

}  // namespace

namespace {

// The real boot and main scenes, headless: the ads manager starts the in-world ads, the rider
// mounts the phone under its bike's phone pivot once they are up, and a new bike gets a phone
// of its own.
class RiderPhone : public testing_support::EngineFixture {
 protected:
  void TearDown() override {
    ResetInworldAdsStart();
    EngineFixture::TearDown();
  }
  // Looks the pivot up afresh on each call, because a change of bike replaces the model and would
  // leave a stored pointer dangling. Gives null while there is no model or it has no references.
  static engine::GameObject* Pivot() {
    auto* model = PlayerController::Instance()->PlayerGraphics();
    auto* refs = model ? model->GetComponent<VehicleReferences>() : nullptr;
    return refs ? refs->phonePivot.get() : nullptr;
  }
};

TEST_F(RiderPhone, ThePhoneIsMountedUnderThePivotWhenTheAdsAreReadyAndAgainOnANewBike) {
  StartEngine();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  PlayerController* rider = PlayerController::Instance();
  ASSERT_NE(rider->PlayerGraphics(), nullptr);
  ASSERT_NE(Pivot(), nullptr);
  // The boot scene's ads manager has started the in-world ads (this machine can carry them); a
  // second start changes nothing.
  ASSERT_TRUE(StartInworldAds("llvmpipe", 8192));
  // The phone appears some frames after the scene has started, so the test waits for it instead of
  // expecting it at once.
  ASSERT_TRUE(StepUntil([&] { return rider->GadsmePhoneInstance() != nullptr; }, 120));
  engine::GameObject* phone = rider->GadsmePhoneInstance();
  EXPECT_EQ(phone->transform().parent(), &Pivot()->transform());
  EXPECT_EQ(phone->transform().localPosition, glm::vec3(0.f));
  Step();
  auto* controller = phone->GetComponent<GadsmePhoneController>();
  ASSERT_NE(controller, nullptr);
  auto has = [&](sdk::InworldAdPlacement* p) {
    auto* r = p->gameObject()->GetComponent<engine::Renderer>();
    for (auto& x : rider->PlayerRenderers())
      if (x.get() == r) return true;
    return false;
  };
  EXPECT_TRUE(has(controller->priorityPlacements[0].get())) << "the shown placement blinks with the bike";
  EXPECT_FALSE(has(controller->priorityPlacements[1].get()));
  EXPECT_FALSE(has(controller->priorityPlacements[2].get()));
  // The tap handler must cast from the camera that draws the world, or taps would not line up with
  // the ad on screen.
  EXPECT_EQ(InmersiveAdsInput::Instance()->cam.get(), VehicleEffects::Instance()->worldCamera.get());

  // Another bike: the old phone goes with the old model and the new one gets its own.
  ProgressionData* progression = rider->progressionData;
  ASSERT_NE(progression, nullptr);
  progression->AddOwnedVehicle("courier");
  progression->SetSelectedVehicleID("courier");
  // Taken while the old phone still exists, so that its destruction can be seen later. The raw
  // phone and controller pointers must not be used after the change.
  engine::Ref<engine::GameObject> oldPhone(phone);
  auto change = rider->SelectActualVehicle();
  // Both conditions are needed: the new id alone doesn't say that a phone has been mounted on the
  // new bike.
  ASSERT_TRUE(StepUntil([&] { return rider->currentVehicleID == "courier" && rider->GadsmePhoneInstance(); }, 600));
  EXPECT_FALSE(oldPhone);
  EXPECT_EQ(rider->GadsmePhoneInstance()->transform().parent(), &Pivot()->transform());
  // Counting controllers in the whole world catches an old phone left behind somewhere other than
  // under the pivot.
  EXPECT_EQ(engine::World::FindObjectsOfType<GadsmePhoneController>().size(), 1u);
}

}  // namespace
