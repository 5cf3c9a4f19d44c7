/*
 * Fills the menu on entry and turns its buttons into screen changes, race starts and a pop-up for
 * locked categories. EnterScreen either hands over to GoToGameplay at once or sets up input,
 * booster, music and tabs, then starts SetVehicleInfo without waiting for it. That coroutine and
 * ReleaseThumbnail share the thumbnail handle and the load tickets, so the screen holds one
 * picture at most. The pop-up's continue action leads back into GoToGameplay, which tests the lock
 * again.
 */
#include "game/screens/ui_main_menu.h"

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/end_of_race_services.h"
#include "game/screens/race_booster.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_booster.h"
#include "game/screens/ui_keyboard.h"
#include "game/screens/ui_settings.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Null until the config is initialized. VehicleCount then gives 0, which hides the garage button
// just as a single vehicle does.
const VehicleDatabase* Vehicles() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? &c->GetVehicleDatabase() : nullptr;
}
size_t VehicleCount() {
  const VehicleDatabase* db = Vehicles();
  return db ? db->vehicles().size() : 0;
}
void OpenMainMenu() {
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIMainMenu>());
}
}  // namespace

LockedTexts LockedPopupTexts(CategoryKind kind, const LockInputs& in) {
  if (!CategoryLocked(kind, in)) return {};
  const std::string stage = std::to_string(StageToFinish(kind, in));
  // The elite index counts from zero, so eliteLevelIndex 2 reads "Elite 3". A locked category of
  // another kind gets the league text.
  if (kind == CategoryKind::Elite)
    return {"Elite " + std::to_string(in.eliteLevelIndex + 1) + " <color=#D40F34>Locked</color>",
            "complete <color=#00D8EB>stage " + stage + " in career mode</color> to continue advancing in elite mode"};
  return {"League Mode <color=#D40F34>Locked</color>",
          "complete <color=#00D8EB>stage " + stage + " in career mode</color> to continue advancing in league mode"};
}

void UIMainMenu::EnterScreen() {
  ProgressionData* progression = Progression();
  const AdControl ads = AdControlRow();
  if (hooks::AdsManagerExists()) {
    ScreenAds& manager = ScreenAds::Get();
    // Each ad hook may be unset and is tested before its call; the banner needs both of its hooks,
    // since it is loaded and then shown.
    if (ads.bannerEnabled && manager.loadBanner && manager.showBanner) {
      manager.loadBanner();
      manager.showBanner();
    }
    if (manager.loadRewardedVideo) manager.loadRewardedVideo();
    if (manager.loadInterstitial) manager.loadInterstitial();
  }
  // First run: the first race starts at once; the menu stays unseen.
  if (progression && !progression->FtueCompleted() && !ads.interstitialWhenPlay) {
    // The return skips the rest of the setup, so input, music and the vehicle panel stay
    // untouched. This branch requires interstitialWhenPlay to be off, so the race starts without
    // waiting for an ad.
    GoToGameplay();
    return;
  }
  if (GameplayInputController* input = GameplayInputController::Instance()) input->EnableUIInput();
  SelectFirstButton(this);

  const GameSetupControl setup = SetupControl();
  if (uiBooster) {
    if (setup.adsEnabled) {
      RaceBooster* booster = RaceBoosterLink::Current();
      const float fill = booster ? booster->Fill() : 0.f;
      // The fill is a float, so full is tested with a tolerance: 0.9999999 counts as full, 0.99
      // does not. A missing booster counts as empty.
      const bool full = std::fabs(fill - 1.f) <= 1e-6f;
      uiBooster->SetActiveBoosterFillButton(!full);
      SetActiveIfChanged(uiBooster->gameObject(), true);
    } else {
      SetActiveIfChanged(uiBooster->gameObject(), false);
    }
  }
  // The level index counts from zero: index 0 shows "STAGE 1", and so does a missing progression
  // record.
  if (txtStage) txtStage->text = "STAGE " + std::to_string((progression ? progression->LevelIndex() : 0) + 1);
  hooks::PlayMusic(musicClip);
  // This level holds until ExitScreen recovers the parameter.
  hooks::SetMixerParameter("Engine", -16.5f);
  if (boosterDecorator) {
    RaceBooster* booster = RaceBoosterLink::Current();
    boosterDecorator->SetVisuals(booster ? booster->GetBoosterType() : std::string("BoosterNitro"));
  }
  if (setup.leagueModeOnly) {
    if (playlistTab) SetActiveIfChanged(playlistTab->gameObject(), false);
    SetActiveIfChanged(playlistTabBG.get(), false);
  } else if (playlistTab) {
    playlistTab->RefreshData();
  }
  // The vehicle panel is loaded only when there is a choice of vehicles; Button_GoToGarage repeats
  // the same test.
  if (VehicleCount() > 1) {
    SetActiveIfChanged(garageButton.get(), true);
    TaskTools::Forget(SetVehicleInfo(progression ? progression->SelectedVehicleID() : std::string()));
  } else {
    SetActiveIfChanged(garageButton.get(), false);
  }
}

