/*
 * Takes a finished race to the next screen. The splash waits for its clip and then asks a rule
 * where to go; the results screens count the reward up, pay it through CreditOnce, reset the race
 * and open what follows. Reward figures are computed from the live rider, category and game mode
 * at each call, so paying has to come before the reset. Rules receive plain input structs filled
 * here, and their answers leave through Open. The flags showing_ and continued_ tell a fresh
 * showing from a resumed one and keep payment to once per showing.
 */
#include "game/screens/ui_results.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/event_system.h"
#include "engine/ui/handlers.h"
#include "engine/ui/rect_transform.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/end_of_race_services.h"
#include "game/screens/race_readings.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {

// Null until an initialized GameConfig exists, so each caller tests it before use. The pointer is
// borrowed from the config.
const VehicleDatabase* Vehicles() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? &c->GetVehicleDatabase() : nullptr;
}

std::vector<EnvironmentUnlockData> EnvironmentRows() {
  GameConfig* c = GameConfig::Instance();
  if (!c || !c->Initialized()) return {};
  return c->GetEnvironmentUnlockData();
}

// Without progression data this gives 0, which callers cannot tell from a real level index of 0.
int CareerIndex() {
  ProgressionData* p = Progression();
  return p ? p->LevelIndex() : 0;
}

void SelectButton(engine::Button* b) {
  if (!b) return;
  if (engine::EventSystem* es = engine::EventSystem::current()) es->SetSelectedGameObject(b->gameObject());
}

// A mapIndex of -1 means that no map row is concerned, the same value the row search in
// UIResultsWin::Button_Continue starts from.
void Open(EndScreen screen, std::string vehicleId = {}, int mapIndex = -1, bool interstitial = false) {
  EndScreenRequest r;
  r.screen = screen;
  r.vehicleId = std::move(vehicleId);
  r.mapIndex = mapIndex;
  r.mustShowInterstitial = interstitial;
  EndOfRaceServices::Get().Open(r);
}

}  // namespace

// ------------------------------------------------------------------ victory splash

void UIWin::EnterScreen(bool justCompletedTutorial) {
  justCompletedTutorial_ = justCompletedTutorial;
  if (txtStage) {
    GameCategory* category = CurrentCategory();
    ProgressionData* p = Progression();
    const std::string name = category ? category->PlayListName() : std::string();
    std::string label;
    // The tutorial is tested first, so a career race that completed it reads "Tutorial" and not a
    // stage number. When no case matches, the label stays empty and the text object is switched
    // off.
    if (justCompletedTutorial)
      label = "Tutorial";
    else if (name == "CareerMode" && p)
      label = "stage " + std::to_string(p->LevelIndex());
    else if (name == "EliteMode" && p)
      label = "stage " + std::to_string(p->EliteLevelIndex());
    else if (category && category->IsBonus())
      label = "Bonus";
    txtStage->text = label;
    txtStage->gameObject()->SetActive(!label.empty());
  }
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::EndGame(RaceReadings::Now(), "win"));
  if (hooks::AudioManagerExists()) { /* "Engine" to -50 dB, the victory sound */
  }
  const engine::AnimationClip* clip = Animation() ? Animation()->DefaultClip() : nullptr;
  animationLength_ = clip ? clip->length : fallbackLength;
  // once_ starts as true in the class, so UpdateScreen does nothing before an entry has armed it
  // here and taken the start time below.
  once_ = false;
  enterScreenTime_ = engine::Time::realtimeSinceStartup();
}

