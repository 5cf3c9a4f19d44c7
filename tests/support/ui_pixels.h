#pragma once
// Reading a screenshot of the UI: a pixel's colour, the house colours the screens are drawn in,
// and how many pixels of a kind lie inside a screen rectangle.
#include <algorithm>
#include <cstdint>

#include "engine/platform/image.h"
#include "engine/ui/rect_transform.h"

namespace testsupport {

struct Rgb {
  int r, g, b;
};

inline Rgb At(const engine::Image& im, float x, float y) {
  const int xi = std::clamp(int(x), 0, im.width - 1), yi = std::clamp(int(y), 0, im.height - 1);
  const uint8_t* p = &im.pixels[im.Offset(xi, yi)];
  return {p[0], p[1], p[2]};
}

inline bool IsLime(Rgb p) { return p.r > 150 && p.g > 215 && p.b < 110; }
inline bool IsWhite(Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Pixels of a kind inside a screen rectangle (shrunk by `inset` pixels).
template <class F>
int Count(const engine::Image& im, const engine::UiRect& r, F&& kind, float inset = 0.f) {
  int n = 0;
  for (int y = int(r.yMin + inset); y < int(r.yMax - inset); ++y)
    for (int x = int(r.xMin + inset); x < int(r.xMax - inset); ++x)
      if (kind(At(im, float(x), float(y)))) ++n;
  return n;
}

}  // namespace testsupport
