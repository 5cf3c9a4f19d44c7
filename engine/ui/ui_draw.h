#pragma once
// Drawing the UI with Dear ImGui, and the fonts and textures that takes.
//
// UiRenderer::Draw walks the UI trees in draw order (see event_system.h: UiTree) and has each
// element's graphic paint itself, clipped by its masks, onto a UiPainter. The ImGui painter
// draws into ImGui's background draw list: over the 3D scene, under every ImGui window (the
// developer tools). The frame loop calls DrawWithImGui inside the window's frame, after the
// renderer; each frame it takes the screen size from ImGui's display size, so canvases follow a
// resized window.
//
// Fonts: UiFonts::LoadIntoImGui adds DejaVu Sans and DejaVu Sans Bold at 36 and 72 pixels to
// ImGui's font atlas. It must run after the window has created ImGui and before its first
// frame (ImGui locks the atlas during a frame); without it text is drawn by scaling the
// window's font, legible but soft. A text run uses the smallest baked size at or above its
// pixel size (or the largest), scaled to the exact size, so drawn widths match the measured.
//
// Textures: a sprite's texture address is looked up in the content catalog (else taken as a
// path under the content folder), loaded from PNG once per GL context and kept. A named sprite
// "address#name" is a rectangle of an atlas listed in "<file without .png>.atlas.json":
// {"sprites": {"name": [x, y, w, h]}} in pixels from the top left. Code may register any
// texture under an address (UiTextures::Register: render textures). A texture that does not
// load logs one error and its images draw as plain colour.
#include <string>

#include "engine/ui/graphic.h"

struct ImDrawList;
struct ImFont;

namespace engine {

class UiRenderer {
 public:
  // Draws every canvas onto `painter`.
  static void Draw(UiPainter& painter);
  // Draws every canvas into ImGui's background draw list (inside an ImGui frame).
  static void DrawWithImGui();
};

class UiFonts {
 public:
  // Adds the UI fonts to the current ImGui context's atlas (see above). False when there is no
  // context, the font files are missing, or the atlas is locked.
  static bool LoadIntoImGui();
  // The best ImGui font for a run of text, or ImGui's current font.
  static ImFont* Pick(float pixelSize, bool bold);
};

class UiTextures {
 public:
  static bool Resolve(const SpriteRef& sprite, UiTexture& texture, glm::vec4& uv);
  static void Register(const std::string& address, const UiTexture& texture);
  static void Unregister(const std::string& address);
  // Forgets every texture (and deletes those it loaded, if their GL context is current).
  static void Clear();
};

// The ImGui painter, for callers with their own draw list.
class ImGuiUiPainter : public UiPainter {
 public:
  explicit ImGuiUiPainter(ImDrawList* list) : list_(list) {}
  void Polygon(std::span<const glm::vec2> points, std::span<const glm::vec2> uvs, const Color& color,
               const UiTexture* texture) override;
  void Text(const std::string& utf8, glm::vec2 topLeft, float pixelSize, bool bold, const Color& color) override;
  void PushClip(const UiRect& r) override;
  void PopClip() override;
  bool ResolveSprite(const SpriteRef& sprite, UiTexture& texture, glm::vec4& uv) override {
    return UiTextures::Resolve(sprite, texture, uv);
  }

 private:
  ImDrawList* list_;
};

}  // namespace engine
