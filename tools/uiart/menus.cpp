// lanesplit_uiart: the menus' pictures — the bike and road pictures of the menu and the unlock
// popups, the tutorial's phone, the settings switch and the category tab plates.
#include <cmath>

#include "sprite.h"

namespace uiart {

namespace {
// The three discs go largest first, each covering the middle of the one before, so the white tyre
// is just what stays visible between r and 0.62 r. With r = 58 the navy disc reaches about 36 px
// and the lime hub about 13 px.
void Wheel(cairo_t* cr, double cx, double cy, double r) {
  Circle(cr, cx, cy, r);
  Set(cr, kWhite);
  cairo_fill(cr);
  Circle(cr, cx, cy, r * 0.62);
  Set(cr, kNavySolid);
  cairo_fill(cr);
  Circle(cr, cx, cy, r * 0.22);
  Set(cr, kLime);
  cairo_fill(cr);
}
}  // namespace

UIART_SPRITE(bike_side, 480, 280, "motorbike from the side: white wheels and frame, lime fairing, on a navy shadow") {
  // Ground shadow.
  cairo_save(cr);
  // The unit circle is stretched into an ellipse 420 px wide and 28 px high. Points are
  // transformed as they enter the path, so restoring before the fill keeps the ellipse and returns
  // later line widths to plain pixels.
  cairo_translate(cr, 240, 250);
  cairo_scale(cr, 210, 14);
  Circle(cr, 0, 0, 1);
  cairo_restore(cr);
  Set(cr, Rgba{0, 0, 0, 0.35});
  cairo_fill(cr);
  Wheel(cr, 110, 196, 58);
  Wheel(cr, 372, 196, 58);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Swing arm, frame and fork.
  Set(cr, kWhite);
  cairo_set_line_width(cr, 14);
  // One open line from rear hub to front hub: its ends repeat the two wheel centres, so move them
  // together.
  cairo_move_to(cr, 110, 196);
  cairo_line_to(cr, 230, 170);
  cairo_line_to(cr, 330, 96);
  cairo_line_to(cr, 372, 196);
  cairo_stroke(cr);
  // Tank and seat.
  Set(cr, kWhite);
  Poly(cr, {150, 118, 232, 104, 250, 126, 160, 136});
  cairo_fill(cr);
  // Fairing and tail in lime.
  Set(cr, kLime);
  // Painted after the frame, so it hides the frame's upper joint at (330, 96).
  Poly(cr, {232, 96, 312, 70, 350, 88, 366, 150, 300, 162, 250, 128});
  cairo_fill(cr);
  Poly(cr, {96, 110, 160, 114, 160, 134, 118, 132});
  cairo_fill(cr);
  // Windscreen and headlight.
  Set(cr, Rgba{1, 1, 1, 0.55});
  // Shares the points (312, 70) and (350, 88) with the fairing, which keeps the two flush.
  Poly(cr, {312, 70, 336, 40, 350, 88});
  cairo_fill(cr);
  Set(cr, kWhite);
  Circle(cr, 356, 112, 9);
  cairo_fill(cr);
  // Engine block.
  Set(cr, kNavyLight);
  // Comes last to cover the bend of the swing arm at (230, 170).
  RoundedRect(cr, 196, 140, 74, 46, 10);
  cairo_fill(cr);
}

UIART_SPRITE(road_scene, 480, 280, "environment picture: a road to the horizon under a dusk sky with a skyline") {
  RoundedRect(cr, 0, 0, w, h, kRadius);
  // The clip stays in force to the end of the picture, so the full-width fills below keep the
  // rounded corners.
  cairo_clip(cr);
  cairo_rectangle(cr, 0, 0, w, 160);
  VerticalGradient(cr, 160, Rgba{0.10, 0.14, 0.30, 1}, Rgba{0.95, 0.45, 0.35, 1});
  cairo_fill(cr);
  // Skyline.
  Set(cr, Rgba{0.06, 0.08, 0.16, 1});
  const double towers[][2] = {{20, 60},   {60, 90},  {100, 50},  {150, 110}, {200, 70},
                              {300, 100}, {350, 60}, {390, 120}, {440, 80}};
  // Each tower is {left x, height} standing on the horizon at y = 160: {390, 120} covers y 40 to
  // 160.
  for (auto& t : towers) cairo_rectangle(cr, t[0], 160 - t[1], 36, t[1]);
  cairo_fill(cr);
  // Ground and road.
  cairo_rectangle(cr, 0, 160, w, h - 160);
  Set(cr, kNavySolid);
  cairo_fill(cr);
  Set(cr, Rgba{0.2, 0.24, 0.32, 1});
  Poly(cr, {228, 160, 252, 160, 420, 280, 60, 280});
  cairo_fill(cr);
  Set(cr, kLime);
  for (int i = 0; i < 4; ++i) {
    const double y0 = 168 + i * 28.0, y1 = y0 + 14 + i * 3.0;
    // k runs from 0 at the horizon to 1 at the bottom edge, 120 px lower, and widens the dash. For
    // i = 3, y goes from 252 to 275, k from 0.77 to 0.96 and the half width from 6.6 to 7.75 px.
    const double k0 = (y0 - 160) / 120.0, k1 = (y1 - 160) / 120.0;
    Poly(cr, {240 - 2 - 6 * k0, y0, 240 + 2 + 6 * k0, y0, 240 + 2 + 6 * k1, y1, 240 - 2 - 6 * k1, y1});
    cairo_fill(cr);
  }
}

UIART_SPRITE(phone_tilt, 180, 320, "phone held upright: a navy phone with a white rim and a lime road on its screen") {
  RoundedRect(cr, 10, 10, w - 20, h - 20, 28);
  Set(cr, kNavySolid);
  // Preserving the path lets the rim stroke follow the same outline. Half of its 8 px falls
  // outside, which the 10 px inset leaves room for.
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 8);
  Set(cr, kWhite);
  cairo_stroke(cr);
  RoundedRect(cr, 26, 44, w - 52, h - 100, 10);
  Set(cr, kNavyLight);
  cairo_fill(cr);
  Set(cr, kLime);
  Poly(cr, {84, 70, 96, 70, 130, 250, 50, 250});
  cairo_fill(cr);
  Set(cr, kWhite);
  Circle(cr, w / 2.0, h - 34, 10);
  cairo_fill(cr);
}