void UIWin::UpdateScreen() {
  // Entered at 10.0 s with a 1.5 s clip, the first frame later than 11.5 s gets past this line.
  // Setting once_ before Open keeps later frames from opening a second screen if this one is still
  // being updated.
  if (once_ || engine::Time::realtimeSinceStartup() - enterScreenTime_ <= double(animationLength_)) return;
  once_ = true;
  const ActionPhaseConfig a = ActionPhase();
  const VehicleDatabase* vehicles = Vehicles();
  const auto rows = EnvironmentRows();
  WinSplashInputs in;
  in.career = CategoryIs("CareerMode");
  in.justCompletedTutorial = justCompletedTutorial_;
  in.levelIndex = CareerIndex();
  in.nextBikeFeature = a.nextBikeFeature;
  // -1 stands for no vehicle database.
  in.nextUnlockableMotoLevel = vehicles ? vehicles->GetLevelIndexOfNextUnlockeableMoto(in.levelIndex) : -1;
  in.nextMapFeature = a.nextMapFeature;
  in.hasEnvironmentRows = !rows.empty();
  // Read from the last row, so it is the highest unlock level only while the rows are ordered by
  // level.
  in.lastEnvironmentLevelUnlock = rows.empty() ? 0 : rows.back().levelUnlock;
  Open(RouteAfterWinSplash(in));
}

// ------------------------------------------------------------------ results

RewardTerms UIResults::Terms() const {
  // Nothing is cached: each call reads the config, the rider and the game mode again. Call it
  // while the race's figures still stand, before Reset. With no rider the overtakes, boosters and
  // distance keep the defaults of RewardInputs.
  const ActionPhaseConfig a = ActionPhase();
  PlayerController* rider = PlayerController::Instance();
  ManagerGameplay* m = ManagerGameplay::Instance();
  GameCategory* category = CurrentCategory();
  RewardInputs in;
  in.levelReward = CurrentLevelReward();
  in.bonusOvertake = a.bonusOvertake;
  in.bonusDistanceCurrency = a.bonusDistanceCurrency;
  in.bonusDistanceAmount = a.bonusDistanceAmount;
  in.bonusPowerUpsUsed = a.bonusPowerUpsUsed;
  if (rider) {
    in.overtakes = rider->overtakesDone;
    in.boosterActivations = rider->boosterActivationCount;
    in.distance = rider->transform().position().z;
  }
  in.bonusCategory = category && category->IsBonus();
  // CurrentValue means coins only in a bonus race; in league the same value is shown as the score,
  // so it must not be paid out there.
  if (in.bonusCategory && m && m->CurrentGameMode()) in.bonusCoins = m->CurrentGameMode()->CurrentValue();
  return ComputeRewards(in);
}

bool UIResults::MultiplyOffered() const {
  const int total = TotalSC();
  // The test against 0 matters when the configured minimum is 0 or less: a reward of 0 would pass
  // the minimum, and multiplying it would give nothing.
  return SetupControl().adsEnabled && hooks::AdsManagerExists() && total >= ActionPhase().spinwheelMinAmount &&
         total > 0;
}

bool UIResults::MustShowInterstitial() const {
  const AdControl ad = AdControlRow();
  InterstitialInputs in;
  in.interstitialEnabled = ad.interstitialEnabled;
  in.saveManagerExists = ManagerSave::Instance() != nullptr;
  in.levelsBeforeItt = ad.levelsBeforeItt;
  in.totalPlays = GameConfig::TotalPlays();
  in.videoWatched = videoWatched_;
  // The qualification selects the free rule. Unqualified, the name would find this member, which
  // takes no arguments.
  return game::MustShowInterstitial(in);
}

bool UIResults::ResumingFromPopUp() const {
  UI::UISystem* ui = UI::UISystem::Instance();
  UI::BaseUIScreen* previous = ui ? ui->PreviousScreen() : nullptr;
  // Both halves are needed. showing_ alone is also true when another kind of screen came before,
  // and a pop-up alone may precede a fresh showing, since CreditOnce has cleared showing_ by then.
  return showing_ && previous && previous->isPopUp;
}

