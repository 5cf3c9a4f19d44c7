// lanesplit_uiart: the loading picture and the loading ring.
#include <cmath>

#include "sprite.h"

namespace uiart {

// A night road running to the horizon between skyline silhouettes, a rider seen from behind.
UIART_SPRITE(loading_picture, 1920, 1080,
             "loading picture: a night road to the horizon, lime lane marks, skyline, a rider from behind") {
  const double horizon = h * 0.52, vx = w / 2.0;
  // Sky.
  cairo_rectangle(cr, 0, 0, w, horizon);
  VerticalGradient(cr, horizon, Rgba{0.03, 0.05, 0.10, 1}, Rgba{0.16, 0.20, 0.34, 1});
  cairo_fill(cr);
  // A low moon behind the road's end.
  Circle(cr, vx + 260, horizon - 190, 70);
  Set(cr, Rgba{0.85, 0.95, 0.70, 0.9});
  cairo_fill(cr);
  // Skyline: two rows of blocks, the far one lighter.
  const Rgba rows[2] = {{0.13, 0.17, 0.28, 1}, {0.07, 0.10, 0.17, 1}};
  for (int row = 0; row < 2; ++row) {
    Set(cr, rows[row]);
    unsigned seed = 7u + row * 13u;
    for (double x = -20; x < w + 20;) {
      seed = seed * 1103515245u + 12345u;
      double bw = 60 + (seed >> 16) % 90;
      seed = seed * 1103515245u + 12345u;
      double bh = (row == 0 ? 120 : 60) + (seed >> 16) % (row == 0 ? 200 : 140);
      cairo_rectangle(cr, x, horizon - bh, bw - 6, bh + 1);
      x += bw;
    }
    cairo_fill(cr);
  }
  // Lit windows on the near row.
  Set(cr, Rgba{0.75, 1.0, 0.2, 0.35});
  unsigned s = 99u;
  for (int i = 0; i < 140; ++i) {
    s = s * 1103515245u + 12345u;
    double x = (s >> 8) % w;
    s = s * 1103515245u + 12345u;
    double y = horizon - 12 - (s >> 8) % 110;
    cairo_rectangle(cr, x, y, 6, 8);
  }
  cairo_fill(cr);
  // Ground.
  cairo_rectangle(cr, 0, horizon, w, h - horizon);
  Set(cr, Rgba{0.05, 0.07, 0.12, 1});
  cairo_fill(cr);
  // The road: a trapezoid to the vanishing point, with verges.
  Poly(cr, {vx - 30, horizon, vx + 30, horizon, w * 0.98, h * 1.0, w * 0.02, h * 1.0});
  cairo_pattern_t* road = cairo_pattern_create_linear(0, horizon, 0, h);
  cairo_pattern_add_color_stop_rgba(road, 0, 0.12, 0.14, 0.20, 1);
  cairo_pattern_add_color_stop_rgba(road, 1, 0.20, 0.23, 0.31, 1);
  cairo_set_source(cr, road);
  cairo_fill(cr);
  cairo_pattern_destroy(road);
  // Edge lines in white, lane dashes in lime, both in perspective.
  Set(cr, Rgba{1, 1, 1, 0.8});
  Poly(cr, {vx - 30, horizon, vx - 26, horizon, w * 0.06, h * 1.0, w * 0.04, h * 1.0});
  Poly(cr, {vx + 26, horizon, vx + 30, horizon, w * 0.96, h * 1.0, w * 0.94, h * 1.0});
  cairo_fill(cr);
  Set(cr, kLime);
  for (double lane : {-1.0 / 3, 1.0 / 3}) {
    for (int k = 0; k < 9; ++k) {
      // t runs 0 (horizon) to 1 (bottom); dashes grow towards the viewer.
      double t0 = std::pow(k / 9.0, 1.8), t1 = std::pow((k + 0.5) / 9.0, 1.8);
      double y0 = horizon + (h - horizon) * t0, y1 = horizon + (h - horizon) * t1;
      double x0 = vx + lane * (w * 0.48) * t0, x1 = vx + lane * (w * 0.48) * t1;
      double hw0 = 1 + 7 * t0, hw1 = 1 + 7 * t1;
      Poly(cr, {x0 - hw0, y0, x0 + hw0, y0, x1 + hw1, y1, x1 - hw1, y1});
    }
  }
  cairo_fill(cr);
  // The rider from behind: rear tyre, body, helmet, tail light.
  const double bx = vx, by = h * 0.86;
  Set(cr, Rgba{0.02, 0.03, 0.05, 1});
  RoundedRect(cr, bx - 26, by - 20, 52, 130, 22);  // rear tyre
  cairo_fill(cr);
  Poly(cr, {bx - 70, by - 40, bx + 70, by - 40, bx + 50, by + 10, bx - 50, by + 10});  // seat and tank
  cairo_fill(cr);
  Poly(cr, {bx - 62, by - 44, bx - 40, by - 170, bx + 40, by - 170, bx + 62, by - 44});  // back
  cairo_fill(cr);
  Circle(cr, bx, by - 210, 46);  // helmet
  cairo_fill(cr);
  Set(cr, kLime);
  RoundedRect(cr, bx - 30, by - 210 - 8, 60, 10, 5);  // helmet stripe
  cairo_fill(cr);
  Set(cr, Rgba{1.0, 0.22, 0.25, 1});
  RoundedRect(cr, bx - 34, by - 8, 68, 14, 6);  // tail light
  cairo_fill(cr);
  cairo_pattern_t* glow = cairo_pattern_create_radial(bx, by, 0, bx, by, 140);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.22, 0.25, 0.35);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.22, 0.25, 0);
  cairo_set_source(cr, glow);
  Circle(cr, bx, by, 140);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  // A navy fade at the bottom so the progress bar and tips read on it.
  cairo_rectangle(cr, 0, h * 0.7, w, h * 0.3);
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, h * 0.7, 0, h);
  cairo_pattern_add_color_stop_rgba(fade, 0, kNavy.r, kNavy.g, kNavy.b, 0);
  cairo_pattern_add_color_stop_rgba(fade, 1, kNavy.r, kNavy.g, kNavy.b, 0.8);
  cairo_set_source(cr, fade);
  cairo_fill(cr);
  cairo_pattern_destroy(fade);
}

UIART_SPRITE(loading_ring, 160, 160,
             "loading ring: a full lime ring (animate it with a radial fill over loading_ring_track)") {
  cairo_set_line_width(cr, 14);
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 10);
  Set(cr, kLime);
  cairo_stroke(cr);
}

UIART_SPRITE(loading_ring_track, 160, 160, "loading ring track: a dim white ring under loading_ring") {
  cairo_set_line_width(cr, 14);
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 10);
  Set(cr, kWhiteDim);
  cairo_stroke(cr);
}

}  // namespace uiart
