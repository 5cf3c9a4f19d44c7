#pragma once
// UIGradient: a UI graphic that draws a horizontal colour gradient up to a fill fraction (the
// gauges and bars of the screens).
//
// The gradient has colour keys and alpha keys, each with a time in 0..1; between keys the
// colour (and the alpha) blends linearly, outside them it holds the nearest key. The gradient's
// time axis always spans the element's full width, so a smaller `fill` draws a shorter bar
// without compressing the colours. The bar is drawn one span per pair of neighbouring key times
// (colour and alpha keys merged; a key time shared by both counts once), cut at `fill`; each
// span blends from its left colour to its right one, both multiplied by the graphic's colour.
// With fill 0, or a gradient without keys, nothing is drawn.
#include <vector>

#include "engine/core/color.h"
#include "engine/ui/graphic.h"

namespace game {

struct GradientColorKey {
  engine::Color color = engine::Color::White();
  float time = 0.f;
};
struct GradientAlphaKey {
  float alpha = 1.f;
  float time = 0.f;
};

struct Gradient {
  std::vector<GradientColorKey> colorKeys;
  std::vector<GradientAlphaKey> alphaKeys;
  // The colour at time t (alpha from the alpha keys; 1 without any).
  engine::Color Evaluate(float t) const;
};

struct GradientSpan {
  float t0 = 0.f, t1 = 0.f;
  bool operator==(const GradientSpan& o) const { return t0 == o.t0 && t1 == o.t1; }
};

// The spans drawn for these key times and this fill (clamped to 0..1), left to right. Always
// finite: every span is wider than zero and ends at or before the fill.
std::vector<GradientSpan> GradientSpans(const Gradient& gradient, float fill);

class UIGradient : public engine::Graphic {
 public:
  // Authored.
  Gradient gradient;
  float fill = 1.f;

  void Draw(engine::UiPainter& painter, const engine::UiElement& e) const override;
};

}  // namespace game