void UIResults::EnterScreen() {
  if (ResumingFromPopUp()) {
    SelectButton(btnContinue.get());
    return;
  }
  showing_ = true;
  continued_ = false;
  GameConfig::SetTotalPlays(GameConfig::TotalPlays() + 1);
  counter_ = 0;
  videoWatched_ = false;
  // A count left running from an earlier showing would go on writing into txtTotal.
  counterTween_.Kill();
  if (totalContainer) totalContainer->SetActive(SetupControl().currencyEnabled);
  const bool offer = MultiplyOffered();
  if (btnMultiplyCoins) {
    btnMultiplyCoins->gameObject()->SetActive(offer);
    // CreditOnce switches the button off, so each new showing has to switch it on again.
    btnMultiplyCoins->interactable = true;
  }
  // With the video offer beside it, the continue button takes the other side of the pair; alone,
  // it stands in the middle.
  if (btnContinue && btnMultiplyCoins) {
    auto* cont = btnContinue->gameObject()->GetComponent<engine::RectTransform>();
    auto* multiply = btnMultiplyCoins->gameObject()->GetComponent<engine::RectTransform>();
    // With the multiply button at x = 200, an offer puts continue at -200; without one it goes to
    // 0.
    if (cont && multiply) cont->anchoredPosition.x = offer ? -multiply->anchoredPosition.x : 0.f;
  }
  if (txtRewardBonus) txtRewardBonus->gameObject()->SetActive(offer);
  GameCategory* category = CurrentCategory();
  coinMultiplier_ = category && category->IsBonus() ? BonusVrMultiplier() : 2;
  PlayerController* rider = PlayerController::Instance();
  if (txtRewardOvertakes) txtRewardOvertakes->text = std::to_string(rider ? rider->overtakesDone : 0);
  if (txtRewardDistance) {
    // A rider behind the origin shows 0 and not a negative distance; 1234.7 is cut down to 1234
    // before formatting.
    const float z = rider ? std::max(0.f, rider->transform().position().z) : 0.f;
    txtRewardDistance->text = Torvel::StringUtils::DotsFormat(int(std::floor(z))) + " m";
  }
  if (txtRewardBoosterActivation)
    txtRewardBoosterActivation->text = std::to_string(rider ? rider->boosterActivationCount : 0);
  if (txtTotal) txtTotal->text = "0";
  // Only the extra is shown, because the reward itself is paid without a video too: 400 coins with
  // a multiplier of 3 give 400 * 2 = 800. coinMultiplier_ must be set before this line.
  if (txtDoubleAmount)
    txtDoubleAmount->text = "+" + Torvel::StringUtils::DotsFormat(SaturatingMul(TotalSC(), coinMultiplier_ - 1));
  SelectButton(btnContinue.get());
}

void UIResults::ExitScreen() {
  if (hooks::AudioManagerExists()) { /* restore "Engine" */
  }
}

void UIResults::AnimateText(engine::Text* text, int from, int to) {
  // All counts share one tween, so the old one is stopped before a new one writes to the label,
  // and it is stopped even when there is no text. The setter tests its Ref at each step because
  // the label may go away during the count.
  counterTween_.Kill();
  if (!text) return;
  engine::Ref<engine::Text> target(text);
  text->text = Torvel::StringUtils::DotsFormat(from);
  counterTween_ = engine::TweenFromTo(
                      [target](int v) {
                        if (target) target->text = Torvel::StringUtils::DotsFormat(v);
                      },
                      from, to, counterTime)
                      .SetId(int(InstanceId()))
                      .SetUpdate(true);
}

// counter_ moves to the new total at once and only the label lags behind. If 50 arrives while 0 to
// 100 is still counting, the label restarts at 100 and runs to 150, so closely spaced events lose
// nothing. With a null text the counter still grows.
void UIResults::UpdateValues(int amount, engine::Text* text) {
  const int previous = counter_;
  counter_ = SaturatingAdd(counter_, amount);
  AnimateText(text, previous, counter_);
}

