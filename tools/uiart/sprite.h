#pragma once
// lanesplit_uiart's sprite list and the house style every sprite is drawn in.
//
// A sprite is a name, a pixel size (at the 1920x1080 reference: a 96 px icon is 96 canvas
// units), one line of what it shows, and a function that paints it into a cleared cairo
// context of that size. Each drawing file defines its sprites with UIART_SPRITE; the list is
// filled before main runs, so adding a file of sprites touches no other file. Names are stable
// once committed: screens reference them as "ui/art/<name>".
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace uiart {

struct Sprite {
  std::string name;
  int width = 0, height = 0;
  std::string shows;  // one line for the README
  std::function<void(cairo_t*, int w, int h)> paint;
};

std::vector<Sprite>& Sprites();

struct Registrar {
  Registrar(const char* name, int w, int h, const char* shows, void (*paint)(cairo_t*, int, int)) {
    Sprites().push_back({name, w, h, shows, paint});
  }
};

#define UIART_CONCAT2(a, b) a##b
#define UIART_CONCAT(a, b) UIART_CONCAT2(a, b)
// UIART_SPRITE(name, width, height, "what it shows") { ...paint with cr, w, h... }
#define UIART_SPRITE(name, width, height, shows)                                                                      \
  static void UIART_CONCAT(Paint_, name)(cairo_t * cr, int w, int h);                                                 \
  static const ::uiart::Registrar UIART_CONCAT(reg_, name){#name, width, height, shows, &UIART_CONCAT(Paint_, name)}; \
  static void UIART_CONCAT(Paint_, name)([[maybe_unused]] cairo_t * cr, [[maybe_unused]] int w, [[maybe_unused]] int h)

// The palette: dark translucent navy panels, a lime accent, white glyphs.
struct Rgba {
  double r, g, b, a;
};
constexpr Rgba kNavy{0x10 / 255.0, 0x18 / 255.0, 0x28 / 255.0, 0.85};
constexpr Rgba kNavySolid{0x10 / 255.0, 0x18 / 255.0, 0x28 / 255.0, 1.0};
constexpr Rgba kNavyLight{0x22 / 255.0, 0x30 / 255.0, 0x4a / 255.0, 1.0};
constexpr Rgba kLime{0xC1 / 255.0, 0xFF / 255.0, 0x32 / 255.0, 1.0};
constexpr Rgba kLimeDark{0x8a / 255.0, 0xc0 / 255.0, 0x10 / 255.0, 1.0};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kWhiteDim{1, 1, 1, 0.35};
constexpr Rgba kRed{0xff / 255.0, 0x4d / 255.0, 0x5a / 255.0, 1.0};
// Corner radius of panels and buttons at the reference resolution.
constexpr double kRadius = 24;
// Stroke of outlines and line glyphs.
constexpr double kStroke = 6;

// Drawing helpers (draw.cpp).
void Set(cairo_t* cr, Rgba c);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void Circle(cairo_t* cr, double cx, double cy, double r);
// A five-pointed star centred at (cx, cy), outer radius r.
void Star(cairo_t* cr, double cx, double cy, double r, double innerRatio = 0.45);
// A closed polygon through the points (x0, y0, x1, y1, ...).
void Poly(cairo_t* cr, std::initializer_list<double> xy);
// A vertical linear gradient source from top colour to bottom colour.
void VerticalGradient(cairo_t* cr, double h, Rgba top, Rgba bottom);

}  // namespace uiart
