#pragma once
// The screens between a career win and the next menu.
//
// UINextMotorbike / UINextMap: a bar of the career stages between the previous unlock and the
// next vehicle (or environment) unlock; it fills by the stage just won, then the win results
// open. With the default timings the bar fills for 2.1 s, the glows end at 2.2 s and the
// results open at 3.2 s. The bar's numbers are ProgressBarFor (a table in the tests).
// UIUnlockMotorbike / UIUnlockMap: the vehicle or environment the stage just won unlocks; their
// button leads to the garage (the vehicle) or the main menu, after the interstitial when the
// results asked for one (there is no ads manager yet: it is skipped, never faked).
//
// Thumbnails load late: a load takes a generation ticket and paints only while the ticket is
// current; a load that finishes after an exit, a re-entry or a newer load is released at once
// (nothing is left held after the screen is left).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/sprite.h"
#include "engine/ui/ui.h"
#include "game/core/config/balance_records.h"
#include "game/screens/menu_links.h"
#include "game/ui/ui_screen.h"

namespace game {

// previous, next, current: career level indices plus one; from/to: the bar's start and end
// (0..1); the step texts "{done}/{span}" before and after the fill.
struct ProgressBar {
  int previous = 0, next = 0, current = 0;
  float from = 0.f, to = 0.f;
  std::string textFrom, textTo;
};
// levelIndex: the career index after the win; previousUnlock / nextUnlock: level indices.
ProgressBar ProgressBarFor(int levelIndex, int previousUnlock, int nextUnlock);

// The environment walk: the last row below L gives the previous unlock, the first row at or
// above L the next one (its index in `rowIndex`); -1 for `next` when there is none. With no row
// below L the bar starts at stage 1.
struct EnvironmentStep {
  int previousUnlock = 0;  // level index (the bar adds 1)
  int nextUnlock = -1;
  int rowIndex = -1;
};
EnvironmentStep EnvironmentStepFor(const std::vector<EnvironmentUnlockData>& rows, int levelIndex);

class UIProgressPopup : public UI::UIScreen<> {
 public:
  // Authored.
  engine::Ref<engine::Slider> sliderMoto;
  engine::Ref<engine::Slider> sliderBar;
  engine::Ref<engine::Text> txtCurrentStepOutline;
  engine::Ref<engine::Text> txtCurrentStepInline;
  engine::Ref<engine::Text> txtMotoName;
  engine::Ref<engine::UiImage> imgBgMoto;
  engine::Ref<engine::UiImage> imgFgMoto;
  engine::Ref<engine::CanvasGroup> cgMoto;
  std::vector<engine::Ref<engine::UiImage>> glowImgs;
  float animationTime = 2.f;
  float fadeInTime = 0.1f;
  float fadeOutTime = 0.1f;
  float scaleTextTime = 0.4f;
  float ferEndDelay = 0.7f;

  int current = 0, previous = 0, next = 0;

  void Back() override {}
  // The fill, then the win results.
  void SliderAnimations();

 protected:
  void ShowBar(const ProgressBar& bar);
  void SetStepTexts(const std::string& text);
  int TweenId() const { return int(InstanceId() & 0x7fffffff); }
  ProgressBar bar_;
};

class UINextMotorbike : public UIProgressPopup {
 public:
  void EnterScreen() override;
  void ExitScreen() override;
  engine::Task<void> SetVehicleInfo(std::string vehicleId);

 private:
  engine::AsyncHandle<std::shared_ptr<engine::Asset>> thumbnailHandle_;
  LoadGeneration generation_;
};

class UINextMap : public UIProgressPopup {
 public:
  std::vector<engine::SpriteRef> mapUnlockThumbnails;
  void EnterScreen() override;
};

class UIUnlockMap : public UI::UIScreenTwoParam<int, bool> {
 public:
  engine::Ref<engine::UiImage> imgMoto;
  std::vector<engine::SpriteRef> mapUnlockThumbnails;
  engine::Ref<engine::Text> txtName;
  bool mustShowInterstitial = false;

  void EnterScreen(int unlockMapIndex, bool mustShowInterstitial) override;
  void Back() { Button_GoMenu(); }
  void Button_GoMenu();
};

class UIUnlockMotorbike : public UI::UIScreenTwoParam<std::string, bool> {
 public:
  engine::Ref<engine::UiImage> imgMoto;
  engine::Ref<engine::Text> txtName;
  std::string motorbikeShown;
  bool mustShowInterstitial = false;

  void EnterScreen(std::string motorbike, bool mustShowInterstitial) override;
  void ExitScreen() override;
  void Back() { Button_GoToGarage(); }
  void Button_GoToGarage();
  engine::Task<void> LoadVehicleThumbnail(std::string vehicleId);

 private:
  engine::AsyncHandle<std::shared_ptr<engine::Asset>> thumbnailHandle_;
  LoadGeneration generation_;
};

}  // namespace game
