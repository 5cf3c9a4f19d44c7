// lanesplit_uiart: the garage: its backdrop, the list entries' frame and selection, the upgrade
// pip, and one side-view thumbnail per vehicle in its own paint.
#include <cmath>

#include "sprite.h"

namespace uiart {

// A dark workshop: a navy wall fading to a floor, a lime-rimmed turntable in the middle where the
// preview's bike stands, soft light from above.
UIART_SPRITE(garage_backdrop, 1920, 1080,
             "garage backdrop: a navy workshop wall and floor, a lime-rimmed turntable under a soft spotlight") {
  const double floorY = h * 0.60;
  cairo_rectangle(cr, 0, 0, w, floorY);
  VerticalGradient(cr, floorY, Rgba{0.03, 0.05, 0.09, 1}, Rgba{0.10, 0.14, 0.23, 1});
  cairo_fill(cr);
  // Wall panels: thin vertical seams.
  Set(cr, Rgba{1, 1, 1, 0.035});
  for (double x = 120; x < w; x += 240) {
    cairo_rectangle(cr, x, 0, 3, floorY);
  }
  cairo_fill(cr);
  // Floor.
  cairo_rectangle(cr, 0, floorY, w, h - floorY);
  cairo_pattern_t* floor = cairo_pattern_create_linear(0, floorY, 0, h);
  cairo_pattern_add_color_stop_rgba(floor, 0, 0.08, 0.11, 0.18, 1);
  cairo_pattern_add_color_stop_rgba(floor, 1, 0.03, 0.04, 0.07, 1);
  cairo_set_source(cr, floor);
  cairo_fill(cr);
  cairo_pattern_destroy(floor);
  // The skirting line between wall and floor.
  Set(cr, Rgba{1, 1, 1, 0.08});
  cairo_rectangle(cr, 0, floorY - 2, w, 3);
  cairo_fill(cr);
  // A spotlight cone from above onto the turntable.
  const double cx = w * 0.365, cy = h * 0.68;
  cairo_pattern_t* spot = cairo_pattern_create_radial(cx, cy - 260, 40, cx, cy - 120, 620);
  cairo_pattern_add_color_stop_rgba(spot, 0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(spot, 1, 1, 1, 1, 0);
  cairo_set_source(cr, spot);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(spot);
  // The turntable: a flat ellipse with a lime rim and a faint glow.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.22);
  cairo_pattern_t* glow = cairo_pattern_create_radial(0, 0, 380, 0, 0, 520);
  cairo_pattern_add_color_stop_rgba(glow, 0, kLime.r, kLime.g, kLime.b, 0.25);
  cairo_pattern_add_color_stop_rgba(glow, 1, kLime.r, kLime.g, kLime.b, 0);
  cairo_set_source(cr, glow);
  Circle(cr, 0, 0, 520);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  Circle(cr, 0, 0, 400);
  Set(cr, Rgba{0.13, 0.18, 0.29, 1});
  cairo_fill_preserve(cr);
  cairo_restore(cr);
  cairo_set_line_width(cr, 6);
  Set(cr, kLime);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.22);
  Circle(cr, 0, 0, 330);
  cairo_restore(cr);
  cairo_set_line_width(cr, 2);
  Set(cr, Rgba{1, 1, 1, 0.12});
  cairo_stroke(cr);
}

UIART_SPRITE(garage_panel, 600, 470, "garage details panel: a rounded navy panel with a thin light rim") {
  RoundedRect(cr, 2, 2, w - 4, h - 4, kRadius);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 2);
  Set(cr, Rgba{1, 1, 1, 0.18});
  cairo_stroke(cr);
}

UIART_SPRITE(garage_chip, 300, 60, "booster chip: a white pill (tinted with the booster's colour, navy name on it)") {
  RoundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2.0);
  Set(cr, kWhite);
  cairo_fill(cr);
}

UIART_SPRITE(thumb_frame, 192, 144, "garage list entry: a navy rounded plate with a thin light rim") {
  RoundedRect(cr, 3, 3, w - 6, h - 6, 20);
  Set(cr, kNavy);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 2);
  Set(cr, Rgba{1, 1, 1, 0.25});
  cairo_stroke(cr);
}