void UIResults::AnimationEvent_AddRewardLevel() { UpdateValues(Terms().levelCompleted, txtTotal.get()); }
void UIResults::AnimationEvent_AddRewardOvertakes() { UpdateValues(Terms().overtakes, txtTotal.get()); }
void UIResults::AnimationEvent_AddRewardDistance() { UpdateValues(Terms().distance, txtTotal.get()); }
void UIResults::AnimationEvent_AddRewardBooster() { UpdateValues(Terms().boosterActivation, txtTotal.get()); }
void UIResults::AnimationEvent_AddRewardBonus() { UpdateValues(Terms().bonus, txtTotal.get()); }
void UIResults::AnimationEvent_AlternativeEnterScreenSond() {
  if (hooks::AudioManagerExists()) { /* the enter sound */
  }
}

void UIResults::Button_MultiplyCoins() {
  // The press is checked again here because the handler is registered by name and does not depend
  // on the button being visible.
  if (!SetupControl().adsEnabled || !hooks::AdsManagerExists()) {
    engine::Log::Error("[RESULTS] Manager ads is null");
    return;
  }
  // On failure back to this instance, which then resumes (see ResumingFromPopUp).
  engine::Ref<UIResults> self(this);
  // Either callback may come after this screen has gone, so both hold a Ref and test it.
  hooks::ShowRewardedVideo(
      [self] {
        if (self) self->OnRewardedMultiplyCoins();
      },
      [self] {
        if (self)
          if (UI::UISystem* ui = UI::UISystem::Instance()) ui->SetScreen(static_cast<UI::UIScreen<>*>(self.get()));
      });
}

void UIResults::OnRewardedMultiplyCoins() {
  // A video that ends after Continue was pressed must not change a reward that has already been
  // paid.
  if (continued_) return;
  // Set before Button_Continue below, since CreditOnce passes it to ResultsCredit and
  // MustShowInterstitial hands it to its rule.
  videoWatched_ = true;
  if (hooks::AnalyticsManagerExists()) {
    // Nothing is credited yet: before and after are both the balance now.
    const int balance = Progression() ? Progression()->Currency() : 0;
    hooks::LogEvent(analytics::CurrencyEarned(RaceReadings::Now(), SaturatingMul(TotalSC(), coinMultiplier_ - 1),
                                              std::string("video_reward"), balance, balance));
  }
  UpdateValues(SaturatingMul(TotalSC(), coinMultiplier_ - 1), txtTotal.get());
  // Virtual, so the win or defeat routing follows. CreditOnce stops the count started just above
  // and puts the final credit on the label.
  Button_Continue();
}

bool UIResults::CreditOnce() {
  if (continued_) {
    engine::Log::Warning("[RESULTS] Continue was pressed already; nothing more is credited");
    return false;
  }
  // Both flags change before anything is paid. continued_ turns away a second call, and clearing
  // showing_ makes the next entry a fresh showing even when a pop-up came before it.
  continued_ = true;
  showing_ = false;
  const int credit = ResultsCredit(TotalSC(), coinMultiplier_, videoWatched_);
  // An early press skips the count: the whole reward shows and is paid.
  counterTween_.Kill();
  counter_ = credit;
  if (txtTotal) txtTotal->text = Torvel::StringUtils::DotsFormat(credit);
  if (btnMultiplyCoins) btnMultiplyCoins->interactable = false;
  ProgressionData* p = Progression();
  // Read before the payment, because the event below reports the balance on both sides of it.
  // Without progression data nothing is stored and both balances are 0.
  const int before = p ? p->Currency() : 0;
  if (p) p->SetCurrency(SaturatingAdd(before, credit));
  if (hooks::AudioManagerExists()) { /* restore "Engine", click */
  }
  if (hooks::AnalyticsManagerExists()) {
    const RaceReadings race = RaceReadings::Now();
    // Reports the plain reward and not the credit: the extra from a video was already logged by
    // OnRewardedMultiplyCoins. With 400 coins and a multiplier of 2, the two events carry 400
    // each.
    hooks::LogEvent(
        analytics::CurrencyEarned(race, TotalSC(), analytics::Text(race.gameMode), before, p ? p->Currency() : before));
  }
  engine::Log::Info("[RESULTS] {0} coins credited", credit);
  return true;
}

