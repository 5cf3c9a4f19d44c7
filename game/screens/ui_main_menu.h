#pragma once
// UIMainMenu: the hub between races — the stage, the selected vehicle (name, top speed,
// thumbnail) with its booster's colours, the category tabs, the booster gauge, and the play,
// garage, settings and store buttons.
//
// Entry re-reads the progression record. On the very first run (tutorial not completed, no
// interstitial before play) it starts the first race at once and shows nothing. Otherwise it
// turns the menu input on and selects the first button (lime outline), shows "STAGE {n}", the
// booster gauge (ads only), refreshes the tabs and the vehicle panel.
//
// Play refuses a locked elite or league race with UIGameModeLocked (back: the menu; continue:
// the career tab, a race reset, then play again), else starts a fresh race and the countdown.
// The vehicle thumbnail loads late: each load takes a generation ticket, and a load that
// finishes after a newer load, an exit or a re-entry is released without painting.
// Back does nothing: the menu has no back step.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/content.h"
#include "engine/ui/ui.h"
#include "game/core/config/content_refs.h"
#include "game/screens/category_tabs.h"
#include "game/screens/menu_links.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIBooster;
class UIBoosterDecorator;

struct UIGameModeLockedEntry {
  std::string title;
  std::string description;
  std::function<void()> backAction;
  std::function<void()> continueAction;
  UIGameModeLockedEntry() = default;
  UIGameModeLockedEntry(std::string t, std::string d, std::function<void()> back, std::function<void()> cont)
      : title(std::move(t)), description(std::move(d)), backAction(std::move(back)), continueAction(std::move(cont)) {}
};

// The locked pop-up's texts (title, description); empty title when the category is playable.
struct LockedTexts {
  std::string title;
  std::string description;
};
LockedTexts LockedPopupTexts(CategoryKind kind, const LockInputs& in);

class UIMainMenu : public UI::UIScreen<> {
 public:
  // Authored.
  engine::Ref<UIBooster> uiBooster;
  engine::Ref<UIBoosterDecorator> boosterDecorator;
  engine::Ref<GameCategoryTab> playlistTab;
  engine::Ref<engine::GameObject> playlistTabBG;
  engine::Ref<engine::GameObject> garageButton;
  engine::Ref<engine::UiImage> imgMoto;
  engine::Ref<engine::Text> txtMotoName;
  engine::Ref<engine::Text> txtTopSpeed;
  engine::Ref<engine::Text> txtStage;
  AudioClipRef musicClip;

  void EnterScreen() override;
  void ExitScreen() override;
  void UpdateScreen() override;
  void Back() override {}

  void GoToGameplay();
  void Button_Play() { GoToGameplay(); }
  void Button_GoToGarage();
  void Button_Settings();
  void Button_GoToStore();
  engine::Task<void> SetVehicleInfo(std::string vehicleID);
  bool ShowGameModeBlockedPopUpEliteModeIfNeeded();
  bool ShowGameModeBlockedPopUpLeagueModeIfNeeded();

  // Tests: the thumbnail currently held, and the load tickets.
  bool HoldsThumbnail() const { return thumbnailHandle_.IsValid(); }
  const LoadGeneration& ThumbnailGeneration() const { return thumbnailGeneration_; }

 private:
  bool ShowLockedPopUp(CategoryKind kind);
  void ReleaseThumbnail();
  engine::AsyncHandle<std::shared_ptr<engine::Asset>> thumbnailHandle_;
  LoadGeneration thumbnailGeneration_;
};

class UIGameModeLocked : public UI::UIScreenOneParam<UIGameModeLockedEntry> {
 public:
  engine::Ref<engine::Button> btnBack;
  engine::Ref<engine::Button> btnContinue;
  engine::Ref<engine::Text> txtTitle;
  engine::Ref<engine::Text> txtDescription;

  void EnterScreen(UIGameModeLockedEntry entry) override;
  void Back();
  // The buttons' template calls (the entry's actions are their listeners).
  void Button_Back() {}
  void Button_Continue() {}

 private:
  std::function<void()> backAction_;
};

}  // namespace game