UIART_SPRITE(thumb_selected, 216, 168,
             "lime outline around a 192x144 garage list entry (the browsed vehicle), 12 px margin") {
  cairo_set_line_width(cr, kStroke);
  RoundedRect(cr, kStroke / 2 + 1, kStroke / 2 + 1, w - kStroke - 2, h - kStroke - 2, 28);
  Set(cr, kLime);
  cairo_stroke(cr);
}

UIART_SPRITE(upgrade_pip, 64, 20, "upgrade pip: a white rounded bar (tinted lime when bought, dim when not)") {
  RoundedRect(cr, 1, 1, w - 2, h - 2, 9);
  Set(cr, kWhite);
  cairo_fill(cr);
}

namespace {
enum class Style { Naked, Sport, Tourer, Courier, Scrambler, Cruiser };

// A bike from its right side, facing right, in a box of w x h: tyres, frame, tank and fairing in
// the paint colour, seat, exhaust and a rider crouched on it.
void Bike(cairo_t* cr, int w, int h, Rgba paint, Style style) {
  const double wheelR = h * 0.18, groundY = h * 0.90;
  const double rearX = w * 0.25, frontX = w * 0.76, axleY = groundY - wheelR;
  const Rgba tyre{0.06, 0.07, 0.09, 1}, rim{0.72, 0.76, 0.80, 1}, dark{0.14, 0.15, 0.18, 1};
  // Shadow.
  cairo_save(cr);
  cairo_translate(cr, w * 0.5, groundY + 2);
  cairo_scale(cr, 1.0, 0.12);
  Circle(cr, 0, 0, w * 0.40);
  cairo_restore(cr);
  Set(cr, Rgba{0, 0, 0, 0.35});
  cairo_fill(cr);
  // Tyres and rims.
  for (double x : {rearX, frontX}) {
    Circle(cr, x, axleY, wheelR);
    Set(cr, tyre);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.5);
    Circle(cr, x, axleY, wheelR * 0.62);
    Set(cr, rim);
    cairo_stroke(cr);
    Circle(cr, x, axleY, wheelR * 0.18);
    cairo_fill(cr);
  }
  // Fork and swing arm.
  cairo_set_line_width(cr, 5);
  Set(cr, rim);
  cairo_move_to(cr, frontX, axleY);
  cairo_line_to(cr, frontX - w * 0.07, axleY - h * 0.36);
  cairo_stroke(cr);
  Set(cr, dark);
  cairo_move_to(cr, rearX, axleY);
  cairo_line_to(cr, w * 0.47, axleY - h * 0.06);
  cairo_stroke(cr);
  // Engine block and exhaust.
  RoundedRect(cr, w * 0.40, axleY - h * 0.20, w * 0.18, h * 0.20, 6);
  Set(cr, dark);
  cairo_fill(cr);
  cairo_set_line_width(cr, 6);
  Set(cr, rim);
  cairo_move_to(cr, w * 0.46, axleY + h * 0.02);
  cairo_line_to(cr, w * 0.20, axleY - h * 0.04);
  cairo_stroke(cr);
  // Body in the paint colour.
  Set(cr, paint);
  const double topY = axleY - h * 0.30;
  switch (style) {
    case Style::Sport:
      // A full fairing from the nose over the tank to a raised tail.
      Poly(cr,
           {w * 0.86, axleY - h * 0.26, w * 0.70, topY - h * 0.06, w * 0.52, topY, w * 0.30, topY - h * 0.04, w * 0.18,
            topY - h * 0.10, w * 0.22, topY + h * 0.06, w * 0.42, axleY - h * 0.08, w * 0.66, axleY - h * 0.06});
      break;
    case Style::Tourer:
      Poly(cr, {w * 0.84, axleY - h * 0.22, w * 0.72, topY - h * 0.12, w * 0.50, topY, w * 0.28, topY + h * 0.02,
                w * 0.24, topY + h * 0.10, w * 0.46, axleY - h * 0.08, w * 0.68, axleY - h * 0.08});
      RoundedRect(cr, w * 0.08, topY - h * 0.10, w * 0.16, h * 0.20, 6);  // top box
      break;
    case Style::Courier:
      Poly(cr, {w * 0.74, topY + h * 0.02, w * 0.62, topY - h * 0.02, w * 0.46, topY, w * 0.40, axleY - h * 0.10,
                w * 0.64, axleY - h * 0.10});
      RoundedRect(cr, w * 0.06, topY - h * 0.26, w * 0.24, h * 0.30, 6);  // delivery box
      break;
    case Style::Scrambler:
      Poly(cr, {w * 0.70, topY - h * 0.02, w * 0.50, topY - h * 0.02, w * 0.44, axleY - h * 0.10, w * 0.64,
                axleY - h * 0.12});
      Poly(cr, {frontX - w * 0.10, axleY - wheelR - h * 0.06, frontX + w * 0.08, axleY - wheelR - h * 0.04,
                frontX + w * 0.06, axleY - wheelR, frontX - w * 0.08, axleY - wheelR - h * 0.02});  // high fender
      break;
    case Style::Cruiser:
      Poly(cr, {w * 0.68, topY + h * 0.04, w * 0.54, topY - h * 0.02, w * 0.40, topY + h * 0.04, w * 0.42,
                axleY - h * 0.12, w * 0.64, axleY - h * 0.10});
      break;
    case Style::Naked:
      Poly(cr, {w * 0.70, topY, w * 0.56, topY - h * 0.04, w * 0.42, topY + h * 0.02, w * 0.42, axleY - h * 0.10,
                w * 0.64, axleY - h * 0.10});
      break;
  }
  cairo_fill(cr);
  // Seat.
  Set(cr, Rgba{0.08, 0.08, 0.10, 1});
  RoundedRect(cr, w * 0.26, topY - h * 0.02, w * 0.20, h * 0.07, 5);
  cairo_fill(cr);
  // Rider: leg, torso leaning forward, arm to the bars, helmet with a lime stripe.
  const Rgba suit{0.10, 0.12, 0.16, 1};
  Set(cr, suit);
  Poly(cr, {w * 0.34, topY, w * 0.46, topY, w * 0.52, axleY - h * 0.10, w * 0.46, axleY - h * 0.08});
  cairo_fill(cr);
  Poly(cr, {w * 0.30, topY, w * 0.42, topY, w * 0.57, topY - h * 0.17, w * 0.48, topY - h * 0.21});
  cairo_fill(cr);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, w * 0.53, topY - h * 0.17);
  cairo_line_to(cr, frontX - w * 0.08, topY - h * 0.04);
  cairo_stroke(cr);
  Circle(cr, w * 0.575, topY - h * 0.24, h * 0.085);
  Set(cr, kWhite);
  cairo_fill(cr);
  Set(cr, kLime);
  RoundedRect(cr, w * 0.575 - h * 0.07, topY - h * 0.30, h * 0.14, h * 0.035, 2);
  cairo_fill(cr);
  Set(cr, Rgba{0.05, 0.06, 0.09, 1});
  RoundedRect(cr, w * 0.575 + h * 0.01, topY - h * 0.265, h * 0.08, h * 0.05, 3);  // visor
  cairo_fill(cr);
  // Head light.
  Set(cr, Rgba{1, 0.96, 0.80, 1});
  Circle(cr, frontX - w * 0.02, axleY - h * 0.30, h * 0.035);
  cairo_fill(cr);
}