void UIMainMenu::ExitScreen() {
  hooks::RecoverMixerParameter("Engine");
  // The banner belongs to the menu: it leaves with it.
  if (hooks::AdsManagerExists() && ScreenAds::Get().hideBanner) ScreenAds::Get().hideBanner();
  ReleaseThumbnail();
}

void UIMainMenu::ReleaseThumbnail() {
  // A load still running loses its ticket and releases what it brings.
  thumbnailGeneration_.Invalidate();
  if (thumbnailHandle_.IsValid()) thumbnailHandle_.Release();
}

// Navigation starts from the selected button, so a lost selection goes back to the first one at
// the next update.
void UIMainMenu::UpdateScreen() {
  engine::EventSystem* events = engine::EventSystem::current();
  if (events && !events->currentSelectedGameObject()) SelectFirstButton(this);
}

// The ID is taken by value because the error text reads it after the coroutine has been suspended;
// a reference to the caller's temporary would dangle by then.
engine::Task<void> UIMainMenu::SetVehicleInfo(std::string vehicleID) {
  co_await engine::Await::OwnedBy(this);
  const VehicleDatabase* db = Vehicles();
  const VehicleInfo* info = db ? db->TryGet(vehicleID) : nullptr;
  if (!info) co_return;
  if (txtTopSpeed) txtTopSpeed->text = std::to_string(info->TopSpeed());
  if (txtMotoName) txtMotoName->text = info->name;
  // A copy, so nothing after the wait below has to read the database entry again.
  const engine::SpriteRef sprite = info->spThumbnailRef;
  if (!sprite.RuntimeKeyIsValid()) co_return;
  // This must come before Next: it invalidates the tickets, so a ticket taken earlier would make
  // this load stale from its start.
  ReleaseThumbnail();
  const uint64_t ticket = thumbnailGeneration_.Next();
  auto handle = engine::Content::LoadAssetAsync<engine::Asset>(sprite.Key());
  co_await engine::Await::Completion(handle.AsTask());
  // A newer load, an exit or a re-entry came meanwhile: this picture is stale.
  if (!thumbnailGeneration_.IsCurrent(ticket)) {
    handle.Release();
    co_return;
  }
  // Stored before the screen and status tests, so ReleaseThumbnail also frees a handle whose load
  // failed or whose picture was not shown.
  thumbnailHandle_ = handle;
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui || ui->CurrentScreen() != this) co_return;
  if (handle.Status() == engine::AsyncStatus::Succeeded) {
    if (imgMoto) imgMoto->sprite = sprite;
  } else {
    engine::Log::Error("Failed to load thumbnail for vehicle ID '" + vehicleID + "'.");
  }
}

