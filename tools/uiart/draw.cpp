// lanesplit_uiart: the shape helpers every sprite file shares.
#include <cmath>

#include "sprite.h"

namespace uiart {

std::vector<Sprite>& Sprites() {
  // Built on the first call, so the list is ready even if that call comes from another source
  // file's static initialisation.
  static std::vector<Sprite> list;
  return list;
}

void Set(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius above half the shorter side would make the corner arcs overlap: 100 x 20 with r = 30
  // is drawn with r = 10, a pill.
  r = std::min(r, std::min(w, h) / 2);
  // Without a new sub-path cairo_arc would draw a line from the current point to the arc. This
  // also lets callers put several shapes in one path and fill them together. The straight sides
  // come from cairo_arc joining each arc to the one before.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_close_path(cr);
}

void Star(cairo_t* cr, double cx, double cy, double r, double innerRatio) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < 10; ++i) {
    // Ten points, 36 degrees apart, starting straight up because y grows downwards; even ones are
    // tips, odd ones the inner corners.
    double a = -M_PI / 2 + i * M_PI / 5;
    double rr = (i % 2 == 0) ? r : r * innerRatio;
    double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void Poly(cairo_t* cr, std::initializer_list<double> xy) {
  cairo_new_sub_path(cr);
  bool first = true;
  // Values are read as x, y pairs; the second test drops an odd value left at the end instead of
  // reading past the list.
  for (auto it = xy.begin(); it != xy.end() && it + 1 != xy.end(); it += 2) {
    if (first)
      cairo_move_to(cr, *it, *(it + 1));
    else
      cairo_line_to(cr, *it, *(it + 1));
    first = false;
  }
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double h, Rgba top, Rgba bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern after cairo_set_source, so ours is released
  // here.
  cairo_pattern_destroy(p);
}

}  // namespace uiart
