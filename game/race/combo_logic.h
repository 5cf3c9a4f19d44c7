#pragma once
// Overtake combos: overtakes that follow each other within a time window.
//
// Each overtake (either side) refills the window to chainMaxTime and raises Multiplier by one.
// Update, run by the rider with the scaled frame time while the race runs, drains the window;
// only a remainder below 0 breaks the chain (Multiplier 0, window 0), so a frame that empties it
// exactly keeps the chain. A continue (PlayerResurrect) refills the window and keeps the
// multiplier; a race reset (GameReset) or a crash (VehicleCrash) breaks the chain at once.
//
// Invariants: 0 <= chainTimer <= chainMaxTime after every operation; Multiplier is 0 whenever the
// chain is broken; ChainTimerPercentage is in 0..1 (0 for a window of length 0).
//
// One ComboLogic lives per rider; its subscriptions are tokens it owns, released with it. The
// race it hears is replaced (ConnectRace) whenever the rider is connected to a race; the earlier
// race's subscriptions are dropped first, so nothing is heard twice.
#include "engine/core/event.h"
#include "game/race/game_mode.h"

namespace game {

class ComboLogic {
 public:
  // `player` gives the overtake and crash events, `race` the continue and reset events; either
  // may be null (its events are then not heard). A negative window counts as 0.
  ComboLogic(RiderEvents* player, float chainMaxTime, RaceEvents* race);
  ComboLogic(const ComboLogic&) = delete;
  ComboLogic& operator=(const ComboLogic&) = delete;

  // Hears the continue and reset events of `race` (null: none) instead of the earlier race's.
  void ConnectRace(RaceEvents* race);

  void Update(float deltaTime);
  int Multiplier() const { return multiplier_; }
  // The share of the window left: 1 right after an overtake, 0 when broken.
  float ChainTimerPercentage() const;
  float chainMaxTime() const { return chainMaxTime_; }
  float chainTimer() const { return chainTimer_; }

  void OnOvertake();
  void ResetChainTimer();
  void ResetAll();

 private:
  float chainMaxTime_;
  float chainTimer_ = 0.f;
  int multiplier_ = 0;
  engine::SubscriptionSet riderSubscriptions_;
  engine::SubscriptionSet raceSubscriptions_;
};

}  // namespace game
