// lanesplit_uiart: buttons.
#include "sprite.h"

namespace uiart {

UIART_SPRITE(button_primary, 480, 128,
             "primary button: lime rounded rectangle with a darker lower lip (label in navy)") {
  // The dark plate goes down first and 6 px lower than the lime one. Both are h - 6 = 122 px tall,
  // so the lime plate covers all but a strip along the bottom, which reads as the lip.
  RoundedRect(cr, 0, 6, w, h - 6, kRadius);
  Set(cr, kLimeDark);
  cairo_fill(cr);
  RoundedRect(cr, 0, 0, w, h - 6, kRadius);
  Set(cr, kLime);
  cairo_fill(cr);
}

UIART_SPRITE(button_secondary, 480, 128,
             "secondary button: navy rounded rectangle outlined in white (label in white)") {
  // Cairo centres a stroke on its path, so the 3 px inset leaves room for a rim up to 6 px wide
  // before the surface edge cuts it.
  RoundedRect(cr, 3, 3, w - 6, h - 6, kRadius);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kWhite);
  cairo_stroke(cr);
}

UIART_SPRITE(button_round, 128, 128, "round icon button: navy disc with a thin white rim (put a 96 px icon on it)") {
  // Radius 64 - 2 = 62; the 3 px rim then reaches 63.5, just inside the 64 px half-width.
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 3);
  Set(cr, Rgba{1, 1, 1, 0.6});
  cairo_stroke(cr);
}

UIART_SPRITE(button_round_primary, 128, 128, "round lime button (for a navy icon glyph, the main action of a HUD)") {
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2);
  Set(cr, kLime);
  cairo_fill(cr);
}

}  // namespace uiart
