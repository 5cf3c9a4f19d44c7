#pragma once
// Taps and clicks on in-world ads.
//
// InmersiveAdsInput is the one tap handler of the run: the first one made becomes Instance()
// and is kept across scene loads; a later copy destroys its own object. After every frame's
// updates (LateUpdate), while a camera is set (`cam`):
//   - a left mouse press this frame, not over the UI, is cast at the mouse position;
//   - otherwise the touchscreen's primary touch: its start remembers the touch's id (the
//     touchscreen's device id) and position; while it stays down the position follows it; on
//     its release the remembered position is cast, if the touch started here with the same id
//     and that position is not over the UI (a touch that ends over a button opens nothing).
// "Over the UI" is: there is a UI event system and its ray cast at the point hits an element.
// A cast is a ray from `cam` through the point, at most kMaxDistance long, against the
// "InmersiveAds" layer only (trigger colliders included); the first hit's placement, if its
// object has one, is asked to Interact.
#include <glm/glm.hpp>

#include <cstdint>

#include "engine/core/object.h"

namespace engine {
class Camera;
}

namespace game {

class InmersiveAdsInput : public engine::Component {
 public:
  static constexpr float kMaxDistance = 1000.f;

  static InmersiveAdsInput* Instance() { return instance_; }

  engine::Ref<engine::Camera> cam;
  uint32_t layer = 0;
  int activeTouchId = -1;
  glm::vec2 lastTouchPosition{0.f};
  bool touchStartedInsideApp = false;

  void SetCamera(engine::Camera* camera) { cam = camera; }
  // Casts at a screen point (pixels, y down); true when a placement was asked to interact.
  bool CastAt(glm::vec2 screenPoint);
  static bool IsOverUI(glm::vec2 screenPoint);
  // The ray through a screen point of `camera` (origin on the near plane, unit direction).
  static void ScreenPointToRay(const engine::Camera& camera, glm::vec2 screenPoint, glm::vec3& origin,
                               glm::vec3& direction);

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static inline InmersiveAdsInput* instance_ = nullptr;
  bool duplicate_ = false;
};

}  // namespace game
