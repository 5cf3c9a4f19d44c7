/*
 * Lets the race screens and the booster gauge reach the current rider's booster without knowing
 * the rider. One adapter implements both interfaces and forwards each call to the Booster.
 * ConnectRiderBooster installs lookups that go through CurrentView every time.
 */
#include "game/screens/rider_booster_link.h"

#include "game/race/booster.h"
#include "game/race/player_controller.h"
#include "game/screens/race_booster.h"
#include "game/screens/ui_booster.h"

namespace game {

namespace {

class RiderBoosterView : public RaceBooster, public BoosterGaugeSource {
 public:
  // Not owned. The methods below use it unchecked, so call them only on a view that CurrentView
  // has just returned.
  Booster* booster = nullptr;
  float Fill() const override { return booster->Fill(); }
  bool IsActive() const override { return booster->IsActive(); }
  void ActivateBooster() override { booster->ActivateBooster(); }
  void SetMaxFill() override { booster->SetMaxFill(); }
  std::string GetBoosterType() const override { return std::string(booster->GetBoosterType()); }
  engine::Event<>& OnActivate() override { return booster->OnActivate; }
  engine::Event<>& OnMaxFill() override { return booster->OnMaxFill; }
};

// The single view is pointed at the present rider's booster on each call, so ask again instead of
// keeping the pointer. Null means no rider or no booster.
RiderBoosterView* CurrentView() {
  static RiderBoosterView view;
  PlayerController* rider = PlayerController::Instance();
  view.booster = rider ? rider->booster() : nullptr;
  return view.booster ? &view : nullptr;
}

}  // namespace

void ConnectRiderBooster() {
  // Both hooks return the same object, each through its own base class.
  RaceBoosterLink::current = []() -> RaceBooster* { return CurrentView(); };
  UIBooster::FindBooster = []() -> BoosterGaugeSource* { return CurrentView(); };
}

}  // namespace game
