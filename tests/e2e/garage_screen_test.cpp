// The garage screen in the real main scene, headless: what SelectMoto shows for each kind of
// vehicle and player, and the preview's loads (a slow load never shows over a newer choice, an
// exit drops what is in flight, a failed load offers a retry) and turns.
#include <SDL.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/input/scripted_device.h"
#include "engine/render/components.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sdl_feed.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/garage_preview.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/small_screens.h"
#include "game/screens/ui_garage.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

// Drives the garage through its own calls and through SDL events, steps frames until the result is
// there, then reads back the widgets, the preview's models, the content reference counts and the
// events sent. Each test boots the scene, opens the garage on a bike and waits for Shown before it
// acts, since the bike arrives some frames after the screen. Test delays, forced failures and the
// analytics sink are shared beyond a single test, so they are cleared on the way out.
class GarageScreen : public RaceBoot {
 protected:
  // Cleanup lives here because a failed ASSERT leaves the test body early. The analytics sink goes
  // before the base teardown: the event test's lambda refers to a local vector that is gone by
  // now, and an event sent during shutdown would write into it.
  void TearDown() override {
    engine::Content::ClearTestHooks();
    ScreenServices::Get().analyticsEvent = nullptr;
    RaceBoot::TearDown();
  }
  ProgressionData* Progress() { return ManagerSave::Instance()->GetData<ProgressionData>().get(); }
  // The task from SetScreen is dropped and the current screen polled instead. The result is null
  // if the garage isn't current within 300 frames, so callers assert on it. A non-null result says
  // nothing yet about the bike being loaded.
  UIGarage* Open(const std::string& id) {
    TaskTools::Forget(UI::UISystem::Instance()->SetScreen<UIGarage>(id));
    UIGarage* g = nullptr;
    StepUntil([&] { return (g = dynamic_cast<UIGarage*>(UI::UISystem::Instance()->CurrentScreen())) != nullptr; },
              5 * 60);
    return g;
  }
  // Checks the current id as well as the model, because a model seen earlier in the visit can
  // still exist while another bike is the choice. The null test on the model has to come before
  // activeSelf.
  bool Shown(UIGarage* g, const std::string& id, int frames = 5 * 60) {
    return StepUntil(
        [&] {
          GarageScenario* s = g->Scenario();
          return s->CurrentMotoId() == id && s->Model(id) && s->Model(id)->activeSelf() && g->bikeContent->activeSelf();
        },
        frames);
  }
  static std::string GarageKey(const std::string& id) { return "vehicle/" + id + "/garage"; }
  // Counts among the given ids alone, and an id without a model counts as not active. A test has
  // to list each bike it has touched for a result of 1 to mean that a single one shows.
  static int ActiveModels(GarageScenario* s, const std::vector<std::string>& ids) {
    int n = 0;
    for (const auto& id : ids)
      if (s->Model(id) && s->Model(id)->activeSelf()) ++n;
    return n;
  }
  // Sends one event and runs one frame, so press, moves and release reach the UI in separate
  // frames. SDL_Event is a union: a motion event carries its position in e.motion, a button event
  // in e.button.
  void Mouse(Uint32 type, glm::vec2 at) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = int(at.x);
      e.motion.y = int(at.y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = int(at.x);
      e.button.y = int(at.y);
    }
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
  }
  // The model's turn about the vertical axis, in degrees (-180..180].
  static float Yaw(engine::GameObject* model) {
    // Turns the forward axis and measures it in the ground plane: unturned (0, 0, 1) gives 0, and
    // a quarter turn onto +x gives 90. Whole turns vanish, so -360 reads as 0.
    const glm::vec3 f = model->transform().localRotation * glm::vec3(0.f, 0.f, 1.f);
    return glm::degrees(std::atan2(f.x, f.z));
  }
};

