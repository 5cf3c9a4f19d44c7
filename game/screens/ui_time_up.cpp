/*
 * Sells a way back into a lost race and blocks presses that would overlap a payment. The price
 * comes from the rider's continue count, and both the label and the payment ask for it anew. The
 * paid and the rewarded-video paths meet in ContinuePlaying, while a refusal leads to the results
 * or, in the league subclass, to scoring the run. The paying flag and the rolling balance display
 * together decide whether a press is accepted.
 */
#include "game/screens/ui_time_up.h"

#include "engine/core/log.h"
#include "engine/ui/event_system.h"
#include "engine/ui/handlers.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/end_of_race_rules.h"
#include "game/screens/end_of_race_services.h"
#include "game/screens/race_readings.h"
#include "game/screens/ui_results.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// The comparison is strict: with a maximum of 300, a cost of 299 offers the video and a cost of
// 300 does not.
bool AdsOffered(int cost) {
  return SetupControl().adsEnabled && hooks::AdsManagerExists() && cost < ActionPhase().continueRewardMax;
}
}  // namespace

bool UITimeUp::TextBeingAnimated() const { return softCurrencyView && softCurrencyView->IsAnimating(); }

// Without a rider the count is taken as 0, which gives the price of a first continue.
int UITimeUp::ContinueCost() const {
  const ActionPhaseConfig a = ActionPhase();
  PlayerController* rider = PlayerController::Instance();
  return game::ContinueCost(a.continueBaseCost, a.continueCostMultiplier, rider ? rider->continueCount : 0);
}

// The rolling display and the paying flag are both tested because neither covers the other: the
// balance may roll for another reason, and a payment may have no display to roll.
bool UITimeUp::Refused() {
  if (!TextBeingAnimated() && !paying_) return false;
  engine::Log::Warning("[TIME UP] text being animated");
  return true;
}

void UITimeUp::EnterScreen() {
  // The same instance is shown again after the store, so the flag is cleared on entry and not only
  // at construction.
  paying_ = false;
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::TimeUp(RaceReadings::Now()));
  if (hooks::AudioManagerExists()) { /* ticking source, "Engine" to -50 dB, the lose sound */
  }
  const bool league = CategoryIs("LeagueMode");
  const int cost = ContinueCost();
  // With 10 extra seconds the label reads CONTINUE 10"; a league run gets no seconds in its label.
  if (txtContinueMessage)
    txtContinueMessage->text =
        league ? "CONTINUE" : "CONTINUE " + std::to_string(ActionPhase().continueExtraTime) + "\"";
  if (txtContinuePrice) txtContinuePrice->text = Torvel::StringUtils::DotsFormat(cost);
  if (goButtonContinueWithAds) goButtonContinueWithAds->SetActive(AdsOffered(cost));
  if (goButtonStore) goButtonStore->SetActive(EndOfRaceServices::Get().StoreOffered());
  if (btnContinueWithCurrency)
    if (engine::EventSystem* es = engine::EventSystem::current())
      es->SetSelectedGameObject(btnContinueWithCurrency->gameObject());
}

void UITimeUp::ExitScreen() {
  if (hooks::AudioManagerExists()) { /* the ticking source stops */
  }
}

engine::Task<void> UITimeUp::Button_ContinueWithCurrency() {
  // The wait below resumes into members of this screen, so the coroutine is tied to its owner
  // before anything else happens.
  co_await engine::Await::OwnedBy(this).OrReturn();
  if (Refused()) co_return;
  ProgressionData* p = Progression();
  const int cost = ContinueCost();
  // A balance equal to the cost is enough: 500 coins pay a cost of 500 and leave 0, while 499 are
  // refused. Nothing is awaited between this check and SetCurrency, so the balance tested is the
  // balance charged.
  if (!p || p->Currency() < cost) {
    if (hooks::AudioManagerExists()) { /* error click */
    }
    engine::Log::Warning("[TIME UP] Not enough money");
    co_return;
  }
  // Raised before the balance changes, so a press is refused even if the display has not begun to
  // roll. Without a display the wait is skipped and the continue follows directly.
  paying_ = true;
  // Kept because the balance may change again during the wait; the event must report the amounts
  // of this payment.
  const int before = p->Currency();
  p->SetCurrency(before - cost);
  // The roll of the balance display ends by itself, or when the display is disabled.
  if (softCurrencyView) co_await engine::Await::Until([this] { return !TextBeingAnimated(); });
  if (hooks::AnalyticsManagerExists())
    hooks::LogEvent(analytics::CurrencySpent(RaceReadings::Now(), cost, "continue", before, before - cost));
  paying_ = false;
  if (UI::UISystem* ui = UI::UISystem::Instance(); ui && ui->CurrentScreen() != this) {
    // Left while paying (nothing here leaves, but a switch from outside may): the continue
    // still comes, the coins are never taken for nothing.
    engine::Log::Warning("[TIME UP] The screen was left during a paid continue; the race goes on");
  }
  ContinuePlaying();
}

