#pragma once
// The cheat panel (see dev_tools.h): add soft currency, jump to a career or elite level, own
// every vehicle, fill the booster, force the race won or lost, and reset the whole progression
// (the cloud copy too). F4, or a touch of four fingers, shows and hides it.
//
// Win and lose can be pressed only while the race is on or starting (the HUD or the countdown
// is the current screen); the level can be set anywhere but in the garage. Every command needs
// its pieces (save manager, progression record, configuration, rider, booster, race manager):
// without one it logs "[Chetos] ... is not ready" and does nothing.
#include <memory>
#include <string>

#include "engine/core/object.h"

namespace game {

class ProgressionData;
class ManagerGameplay;
class RaceBooster;

class Chetos : public engine::Component {
 public:
  int currencyAmount = 10000;
  // The two number fields: career and elite stage numbers, from 1.
  std::string inputField_level;
  std::string inputField_levelElite;

  void Button_AddCurrency() { AddCurrency(currencyAmount); }
  // Currency = max(0, currency + amount), in 64 bits, at most the largest balance.
  void AddCurrency(int amount);
  void Button_SetLevel();
  void Button_SetEliteLevel();
  void Button_UnlockAllVehicles();
  void Button_FillBooster();
  void Button_ForceWin();
  void Button_ForceLose();
  void Button_DeleteCloud();
  void Button_Close() { shown_ = false; }

  // True on the first frame four or more touches are down (once per four-finger touch).
  bool FourFingerTouchStartedThisFrame();
  // The index clamped into the career levels, or max(0, index) without them.
  static int ClampLevelIndex(int levelIndex);

  bool shown() const { return shown_; }
  void SetShown(bool shown) { shown_ = shown; }
  bool InstaButtonsInteractable() const;
  bool LoadLevelInteractable() const;

 protected:
  void Awake() override;
  void Update() override;
  void OnGUI() override;

 private:
  bool TryGetProgressionData(std::shared_ptr<ProgressionData>& out) const;
  bool TryGetBooster(RaceBooster*& out) const;
  bool TryGetGameplay(ManagerGameplay*& out) const;
  void ResetToMainMenu(ManagerGameplay* gameplay);

  bool shown_ = false;
  bool wasFourFingersTouching_ = false;
};

}  // namespace game
