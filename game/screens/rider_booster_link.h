#pragma once
// Connects the race screens to the rider's booster: RaceBoosterLink::current (the HUD's booster
// button, the ActivateBooster action, the pause screen) and UIBooster::FindBooster (the gauge)
// answer a view of PlayerController::Instance()'s current booster, or null while the rider has
// none. The view looks the booster up on every call, so a vehicle change is seen at once.

namespace game {

// Sets both links. Done once at start-up (RegisterRaceScreenTypes).
void ConnectRiderBooster();

}  // namespace game
