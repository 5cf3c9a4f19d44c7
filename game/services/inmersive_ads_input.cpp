/*
 * Turns a mouse press or the release of a touch into a ray that can set off an in-world ad.
 * LateUpdate picks the screen point and drops those over the UI, ScreenPointToRay converts it with
 * the camera's matrices, and CastAt looks for a placement along the ray. The touch fields carry
 * one touch from its start to its release across frames.
 */
#include "game/services/inmersive_ads_input.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/layers.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/ui/event_system.h"
#include "sdk/inworld_ads.h"

namespace game {

void InmersiveAdsInput::Awake() {
  if (instance_ && instance_ != this) {
    duplicate_ = true;
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
  engine::World::DontDestroyOnLoad(gameObject());
  layer = engine::Layers::GetMask({"InmersiveAds"});
}

void InmersiveAdsInput::OnDestroy() {
  // Only the registered handler clears instance_; the end of a duplicate leaves the kept one in
  // place.
  if (!duplicate_ && instance_ == this) instance_ = nullptr;
}

void InmersiveAdsInput::LateUpdate() {
  if (!cam) return;
  if (engine::InputDevice* mouse = engine::Input::Current(engine::DeviceKind::Mouse);
      mouse && mouse->WasPressedThisFrame("leftButton")) {
    const glm::vec3 at = mouse->Read(mouse->FindControl("position"));
    if (!IsOverUI(glm::vec2(at))) CastAt(glm::vec2(at));
    // A press over the UI returns here as well, so the touch state is not advanced in a frame with
    // a mouse press.
    return;
  }
  engine::InputDevice* touch = engine::Input::Current(engine::DeviceKind::Touchscreen);
  if (!touch) return;
  const glm::vec2 position = glm::vec2(touch->Read(touch->FindControl("primaryTouch/position")));
  if (touch->WasPressedThisFrame("primaryTouch/press")) {
    activeTouchId = touch->id();
    lastTouchPosition = position;
    touchStartedInsideApp = true;
  } else if (touch->IsPressed("primaryTouch/press") && touch->id() == activeTouchId) {
    lastTouchPosition = position;
  } else if (touch->WasReleasedThisFrame("primaryTouch/press")) {
    // The cast uses the position stored while the touch was down, not the one read in the release
    // frame.
    if (touchStartedInsideApp && touch->id() == activeTouchId && !IsOverUI(lastTouchPosition))
      CastAt(lastTouchPosition);
    touchStartedInsideApp = false;
    activeTouchId = -1;
  }
}

bool InmersiveAdsInput::IsOverUI(glm::vec2 screenPoint) {
  return engine::EventSystem::current() && !engine::UiRaycast::RaycastAll(screenPoint).empty();
}

void InmersiveAdsInput::ScreenPointToRay(const engine::Camera& camera, glm::vec2 screenPoint, glm::vec3& origin,
                                         glm::vec3& direction) {
  // At least 1 pixel, so that an empty viewport does not divide by zero below.
  const float w = float(std::max(camera.pixelWidth(), 1));
  const float h = float(std::max(camera.pixelHeight(), 1));
  // Maps pixels to -1..1 and flips y, which grows downwards on screen: in a 200 by 100 view, point
  // (50, 25) becomes (-0.5, 0.5).
  const glm::vec2 ndc(2.f * screenPoint.x / w - 1.f, 1.f - 2.f * screenPoint.y / h);
  const glm::mat4 inv = glm::inverse(camera.projectionMatrix() * camera.worldToCameraMatrix());
  glm::vec4 nearPoint = inv * glm::vec4(ndc, -1.f, 1.f);
  glm::vec4 farPoint = inv * glm::vec4(ndc, 1.f, 1.f);
  // The inverse projection leaves a w other than 1, so both points must be divided by it before
  // they are positions in the world.
  nearPoint /= nearPoint.w;
  farPoint /= farPoint.w;
  origin = glm::vec3(nearPoint);
  direction = glm::normalize(glm::vec3(farPoint) - origin);
}

bool InmersiveAdsInput::CastAt(glm::vec2 screenPoint) {
  engine::Camera* camera = cam.get();
  if (!camera) return false;
  glm::vec3 origin, direction;
  ScreenPointToRay(*camera, screenPoint, origin, direction);
  auto hit = engine::Physics::Raycast(origin, direction, kMaxDistance, layer, engine::QueryTriggerInteraction::Collide);
  // Only the one hit returned is examined: a collider without a placement ends the cast, and
  // nothing behind it is tried.
  if (!hit || !hit->collider || !hit->collider->gameObject()) return false;
  auto* placement = hit->collider->gameObject()->GetComponent<sdk::InworldAdPlacement>();
  if (!placement) return false;
  placement->Interact();
  return true;
}

}  // namespace game