// The cases share one player and run in order, each building on what earlier ones left. The elite
// case neither buys nor upgrades, yet expects three lit pips, because the Street Fox and its two
// steps come from the case two before it.
TEST_F(GarageScreen, SelectMotoShowsTheActionsThePlayerHasForEachVehicle) {
  RACE_BOOT();
  ProgressionData* p = Progress();
  UIGarage* g = Open("rookie");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "rookie"));
  ManagerGameplay* race = ManagerGameplay::Instance();

  // Prices and unlock levels come from the balance data (its variant is drawn per player).
  const VehicleDatabase& db = GameConfig::Instance()->GetVehicleDatabase();
  const VehicleInfo& fox = *db.TryGet("streetfox");
  const VehicleInfo& courier = *db.TryGet("courier");
  const VehicleInfo& rookie = *db.TryGet("rookie");
  // The table relies on these facts: one bike sold for coins, one unlocked by video, and unlock
  // levels above 0 so that levelUnlock - 1 is still a valid level. Balance data that breaks them
  // fails here and not in a confusing case.
  ASSERT_TRUE(!fox.vrPurchasable && courier.vrPurchasable && fox.levelUnlock > 0 && courier.levelUnlock > 0);
  // The higher of the two unlock levels, so neither bike is held back by its level in the later
  // cases.
  const int late = std::max(fox.levelUnlock, courier.levelUnlock);
  auto dots = [](int v) { return Torvel::StringUtils::DotsFormat(v); };
  auto stage = [](const VehicleInfo& v) { return "FINISH STAGE " + std::to_string(v.levelUnlock); };
  // Expected texts and pip counts are compared just when their part of the panel should show. The
  // empty strings and zeros in the other cases are fillers, not expectations.
  struct Case {
    const char* name;
    std::string id;
    int level;
    int upgrades;  // steps bought on the vehicle before the case (owned vehicles)
    bool own;      // buy it before the case
    bool elite;    // the elite category is current (locked below its unlock level)
    bool drive, purchase, purchaseInteractable, free, upgrade, notice;
    std::string unlock, upgradePrice;
    // One more pip is lit than steps bought: none bought lights 1, two bought light 3. The next
    // price follows the same offset, UpgradeCosts()[1] and then [3], and a bike is maxed after
    // amountOfUpgrades - 1 steps.
    int pipsShown, pipsLit;
  } cases[] = {
      {"the starting bike", "rookie", 0, 0, false, false, true, false, false, false, true, false, "",
       dots(rookie.UpgradeCosts()[1]), rookie.amountOfUpgrades, 1},
      {"for sale below its level", "streetfox", fox.levelUnlock - 1, 0, false, false, false, true, false, false, false,
       true, stage(fox), "", 0, 0},
      {"for sale at its level", "streetfox", fox.levelUnlock, 0, false, false, false, true, true, false, false, false,
       "", "", 0, 0},
      {"free by video below its level", "courier", courier.levelUnlock - 1, 0, false, false, false, false, false, true,
       false, true, stage(courier), "", 0, 0},
      {"free by video above its level", "courier", late, 0, false, false, false, false, false, true, false, false, "",
       "", 0, 0},
      {"owned, two steps bought", "streetfox", late, 2, true, false, true, false, false, false, true, false, "",
       dots(fox.UpgradeCosts()[3]), fox.amountOfUpgrades, 3},
      {"owned, maxed", "rookie", late, rookie.amountOfUpgrades - 1, false, false, true, false, false, false, false,
       false, "", "", 0, 0},
      {"owned, elite locked", "streetfox", late, 0, false, true, false, false, false, false, true, false, "",
       dots(fox.UpgradeCosts()[3]), fox.amountOfUpgrades, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p->SetLevelIndex(c.level);
    if (c.own) p->AddOwnedVehicle(c.id);
    for (int i = 0; i < c.upgrades; ++i) p->UpgradeVehicle(c.id);
    // Set for every case, so that no case depends on the category left by the one before.
    if (c.elite)
      race->SetCurrentGameCategory(std::make_shared<EliteMode>());
    else
      race->SetCurrentGameCategory(std::make_shared<CareerMode>());
    // Level, ownership, steps and category must be in place before this call, which fills the
    // panel from them. Neighbouring cases with the same bike also rely on a repeated choice
    // refreshing the panel.
    g->SelectMoto(c.id);
    ASSERT_TRUE(Shown(g, c.id));
    EXPECT_EQ(g->btnDrive->gameObject()->activeSelf(), c.drive);
    EXPECT_EQ(g->btnPurchase->gameObject()->activeSelf(), c.purchase);
    // Below its level the bike still shows its buy button, but disabled; a hidden button's state
    // is not compared.
    if (c.purchase) {
      EXPECT_EQ(g->btnPurchase->IsInteractable(), c.purchaseInteractable);
    }
    EXPECT_EQ(g->btnFreeRewarded->gameObject()->activeSelf(), c.free);
    if (c.free) {
      EXPECT_TRUE(g->btnFreeRewarded->IsInteractable()) << "no level test for a video unlock";
    }
    EXPECT_EQ(g->btnUpgrade->gameObject()->activeSelf(), c.upgrade);
    EXPECT_EQ(g->trUpgradePointsContainer->gameObject()->activeSelf(), c.upgrade);
    EXPECT_EQ(g->goUnlockLevel->activeSelf(), c.notice);
    if (c.notice) {
      EXPECT_EQ(g->txtUnlockLevel->text, c.unlock);
    }
    if (c.upgrade) {
      EXPECT_EQ(g->txtUpgradePrice->text, c.upgradePrice);
    }
    // This covers the video bike too: its price text is filled in although its buy button is
    // hidden.
    if (!p->IsVehicleOwned(c.id)) {
      EXPECT_EQ(g->txtPrice->text, dots(db.TryGet(c.id)->priceSc));
    }
    if (c.upgrade) {
      // Hidden pips are skipped before counting, and a lit one is recognised by its colour alone.
      int shown = 0, lit = 0;
      for (const auto& pip : g->UpgradePoints()) {
        if (!pip->gameObject()->activeSelf()) continue;
        ++shown;
        if (pip->color == g->colorUpgradePurchased) ++lit;
      }
      EXPECT_EQ(shown, c.pipsShown);
      EXPECT_EQ(lit, c.pipsLit);
    }
    const GarageThumbButton* thumb = g->Thumb(c.id);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->goLock->activeSelf(), !p->IsVehicleOwned(c.id));
    EXPECT_EQ(thumb->freeIndicator->activeSelf(), !p->IsVehicleOwned(c.id) && c.id == "courier");
    EXPECT_TRUE(thumb->goSelected[0]->activeSelf()) << "the browsed entry is marked";
    EXPECT_EQ(g->txtMotoName->text, db.TryGet(c.id)->name);
  }
  race->SetCurrentGameCategory(std::make_shared<CareerMode>());
  // An id the catalogue lacks changes nothing.
  g->SelectMoto("no-such-bike");
  EXPECT_TRUE(log_.Contains("Moto with id [no-such-bike] doesnt exist"));
  // The last case left the Street Fox chosen, so that is what unchanged means here. The courier
  // was browsed three cases before the end and must have lost its mark since.
  EXPECT_EQ(g->SelectedMotoId(), "streetfox");
  EXPECT_EQ(g->Thumb("courier")->goSelected[0]->activeSelf(), false);
}

