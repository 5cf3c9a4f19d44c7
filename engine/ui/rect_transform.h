#pragma once
// Rectangle layout for the retained UI: rect transforms, canvases, canvas groups and masks.
//
// A UI element is a GameObject with a RectTransform beside its Transform. Its rectangle lives in
// its parent's rectangle (canvas units, x right, y UP, origin at the parent frame's origin):
//   anchor corners   = parent.min + anchorMin/anchorMax * parent.size
//   size             = (anchorMax corner - anchorMin corner) + sizeDelta
//   pivot point      = anchorMin corner + (anchor span) * pivot + anchoredPosition
//   rect             = [pivot point - size * pivot, + size]
// The Transform's localScale (x, y) scales the element and its children about the pivot point;
// localPosition and rotation are ignored by the UI.
//
// A Canvas on an object with no RectTransform parent is a root: its rectangle is the whole screen
// in canvas units, (0, 0) to (screen width, screen height) / scale factor, whatever its own
// anchors say. With ScaleWithScreenSize (the default) the scale factor is
// 2^lerp(log2(w / ref.x), log2(h / ref.y), matchWidthOrHeight): match 1 follows the height,
// 0 the width. Screen pixels have y DOWN; ScreenRect converts. The screen size is set by the
// frame loop (Canvas::SetScreenSize) and is 1920x1080 until then, so headless layout works.
//
// A CanvasGroup multiplies alpha into its subtree and ANDs interactable and blocksRaycasts,
// unless ignoreParentGroups cuts the chain at that group. A RectMask2D clips drawing and ray
// casts of its subtree to its own rectangle.
//
// Layout is computed when asked from the current fields (no cache to go stale); UI trees are
// small. All calls on the main thread.
#include <glm/glm.hpp>

#include "engine/core/object.h"

namespace engine {

class Canvas;

// An axis-aligned rectangle given by its corners; in canvas units (y up) or pixels (y down).
struct UiRect {
  float xMin = 0.f, yMin = 0.f, xMax = 0.f, yMax = 0.f;
  float width() const { return xMax - xMin; }
  float height() const { return yMax - yMin; }
  glm::vec2 center() const { return {(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f}; }
  glm::vec2 size() const { return {width(), height()}; }
  // Edges included.
  bool Contains(glm::vec2 p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
  UiRect Intersect(const UiRect& o) const;
  bool operator==(const UiRect& o) const = default;
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 sizeDelta{100.f, 100.f};
  glm::vec2 anchoredPosition{0.f, 0.f};

  // The rectangle relative to the pivot point, in this element's own units (before scale).
  UiRect rect() const;
  // The rectangle in canvas units (y up), after every scale on the way to the root canvas.
  UiRect CanvasRect() const;
  // The rectangle in screen pixels (y down).
  UiRect ScreenRect() const;
  // Corners in canvas units: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(glm::vec3 corners[4]) const;
  // The canvas units to screen pixels factor along the chain (canvas scale times local scales).
  glm::vec2 PixelScale() const;
  // The root canvas above (or on) this element; null when there is none.
  Canvas* rootCanvas() const;
  RectTransform* parentRect() const;

  // Sets sizeDelta so the rectangle gets this size along an axis (0 = x, 1 = y).
  void SetSizeWithCurrentAnchors(int axis, float size);
  // Screen pixel (y down) to this element's local point relative to the pivot point (y up).
  glm::vec2 ScreenToLocal(glm::vec2 screen) const;

  // Placement of the element: its rectangle in its own frame, and that frame's mapping into
  // canvas units (canvas = offset + scale * local).
  struct Placement {
    glm::vec2 min{0.f}, max{0.f};
    glm::vec2 pivotPoint{0.f};
    glm::vec2 scale{1.f}, offset{0.f};
    float canvasScale = 1.f;  // the root canvas's scale factor
    float screenHeight = 1080.f;
  };
  Placement Place() const;
};

// Screen pixels of a canvas-unit point, and back, for a root canvas of factor `k`.
glm::vec2 CanvasToScreen(glm::vec2 canvasPoint, float k);
glm::vec2 ScreenToCanvas(glm::vec2 screenPoint, float k);

class Canvas : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1920.f, 1080.f};
  float matchWidthOrHeight = 1.f;
  float scaleFactor = 1.f;  // used by ConstantPixelSize
  int sortingOrder = 0;     // root canvases draw in increasing order, ties by creation

  // Screen pixels per canvas unit.
  float ScaleFactor() const;
  bool isRootCanvas() const;

  static void SetScreenSize(int width, int height);
  static glm::ivec2 ScreenSize();

  Canvas();
  ~Canvas() override;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // Every canvas that exists, active or not, in creation order (the UI walk reads it instead of
  // searching every component of the world).
  static const std::vector<Canvas*>& All();
};

class CanvasGroup : public Component {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// The effect of every canvas group from the root canvas down to an object.
struct GroupState {
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject* go);

class RectMask2D : public Component {};

// The screen-pixel clip rectangle of every RectMask2D above (and on) `go`; false if none.
bool ClipRectOf(const GameObject* go, UiRect& out);

// True when the screen pixel lies within the element's rectangle (edges included).
bool RectangleContainsScreenPoint(const RectTransform* rt, glm::vec2 screen);

}  // namespace engine