UIART_SPRITE(toggle_track, 160, 72, "switch track: a white pill (tint it with the on or off colour)") {
  // A radius of half the height makes both ends full semicircles.
  RoundedRect(cr, 0, 0, w, h, h / 2.0);
  Set(cr, kWhite);
  cairo_fill(cr);
}

UIART_SPRITE(toggle_knob, 60, 60, "switch knob: a white disc with a navy rim") {
  Circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2);
  Set(cr, kWhite);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 3);
  Set(cr, Rgba{0.06, 0.09, 0.16, 0.6});
  cairo_stroke(cr);
}

UIART_SPRITE(tab_plate, 400, 112, "category tab: a white rounded plate (tint it: lime selected, navy not)") {
  RoundedRect(cr, 0, 0, w, h, kRadius);
  Set(cr, kWhite);
  cairo_fill(cr);
}

UIART_SPRITE(choice_plate, 300, 96, "choice highlight: a lime rounded plate behind the chosen option") {
  RoundedRect(cr, 0, 0, w, h, kRadius);
  Set(cr, kLime);
  cairo_fill(cr);
}

UIART_SPRITE(selection_highlight_tab, 424, 136,
             "lime outline around a 400x112 tab or choice (keyboard/gamepad selection)") {
  // The path runs 8 px outside the 400x112 plate, so adding 8 to the radius keeps the corners
  // concentric.
  RoundedRect(cr, 4, 4, w - 8, h - 8, kRadius + 8);
  cairo_set_line_width(cr, kStroke);
  Set(cr, kLime);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_road, 96, 96, "road / career: a white road narrowing to the horizon with a lime centre line") {
  Set(cr, kWhite);
  Poly(cr, {40, 14, 56, 14, 86, 84, 10, 84});
  cairo_fill(cr);
  Set(cr, kNavySolid);
  Poly(cr, {46.5, 20, 49.5, 20, 51, 34, 45, 34});
  Poly(cr, {45.5, 42, 50.5, 42, 52, 58, 44, 58});
  Poly(cr, {44.5, 66, 51.5, 66, 53, 80, 43, 80});
  cairo_fill(cr);
}

UIART_SPRITE(icon_garage, 96, 96, "garage: a white wrench") {
  Set(cr, kWhite);
  cairo_save(cr);
  cairo_translate(cr, 48, 48);
  // Drawn upright around the origin; the turn then carries the head's centre from (0, -24) to
  // about (31, 31) in the picture.
  cairo_rotate(cr, -M_PI / 4);
  RoundedRect(cr, -8, -10, 16, 50, 7);
  cairo_fill(cr);
  Circle(cr, 0, -24, 20);
  cairo_fill(cr);
  Set(cr, Rgba{0, 0, 0, 0});
  // Clearing ignores the source colour and erases to transparency, cutting the jaw out of the
  // head. The slot starts above the head's top at -44, so the jaw is open. The restore also brings
  // back the normal operator.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, -7, -48, 14, 22);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace uiart