// The base only pays. Win and defeat override this, start with the same CreditOnce and add their
// routes.
void UIResults::Button_Continue() { CreditOnce(); }

// `then` may run before this returns, when no interstitial is shown, or later from the ad's
// callback. Callers put all that follows into it and hold the screen by Ref.
void UIResults::AfterInterstitial(std::function<void()> then) {
  if (MustShowInterstitial() && hooks::AdsManagerExists()) {
    hooks::ShowInterstitial(std::move(then));
    return;
  }
  then();
}

void UIResults::Reset(std::function<void()> callback) {
  ManagerGameplay* m = ManagerGameplay::Instance();
  // Without a race manager the callback is not run, so the screen that it would open does not
  // appear.
  if (!m) {
    engine::Log::Error("[RESULTS] No race manager; the race is not reset");
    return;
  }
  // The result of the reset is not waited for; the callback is what carries the flow on.
  TaskTools::Forget(m->ResetGameplay(std::move(callback)));
}

// ------------------------------------------------------------------ win results

void UIResultsWin::EnterScreen() {
  // Asked before the base call, which sets showing_. Asked after it, a first entry that follows a
  // pop-up would look like a resumed one.
  const bool resuming = ResumingFromPopUp();
  GameCategory* category = CurrentCategory();
  const std::string name = category ? category->PlayListName() : std::string();
  const bool league = name == "LeagueMode", bonus = category && category->IsBonus();
  ManagerGameplay* m = ManagerGameplay::Instance();
  GameMode* mode = m ? m->CurrentGameMode() : nullptr;
  if (goLeaderboardButton) goLeaderboardButton->SetActive(league && !SetupControl().leagueModeOnly);
  if (goLeaderboardTab) goLeaderboardTab->SetActive(league);
  if (txtCurrentScore)
    txtCurrentScore->text = Torvel::StringUtils::DotsFormat(league && mode ? mode->CurrentValue() : 0);
  if (goBonusCoinsTab) goBonusCoinsTab->SetActive(bonus);
  if (txtBonusCoins) txtBonusCoins->text = Torvel::StringUtils::DotsFormat(bonus && mode ? mode->CurrentValue() : 0);
  if (goLevelCompletedTab) goLevelCompletedTab->SetActive(!league && !bonus);
  UIResults::EnterScreen();
  // Must follow the base call, which sets the counter to 0. With a level reward of 500 and an
  // overtake term of 80, the overtake event counts from 500 to 580. A resumed showing keeps the
  // counter it had.
  if (!resuming) counter_ = Terms().levelCompleted;
}

void UIResultsWin::Button_Continue() {
  if (!CreditOnce()) return;
  // Level and category are read before the reset and captured by value, so the rate-us test judges
  // the race just won, whatever is current when the callback runs.
  const int level = CareerIndex();
  const bool career = CategoryIs("CareerMode");
  const ActionPhaseConfig a = ActionPhase();
  const VehicleDatabase* vehicles = Vehicles();
  const auto rows = EnvironmentRows();
  ResultsWinInputs in;
  in.career = career;
  in.levelIndex = level;
  in.nextBikeFeature = a.nextBikeFeature;
  in.hasVehicles = vehicles && !vehicles->vehicles().empty();
  std::string vehicleId;
  // hasVehicles is tested first, which also keeps a null database from being used. vehicleId is an
  // output, passed on to the unlock popup.
  in.vehicleUnlocksAtLevel = in.hasVehicles && vehicles->UnlocksVehicleInLevel(level, vehicleId);
  // Stays -1 when no map unlocks at this level. With rows unlocking at 0, 5 and 12, level 5 gives
  // row 1; of two rows with the same level the first wins. The index goes to the popup as its
  // mapIndex.
  int row = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].levelUnlock == level) {
      row = int(i);
      break;
    }
  in.nextMapFeature = a.nextMapFeature;
  in.environmentUnlocksAtLevel = row >= 0;
  const EndScreen unlock = RouteResultsWinUnlock(in);
  engine::Ref<UIResults> self(this);
  if (unlock != EndScreen::None) {
    // The interstitial, if due, comes when the popup is left; it is judged after the reset's play.
    Reset([self, unlock, vehicleId, row] {
      // If the screen has gone by now, the popup still opens, with no interstitial asked for.
      const bool interstitial = self && self->MustShowInterstitial();
      Open(unlock, vehicleId, row, interstitial);
    });
    return;
  }
  // On this path the interstitial is judged at once and shown before the reset; on the unlock path
  // it is judged after the reset and travels with the request.
  AfterInterstitial([self, level, career] {
    if (!self) return;
    self->Reset([level, career] {
      if (RateUsFirst(hooks::GamesServicesManagerExists(), level, career)) {
        EndScreenRequest r;
        r.screen = EndScreen::RateUs;
        // The upgrade rule is handed over as the step after the popup, so both branches lead to
        // the same decision.
        r.then = LoadScreenDependingOnPlayercanUpgrade;
        EndOfRaceServices::Get().Open(r);
      } else {
        LoadScreenDependingOnPlayercanUpgrade();
      }
    });
  });
}

