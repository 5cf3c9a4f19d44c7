#pragma once
// A camera that shows the road waits for it.
//
// RoadView sits on a camera that shows the road (the chase camera of the main scene). While the
// road generator has no road laid (before the first reset has built one, while a reset rebuilds
// it, after a failed one, or with no road generator at all) the camera draws nothing of the
// world: its culling mask is 0, so the view is its background (and whatever screen is over it),
// never a bike in a void. Once a road is laid the camera draws the layers it was authored to draw
// again. It follows the generator's RoadReadyChanged, so the switch happens within the step that
// clears or lays the road, before that frame is drawn.
//
// Only the culling mask is RoadView's: the screens switch the camera on and off through its
// enabled flag, which RoadView leaves alone. Hidden from its Awake on; the generator is looked up
// at Start, when every object of the scene is awake.
#include <cstdint>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {
class Camera;
}

namespace game {

class RoadView : public engine::Component {
 public:
  // The camera draws the world now.
  bool Showing() const { return showing_; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Show(bool show);

  engine::Ref<engine::Camera> camera_;
  uint32_t authoredMask_ = 0xFFFFFFFFu;
  bool showing_ = true;
  engine::Subscription roadSubscription_;
};

}  // namespace game
