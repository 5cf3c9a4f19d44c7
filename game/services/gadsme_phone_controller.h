#pragma once
// The ad phone on the rider's bike: one in-world ad placement on show at a time.
//
// GadsmePhoneController sits on the phone's root; `priorityPlacements` are its placements (its
// children, one per ad format) in the order they are tried. On its first frame it subscribes to
// the service's loaded, failed and no-ad answers, hides every placement but the first and shows
// that one (object on, its renderer handed to the rider), then waits for an answer.
//
// While it waits, the frame's scaled time counts (a slowed game waits longer in real time); at
// `waitingTimeout` seconds the placement is given up ("[GADSME] Placement: <format> load
// timeout") and the next one shown, and the wait starts again, so without any answer the phone
// cycles through the list every `waitingTimeout` seconds. Answers count only for the placement
// on show: loaded ends the wait and keeps it; failed or no ad moves on at once. A move hides the
// shown placement (object off, renderer taken from the rider), takes the next one (after the
// last, the first; a list of one moves to itself) and sends "gadsme_backfill" with both formats.
//
// The rider is reached through PlayerController::Instance() when there is one; a placement
// without a renderer hands the rider nothing. An empty list shows nothing and waits for nothing.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "sdk/inworld_ads.h"

namespace engine {
class Renderer;
}

namespace game {

class GadsmePhoneController : public engine::Component {
 public:
  std::vector<engine::Ref<sdk::InworldAdPlacement>> priorityPlacements;
  float waitingTimeout = 10.f;

  sdk::InworldAdPlacement* currentPlacement() const { return currentPlacement_.get(); }
  int currentPriority() const { return currentPriority_; }
  bool waitingToLoad() const { return waitingToLoad_; }
  float waitingTimer() const { return waitingTimer_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnLoaded(sdk::InworldAdPlacement* placement);
  void OnFailed(sdk::InworldAdPlacement* placement);
  void SwitchToNext();
  void Show(sdk::InworldAdPlacement* placement);
  void Hide(sdk::InworldAdPlacement* placement);
  static engine::Renderer* RendererOf(sdk::InworldAdPlacement* placement);

  engine::Ref<sdk::InworldAdPlacement> currentPlacement_;
  int currentPriority_ = 0;
  bool waitingToLoad_ = false;
  float waitingTimer_ = 0.f;
  engine::Subscription loaded_, failed_, noAd_;
};

}  // namespace game
