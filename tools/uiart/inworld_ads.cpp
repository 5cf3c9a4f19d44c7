// lanesplit_uiart: the pictures of the in-world ads shown on the rider's phone, one per ad
// format ("ad_<format>"): made-up brands in the house palette, bold enough to read small.
#include <cmath>
#include <cstdlib>

#include "sprite.h"

// Text goes through cairo's font layer and fontconfig, whose caches live until they are freed
// at exit (a leak checker would report them otherwise).
extern "C" void FcFini(void) __attribute__((weak));

namespace {

const int kFreeFontCachesAtExit = std::atexit([] {
  cairo_debug_reset_static_data();
  if (FcFini) FcFini();
});

using uiart::Rgba;

void Text(cairo_t* cr, const char* text, double cx, double baseline, double size, Rgba colour) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_move_to(cr, cx - (e.width / 2 + e.x_bearing), baseline);
  uiart::Set(cr, colour);
  cairo_show_text(cr, text);
}

// A drink can standing at (x, y) (its bottom centre), w wide and h tall.
void Can(cairo_t* cr, double x, double y, double w, double h) {
  uiart::RoundedRect(cr, x - w / 2, y - h, w, h, w * 0.18);
  uiart::Set(cr, uiart::kNavySolid);
  cairo_fill(cr);
  uiart::RoundedRect(cr, x - w / 2 + w * 0.1, y - h * 0.72, w * 0.8, h * 0.44, w * 0.08);
  uiart::Set(cr, uiart::kLime);
  cairo_fill(cr);
  uiart::Poly(cr, {x - w * 0.08, y - h * 0.68, x + w * 0.16, y - h * 0.68, x + w * 0.02, y - h * 0.52, x + w * 0.14,
                   y - h * 0.52, x - w * 0.12, y - h * 0.32, x - w * 0.02, y - h * 0.48, x - w * 0.14, y - h * 0.48});
  uiart::Set(cr, uiart::kNavySolid);
  cairo_fill(cr);
  cairo_rectangle(cr, x - w * 0.3, y - h - h * 0.04, w * 0.6, h * 0.06);
  uiart::Set(cr, uiart::Rgba{0.75, 0.78, 0.82, 1});
  cairo_fill(cr);
}

// A tyre seen from the side, centred at (cx, cy).
void Tyre(cairo_t* cr, double cx, double cy, double r) {
  uiart::Circle(cr, cx, cy, r);
  uiart::Set(cr, uiart::Rgba{0.08, 0.08, 0.09, 1});
  cairo_fill(cr);
  for (int i = 0; i < 16; ++i) {
    double a = i * M_PI / 8;
    cairo_save(cr);
    cairo_translate(cr, cx + std::cos(a) * r * 0.9, cy + std::sin(a) * r * 0.9);
    cairo_rotate(cr, a);
    cairo_rectangle(cr, -r * 0.08, -r * 0.1, r * 0.16, r * 0.2);
    uiart::Set(cr, uiart::Rgba{0.2, 0.2, 0.22, 1});
    cairo_fill(cr);
    cairo_restore(cr);
  }
  uiart::Circle(cr, cx, cy, r * 0.55);
  uiart::Set(cr, uiart::Rgba{0.78, 0.8, 0.84, 1});
  cairo_fill(cr);
  uiart::Circle(cr, cx, cy, r * 0.2);
  uiart::Set(cr, uiart::kNavySolid);
  cairo_fill(cr);
}

}  // namespace

UIART_SPRITE(ad_display_16x9, 512, 288, "in-world ad, 16:9: ZAP! energy drink, a can on lime with its slogan") {
  uiart::VerticalGradient(cr, h, uiart::kLime, uiart::kLimeDark);
  cairo_paint(cr);
  // Speed streaks behind the can.
  for (int i = 0; i < 5; ++i) {
    cairo_rectangle(cr, 20 + i * 18, 70 + i * 34, 150 - i * 12, 10);
    uiart::Set(cr, uiart::Rgba{1, 1, 1, 0.45});
    cairo_fill(cr);
  }
  Can(cr, 120, 262, 110, 210);
  Text(cr, "ZAP!", 350, 130, 104, uiart::kNavySolid);
  Text(cr, "ENERGY DRINK", 350, 180, 32, uiart::kNavySolid);
  uiart::RoundedRect(cr, 245, 204, 210, 56, 28);
  uiart::Set(cr, uiart::kNavySolid);
  cairo_fill(cr);
  Text(cr, "RIDE WIRED", 350, 243, 28, uiart::kLime);
}

UIART_SPRITE(ad_display_4x3, 384, 288, "in-world ad, 4:3: GRIPTON tyres, a tyre on navy with its slogan") {
  uiart::VerticalGradient(cr, h, uiart::kNavyLight, uiart::kNavySolid);
  cairo_paint(cr);
  // An orange road stripe under the tyre.
  cairo_rectangle(cr, 0, 196, w, 18);
  uiart::Set(cr, uiart::Rgba{1.0, 0.55, 0.1, 1});
  cairo_fill(cr);
  Tyre(cr, 192, 120, 88);
  Text(cr, "GRIPTON", 192, 256, 58, uiart::kWhite);
  Text(cr, "GRIP EVERY LANE", 192, 282, 22, uiart::Rgba{1.0, 0.55, 0.1, 1});
}

UIART_SPRITE(ad_display_1x1, 288, 288, "in-world ad, 1:1: Burger Box, a burger on red with its price") {
  uiart::VerticalGradient(cr, h, uiart::kRed, uiart::Rgba{0.75, 0.18, 0.22, 1});
  cairo_paint(cr);
  // The burger: bun, lettuce, patty, bun.
  cairo_save(cr);
  cairo_translate(cr, 144, 128);
  cairo_scale(cr, 1.0, 0.62);
  uiart::Circle(cr, 0, -40, 96);
  cairo_restore(cr);
  cairo_rectangle(cr, 30, 70, 228, 60);
  cairo_clip(cr);
  cairo_save(cr);
  cairo_translate(cr, 144, 128);
  cairo_scale(cr, 1.0, 0.62);
  uiart::Circle(cr, 0, 0, 100);
  cairo_restore(cr);
  uiart::Set(cr, uiart::Rgba{0.95, 0.68, 0.28, 1});
  cairo_fill(cr);
  cairo_reset_clip(cr);
  uiart::RoundedRect(cr, 40, 128, 208, 14, 7);
  uiart::Set(cr, uiart::kLime);
  cairo_fill(cr);
  uiart::RoundedRect(cr, 46, 140, 196, 26, 12);
  uiart::Set(cr, uiart::Rgba{0.38, 0.2, 0.12, 1});
  cairo_fill(cr);
  uiart::RoundedRect(cr, 50, 166, 188, 24, 10);
  uiart::Set(cr, uiart::Rgba{0.95, 0.68, 0.28, 1});
  cairo_fill(cr);
  Text(cr, "BURGER BOX", 144, 238, 38, uiart::kWhite);
  uiart::RoundedRect(cr, 84, 250, 120, 32, 16);
  uiart::Set(cr, uiart::kWhite);
  cairo_fill(cr);
  Text(cr, "ONLY $3", 144, 274, 22, uiart::kRed);
}