constexpr Rgba Hex(unsigned rgb) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1};
}
}  // namespace

#define UIART_BIKE(id, rgb, style, what)                                             \
  UIART_SPRITE(bike_##id, 192, 112, "garage thumbnail of the " what ", side view") { \
    Bike(cr, w, h, Hex(rgb), Style::style);                                          \
  }

UIART_BIKE(rookie, 0xD83A2E, Naked, "Rookie 125 (red naked bike)")
UIART_BIKE(courier, 0xF2C230, Courier, "Courier 300 (yellow, delivery box)")
UIART_BIKE(streetfox, 0xFF7A1A, Sport, "Street Fox 600 (orange sport bike)")
UIART_BIKE(tourer, 0x2F5FAA, Tourer, "Grand Tourer 900 (blue tourer, top box)")
UIART_BIKE(scrambler, 0x5E8F46, Scrambler, "Dust Scrambler 700 (green, high fender)")
UIART_BIKE(viper, 0x1F6FD8, Sport, "Viper R6 (blue sport bike)")
UIART_BIKE(thunder, 0xC8A050, Cruiser, "Thunder 1200 (gold cruiser)")
UIART_BIKE(phantom, 0x8A4FD8, Sport, "Phantom RR (purple sport bike)")
UIART_BIKE(hyperion, 0xD8B060, Sport, "Hyperion V4 (gold sport bike)")

}  // namespace uiart
