/*
 * Turns the ad service's answers and a frame timer into moves along the priority list. Start shows
 * the first placement; after that currentPlacement_ changes only in SwitchToNext, which Update
 * calls on a time-out and OnFailed on a refusal. Show and Hide switch the object and keep the
 * rider's set of renderers in step with it.
 */
#include "game/services/gadsme_phone_controller.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/components.h"
#include "game/race/player_controller.h"
#include "game/services/gadsme_events.h"

namespace game {

void GadsmePhoneController::Start() {
  // The handlers capture a bare `this`, which is why OnDestroy resets all three subscriptions.
  loaded_ = sdk::InworldAds::PlacementLoaded().Subscribe([this](sdk::InworldAdPlacement* p) { OnLoaded(p); });
  failed_ = sdk::InworldAds::PlacementFailed().Subscribe([this](sdk::InworldAdPlacement* p) { OnFailed(p); });
  noAd_ = sdk::InworldAds::PlacementNoAd().Subscribe([this](sdk::InworldAdPlacement* p) { OnFailed(p); });
  currentPriority_ = 0;
  if (priorityPlacements.empty()) return;
  for (size_t i = 1; i < priorityPlacements.size(); ++i) Hide(priorityPlacements[i].get());
  currentPlacement_ = priorityPlacements[0];
  Show(currentPlacement_.get());
  waitingTimer_ = 0.f;
  waitingToLoad_ = true;
}

void GadsmePhoneController::OnDestroy() {
  loaded_.Reset();
  failed_.Reset();
  noAd_.Reset();
}

void GadsmePhoneController::Update() {
  if (!waitingToLoad_) return;
  waitingTimer_ += engine::Time::deltaTime();
  if (waitingTimer_ < waitingTimeout) return;
  sdk::InworldAdPlacement* shown = currentPlacement_.get();
  engine::Log::Warning("[GADSME] Placement: " + (shown ? shown->FormatName() : std::string()) + " load timeout");
  // waitingToLoad_ stays true through a time-out, so the next placement is timed as well, from
  // zero and without the overshoot of this frame.
  waitingTimer_ = 0.f;
  SwitchToNext();
}

void GadsmePhoneController::OnLoaded(sdk::InworldAdPlacement* placement) {
  if (!placement || placement != currentPlacement_.get()) return;
  waitingToLoad_ = false;
  waitingTimer_ = 0.f;
  engine::Log::Info("[GADSME] Placement loaded: " + placement->FormatName());
}

void GadsmePhoneController::OnFailed(sdk::InworldAdPlacement* placement) {
  if (!placement || placement != currentPlacement_.get()) return;
  engine::Log::Info("[GADSME] Placement failed: " + placement->FormatName());
  SwitchToNext();
  waitingTimer_ = 0.f;
  // A placement can fail after it has loaded, when the wait is already off; setting the flag here
  // starts the timing again for its successor.
  waitingToLoad_ = true;
}

void GadsmePhoneController::SwitchToNext() {
  if (priorityPlacements.empty()) return;
  sdk::InworldAdPlacement* previous = currentPlacement_.get();
  // Hiding must come before showing: in a list of one, previous and next are the same object, and
  // the reverse order would leave it switched off.
  Hide(previous);
  // With three placements, index 2 goes to (2 + 1) % 3 = 0. The empty-list return above keeps the
  // divisor from being zero.
  currentPriority_ = (currentPriority_ + 1) % int(priorityPlacements.size());
  currentPlacement_ = priorityPlacements[size_t(currentPriority_)];
  sdk::InworldAdPlacement* next = currentPlacement_.get();
  GadsmeEvents::Send("gadsme_backfill", GadsmeBackfillParams(next ? next->FormatName() : std::string(),
                                                             previous ? previous->FormatName() : std::string()));
  Show(next);
}

// Hide looks the renderer up after switching the object off, so the search has to reach inactive
// objects too.
engine::Renderer* GadsmePhoneController::RendererOf(sdk::InworldAdPlacement* placement) {
  if (!placement) return nullptr;
  return placement->gameObject()->GetComponentInChildren<engine::Renderer>(true);
}

void GadsmePhoneController::Show(sdk::InworldAdPlacement* placement) {
  if (!placement) return;
  placement->gameObject()->SetActive(true);
  engine::Renderer* r = RendererOf(placement);
  if (!r) return;
  PlayerController* rider = PlayerController::Instance();
  // A placement hidden while the rider blinked may have been left switched off.
  if (!rider || !rider->Blinking()) r->SetEnabled(true);
  if (rider) rider->AddRenderer(r);
}

void GadsmePhoneController::Hide(sdk::InworldAdPlacement* placement) {
  if (!placement) return;
  placement->gameObject()->SetActive(false);
  if (engine::Renderer* r = RendererOf(placement); r && PlayerController::Instance())
    PlayerController::Instance()->RemoveRenderer(r);
}

}  // namespace game