void UIMainMenu::GoToGameplay() {
  hooks::PlayClickSfx();
  const CategoryKind kind = CurrentCategoryKind();
  // The lock is tested before the ad and the race start, so a refused play triggers neither.
  if (kind == CategoryKind::Elite && ShowGameModeBlockedPopUpEliteModeIfNeeded()) return;
  if (kind == CategoryKind::League && ShowGameModeBlockedPopUpLeagueModeIfNeeded()) return;
  // Captures nothing and looks up the manager and the UI when it runs, so it can serve as the ad's
  // callback even if this menu has gone by then.
  auto play = [] {
    if (ManagerGameplay* manager = ManagerGameplay::Instance()) manager->StartGameplay(true);
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIStartCountdown>());
  };
  if (AdControlRow().interstitialWhenPlay && hooks::AdsManagerExists()) {
    hooks::ShowInterstitial(play);
    return;
  }
  play();
}

bool UIMainMenu::ShowGameModeBlockedPopUpEliteModeIfNeeded() { return ShowLockedPopUp(CategoryKind::Elite); }
bool UIMainMenu::ShowGameModeBlockedPopUpLeagueModeIfNeeded() { return ShowLockedPopUp(CategoryKind::League); }

// True means play is refused. That holds even without a UI system to show the pop-up, so a locked
// race can't start for lack of one.
bool UIMainMenu::ShowLockedPopUp(CategoryKind kind) {
  const LockedTexts texts = LockedPopupTexts(kind, CurrentLockInputs());
  if (texts.title.empty()) return false;
  // The pop-up's actions run after this call has returned, so they hold a Ref and test it instead
  // of capturing this.
  engine::Ref<UIMainMenu> self(this);
  UIGameModeLockedEntry entry(
      texts.title, texts.description, [] { OpenMainMenu(); },
      [self] {
        if (!self) return;
        // The switch to career comes first because GoToGameplay reads the category again; if that
        // were still the locked one, the pop-up would come straight back.
        if (self->playlistTab) self->playlistTab->SetCareerMode();
        ManagerGameplay* manager = ManagerGameplay::Instance();
        if (!manager) return;
        TaskTools::Forget(manager->ResetGameplay([self] {
          if (self) self->GoToGameplay();
        }));
      });
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIGameModeLocked>(std::move(entry)));
  return true;
}

void UIMainMenu::Button_GoToGarage() {
  if (VehicleCount() <= 1) return;
  hooks::PlayClickSfx();
  ProgressionData* progression = Progression();
  OpenGarageByName(progression ? progression->SelectedVehicleID() : std::string());
}

void UIMainMenu::Button_Settings() {
  hooks::PlayClickSfx();
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui) return;
  // Settings returns to this same menu object, provided it still exists when the back action runs.
  engine::Ref<UIMainMenu> self(this);
  TaskTools::Forget(ui->SetScreen<UISettings>(UI::BackAction([self] {
    if (UI::UISystem* u = UI::UISystem::Instance(); u && self) u->SetScreen(self.get());
  })));
}

void UIMainMenu::Button_GoToStore() {
  const EndOfRaceServices& services = EndOfRaceServices::Get();
  if (!services.StoreOffered()) return;
  // The store gets the way back as a callback, which looks up the UI system anew and needs nothing
  // from this menu object.
  services.openStore([] { OpenMainMenu(); });
}

// ---- locked category pop-up

void UIGameModeLocked::EnterScreen(UIGameModeLockedEntry entry) {
  // Kept beyond the entry, which ends with this call, so that Back() can run the same action as
  // the back button.
  backAction_ = entry.backAction;
  if (btnBack) {
    // The pop-up can be entered again with another entry; without the removal, one press would
    // also run the actions of earlier entries.
    btnBack->onClick.RemoveAllListeners();
    if (entry.backAction) btnBack->onClick.AddListener(entry.backAction);
  }
  if (btnContinue) {
    btnContinue->onClick.RemoveAllListeners();
    if (entry.continueAction) btnContinue->onClick.AddListener(entry.continueAction);
  }
  if (txtTitle) txtTitle->text = entry.title;
  if (txtDescription) txtDescription->text = entry.description;
  SelectFirstButton(this);
}

// The cancel input (Escape, the gamepad's back) takes the pop-up's back way.
void UIGameModeLocked::Back() {
  if (backAction_) backAction_();
}

}  // namespace game
