// lanesplit_uiart: the icon glyphs, 96x96, white (the currency coin in lime), bold and flat.
#include <cmath>

#include "sprite.h"

namespace uiart {

namespace {
// Sets the pen's width with round caps and joins. The settings stay in the context, so later
// strokes in the same icon use them until they are changed.
void Line(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}
}  // namespace

UIART_SPRITE(icon_pause, 96, 96, "pause: two white bars") {
  Set(cr, kWhite);
  // Two 18 px bars with a 12 px gap, spanning x = 24 to 72 and so centred on 48.
  RoundedRect(cr, 24, 18, 18, 60, 5);
  RoundedRect(cr, 54, 18, 18, 60, 5);
  cairo_fill(cr);
}

UIART_SPRITE(icon_play, 96, 96, "play / resume: a white triangle pointing right") {
  Set(cr, kWhite);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 8);
  Poly(cr, {30, 20, 76, 48, 30, 76});
  // The path is kept for an 8 px stroke in the same white, which rounds the corners and adds 4 px
  // all round.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_retry, 96, 96, "retry: a white circular arrow turning clockwise") {
  Set(cr, kWhite);
  Line(cr, 11);
  // Runs clockwise from -63 to 261 degrees, 324 in all, leaving a 36-degree gap near the top.
  cairo_arc(cr, 48, 50, 27, -M_PI * 0.35, M_PI * 1.45);
  cairo_stroke(cr);
  // The head at the start of the arc (top right), pointing along the turn.
  Poly(cr, {58, 8, 80, 30, 52, 38});
  cairo_fill(cr);
}

UIART_SPRITE(icon_home, 96, 96, "home / menu: a white house") {
  Set(cr, kWhite);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 6);
  // Traced clockwise from the roof's peak: eaves at x = 84 and 12, walls at 74 and 22. The notch
  // from 56 to 40, up to y = 60, leaves the door transparent.
  Poly(cr, {48, 14, 84, 46, 74, 46, 74, 80, 56, 80, 56, 60, 40, 60, 40, 80, 22, 80, 22, 46, 12, 46});
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_menu, 96, 96, "menu: three white horizontal bars") {
  Set(cr, kWhite);
  // Radius 6 is half the bar's height, which makes the ends fully round; the bars repeat every 20
  // px.
  RoundedRect(cr, 16, 22, 64, 12, 6);
  RoundedRect(cr, 16, 42, 64, 12, 6);
  RoundedRect(cr, 16, 62, 64, 12, 6);
  cairo_fill(cr);
}

UIART_SPRITE(icon_close, 96, 96, "close: a white X") {
  Set(cr, kWhite);
  Line(cr, 12);
  cairo_move_to(cr, 24, 24);
  cairo_line_to(cr, 72, 72);
  // A fresh move_to starts the second diagonal, so one stroke draws both without a line joining
  // them.
  cairo_move_to(cr, 72, 24);
  cairo_line_to(cr, 24, 72);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_settings, 96, 96, "settings: a white cog with eight teeth") {
  Set(cr, kWhite);
  for (int i = 0; i < 8; ++i) {
    // Save and restore keep the rotations from adding up: each tooth turns from the upright
    // position by its own multiple of 45 degrees.
    cairo_save(cr);
    cairo_translate(cr, 48, 48);
    cairo_rotate(cr, i * M_PI / 4);
    // The tooth covers radius 42 down to 22, so it overlaps the 28 px disc and leaves no seam, yet
    // stays clear of the 11 px hole.
    RoundedRect(cr, -8, -42, 16, 20, 3);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  Circle(cr, 48, 48, 28);
  Circle(cr, 48, 48, 11);
  // Under the even-odd rule the inner circle, enclosed twice, becomes a hole. The default winding
  // rule would fill it, as both circles run the same way.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
}

UIART_SPRITE(icon_star, 96, 96, "star: a filled lime star") {
  Set(cr, kLime);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 4);
  // Centred 3 px low because a five-pointed star reaches less far down than up: it spans about y =
  // 9 to 85.
  Star(cr, 48, 51, 42);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_star_empty, 96, 96, "empty star: a white star outline") {
  Set(cr, kWhite);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 6);
  // Radius 40 plus half of the 6 px stroke comes to 43, close to the filled star's 42 + 2 = 44, so
  // the two look the same size.
  Star(cr, 48, 51, 40);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_trophy, 96, 96, "trophy: a white cup with handles on a base") {
  Set(cr, kWhite);
  // Cup.
  cairo_move_to(cr, 26, 14);
  cairo_line_to(cr, 70, 14);
  // The two curves mirror each other about x = 48 and meet at the cup's bottom, (48, 58).
  cairo_curve_to(cr, 70, 46, 60, 58, 48, 58);
  cairo_curve_to(cr, 36, 58, 26, 46, 26, 14);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Handles.
  Line(cr, 6);
  cairo_arc(cr, 24, 28, 11, M_PI / 2, 3 * M_PI / 2);
  cairo_stroke(cr);
  // The right handle needs the negative direction: cairo_arc with these angles would go round
  // through 180 degrees and draw the left half instead.
  cairo_arc_negative(cr, 72, 28, 11, M_PI / 2, -M_PI / 2);
  cairo_stroke(cr);
  // Stem and base.
  cairo_rectangle(cr, 43, 56, 10, 14);
  RoundedRect(cr, 28, 70, 40, 12, 4);
  cairo_fill(cr);
}

