#pragma once
// A rich-text label that stands in the 3D world (the stage label on the start gate).
//
// The UI draws only on screen, so a WorldLabel keeps a small screen canvas of its own (a child
// object "WorldLabelCanvas" holding one Text) and, after every Update, projects its object's
// world position through the main camera: the text is centred on that screen point and scaled
// so that one line of `fontSize` metres at that distance is as tall on screen as it would be
// in the world. The text keeps the UI's rich-text tags (colour, bold, size) and font.
//
// Rules:
//   - The label faces the viewer (a billboard): only its position comes from the world.
//   - It is hidden while no camera draws to the screen, when its point lies behind the camera
//     or beyond `maxDistance` metres, and whenever its object is inactive (the canvas is a
//     child, so hiding the start gate hides its label).
//   - It draws under every screen canvas of the game (sortingOrder, default -10), since it
//     belongs to the world behind the HUD.
//   - The canvas is made on Awake; text and style changes show on the next frame.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {
class Camera;
}

namespace game {

class WorldLabel : public engine::Component {
 public:
  // Canvas units the label is laid out with per world metre (then scaled on screen).
  static constexpr float kUnitsPerMetre = 100.f;

  std::string text;
  float fontSize = 1.f;  // metres per line
  engine::Color color = engine::Color::White();
  engine::Text::FontStyle fontStyle = engine::Text::FontStyle::Bold;
  engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter;
  glm::vec2 size{8.f, 2.f};  // the layout box in metres
  float lineSpacing = 1.f;
  float maxDistance = 400.f;
  int sortingOrder = -10;

  // Where the label was last placed, in screen pixels (y down), and whether it shows.
  bool Visible() const { return visible_; }
  glm::vec2 ScreenPoint() const { return screenPoint_; }
  // Screen pixels per world metre at the label (0 while hidden).
  float PixelsPerMetre() const { return pixelsPerMetre_; }
  // The drawn Text (null before Awake).
  engine::Text* label() const { return label_.get(); }

  // Places the label for `camera` on a screen of `screen` pixels; hides it without a camera.
  void Project(const engine::Camera* camera, glm::ivec2 screen);

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Hide();

  engine::Ref<engine::GameObject> canvasObject_;
  engine::Ref<engine::RectTransform> rect_;
  engine::Ref<engine::Text> label_;
  bool visible_ = false;
  glm::vec2 screenPoint_{0.f};
  float pixelsPerMetre_ = 0.f;
};

}  // namespace game