TEST_F(GarageScreen, OnlyTheLatestChoiceIsShownAndStaleLoadsAreReleased) {
  RACE_BOOT();
  UIGarage* g = Open("rookie");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "rookie"));
  GarageScenario* s = g->Scenario();
  // A (slow), B (quicker), A again: the first A and B complete after they were overtaken.
  engine::Content::SetTestDelay(GarageKey("streetfox"), 20);
  // With the shorter delay the second choice is ready before the first, so loads finish in a
  // different order from the one they were asked for.
  engine::Content::SetTestDelay(GarageKey("viper"), 5);
  g->SelectMoto("streetfox");
  Step();
  g->SelectMoto("viper");
  Step();
  g->SelectMoto("streetfox");
  // Read without a step in between: SelectMoto itself has to hide the details and raise the
  // indicator.
  EXPECT_FALSE(g->bikeContent->activeSelf()) << "the details hide while loading";
  EXPECT_TRUE(g->loadingIndicator->activeSelf());
  Step(10);
  EXPECT_EQ(s->Model("viper"), nullptr) << "the overtaken B never shows";
  EXPECT_EQ(engine::Content::RefCount(GarageKey("viper")), 0) << "and its template is released";
  ASSERT_TRUE(Shown(g, "streetfox"));
  // Runs past the longer delay of 20, so that the overtaken first load has also come in before
  // anything is counted.
  Step(30);
  EXPECT_EQ(ActiveModels(s, {"rookie", "streetfox", "viper"}), 1);
  // Two loads asked for this same key. A count of 2 would mean the stale one kept its template,
  // and 0 that its release took away the one in use.
  EXPECT_EQ(engine::Content::RefCount(GarageKey("streetfox")), 1) << "one template held, the stale one released";
  EXPECT_FALSE(g->loadingIndicator->activeSelf());

  // Back to a bike seen this visit: no load, at once.
  const int counter = s->Counter();
  g->SelectMoto("rookie");
  // No frame has run since the call, so a cached model has to appear within SelectMoto itself.
  EXPECT_EQ(s->Model("rookie")->activeSelf(), true);
  // A switch raises the counter even when the model is cached, while the repeats below leave it
  // alone. That is how a real switch is told from a refresh.
  EXPECT_EQ(s->Counter(), counter + 1);
  EXPECT_TRUE(g->bikeContent->activeSelf());
  // The same bike again refreshes the panel only.
  g->SelectMoto("rookie");
  EXPECT_EQ(s->Counter(), counter + 1);
  bool reported = false;
  TaskTools::Forget(s->Show(
      "rookie", [&](const std::string&) { reported = true; }, nullptr, false));
  EXPECT_TRUE(reported) << "an unforced repeat reports success without a load";
  EXPECT_EQ(s->Counter(), counter + 1);
}