UIART_SPRITE(icon_clock, 96, 96, "clock / timer: a white stopwatch") {
  Set(cr, kWhite);
  Line(cr, 8);
  Circle(cr, 48, 54, 32);
  cairo_stroke(cr);
  RoundedRect(cr, 40, 6, 16, 10, 3);
  cairo_fill(cr);
  // Joins the crown, which ends at y = 16, to the ring, whose outer edge is at 54 - 36 = 18.
  cairo_move_to(cr, 48, 16);
  cairo_line_to(cr, 48, 22);
  cairo_stroke(cr);
  // Both hands start from the dial's centre, (48, 54), as separate sub-paths of one stroke.
  cairo_move_to(cr, 48, 54);
  cairo_line_to(cr, 48, 34);
  cairo_move_to(cr, 48, 54);
  cairo_line_to(cr, 62, 62);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_flag, 96, 96, "flag / checkpoint: a white chequered flag on a pole") {
  Set(cr, kWhite);
  RoundedRect(cr, 16, 10, 8, 78, 3);
  cairo_fill(cr);
  // The cloth: an outline with a chequer inside.
  const double x0 = 24, y0 = 14, cw = 56, ch = 40, cell = 14;
  cairo_rectangle(cr, x0, y0, cw, ch);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if ((r + c) % 2 == 0) cairo_rectangle(cr, x0 + c * cell, y0 + r * (ch / 3), cell, ch / 3);
  cairo_fill(cr);
}

UIART_SPRITE(icon_coin, 96, 96, "coin (the soft currency): a lime coin with a navy rim line and a navy bolt stamp") {
  Circle(cr, 48, 48, 42);
  Set(cr, kLime);
  cairo_fill(cr);
  Circle(cr, 48, 48, 32);
  cairo_set_line_width(cr, 4);
  Set(cr, kNavySolid);
  cairo_stroke(cr);
  // The bolt fits inside the rim line, whose inner edge is at radius 30, and takes the navy
  // already set for that line.
  Poly(cr, {53, 24, 34, 52, 46, 52, 42, 72, 62, 42, 50, 42});
  cairo_fill(cr);
}

UIART_SPRITE(icon_video, 96, 96, "video / ad: a white rounded screen with a navy play triangle") {
  Set(cr, kWhite);
  RoundedRect(cr, 8, 20, 80, 56, 12);
  cairo_fill(cr);
  Set(cr, kNavySolid);
  Poly(cr, {40, 34, 62, 48, 40, 62});
  cairo_fill(cr);
}

UIART_SPRITE(icon_booster_nitro, 96, 96, "nitro booster: a white lightning bolt") {
  Set(cr, kWhite);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 4);
  Poly(cr, {56, 6, 20, 54, 44, 54, 36, 90, 76, 38, 52, 38, 62, 6});
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_booster_bullet_time, 96, 96, "bullet-time booster: a white hourglass") {
  Set(cr, kWhite);
  RoundedRect(cr, 20, 8, 56, 10, 4);
  RoundedRect(cr, 20, 78, 56, 10, 4);
  cairo_fill(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 6);
  // The sides pinch to x = 44 and 52 at mid height, so the 6 px outline leaves only a 2 px neck.
  Poly(cr, {26, 18, 70, 18, 52, 48, 70, 78, 26, 78, 44, 48});
  cairo_stroke(cr);
  // Sand: a heap rising to y = 58 in the lower half, and a wedge pointing down in the upper one.
  // Both are filled together.
  Poly(cr, {36, 72, 60, 72, 48, 58});
  Poly(cr, {38, 28, 58, 28, 48, 40});
  cairo_fill(cr);
}

