// lanesplit_uiart: panels, the veil and the selection highlights.
#include "sprite.h"

namespace uiart {

// A 9-slice source: 32 px borders hold the 24 px corners, the middle stretches.
UIART_SPRITE(panel, 96, 96, "rounded navy panel, 9-slice source: borders 32 px each side, the middle stretches") {
  // The 24 px radius must stay within the 32 px border, or stretching the middle would distort the
  // corners.
  RoundedRect(cr, 0, 0, w, h, kRadius);
  Set(cr, kNavy);
  cairo_fill(cr);
}

UIART_SPRITE(panel_dialog, 1120, 640,
             "rounded navy dialog panel with a thin light rim (store, rate-us, failure dialogs)") {
  // The 1 px inset is half the rim's width, so the 2 px stroke ends exactly at the picture's edge
  // instead of being cut.
  RoundedRect(cr, 1, 1, w - 2, h - 2, kRadius);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 2);
  Set(cr, Rgba{1, 1, 1, 0.12});
  cairo_stroke(cr);
}

UIART_SPRITE(panel_small, 480, 128, "small rounded navy plate (counters, labels)") {
  RoundedRect(cr, 0, 0, w, h, kRadius);
  Set(cr, kNavy);
  cairo_fill(cr);
}

UIART_SPRITE(veil, 16, 512, "full-screen veil: navy from 55% alpha at the top to 90% at the bottom (stretch it)") {
  cairo_rectangle(cr, 0, 0, w, h);
  // Colour varies only with height, so the 16 px width can stretch freely.
  VerticalGradient(cr, h, Rgba{kNavy.r, kNavy.g, kNavy.b, 0.55}, Rgba{0.03, 0.05, 0.09, 0.9});
  cairo_fill(cr);
}

UIART_SPRITE(selection_highlight, 504, 152,
             "lime outline around a 480x128 button (keyboard/gamepad selection), 12 px margin") {
  // The 6 px stroke covers 1 to 7 px from the edge, leaving a 5 px gap before the button.
  RoundedRect(cr, 4, 4, w - 8, h - 8, kRadius + 8);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kLime);
  cairo_stroke(cr);
}

UIART_SPRITE(selection_highlight_round, 152, 152,
             "lime ring around a 128x128 round button (keyboard/gamepad selection)") {
  // Radius 72 puts the stroke between 69 and 75, clear of the button's 64 and inside the picture's
  // 76.
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 4);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kLime);
  cairo_stroke(cr);
}

}  // namespace uiart
