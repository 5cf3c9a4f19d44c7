// lanesplit_uiart: the speed gauge, the timer frame, bars and the stars row.
#include <cmath>

#include "sprite.h"

namespace uiart {

// The dial sweeps 240 degrees, from 150 degrees (lower left, zero) clockwise to 30 (lower right).
UIART_SPRITE(gauge_backdrop, 384, 384,
             "speed gauge: navy disc, a 240-degree white tick scale from lower left, lime end zone") {
  const double c = w / 2.0;
  Circle(cr, c, c, c - 2);
  Set(cr, kNavy);
  cairo_fill(cr);
  // With y growing downwards, angles increase clockwise on screen, so 150 + 240 = 390 degrees,
  // which is the 30-degree lower right end.
  const double a0 = M_PI * 150 / 180, sweep = M_PI * 240 / 180;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The track and the lime last fifth.
  cairo_set_line_width(cr, 10);
  Set(cr, kWhiteDim);
  cairo_arc(cr, c, c, c - 30, a0, a0 + sweep);
  cairo_stroke(cr);
  Set(cr, kLime);
  // The lime zone starts at 150 + 0.8 * 240 = 342 degrees and must be drawn after the dim track to
  // cover it.
  cairo_arc(cr, c, c, c - 30, a0 + sweep * 0.8, a0 + sweep);
  cairo_stroke(cr);
  for (int i = 0; i <= 24; ++i) {
    // 25 ticks, 10 degrees apart; each fourth is long, which gives seven major marks 40 degrees
    // apart.
    double a = a0 + sweep * i / 24.0;
    bool major = i % 4 == 0;
    // Ticks end at radius 148, short of the track, whose inner edge is at 162 - 5 = 157; long ones
    // begin at 120, short ones at 134.
    double r0 = c - (major ? 72 : 58), r1 = c - 44;
    cairo_set_line_width(cr, major ? 7 : 4);
    // Tick 20 lies at 350 degrees, the first inside the lime zone; tick 19, at 340, is still
    // white.
    Set(cr, i >= 20 ? kLime : kWhite);
    cairo_move_to(cr, c + r0 * std::cos(a), c + r0 * std::sin(a));
    cairo_line_to(cr, c + r1 * std::cos(a), c + r1 * std::sin(a));
    cairo_stroke(cr);
  }
  Circle(cr, c, c, 16);
  Set(cr, kWhite);
  cairo_fill(cr);
}

UIART_SPRITE(gauge_needle, 32, 192,
             "gauge needle: a lime needle pointing up, its pivot 16 px above the bottom centre") {
  Set(cr, kLime);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The widest point is level with the pivot at (16, 176), where the white hub is drawn; below it
  // a short tail ends at 188. Moving the pivot means changing both shapes.
  Poly(cr, {16, 2, 24, h - 16.0, 16, h - 4.0, 8, h - 16.0});
  cairo_fill(cr);
  Circle(cr, 16, h - 16, 10);
  Set(cr, kWhite);
  cairo_fill(cr);
}

UIART_SPRITE(timer_frame, 360, 120, "timer frame: rounded navy plate with a lime disc at the left for the clock icon") {
  RoundedRect(cr, 0, 0, w, h, kRadius);
  Set(cr, kNavy);
  cairo_fill(cr);
  // Centre 60 and radius 42 leave the same 18 px margin at the left, top and bottom of the 120 px
  // plate.
  Circle(cr, 60, h / 2.0, 42);
  Set(cr, kLime);
  cairo_fill(cr);
}

UIART_SPRITE(progress_frame, 800, 48,
             "progress bar frame: navy rounded track with a white rim (the fill sits 8 px inside)") {
  // The 2 px inset holds the outer half of the 3 px rim, 1.5 px.
  RoundedRect(cr, 2, 2, w - 4, h - 4, (h - 4) / 2.0);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 3);
  Set(cr, Rgba{1, 1, 1, 0.7});
  cairo_stroke(cr);
}

UIART_SPRITE(progress_fill, 784, 32, "progress bar fill: lime rounded bar (use a horizontal fill)") {
  // The size follows from progress_frame less 8 px on each side: 800 - 16 = 784 and 48 - 16 = 32.
  // Change the two together.
  RoundedRect(cr, 0, 0, w, h, h / 2.0);
  Set(cr, kLime);
  cairo_fill(cr);
}

namespace {
// Three stars, the middle one larger and raised.
void StarsRow(cairo_t* cr, bool full) {
  // Both variants share these centres and radii, so a partly revealed full row stays lined up with
  // the empty one beneath it.
  const double xs[3] = {80, 240, 400}, ys[3] = {84, 68, 84}, rs[3] = {56, 66, 56};
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int i = 0; i < 3; ++i) {
    Star(cr, xs[i], ys[i], rs[i]);
    if (full) {
      Set(cr, kLime);
      cairo_set_line_width(cr, 4);
      // The path is kept because the stroke after the branch serves both cases; that stroke also
      // clears it before the next star.
      cairo_fill_preserve(cr);
    } else {
      Set(cr, kWhiteDim);
      cairo_set_line_width(cr, 6);
    }
    cairo_stroke(cr);
  }
}
}  // namespace

UIART_SPRITE(stars_row_empty, 480, 144, "stars row: three empty dim-white star outlines, the middle one larger") {
  StarsRow(cr, false);
}

UIART_SPRITE(stars_row_full, 480, 144,
             "stars row: three filled lime stars laid exactly over stars_row_empty (horizontal fill)") {
  StarsRow(cr, true);
}

}  // namespace uiart
