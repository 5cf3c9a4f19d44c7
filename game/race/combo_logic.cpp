/*
 * Keeps a timed overtake chain: rider and race events refill or clear the window and multiplier,
 * and Update drains the window each frame.
 */
#include "game/race/combo_logic.h"

#include <algorithm>

namespace game {

ComboLogic::ComboLogic(RiderEvents* player, float chainMaxTime, RaceEvents* race)
    : chainMaxTime_(std::max(0.f, chainMaxTime)) {
  if (player) {
    riderSubscriptions_ += player->OvertakeLeft().Subscribe([this] { OnOvertake(); });
    riderSubscriptions_ += player->OvertakeRight().Subscribe([this] { OnOvertake(); });
    riderSubscriptions_ += player->VehicleCrash().Subscribe([this] { ResetAll(); });
  }
  ConnectRace(race);
}

void ComboLogic::ConnectRace(RaceEvents* race) {
  // Cleared before the null check, so passing null disconnects the race. The rider's subscriptions
  // sit in their own set and stay.
  raceSubscriptions_.Clear();
  if (!race) return;
  raceSubscriptions_ += race->PlayerResurrect().Subscribe([this] { ResetChainTimer(); });
  raceSubscriptions_ += race->GameReset().Subscribe([this] { ResetAll(); });
}

void ComboLogic::Update(float deltaTime) {
  chainTimer_ -= deltaTime;
  // With 0.5 left, a step of 0.5 keeps the multiplier; a step of 0.75 leaves -0.25 and clears it.
  if (chainTimer_ < 0.f) {
    chainTimer_ = 0.f;
    multiplier_ = 0;
  }
}

float ComboLogic::ChainTimerPercentage() const {
  if (chainMaxTime_ <= 0.f) return 0.f;
  return chainTimer_ / chainMaxTime_;
}

void ComboLogic::OnOvertake() {
  chainTimer_ = chainMaxTime_;
  ++multiplier_;
}

void ComboLogic::ResetChainTimer() { chainTimer_ = chainMaxTime_; }

void ComboLogic::ResetAll() {
  chainTimer_ = 0.f;
  multiplier_ = 0;
}

}  // namespace game
