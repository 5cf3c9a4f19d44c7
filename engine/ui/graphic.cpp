/*
 * Turns UI graphics into polygons and text runs for a UiPainter. Images are worked out in a unit
 * square with y up; DrawNormalised then maps each point to both screen pixels and texture
 * coordinates, so a partial fill crops the texture and doesn't squeeze it. Text is parsed into
 * styled runs and laid out in canvas units from the rectangle's top left, then scaled to pixels
 * when drawn. Drawing text goes through a cached layout, while measuring and link lookup lay it
 * out afresh.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

// The factors multiply, so a zero alpha in the colour, the tint or the group is enough for the
// image classes to skip drawing.
Color Graphic::DrawColor(const UiElement& e) const {
  return Color(color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * e.group.alpha);
}

// ------------------------------------------------------------------ fills

namespace {

constexpr float kPi = 3.14159265358979f;
float Rad(float deg) { return deg * kPi / 180.f; }

// Follows a ray from `c` at `deg`, counterclockwise from +x, to the nearest edge of the unit
// square ahead of it. From (0.5, 0.5) at 45 degrees both axes give t = 0.707, so the result is the
// corner (1, 1).
glm::vec2 BoundaryPoint(glm::vec2 c, float deg) {
  const glm::vec2 d(std::cos(Rad(deg)), std::sin(Rad(deg)));
  float t = 1e9f;
  for (int i = 0; i < 2; ++i) {
    // An axis the ray barely moves along can't supply the exit, and dividing by it would give a
    // huge or infinite t.
    if (std::abs(d[i]) < 1e-6f) continue;
    const float edge = d[i] > 0.f ? 1.f : 0.f;
    const float ti = (edge - c[i]) / d[i];
    // The threshold passes over an edge that `c` already lies on, where ti is 0.
    if (ti > 1e-6f) t = std::min(t, ti);
  }
  // No edge lies ahead, as when looking outward from a corner, so the result stays at `c`.
  if (t > 1e8f) t = 0.f;
  glm::vec2 p = c + d * t;
  return glm::clamp(p, glm::vec2(0.f), glm::vec2(1.f));
}

float AngleOf(glm::vec2 c, glm::vec2 p) { return std::atan2(p.y - c.y, p.x - c.x) * 180.f / kPi; }

// Builds a fan around `c` that follows the square's outline, adding each corner the sweep passes
// so the outline isn't cut short. From the centre with start -90 and sweep -180 the corners at
// -135 and -225 are added, giving (0.5, 0.5), (0.5, 0), (0, 0), (0, 1), (0.5, 1): the left half.
std::vector<glm::vec2> Wedge(glm::vec2 c, float start, float sweep) {
  std::vector<float> angles{start};
  const float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
  std::vector<float> inner;
  for (glm::vec2 corner : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)}) {
    if (corner == c) continue;
    const float phi = AngleOf(c, corner);
    // AngleOf stays within -180..180 but a sweep can run down to -450, so each corner is also
    // tried at whole turns away.
    for (int k = -2; k <= 2; ++k) {
      const float a = phi + 360.f * float(k);
      // Corners at either end of the sweep are left out, since the end angles are added anyway and
      // would double the point.
      if (a > lo + 1e-4f && a < hi - 1e-4f) inner.push_back(a);
    }
  }
  std::sort(inner.begin(), inner.end());
  // The points must follow the direction of the sweep, or the outline would cross itself.
  if (sweep < 0.f) std::reverse(inner.begin(), inner.end());
  angles.insert(angles.end(), inner.begin(), inner.end());
  angles.push_back(start + sweep);
  std::vector<glm::vec2> poly{c};
  for (float a : angles) poly.push_back(BoundaryPoint(c, a));
  return poly;
}

}  // namespace

std::vector<std::vector<glm::vec2>> FillPolygons(UiImage::FillMethod method, int origin, float amount, bool clockwise) {
  // The negated test also sends a NaN amount here.
  if (!(amount > 0.f)) return {};
  amount = std::min(amount, 1.f);
  using M = UiImage::FillMethod;
  // The remainder of a negative number is negative in C++, so -1 would index before the tables;
  // adding 4 turns it into 3.
  const int o = ((origin % 4) + 4) % 4;
  auto quad = [](float x0, float y0, float x1, float y1) {
    return std::vector<glm::vec2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  switch (method) {
    case M::Horizontal:
      // With amount 0.25 an even origin covers x from 0 to 0.25, an odd one from 0.75 to 1.
      return {(o % 2 == 0) ? quad(0.f, 0.f, amount, 1.f) : quad(1.f - amount, 0.f, 1.f, 1.f)};
    case M::Vertical:
      return {(o % 2 == 0) ? quad(0.f, 0.f, 1.f, amount) : quad(0.f, 1.f - amount, 1.f, 1.f)};
    case M::Radial90: {
      static const glm::vec2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      static const float inward[4] = {45.f, -45.f, -135.f, 135.f};
      // `inward` points along the diagonal into the square, and the quarter reaches 45 degrees to
      // each side of it. Clockwise means falling angles, so it starts at the high end: origin 0
      // starts at 90 and amount 0.5 stops at 45, giving the triangle (0, 0), (0, 1), (1, 1).
      const float start = clockwise ? inward[o] + 45.f : inward[o] - 45.f;
      return {Wedge(centres[o], start, (clockwise ? -90.f : 90.f) * amount)};
    }
    case M::Radial180: {
      static const glm::vec2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      static const float inward[4] = {90.f, 0.f, -90.f, 180.f};
      // The pivot is the middle of an edge and the half turn reaches 90 degrees to each side of
      // `inward`. Origin 0 clockwise runs from 180 down to 0, so amount 0.5 covers the left half.
      const float start = clockwise ? inward[o] + 90.f : inward[o] - 90.f;
      return {Wedge(centres[o], start, (clockwise ? -180.f : 180.f) * amount)};
    }
    case M::Radial360: {
      // The sweep starts at the middle of the bottom, right, top or left edge, for origins 0 to 3.
      static const float starts[4] = {-90.f, 0.f, 90.f, 180.f};
      return {Wedge({0.5f, 0.5f}, starts[o], (clockwise ? -360.f : 360.f) * amount)};
    }
  }
  return {};
}

// Tests the triangles of each fan in turn. A point is inside when its three cross products don't
// differ in sign, so either winding works, and points on an edge count as inside.
bool PolygonsContain(const std::vector<std::vector<glm::vec2>>& polys, glm::vec2 p) {
  auto cross = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  for (const auto& poly : polys) {
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
      const float d1 = cross(poly[0], poly[i], p), d2 = cross(poly[i], poly[i + 1], p),
                  d3 = cross(poly[i + 1], poly[0], p);
      const bool neg = d1 < -1e-6f || d2 < -1e-6f || d3 < -1e-6f;
      const bool pos = d1 > 1e-6f || d2 > 1e-6f || d3 > 1e-6f;
      if (!(neg && pos)) {
        // Degenerate triangles contain nothing.
        if (std::abs(cross(poly[0], poly[i], poly[i + 1])) > 1e-9f) return true;
      }
    }
  }
  return false;
}

namespace {

// Normalised rect point (y up) to screen pixels within `r` (y down).
glm::vec2 ToScreen(const UiRect& r, glm::vec2 n) { return {r.xMin + n.x * r.width(), r.yMax - n.y * r.height()}; }

void DrawNormalised(UiPainter& painter, const UiRect& r, std::span<const glm::vec2> poly, const Color& c,
                    const UiTexture* tex, glm::vec4 uv) {
  // Scratch buffers kept from frame to frame (drawing runs on the main thread).
  static std::vector<glm::vec2> pts, uvs;
  pts.clear();
  uvs.clear();
  for (glm::vec2 n : poly) {
    pts.push_back(ToScreen(r, n));
    // n.y runs up while v runs down, so n.y = 0 takes the bottom value uv.w and n.y = 1 the top
    // value uv.y.
    uvs.push_back({uv.x + (uv.z - uv.x) * n.x, uv.w + (uv.y - uv.w) * n.y});
  }
  painter.Polygon(pts, uvs, c, tex);
}

constexpr std::array<glm::vec2, 4> kUnitQuad{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};

}  // namespace

void UiImage::Draw(UiPainter& painter, const UiElement& e) const {
  const Color c = DrawColor(e);
  if (c.a <= 0.f) return;
  UiTexture tex;
  glm::vec4 uv{0.f, 0.f, 1.f, 1.f};
  // When the sprite can't be resolved the image is still drawn, as a plain colour over the whole
  // rectangle.
  const bool textured = sprite.RuntimeKeyIsValid() && painter.ResolveSprite(sprite, tex, uv);
  UiRect r = e.screen;
  if (textured && preserveAspect && tex.width > 0 && tex.height > 0) {
    // The sprite may be only part of its texture, so its pixel size comes from its share of the uv
    // range; abs allows for a flipped range.
    const float sw = std::abs(uv.z - uv.x) * float(tex.width), sh = std::abs(uv.w - uv.y) * float(tex.height);
    if (sw > 0.f && sh > 0.f && r.width() > 0.f && r.height() > 0.f) {
      // The smaller ratio makes both sides fit: a 100 x 50 sprite in a 200 x 200 rectangle gets k
      // = 2 and is drawn at 200 x 100. Fills below then apply to this fitted rectangle.
      const float k = std::min(r.width() / sw, r.height() / sh);
      const glm::vec2 centre = r.center(), half = glm::vec2(sw, sh) * k * 0.5f;
      r = {centre.x - half.x, centre.y - half.y, centre.x + half.x, centre.y + half.y};
    }
  }
  if (type == Type::Simple) {
    DrawNormalised(painter, r, kUnitQuad, c, textured ? &tex : nullptr, uv);
    return;
  }
  if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
    // The one quad FillPolygons gives for these, without building it on the heap.
    if (!(fillAmount > 0.f)) return;
    const float a = std::min(fillAmount, 1.f);
    // Must keep the same origin and amount rules as FillPolygons, or the drawn part and the
    // polygons would disagree.
    const bool fromStart = (((fillOrigin % 4) + 4) % 4) % 2 == 0;
    const float lo = fromStart ? 0.f : 1.f - a, hi = fromStart ? a : 1.f;
    const bool h = fillMethod == FillMethod::Horizontal;
    const float x0 = h ? lo : 0.f, x1 = h ? hi : 1.f, y0 = h ? 0.f : lo, y1 = h ? 1.f : hi;
    const std::array<glm::vec2, 4> quad{glm::vec2(x0, y0), glm::vec2(x1, y0), glm::vec2(x1, y1), glm::vec2(x0, y1)};
    DrawNormalised(painter, r, quad, c, textured ? &tex : nullptr, uv);
    return;
  }
  for (const auto& poly : FillPolygons(fillMethod, fillOrigin, fillAmount, fillClockwise))
    DrawNormalised(painter, r, poly, c, textured ? &tex : nullptr, uv);
}

void RawImage::Draw(UiPainter& painter, const UiElement& e) const {
  const Color c = DrawColor(e);
  if (c.a <= 0.f) return;
  // uvRect is given with v up (0 at the bottom), as render textures are stored.
  const glm::vec4 uv{uvRect.x, 1.f - (uvRect.y + uvRect.w), uvRect.x + uvRect.z, 1.f - uvRect.y};
  DrawNormalised(painter, e.screen, kUnitQuad, c, texture.valid() ? &texture : nullptr, uv);
}

// ------------------------------------------------------------------ text

TextRuns Text::Runs(float size) const {
  TextStyle base;
  base.color = color;
  base.size = size;
  base.bold = fontStyle == FontStyle::Bold;
  TextRuns runs = ParseRichText(text, base, richText);
  // With fontSize 36 fitted to 18, a run parsed at 72 becomes 36. Runs already at `size` carry the
  // base size and stay as they are.
  if (size != fontSize && fontSize > 0.f) {
    // <size> tags scale with an auto-sized text.
    for (auto& r : runs.runs)
      if (r.style.size != size) r.style.size *= size / fontSize;
  }
  return runs;
}

TextLayout Text::LayoutAt(float width, float height, float size) const {
  TextLayoutOptions o;
  o.boxWidth = width;
  o.boxHeight = height;
  o.wrap = wrap;
  o.lineSpacing = lineSpacing;
  o.alignment = alignment;
  return LayoutText(Runs(size), o);
}

// Binary search over whole sizes, with a full parse and layout for each probe. It relies on larger
// text never fitting where smaller text doesn't. If even the smallest size doesn't fit, that size
// is used.
float Text::EffectiveFontSize() const {
  if (!autoSize) return fontSize;
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return fontSize;
  const UiRect r = rt->rect();
  int lo = int(std::ceil(std::max(1.f, fontSizeMin))), hi = int(std::floor(std::max(fontSizeMin, fontSizeMax)));
  // Happens when no whole number lies in the range: 10.2 to 10.8 gives lo 11 and hi 10, and the
  // result is 11.
  if (hi < lo) return float(lo);
  auto fits = [&](int s) {
    const TextLayout l = LayoutAt(r.width(), r.height(), float(s));
    return !l.overflowed && (wrap || l.width <= r.width() + 1e-3f);
  };
  if (!fits(lo)) return float(lo);
  while (lo < hi) {
    // Rounds up so that `lo = mid` makes progress; with lo 10 and hi 11, rounding down would probe
    // 10 for ever.
    const int mid = (lo + hi + 1) / 2;
    if (fits(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  return float(lo);
}

TextLayout Text::Layout() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const UiRect r = rt ? rt->rect() : UiRect{};
  return LayoutAt(r.width(), r.height(), EffectiveFontSize());
}

// Measures at fontSize even with autoSize, and sets no box height, so the result doesn't depend on
// the current rectangle.
float Text::PreferredHeightAt(float width) const {
  TextLayoutOptions o;
  o.boxWidth = width;
  o.wrap = wrap;
  o.lineSpacing = lineSpacing;
  return LayoutText(Runs(fontSize), o).height;
}

float Text::PreferredWidth() const {
  TextLayoutOptions o;
  o.wrap = false;
  o.lineSpacing = lineSpacing;
  return LayoutText(Runs(fontSize), o).width;
}

std::string Text::LinkAt(glm::vec2 screen) const {
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return {};
  // Parsed at the same size as Layout() uses, so the link indices in its pieces match this list.
  const TextRuns runs = Runs(EffectiveFontSize());
  if (runs.links.empty()) return {};
  const UiRect sr = rt->ScreenRect();
  const glm::vec2 k = rt->PixelScale();
  if (k.x <= 0.f || k.y <= 0.f) return {};
  // Back to canvas units from the top left: with xMin 100 and a scale of 2, screen x 150 becomes
  // 25.
  const glm::vec2 p((screen.x - sr.xMin) / k.x, (screen.y - sr.yMin) / k.y);
  const TextLayout layout = Layout();
  for (const TextLine& line : layout.lines)
    for (const TextPiece& piece : line.pieces)
      if (piece.style.link >= 0 && p.x >= piece.x && p.x <= piece.x + piece.width && p.y >= line.top &&
          p.y <= line.top + line.height)
        return runs.links[size_t(piece.style.link)];
  return {};
}

// The reference points into the cache and its content changes at the next relayout. A new field
// that affects layout must be added both to this comparison and to the stores below, or stale text
// would be drawn.
const TextLayout& Text::DrawLayout() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const UiRect r = rt ? rt->rect() : UiRect{};
  LayoutCache& k = cache_;
  if (k.valid && k.text == text && k.fontSize == fontSize && k.fontStyle == fontStyle && k.alignment == alignment &&
      k.richText == richText && k.wrap == wrap && k.lineSpacing == lineSpacing && k.autoSize == autoSize &&
      k.fontSizeMin == fontSizeMin && k.fontSizeMax == fontSizeMax && k.width == r.width() && k.height == r.height() &&
      k.color == color)
    return k.layout;
  bool done = false;
  // Auto-sized text needs the size search first, so it skips the one-line shortcut.
  if (!autoSize) {
    TextStyle style;
    style.color = color;
    style.size = fontSize;
    style.bold = fontStyle == FontStyle::Bold;
    TextLayoutOptions o;
    o.boxWidth = r.width();
    o.boxHeight = r.height();
    o.wrap = wrap;
    o.lineSpacing = lineSpacing;
    o.alignment = alignment;
    done = LayoutPlainLine(text, style, richText, o, k.layout);
  }
  if (!done) k.layout = Layout();
  k.valid = true;
  k.text.assign(text);
  k.fontSize = fontSize;
  k.fontStyle = fontStyle;
  k.alignment = alignment;
  k.richText = richText;
  k.wrap = wrap;
  k.lineSpacing = lineSpacing;
  k.autoSize = autoSize;
  k.fontSizeMin = fontSizeMin;
  k.fontSizeMax = fontSizeMax;
  k.width = r.width();
  k.height = r.height();
  k.color = color;
  return k.layout;
}

void Text::Draw(UiPainter& painter, const UiElement& e) const {
  if (text.empty()) return;
  const TextLayout& layout = DrawLayout();
  const float alpha = tint.a * e.group.alpha;
  for (const TextLine& line : layout.lines) {
    for (const TextPiece& p : line.pieces) {
      // The piece's colour already includes `color` or a rich text override, so only tint and
      // group alpha are applied; that is why tint isn't part of the cache key.
      Color c(p.style.color.r * tint.r, p.style.color.g * tint.g, p.style.color.b * tint.b, p.style.color.a * alpha);
      if (c.a <= 0.f) continue;
      painter.Text(p.text, {e.screen.xMin + p.x * e.pixelScale.x, e.screen.yMin + p.top * e.pixelScale.y},
                   p.style.size * e.pixelScale.y, p.style.bold, c);
    }
  }
}

}  // namespace engine