TEST_F(GarageScreen, LeavingDuringALoadHoldsNothingAndTheLateResultNeverShows) {
  RACE_BOOT();
  UIGarage* g = Open("rookie");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "rookie"));
  GarageScenario* s = g->Scenario();
  engine::Content::SetTestDelay(GarageKey("thunder"), 30);
  g->SelectMoto("thunder");
  // Gets the load under way, well short of its delay, so the exit below happens while it is in
  // flight.
  Step(2);
  TaskTools::Forget(UI::UISystem::Instance()->SetScreen<UILoading>());
  Step();
  // Zero covers the rookie as well, which was fully loaded: leaving empties the whole cache, not
  // just the pending bike.
  EXPECT_EQ(s->CachedModelCount(), 0u);
  EXPECT_EQ(s->CachedTemplateCount(), 0u);
  EXPECT_EQ(s->BikeRenderTexture(), nullptr);
  EXPECT_FALSE(g->raw->enabled());
  EXPECT_FALSE(s->cam->enabled()) << "the preview camera is off with the garage";
  // A new visit before the late load completes.
  ASSERT_EQ(Open("rookie"), g);
  ASSERT_TRUE(Shown(g, "rookie"));
  // Longer than the delay of 30 even if the frames before are ignored, so the late load has come
  // in by the time of the checks. The screen object is the same as in the first visit, so a stale
  // result would find it open.
  Step(40);
  EXPECT_EQ(s->Model("thunder"), nullptr) << "the load of the last visit never shows";
  EXPECT_EQ(engine::Content::RefCount(GarageKey("thunder")), 0);
  EXPECT_EQ(ActiveModels(s, {"rookie", "thunder"}), 1);
  // Loaded once per visit and released by the exit between them, so one reference remains.
  EXPECT_EQ(engine::Content::RefCount(GarageKey("rookie")), 1);
}

TEST_F(GarageScreen, AFailedLoadOffersARetryThatLoadsTheSameBikeAgain) {
  RACE_BOOT();
  UIGarage* g = Open("rookie");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "rookie"));
  engine::Content::SetTestFailure(GarageKey("tourer"), true);
  g->SelectMoto("tourer");
  // The failure comes back some frames after the choice, so the button is waited for.
  ASSERT_TRUE(StepUntil([&] { return g->btnRetry->gameObject()->activeSelf(); }, 60));
  EXPECT_TRUE(log_.Contains("[GARAGE] Failed to load vehicle prefab for moto ID: tourer"));
  EXPECT_FALSE(g->loadingIndicator->activeSelf());
  EXPECT_FALSE(g->bikeContent->activeSelf());
  EXPECT_EQ(g->Scenario()->Model("tourer"), nullptr);
  EXPECT_EQ(engine::Content::RefCount(GarageKey("tourer")), 0);
  // Has to be lifted before the retry, which would otherwise fail the same way.
  engine::Content::SetTestFailure(GarageKey("tourer"), false);
  g->Button_Retry();
  EXPECT_FALSE(g->btnRetry->gameObject()->activeSelf());
  ASSERT_TRUE(Shown(g, "tourer")) << "the retry loads it although it is already the current one";
}

