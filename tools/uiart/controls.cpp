// lanesplit_uiart: the touch controls of the race (pedals, steering arrows).
#include <cmath>

#include "sprite.h"

namespace uiart {

namespace {
// A pedal plate: a navy rounded plate with a white rim and horizontal grip ridges.
void Pedal(cairo_t* cr, int w, int h, Rgba ridge) {
  RoundedRect(cr, 3, 3, w - 6, h - 6, kRadius);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kWhite);
  cairo_stroke(cr);
  Set(cr, ridge);
  // Ridges repeat every 34 px: 20 px of ridge and a 14 px gap. Integer division drops a partial
  // row, so h = 280 gives 220 / 34 = 6 rows and h = 200 gives 4.
  int rows = (h - 60) / 34;
  // The last row has no gap after it, hence the - 14. For h = 280 the block is 190 px tall and
  // starts at 45.
  double top = (h - (rows * 34 - 14)) / 2.0;
  for (int i = 0; i < rows; ++i) RoundedRect(cr, 34, top + i * 34, w - 68, 20, 10);
  cairo_fill(cr);
}

void Arrow(cairo_t* cr, int w, int h, bool right) {
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 4);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kWhite);
  cairo_stroke(cr);
  // The sign s mirrors the arrow about the centre: at w = 200 the tip lies at x = 144 for right
  // and 56 for left.
  double s = right ? 1 : -1, cx = w / 2.0, cy = h / 2.0;
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 8);
  Poly(cr, {cx + s * 44, cy, cx - s * 28, cy - 46, cx - s * 28, cy + 46});
  // Stroking the filled triangle in the same white rounds its corners and grows it by 4 px on each
  // side.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}
}  // namespace

UIART_SPRITE(pedal_throttle, 200, 280, "throttle pedal: tall navy plate, white rim, lime grip ridges") {
  Pedal(cr, w, h, kLime);
}

UIART_SPRITE(pedal_brake, 200, 200, "brake pedal: square navy plate, white rim, white grip ridges") {
  Pedal(cr, w, h, kWhite);
}

UIART_SPRITE(steer_left, 200, 200, "steer left: navy disc, white rim, white arrow pointing left") {
  Arrow(cr, w, h, false);
}

UIART_SPRITE(steer_right, 200, 200, "steer right: navy disc, white rim, white arrow pointing right") {
  Arrow(cr, w, h, true);
}

}  // namespace uiart