void UITimeUp::Button_Resurrect() {
  if (!SetupControl().adsEnabled) return;
  if (Refused()) return;
  if (!hooks::AdsManagerExists()) return;
  // The callbacks may run after the screen is gone, so they hold a checked reference instead of a
  // bare this. The first one continues the race, the second only shows this instance again.
  engine::Ref<UITimeUp> self(this);
  hooks::ShowRewardedVideo(
      [self] {
        if (self) self->ContinuePlaying();
      },
      [self] {
        if (self)
          if (UI::UISystem* ui = UI::UISystem::Instance()) ui->SetScreen(static_cast<UI::UIScreen<>*>(self.get()));
      });
}

void UITimeUp::Button_Cancel() {
  if (Refused()) return;
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIResultsDefeat>());
}

// Without a category the press does nothing and the offer stays open. The order matters: the run
// is scored first, so the save is taken after scoring, and the win step comes last.
void UILeagueContinue::Button_Cancel() {
  if (Refused()) return;
  GameCategory* category = CurrentCategory();
  if (!category) return;
  category->LevelComplete();
  RaceServices::Get().SaveGame(false);
  category->WinStep();
}

void UITimeUp::Button_GoToStore() {
  auto& services = EndOfRaceServices::Get();
  // StoreOffered is asked first, so a press without a store ends quietly, without the refusal
  // warning.
  if (!services.StoreOffered() || Refused()) return;
  engine::Ref<UITimeUp> self(this);
  // Back to this very instance, so the league subclass keeps its own refusal.
  services.openStore([self] {
    if (self)
      if (UI::UISystem* ui = UI::UISystem::Instance()) ui->SetScreen(static_cast<UI::UIScreen<>*>(self.get()));
  });
}

// The rider is brought back before the HUD is opened. Nothing is charged or checked here, so
// callers must have settled the payment or the video first.
void UITimeUp::ContinuePlaying() {
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->ResurrectPlayer();
  EndOfRaceServices::Get().OpenRaceHud();
  if (hooks::AudioManagerExists()) { /* restore "Engine", click */
  }
}

void RegisterTimeUpTypes() {
  UI::RegisterScreen<UITimeUp, UI::UIScreen<>>("UITimeUp")
      .Field("goButtonContinueWithAds", &UITimeUp::goButtonContinueWithAds)
      .Field("goButtonStore", &UITimeUp::goButtonStore)
      .Field("btnContinueWithCurrency", &UITimeUp::btnContinueWithCurrency)
      .Field("txtContinueMessage", &UITimeUp::txtContinueMessage)
      .Field("txtContinuePrice", &UITimeUp::txtContinuePrice)
      .Field("softCurrencyView", &UITimeUp::softCurrencyView);
  UI::RegisterScreen<UILeagueContinue, UITimeUp>("UILeagueContinue");
  engine::UiHandlers::Register<UITimeUp>("Button_ContinueWithCurrency", &UITimeUp::Button_ContinueWithCurrency);
  engine::UiHandlers::Register<UITimeUp>("Button_Resurrect", &UITimeUp::Button_Resurrect);
  // The pointer names a virtual method, so a call on a UILeagueContinue reaches its override and
  // the league needs no registration of its own.
  engine::UiHandlers::Register<UITimeUp>("Button_Cancel", &UITimeUp::Button_Cancel);
  engine::UiHandlers::Register<UITimeUp>("Button_GoToStore", &UITimeUp::Button_GoToStore);
}

}  // namespace game
