#pragma once
// What the end-of-race screens reach outside themselves, each through a link a test may replace.
//
// The outside managers (ads, analytics, audio, games services) are not built yet: every call
// into them goes through the presence checks of screen_hooks.h, which answer "absent" today, so an ad offer is never
// shown, an interstitial is skipped, and no event or sound is sent. Nothing pretends to succeed.
//
// open: switches to one of the end-of-race destinations. Unset: the screen navigator; the garage
// is opened by its catalogue name, and while it is not built the main menu opens instead (so a
// race still ends somewhere); the rate-us destination logs "[UI] The switch to UIRateUs fails".
// openStore: opens the store with a back action. Unset: the store is not offered.
// openRaceHud: opens the race HUD after a continue (tests replace it). Unset: the HUD
// (UIGameplay) opens, which hands the controls back to the player.
#include <functional>
#include <string>

#include "game/screens/end_of_race_rules.h"
#include "game/screens/screen_hooks.h"

namespace game {

struct EndScreenRequest {
  EndScreen screen = EndScreen::None;
  std::string vehicleId;              // UIUnlockMotorbike, UIGarage
  int mapIndex = -1;                  // UIUnlockMap
  bool mustShowInterstitial = false;  // the unlock popups show it when they are left
  std::function<void()> then;         // UIRateUs: its back action
};

struct EndOfRaceServices {
  std::function<void(const EndScreenRequest&)> open;
  std::function<void(std::function<void()> back)> openStore;
  std::function<void()> openRaceHud;

  static EndOfRaceServices& Get();
  void Open(const EndScreenRequest& request) const;
  bool StoreOffered() const { return bool(openStore); }
  void OpenRaceHud() const;
};

}  // namespace game