UIART_SPRITE(icon_booster_ghost, 96, 96, "ghost-mode booster: a white ghost with navy eyes") {
  Set(cr, kWhite);
  cairo_move_to(cr, 16, 86);
  cairo_line_to(cr, 16, 44);
  // The half circle starts at (16, 44), where the left side ended, and finishes at (80, 44), so
  // the head runs smoothly into both sides.
  cairo_arc(cr, 48, 44, 32, M_PI, 2 * M_PI);
  cairo_line_to(cr, 80, 86);
  // The hem zigzags between y = 76 and 86; closing the path draws its last edge back to (16, 86).
  cairo_line_to(cr, 69, 76);
  cairo_line_to(cr, 58, 86);
  cairo_line_to(cr, 48, 76);
  cairo_line_to(cr, 38, 86);
  cairo_line_to(cr, 27, 76);
  cairo_close_path(cr);
  cairo_fill(cr);
  Set(cr, kNavySolid);
  Circle(cr, 37, 44, 7);
  Circle(cr, 59, 44, 7);
  cairo_fill(cr);
}

UIART_SPRITE(icon_shield, 96, 96, "shield: a white shield with a lime centre stripe") {
  Set(cr, kWhite);
  cairo_move_to(cr, 48, 8);
  cairo_line_to(cr, 82, 20);
  cairo_curve_to(cr, 82, 56, 68, 78, 48, 90);
  // Mirrors the right side about x = 48 (82 becomes 14, 68 becomes 28); change both curves
  // together to keep the shield even.
  cairo_curve_to(cr, 28, 78, 14, 56, 14, 20);
  cairo_close_path(cr);
  cairo_fill(cr);
  Set(cr, kLime);
  cairo_rectangle(cr, 43, 20, 10, 58);
  cairo_fill(cr);
}

UIART_SPRITE(icon_no_connection, 96, 96, "no connection: white wi-fi arcs struck through in red") {
  Set(cr, kWhite);
  Line(cr, 8);
  for (double r : {14.0, 30.0, 46.0}) {
    // Each arc is a quarter circle from 225 to 315 degrees, opening straight up from the dot's
    // centre at (48, 80).
    cairo_arc(cr, 48, 80, r, M_PI * 1.25, M_PI * 1.75);
    cairo_stroke(cr);
  }
  Circle(cr, 48, 80, 6);
  cairo_fill(cr);
  // The slash comes last so that it lies over the arcs and the dot.
  Set(cr, kRed);
  Line(cr, 9);
  cairo_move_to(cr, 16, 14);
  cairo_line_to(cr, 80, 86);
  cairo_stroke(cr);
}

UIART_SPRITE(icon_heart, 96, 96, "heart: a lime heart") {
  Set(cr, kLime);
  cairo_move_to(cr, 48, 86);
  // From the bottom tip up the left side to the lobe's top at (34, 14), then down to the notch at
  // (48, 26); the next two curves mirror this about x = 48.
  cairo_curve_to(cr, 4, 56, 8, 14, 34, 14);
  cairo_curve_to(cr, 42, 14, 46, 20, 48, 26);
  cairo_curve_to(cr, 50, 20, 54, 14, 62, 14);
  cairo_curve_to(cr, 88, 14, 92, 56, 48, 86);
  cairo_close_path(cr);
  cairo_fill(cr);
}

UIART_SPRITE(icon_lock, 96, 96, "lock: a white padlock") {
  Set(cr, kWhite);
  Line(cr, 9);
  // The shackle runs over the top from (30, 40) to (66, 40), and short legs take both ends down to
  // y = 46.
  cairo_arc(cr, 48, 40, 18, M_PI, 2 * M_PI);
  cairo_line_to(cr, 66, 46);
  cairo_move_to(cr, 30, 40);
  cairo_line_to(cr, 30, 46);
  cairo_stroke(cr);
  // Drawn after the shackle, with its top at y = 44, so the body covers the round ends of the
  // legs.
  RoundedRect(cr, 18, 44, 60, 44, 8);
  cairo_fill(cr);
}

}  // namespace uiart
