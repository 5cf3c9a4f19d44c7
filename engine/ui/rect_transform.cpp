/*
 * Turns anchor, pivot and scale fields into rectangles. Place() does the work: it climbs through
 * parentRect() to the top rectangle, then derives each frame from its parent's on the way back,
 * and CanvasRect, ScreenRect, PixelScale and ScreenToLocal convert its result. The screen size and
 * the canvas list are shared by the whole program; a new screen size shows in the next query
 * because no result is stored. GroupStateOf and ClipRectOf climb the same parent chain to gather
 * group settings and mask rectangles.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
glm::ivec2 g_screen{1920, 1080};
}

UiRect UiRect::Intersect(const UiRect& o) const {
  UiRect r{std::max(xMin, o.xMin), std::max(yMin, o.yMin), std::min(xMax, o.xMax), std::min(yMax, o.yMax)};
  // Rectangles that don't overlap collapse to zero size instead of a negative one: x 0..10 against
  // 20..30 gives xMin 20 and xMax 10, and xMax is raised to 20.
  if (r.xMax < r.xMin) r.xMax = r.xMin;
  if (r.yMax < r.yMin) r.yMax = r.yMin;
  return r;
}

// At least 1 pixel each way, so ScaleFactor never takes the logarithm of zero.
void Canvas::SetScreenSize(int width, int height) { g_screen = {std::max(width, 1), std::max(height, 1)}; }
glm::ivec2 Canvas::ScreenSize() { return g_screen; }

float Canvas::ScaleFactor() const {
  if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.f ? scaleFactor : 1.f;
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f) return 1.f;
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  const float lw = std::log2(float(g_screen.x) / referenceResolution.x);
  const float lh = std::log2(float(g_screen.y) / referenceResolution.y);
  // Blending logarithms lets opposite changes cancel: twice the reference width and half its
  // height give 1 and -1, which at match 0.5 make 2^0 = 1; a plain average of 2 and 0.5 would give
  // 1.25.
  return std::exp2(lw + (lh - lw) * m);
}

namespace {
std::vector<Canvas*>& CanvasRegistry() {
  // Built on first use, so a Canvas constructed during static initialisation still finds its list.
  static std::vector<Canvas*> all;
  return all;
}
}  // namespace

Canvas::Canvas() { CanvasRegistry().push_back(this); }
Canvas::~Canvas() { std::erase(CanvasRegistry(), this); }
const std::vector<Canvas*>& Canvas::All() { return CanvasRegistry(); }

bool Canvas::isRootCanvas() const {
  const Transform* p = transform().parent();
  return !p || !p->gameObject()->GetComponent<RectTransform>();
}

RectTransform* RectTransform::parentRect() const {
  const Transform* p = transform().parent();
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  // Climbing on after a hit lets the topmost canvas win. The RectTransform test comes second, so a
  // canvas on the object that ends the chain still counts.
  for (const Transform* t = &transform(); t; t = t->parent()) {
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    if (!t->gameObject()->GetComponent<RectTransform>()) break;
  }
  return found;
}

RectTransform::Placement RectTransform::Place() const {
  Placement parent;
  const RectTransform* prt = parentRect();
  if (prt) {
    parent = prt->Place();
  } else {
    parent.screenHeight = float(g_screen.y);
    // Asked only when there is no parent rectangle, so a nested canvas is placed by its anchors
    // like other elements.
    if (const Canvas* c = GetComponent<Canvas>()) {
      // A root canvas covers the screen.
      Placement root;
      root.canvasScale = c->ScaleFactor();
      root.screenHeight = float(g_screen.y);
      root.min = {0.f, 0.f};
      root.max = glm::vec2(g_screen) / root.canvasScale;
      root.pivotPoint = (root.min + root.max) * 0.5f;
      return root;
    }
  }
  const glm::vec2 psize = parent.max - parent.min;
  const glm::vec2 aMin = parent.min + anchorMin * psize;
  const glm::vec2 aMax = parent.min + anchorMax * psize;
  // With a parent 0..1920, anchors 0.25 and 0.75, sizeDelta -20 and pivot 0.5, the size is 960 -
  // 20 = 940, the pivot point 480 + 480 = 960 and the rectangle 490..1430.
  const glm::vec2 size = (aMax - aMin) + sizeDelta;
  const glm::vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition;
  Placement out;
  out.canvasScale = parent.canvasScale;
  out.screenHeight = parent.screenHeight;
  out.min = pivotPoint - size * pivot;
  out.max = out.min + size;
  out.pivotPoint = pivotPoint;
  // This frame is the parent's frame scaled about the pivot point.
  const glm::vec2 s(transform().localScale.x, transform().localScale.y);
  out.scale = parent.scale * s;
  // Keeps the pivot point fixed under scaling: with pivot point 100, scale 2 and an unscaled
  // parent, the offset is 100 - 200 = -100, and -100 + 2 * 100 is 100 again.
  out.offset = parent.offset + parent.scale * (pivotPoint - pivotPoint * s);
  return out;
}

UiRect RectTransform::rect() const {
  const Placement p = Place();
  return {p.min.x - p.pivotPoint.x, p.min.y - p.pivotPoint.y, p.max.x - p.pivotPoint.x, p.max.y - p.pivotPoint.y};
}

static UiRect Normalised(glm::vec2 a, glm::vec2 b) {
  // A negative scale or the y flip to screen pixels swaps corners, so they are sorted again.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

UiRect RectTransform::CanvasRect() const {
  const Placement p = Place();
  return Normalised(p.offset + p.scale * p.min, p.offset + p.scale * p.max);
}

glm::vec2 CanvasToScreen(glm::vec2 c, float k) { return {c.x * k, float(g_screen.y) - c.y * k}; }
glm::vec2 ScreenToCanvas(glm::vec2 s, float k) {
  if (k <= 0.f) k = 1.f;
  return {s.x / k, (float(g_screen.y) - s.y) / k};
}

UiRect RectTransform::ScreenRect() const {
  const Placement p = Place();
  const glm::vec2 a = CanvasToScreen(p.offset + p.scale * p.min, p.canvasScale);
  const glm::vec2 b = CanvasToScreen(p.offset + p.scale * p.max, p.canvasScale);
  return Normalised(a, b);
}

glm::vec2 RectTransform::PixelScale() const {
  const Placement p = Place();
  return glm::abs(p.scale) * p.canvasScale;
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) const {
  const UiRect r = CanvasRect();
  corners[0] = {r.xMin, r.yMin, 0.f};
  corners[1] = {r.xMin, r.yMax, 0.f};
  corners[2] = {r.xMax, r.yMax, 0.f};
  corners[3] = {r.xMax, r.yMin, 0.f};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  if (axis != 0 && axis != 1) return;
  const RectTransform* prt = parentRect();
  float parentSize = 0.f;
  if (prt) {
    const Placement p = prt->Place();
    parentSize = (p.max - p.min)[axis];
  }
  // The anchors already supply part of the size: in a parent 400 wide with anchors 0 and 1, a size
  // of 300 needs sizeDelta -100. Without a parent rectangle, sizeDelta is the size itself.
  sizeDelta[axis] = size - parentSize * (anchorMax[axis] - anchorMin[axis]);
}

glm::vec2 RectTransform::ScreenToLocal(glm::vec2 screen) const {
  const Placement p = Place();
  const glm::vec2 c = ScreenToCanvas(screen, p.canvasScale);
  glm::vec2 local;
  // An axis scaled to zero has no inverse, so 0 stands in for the division.
  for (int i = 0; i < 2; ++i) local[i] = p.scale[i] != 0.f ? (c[i] - p.offset[i]) / p.scale[i] : 0.f;
  return local - p.pivotPoint;
}

GroupState GroupStateOf(const GameObject* go) {
  GroupState s;
  for (const Transform* t = &go->transform(); t; t = t->parent()) {
    const GameObject* g = t->gameObject();
    for (const auto& c : g->components()) {
      auto* group = dynamic_cast<const CanvasGroup*>(c.get());
      if (!group || !group->IsAlive() || !group->enabled()) continue;
      s.alpha *= group->alpha;
      s.interactable = s.interactable && group->interactable;
      s.blocksRaycasts = s.blocksRaycasts && group->blocksRaycasts;
      // Returns after this group's own values are merged; only those further up are left out.
      if (group->ignoreParentGroups) return s;
    }
    // A nested canvas lets the climb go on; a root canvas ends it, after its own groups have
    // counted.
    if (g->GetComponent<Canvas>() && !g->GetComponent<Canvas>()->isRootCanvas()) continue;
    if (g->GetComponent<Canvas>()) break;
  }
  return s;
}

bool ClipRectOf(const GameObject* go, UiRect& out) {
  bool any = false;
  for (const Transform* t = &go->transform(); t; t = t->parent()) {
    const GameObject* g = t->gameObject();
    RectMask2D* mask = g->GetComponent<RectMask2D>();
    RectTransform* rt = g->GetComponent<RectTransform>();
    if (mask && mask->enabled() && rt) {
      const UiRect r = rt->ScreenRect();
      // The first mask replaces whatever the caller had in `out`, later ones narrow it. With no
      // mask, `out` is left untouched.
      out = any ? out.Intersect(r) : r;
      any = true;
    }
    if (!rt) break;
  }
  return any;
}

bool RectangleContainsScreenPoint(const RectTransform* rt, glm::vec2 screen) {
  return rt && rt->ScreenRect().Contains(screen);
}

}  // namespace engine
