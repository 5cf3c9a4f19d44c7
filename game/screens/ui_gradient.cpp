#include "game/screens/ui_gradient.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace game {

namespace {

template <class Key, class Get>
auto Blend(const std::vector<Key>& keys, float t, Get get) -> decltype(get(keys.front())) {
  // Keys may be authored out of order: pick the neighbours by time.
  const Key* lo = nullptr;
  const Key* hi = nullptr;
  for (const Key& k : keys) {
    if (k.time <= t && (!lo || k.time >= lo->time)) lo = &k;
    if (k.time >= t && (!hi || k.time < hi->time)) hi = &k;
  }
  if (!lo) return get(*hi);
  if (!hi || hi->time <= lo->time) return get(*lo);
  const float u = (t - lo->time) / (hi->time - lo->time);
  return get(*lo) + (get(*hi) - get(*lo)) * u;
}

}  // namespace

engine::Color Gradient::Evaluate(float t) const {
  engine::Color c = engine::Color::White();
  if (!colorKeys.empty()) {
    const glm::vec4 v =
        Blend(colorKeys, t, [](const GradientColorKey& k) { return glm::vec4(k.color.r, k.color.g, k.color.b, 1.f); });
    c = engine::Color(v.r, v.g, v.b, 1.f);
  }
  if (!alphaKeys.empty()) c.a = Blend(alphaKeys, t, [](const GradientAlphaKey& k) { return k.alpha; });
  return c;
}

std::vector<GradientSpan> GradientSpans(const Gradient& gradient, float fill) {
  std::vector<GradientSpan> spans;
  fill = std::clamp(std::isfinite(fill) ? fill : 0.f, 0.f, 1.f);
  if (fill <= 0.f || (gradient.colorKeys.empty() && gradient.alphaKeys.empty())) return spans;
  // The merged key times strictly inside (0, fill), then the fill: each step moves right, so
  // the walk ends even when clamping to the fill repeats a time.
  std::vector<float> times;
  for (const auto& k : gradient.colorKeys) times.push_back(k.time);
  for (const auto& k : gradient.alphaKeys) times.push_back(k.time);
  std::sort(times.begin(), times.end());
  float start = 0.f;
  for (float t : times) {
    if (!(t > start) || t >= fill) continue;
    spans.push_back({start, t});
    start = t;
  }
  spans.push_back({start, fill});
  return spans;
}

void UIGradient::Draw(engine::UiPainter& painter, const engine::UiElement& e) const {
  const engine::Color tint = DrawColor(e);
  const engine::UiRect& r = e.screen;
  // The painter fills each polygon with one colour: a span is drawn as thin slices, each with
  // the gradient's colour at its middle.
  constexpr int kSlicesPerSpan = 24;
  std::array<glm::vec2, 4> quad;
  for (const GradientSpan& s : GradientSpans(gradient, fill)) {
    for (int i = 0; i < kSlicesPerSpan; ++i) {
      const float a = s.t0 + (s.t1 - s.t0) * float(i) / kSlicesPerSpan;
      const float b = s.t0 + (s.t1 - s.t0) * float(i + 1) / kSlicesPerSpan;
      const engine::Color g = gradient.Evaluate((a + b) * 0.5f);
      const engine::Color c(g.r * tint.r, g.g * tint.g, g.b * tint.b, g.a * tint.a);
      const float x0 = r.xMin + r.width() * a, x1 = r.xMin + r.width() * b;
      quad[0] = {x0, r.yMax};
      quad[1] = {x0, r.yMin};
      quad[2] = {x1, r.yMin};
      quad[3] = {x1, r.yMax};
      painter.Polygon(quad, {}, c, nullptr);
    }
  }
}

}  // namespace game
