/*
 * Blanks a camera by zeroing its culling mask until the road generator reports a road, then
 * restores the authored mask.
 */
#include "game/world/road_view.h"

#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/world/world_generator.h"

namespace game {

void RoadView::Awake() {
  camera_ = gameObject()->GetComponent<engine::Camera>();
  if (!camera_) {
    engine::Log::Error("[WORLD] RoadView on '{0}' has no camera to hold back", gameObject()->name);
    return;
  }
  // Must be read before Show(false) overwrites the mask with 0.
  authoredMask_ = camera_->cullingMask;
  Show(false);
}

void RoadView::Start() {
  WorldGenerator* road = WorldGenerator::Instance();
  if (!road) return;
  roadSubscription_ = road->RoadReadyChanged.Subscribe([this](bool ready) { Show(ready); });
  // The event only reports changes, so the current state is read once too.
  Show(road->RoadReady());
}

void RoadView::OnDestroy() { roadSubscription_.Reset(); }

void RoadView::Show(bool show) {
  showing_ = show;
  if (camera_) camera_->cullingMask = show ? authoredMask_ : 0u;
}

}  // namespace game
