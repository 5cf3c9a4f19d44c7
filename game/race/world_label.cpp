/*
 * Shows text at a point in the world by drawing it on a screen canvas of its own. Awake builds the
 * canvas and a disabled text, and each LateUpdate projects the object's position to pixels, then
 * copies the public text settings across, so a changed setting shows at the next projection. When
 * the point cannot be shown, Hide disables the text until a later projection succeeds.
 */
#include "game/race/world_label.h"

#include "engine/render/components.h"

namespace game {

void WorldLabel::Awake() {
  auto* canvasGo = engine::GameObject::Create("WorldLabelCanvas", &transform());
  canvasGo->layer = gameObject()->layer;
  canvasGo->AddComponent<engine::RectTransform>();
  auto* canvas = canvasGo->AddComponent<engine::Canvas>();
  // Canvas units are screen pixels: the projection below works in pixels.
  canvas->scaleMode = engine::Canvas::ScaleMode::ConstantPixelSize;
  canvas->scaleFactor = 1.f;
  canvas->sortingOrder = sortingOrder;
  canvasObject_ = canvasGo;

  auto* textGo = engine::GameObject::Create("Text", &canvasGo->transform());
  auto* rt = textGo->AddComponent<engine::RectTransform>();
  // Anchored to the canvas's lower left corner with a central pivot, so anchoredPosition is the
  // text's centre in pixels.
  rt->anchorMin = rt->anchorMax = {0.f, 0.f};
  rt->pivot = {0.5f, 0.5f};
  rect_ = rt;
  auto* t = textGo->AddComponent<engine::Text>();
  t->raycastTarget = false;
  t->SetEnabled(false);
  label_ = t;
}

void WorldLabel::OnDestroy() {
  if (canvasObject_) engine::World::Destroy(canvasObject_.get());
}

void WorldLabel::LateUpdate() { Project(engine::Camera::main(), engine::Canvas::ScreenSize()); }

void WorldLabel::Hide() {
  visible_ = false;
  pixelsPerMetre_ = 0.f;
  if (label_) label_->SetEnabled(false);
}

void WorldLabel::Project(const engine::Camera* camera, glm::ivec2 screen) {
  if (!label_ || !rect_) return;
  if (!camera || screen.x <= 0 || screen.y <= 0) {
    Hide();
    return;
  }
  const glm::mat4 proj = camera->projectionMatrix(float(screen.x) / float(screen.y));
  const glm::vec4 clip = proj * camera->worldToCameraMatrix() * glm::vec4(transform().position(), 1.f);
  // clip.w is the distance in front of the camera along its view.
  if (clip.w <= camera->nearClipPlane || clip.w > maxDistance) {
    Hide();
    return;
  }
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // y is flipped to count down from the top: on a 1920 x 1080 screen the view's centre gives (960,
  // 540) and its top edge y = 0.
  screenPoint_ = {(ndc.x * 0.5f + 0.5f) * float(screen.x), (0.5f - ndc.y * 0.5f) * float(screen.y)};
  // With a 90 degree vertical field of view proj[1][1] is 1, so at 10 m a 1080 pixel high screen
  // gives 54 pixels per metre.
  pixelsPerMetre_ = proj[1][1] * float(screen.y) * 0.5f / clip.w;

  engine::Text* t = label_.get();
  t->text = text;
  t->fontSize = fontSize * kUnitsPerMetre;
  t->fontStyle = fontStyle;
  t->alignment = alignment;
  t->lineSpacing = lineSpacing;
  t->color = color;
  t->wrap = false;
  rect_->sizeDelta = size * kUnitsPerMetre;
  // The anchor is at the bottom, so y is turned back to count upwards.
  rect_->anchoredPosition = {screenPoint_.x, float(screen.y) - screenPoint_.y};
  // Cancels the kUnitsPerMetre used for font and box size, so one metre covers pixelsPerMetre_
  // pixels.
  const float k = pixelsPerMetre_ / kUnitsPerMetre;
  rect_->transform().localScale = {k, k, 1.f};
  t->SetEnabled(true);
  visible_ = true;
}

}  // namespace game