TEST_F(GarageScreen, ADragOnThePreviewTurnsTheBikeAndOneStartingElsewhereDoesNot) {
  RACE_BOOT();
  UIGarage* g = Open("rookie");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "rookie"));
  engine::GameObject* bike = g->Scenario()->Model("rookie");
  const engine::UiRect preview = g->raw->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
  // Turning is measured against the width of the screen, not of the preview image.
  const float width = float(engine::Canvas::ScreenSize().x);
  const glm::vec2 from{preview.center().x - width * 0.1f, preview.center().y};

  // A drag to the right over a fifth of the width: a quarter turn, to the negative side.
  Mouse(SDL_MOUSEBUTTONDOWN, from);
  // On a 1920 pixel screen a whole turn takes 1536 pixels. Each of the two moves covers 192, worth
  // 45 degrees, and they add up to the 90 checked below.
  Mouse(SDL_MOUSEMOTION, from + glm::vec2(width * 0.1f, 0.f));
  Mouse(SDL_MOUSEMOTION, from + glm::vec2(width * 0.2f, 0.f));
  Mouse(SDL_MOUSEBUTTONUP, from + glm::vec2(width * 0.2f, 0.f));
  // One pixel is worth about 0.23 degrees, so the tolerance absorbs the rounding down to whole
  // pixels in Mouse.
  EXPECT_NEAR(Yaw(bike), -90.f, 0.5f);
  // 80 % of the width in all is one whole turn: three more quarters bring it round.
  g->Scenario()->Rotate(-width * 0.6f);
  // Rotate takes its amount in the direction of the yaw, opposite to the pointer: -90 - 270 =
  // -360, which reads as 0. With the sign reversed the bike would end at 180 and fail.
  EXPECT_NEAR(std::abs(Yaw(bike)), 0.f, 0.5f);

  // A drag that starts on a control lying over the preview (the ride button) turns nothing.
  const engine::UiRect ride = g->btnDrive->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
  // Six pixels inside the button's left edge, or on the preview's edge if that lies further right,
  // to hit the spot where both overlap.
  const glm::vec2 onRide{std::max(ride.xMin + 6.f, preview.xMin), ride.center().y};
  // If the button lies wholly to the right of the preview there is no overlap, and the drag to the
  // left still heads towards the preview from outside.
  ASSERT_TRUE(preview.Contains(onRide) || ride.xMin > preview.xMax);
  Mouse(SDL_MOUSEBUTTONDOWN, onRide);
  Mouse(SDL_MOUSEMOTION, onRide - glm::vec2(width * 0.2f, 0.f));
  Mouse(SDL_MOUSEBUTTONUP, onRide - glm::vec2(width * 0.2f, 0.f));
  EXPECT_NEAR(std::abs(Yaw(bike)), 0.f, 0.5f);
  // Nor one that starts beside it, on the backdrop.
  const glm::vec2 outside{preview.xMin - 40.f, preview.center().y};
  Mouse(SDL_MOUSEBUTTONDOWN, outside);
  // Moves right, towards the preview: where the press began decides, not where the pointer goes
  // later.
  Mouse(SDL_MOUSEMOTION, outside + glm::vec2(width * 0.2f, 0.f));
  Mouse(SDL_MOUSEBUTTONUP, outside + glm::vec2(width * 0.2f, 0.f));
  EXPECT_NEAR(std::abs(Yaw(bike)), 0.f, 0.5f);

  // E on the keyboard turns it the way a drag to the right does; showing it again resets it.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  kb.Press("e");
  Step(30);
  // The release needs the following step to be seen, so the key no longer turns the bike when the
  // yaw is read.
  kb.Release("e");
  Step();
  EXPECT_LT(Yaw(bike), -30.f);
  EXPECT_GT(Yaw(bike), -90.f);
  // The gamepad's left shoulder turns it back the other way.
  const float afterKey = Yaw(bike);
  engine::ScriptedDevice pad = engine::ScriptedDevice::Gamepad();
  pad.Press("leftShoulder");
  Step(30);
  pad.Release("leftShoulder");
  Step();
  // Compared with the yaw after the key, not with a fixed angle, because the key's turn is known
  // only within bounds. Thirty frames of the shoulder are worth about 60 degrees.
  EXPECT_NEAR(Yaw(bike), afterKey + 60.f, 3.f);
  g->SelectMoto("streetfox");
  ASSERT_TRUE(Shown(g, "streetfox"));
  g->SelectMoto("rookie");
  // The rookie is cached, so the reset is visible without a step. It sets the turn instead of
  // adding up moves, hence the much tighter tolerance.
  EXPECT_NEAR(std::abs(Yaw(bike)), 0.f, 0.01f) << "shown again: its turn is reset";
}