void UIResultsWin::Button_ShowLeaderboard() {
  hooks::PlayClickSfx();
  // The link may be unset, so it is tested before the call.
  if (hooks::GamesServicesManagerExists() && ScreenServices::Get().showLeaderboard)
    ScreenServices::Get().showLeaderboard();
}

void UIResultsWin::LoadScreenDependingOnPlayercanUpgrade() {
  // Static and fed from the singletons alone, so it can run as a callback after the results screen
  // has gone.
  GameCategory* category = CurrentCategory();
  ProgressionData* p = Progression();
  const GameModesData modes = GameModes();
  UpgradeRuleInputs in;
  in.career = category && category->PlayListName() == "CareerMode";
  // The cast is valid only for the career category. The test on in.career comes first and
  // short-circuits, so another category, or none, is never cast.
  in.justCompletedTutorial = in.career && static_cast<CareerMode*>(category)->JustCompletedTutorial();
  in.levelIndex = CareerIndex();
  in.eliteUnlockLevel = modes.eliteUnlockLevel;
  in.leagueUnlockLevel = modes.leagueUnlockLevel;
  in.upgradesEnabled = SetupControl().upgradesEnabled;
  in.balance = p ? p->Currency() : 0;
  std::string selected = p ? p->SelectedVehicleID() : std::string();
  const VehicleDatabase* vehicles = Vehicles();
  // When the selected id is not in the database, or there is no database, vehicleKnown keeps its
  // default and neither the maxed state nor the cost is filled in.
  if (const VehicleInfo* v = vehicles ? vehicles->TryGet(selected) : nullptr) {
    in.vehicleKnown = true;
    in.vehicleMaxed = v->Maxed();
    // Read the cost only while the vehicle is not maxed.
    if (!in.vehicleMaxed) in.upgradeCost = v->UpgradeCost().value_or(0);
  }
  Open(UpgradeRule(in), selected);
}

// ------------------------------------------------------------------ defeat results

void UIResultsDefeat::EnterScreen() {
  const bool resuming = ResumingFromPopUp();
  UIResults::EnterScreen();
  // On a resumed showing the message keeps its state and the "lose" event is not logged a second
  // time.
  if (resuming) return;
  const int total = TotalSC();
  // Depends on the amount alone. Unlike MultiplyOffered, it does not look at whether ads are
  // available.
  if (txtMultiplyMessage) txtMultiplyMessage->SetActive(total >= ActionPhase().spinwheelMinAmount && total > 0);
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::EndGame(RaceReadings::Now(), "lose"));
}

