#pragma once
// Graphics: the drawn elements of the UI (UiImage, RawImage, Text) and the painter they draw on.
//
// A Graphic is a component beside a RectTransform. It has a colour and raycastTarget (whether
// pointer ray casts can hit it: only graphics are hit, never bare rectangles). Selectables tint
// their target graphic through `tint` (multiplied with `color` when drawn, never saved). The
// drawn alpha is color.a * tint.a * the canvas groups' alpha.
//
// Drawing goes through a UiPainter in screen pixels (y down), so the same code draws with ImGui
// in the window and into a recording painter in headless tests. Drawing allocates nothing in a
// steady frame: polygons go through scratch buffers, and a Text keeps its last layout and lays
// out again only when its text, size, box or style changed (a plain one-line text, such as a
// changing number, is laid out again in place, reusing the layout's storage). Radial fills
// still build their polygons each time they are drawn.
//
// UiImage ("Image" in templates; engine::Image is the pixel block of image.h): a sprite (or a plain colour without one)
// filling the rectangle, or with type Filled a part of it: Horizontal / Vertical (fillOrigin 0 = left or bottom, 1 =
// right or top) or Radial90 / Radial180 / Radial360 (by angle in the rectangle's normalised space, from the origin
// given by fillOrigin, clockwise or not); fillAmount is clamped to 0..1, and 0 draws nothing. preserveAspect keeps the
// sprite's aspect ratio, centred. RawImage: any texture (a render texture) with a uvRect (x, y, w, h in 0..1). Text:
// rich text (see text_layout.h) laid out in the rectangle; sizes are canvas units.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/sprite.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"

namespace engine {

// A texture the painter can draw: for the window, a GL texture name.
struct UiTexture {
  uintptr_t id = 0;
  int width = 0, height = 0;
  bool valid() const { return id != 0; }
};

class UiPainter {
 public:
  virtual ~UiPainter() = default;
  // A convex polygon (a fan from the first point) in screen pixels; without a texture, solid.
  // The points and uvs are only read during the call (callers pass scratch buffers).
  virtual void Polygon(std::span<const glm::vec2> points, std::span<const glm::vec2> uvs, const Color& color,
                       const UiTexture* texture) = 0;
  // One run of text with its glyph box's top-left at `topLeft`.
  virtual void Text(const std::string& utf8, glm::vec2 topLeft, float pixelSize, bool bold, const Color& color) = 0;
  virtual void PushClip(const UiRect& screenRect) = 0;
  virtual void PopClip() = 0;
  // The texture and uv rectangle (u0, v0, u1, v1; v down) of a sprite; false when unknown.
  virtual bool ResolveSprite(const SpriteRef& sprite, UiTexture& texture, glm::vec4& uv) { return false; }
};

// What the tree walk knows of an element when it draws or hits it.
struct UiElement {
  GameObject* go = nullptr;
  RectTransform* rt = nullptr;
  class Graphic* graphic = nullptr;
  UiRect screen;              // pixels, y down
  glm::vec2 pixelScale{1.f};  // screen pixels per canvas unit here
  GroupState group;
  bool clipped = false;
  UiRect clip;
  int depth = 0;
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  Color tint = Color::White();

  Color DrawColor(const UiElement& e) const;
  virtual void Draw(UiPainter& painter, const UiElement& e) const {}
  // True when a ray cast at this screen point may hit this graphic (inside its rectangle).
  virtual bool HitTest(glm::vec2 screen, const UiElement& e) const { return e.screen.Contains(screen); }
};

class UiImage : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  SpriteRef sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  float fillAmount = 1.f;
  bool fillClockwise = true;
  bool preserveAspect = false;

  void Draw(UiPainter& painter, const UiElement& e) const override;
};

// The filled part of a rectangle as a convex polygon (a fan from point 0) in normalised
// coordinates (0..1, y up); empty when nothing shows. Radial fills with more than 180 degrees
// are not convex and come back as several polygons.
std::vector<std::vector<glm::vec2>> FillPolygons(UiImage::FillMethod method, int origin, float amount, bool clockwise);
bool PolygonsContain(const std::vector<std::vector<glm::vec2>>& polys, glm::vec2 p);

class RawImage : public Graphic {
 public:
  UiTexture texture;  // set from code (a render texture)
  glm::vec4 uvRect{0.f, 0.f, 1.f, 1.f};
  void Draw(UiPainter& painter, const UiElement& e) const override;
};

class Text : public Graphic {
 public:
  enum class FontStyle { Normal, Bold };
  std::string text;
  float fontSize = 36.f;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wrap = true;  // false: lines run past the right edge
  float lineSpacing = 1.f;
  bool autoSize = false;  // largest size in [fontSizeMin, fontSizeMax] that fits
  float fontSizeMin = 10.f;
  float fontSizeMax = 72.f;

  // Raised with the link id when a pointer clicks a <link> span of this text.
  Event<const std::string&> onLinkClick;

  // The size used for drawing (fontSize, or the fitted one with autoSize).
  float EffectiveFontSize() const;
  TextLayout Layout() const;
  TextLayout LayoutAt(float width, float height, float size) const;
  // Height of the text laid out at this width (canvas units).
  float PreferredHeightAt(float width) const;
  // Width of the text on one line per paragraph.
  float PreferredWidth() const;
  // The link id under a screen point, or empty.
  std::string LinkAt(glm::vec2 screen) const;

  void Draw(UiPainter& painter, const UiElement& e) const override;

 private:
  TextRuns Runs(float size) const;
  // The layout Draw uses, laid out again only when something it depends on changed.
  const TextLayout& DrawLayout() const;

  struct LayoutCache {
    bool valid = false;
    std::string text;
    float fontSize = 0.f, fontSizeMin = 0.f, fontSizeMax = 0.f, lineSpacing = 0.f;
    float width = 0.f, height = 0.f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = false, wrap = false, autoSize = false;
    Color color;
    TextLayout layout;
  };
  mutable LayoutCache cache_;
};

}  // namespace engine