TEST_F(GarageScreen, ABuyAndAnUpgradeSendTheirEventsInOrderWithTheAmountsCharged) {
  RACE_BOOT();
  std::vector<std::pair<std::string, ScreenServices::Params>> events;
  ScreenServices::Get().analyticsEvent = [&](const std::string& name, const ScreenServices::Params& params) {
    events.emplace_back(name, params);
  };
  const VehicleInfo& fox = *GameConfig::Instance()->GetVehicleDatabase().TryGet("streetfox");
  ProgressionData* p = Progress();
  p->SetLevelIndex(fox.levelUnlock);
  // Exactly the price plus the first upgrade step: the buy and one upgrade bring the balance to 0,
  // and the second upgrade must be refused.
  const int coins = fox.priceSc + fox.UpgradeCosts()[1];
  p->SetCurrency(coins);
  UIGarage* g = Open("streetfox");
  ASSERT_TRUE(g);
  ASSERT_TRUE(Shown(g, "streetfox"));
  // The handlers run back to back without a frame between them, so the events must be sent within
  // the calls to be recorded.
  g->Button_Purchase();
  g->Button_Upgrade();
  g->Button_Upgrade();  // refused: no coins left, no event
  ScreenServices::Get().analyticsEvent = nullptr;
  EXPECT_EQ(p->Currency(), 0);
  // Texts as they are, whole numbers only as 32-bit integers.
  auto value = [](const ScreenServices::Params& params, const std::string& key) -> std::string {
    // A missing key or an unexpected type becomes a marker text, so the failed comparison itself
    // tells which of the two happened.
    const AnalyticsValue* v = params.Find(key);
    if (!v) return "<missing>";
    if (const auto* text = std::get_if<std::string>(v)) return *text;
    if (const auto* number = std::get_if<int32_t>(v)) return std::to_string(*number);
    return "<another type>";
  };
  // An ASSERT, because the checks below index the vector and must not run past its end.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "vehicle_acquired");
  EXPECT_EQ(value(events[0].second, "vehicle_id"), "streetfox");
  EXPECT_EQ(value(events[0].second, "source"), "currency");
  EXPECT_EQ(value(events[0].second, "currency_before"), std::to_string(coins));
  // The two actions differ in order: a buy reports the bike first and the coins second, an upgrade
  // the coins first and the new level second.
  EXPECT_EQ(events[1].first, "currency_spent");
  EXPECT_EQ(value(events[1].second, "currency_amount"), std::to_string(fox.priceSc));
  EXPECT_EQ(value(events[1].second, "item_id"), "streetfox");
  EXPECT_EQ(events[2].first, "currency_spent");
  EXPECT_EQ(value(events[2].second, "currency_amount"), std::to_string(fox.UpgradeCosts()[1]));
  // The charge for an upgrade carries this fixed word and not the bike's id, unlike the charge for
  // the purchase.
  EXPECT_EQ(value(events[2].second, "item_id"), "upgrade");
  EXPECT_EQ(value(events[2].second, "currency_after"), "0");
  EXPECT_EQ(events[3].first, "vehicle_upgraded");
  EXPECT_EQ(value(events[3].second, "upgrade_level"), "1");
}

}  // namespace