void UIResultsDefeat::Button_Continue() {
  if (!CreditOnce()) return;
  engine::Ref<UIResults> self(this);
  AfterInterstitial([self] {
    if (!self) return;
    self->Reset([] {
      const VehicleDatabase* vehicles = Vehicles();
      ProgressionData* p = Progression();
      // Vehicles and selection are read after the reset, inside its callback. A missing database
      // counts as 0 vehicles.
      Open(RouteResultsDefeat(vehicles ? int(vehicles->vehicles().size()) : 0), p ? p->SelectedVehicleID() : "");
    });
  });
}

// ------------------------------------------------------------------ registration

void RegisterResultsTypes() {
  // Fields and handlers are found by these strings, so a changed name must also change in whatever
  // refers to it by text, the spelling "Sond" included.
  UI::RegisterScreen<UIWin, UI::UIScreenOneParam<bool>>("UIWin")
      .Field("txtStage", &UIWin::txtStage)
      .Field("fallbackLength", &UIWin::fallbackLength);
  UI::RegisterScreen<UIResults, UI::UIScreen<>>("UIResults")
      .Field("txtRewardOvertakes", &UIResults::txtRewardOvertakes)
      .Field("txtRewardDistance", &UIResults::txtRewardDistance)
      .Field("txtRewardBoosterActivation", &UIResults::txtRewardBoosterActivation)
      .Field("txtTotal", &UIResults::txtTotal)
      .Field("txtRewardBonus", &UIResults::txtRewardBonus)
      .Field("totalContainer", &UIResults::totalContainer)
      .Field("btnMultiplyCoins", &UIResults::btnMultiplyCoins)
      .Field("btnContinue", &UIResults::btnContinue)
      .Field("txtDoubleAmount", &UIResults::txtDoubleAmount)
      .Field("counterTime", &UIResults::counterTime);
  // Naming UIResults as the base lets win and defeat list only their own fields.
  UI::RegisterScreen<UIResultsWin, UIResults>("UIResultsWin")
      .Field("goLeaderboardButton", &UIResultsWin::goLeaderboardButton)
      .Field("goLeaderboardTab", &UIResultsWin::goLeaderboardTab)
      .Field("goLevelCompletedTab", &UIResultsWin::goLevelCompletedTab)
      .Field("goBonusCoinsTab", &UIResultsWin::goBonusCoinsTab)
      .Field("txtCurrentScore", &UIResultsWin::txtCurrentScore)
      .Field("txtBonusCoins", &UIResultsWin::txtBonusCoins);
  UI::RegisterScreen<UIResultsDefeat, UIResults>("UIResultsDefeat")
      .Field("txtMultiplyMessage", &UIResultsDefeat::txtMultiplyMessage);
  using engine::UiHandlers;
  // A pointer to a virtual member dispatches on the object, so a call through this one entry
  // reaches the win and defeat overrides.
  UiHandlers::Register<UIResults>("Button_Continue", &UIResults::Button_Continue);
  UiHandlers::Register<UIResults>("Button_MultiplyCoins", &UIResults::Button_MultiplyCoins);
  UiHandlers::Register<UIResultsWin>("Button_ShowLeaderboard", &UIResultsWin::Button_ShowLeaderboard);
  UiHandlers::Register<UIResults>("AnimationEvent_AddRewardLevel", &UIResults::AnimationEvent_AddRewardLevel);
  UiHandlers::Register<UIResults>("AnimationEvent_AddRewardOvertakes", &UIResults::AnimationEvent_AddRewardOvertakes);
  UiHandlers::Register<UIResults>("AnimationEvent_AddRewardDistance", &UIResults::AnimationEvent_AddRewardDistance);
  UiHandlers::Register<UIResults>("AnimationEvent_AddRewardBooster", &UIResults::AnimationEvent_AddRewardBooster);
  UiHandlers::Register<UIResults>("AnimationEvent_AddRewardBonus", &UIResults::AnimationEvent_AddRewardBonus);
  UiHandlers::Register<UIResults>("AnimationEvent_AlternativeEnterScreenSond",
                                  &UIResults::AnimationEvent_AlternativeEnterScreenSond);
}

}  // namespace game
