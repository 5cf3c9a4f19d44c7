#pragma once
// Rich text: parsing the tags, measuring with the UI font, breaking into lines.
//
// Tags (case-sensitive, as authors write them):
//   <color=#RRGGBB> or <color=#RRGGBBAA> or <color=white|black|red|green|blue|yellow|grey> ... </color>
//   <b> ... </b>      bold (DejaVu Sans Bold)
//   <size=N> ... </size>   font size N in canvas units (a number; "N%" of the current size too)
//   <link=id> or <link="id"> ... </link>   a clickable span; Text::LinkAt finds it
// Tags nest; a closing tag pops the innermost open tag of its kind. Anything that is not one
// of these well-formed tags (an unknown tag, a bad value, a lone '<') is shown as written.
// Unclosed tags run to the end of the text.
//
// Metrics come from the DejaVu TrueType files read once with stb_truetype, so measuring works
// headless and agrees with drawing: a glyph's advance at size S is its unscaled advance times
// S / (ascent - descent), exactly what ImGui bakes, and a line is S high (times lineSpacing).
// Without the font files a fixed advance of 0.55 S is used (logged once).
//
// Layout: words are separated by spaces; a line breaks at the last space that fits the width
// (with wrap on), a word longer than the width breaks between characters, '\n' always breaks.
// Positions are relative to the top-left of the box, in canvas units, y DOWN within the box.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

struct TextStyle {
  Color color = Color::White();
  float size = 36.f;
  bool bold = false;
  int link = -1;  // index into TextRuns::links, -1 outside links
};

struct TextRun {
  std::string text;  // UTF-8, no tags
  TextStyle style;
};

struct TextRuns {
  std::vector<TextRun> runs;
  std::vector<std::string> links;  // link ids in order of appearance
  std::string PlainText() const;
};

// Splits rich text into styled runs; with `richText` false the whole text is one run.
TextRuns ParseRichText(const std::string& text, const TextStyle& base, bool richText = true);

// Font metrics (process-wide, loaded on first use).
class UiFontMetrics {
 public:
  // Advance of one code point at size 1.
  static float Advance(uint32_t codepoint, bool bold);
  // Ascent as a fraction of the size (where the baseline sits below a line's top).
  static float AscentRatio();
  // Width of a UTF-8 string at a size.
  static float Measure(const std::string& utf8, float size, bool bold);
  static bool HasFontFiles();
  static const char* RegularPath();
  static const char* BoldPath();
};

struct TextPiece {
  std::string text;
  float x = 0.f;  // left edge within the box
  float width = 0.f;
  float top = 0.f;  // where a glyph box of this size starts, so baselines line up
  TextStyle style;
};

struct TextLine {
  std::vector<TextPiece> pieces;
  float top = 0.f, height = 0.f, width = 0.f;
};

struct TextLayout {
  std::vector<TextLine> lines;
  float width = 0.f;        // widest line
  float height = 0.f;       // all lines
  bool overflowed = false;  // a word had to be broken, or the lines are taller than the box
};

struct TextLayoutOptions {
  float boxWidth = 0.f;
  float boxHeight = 0.f;
  bool wrap = true;
  float lineSpacing = 1.f;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

TextLayout LayoutText(const TextRuns& runs, const TextLayoutOptions& options);

// Lays out a text of one style that fits on one line (no tags, no line break, no trailing
// space, and within the box width when wrapping) into `out`, reusing its storage: the same
// result as LayoutText, without allocating once `out` has held a line of that length. False,
// with `out` untouched, when the text is not such a text.
bool LayoutPlainLine(const std::string& text, const TextStyle& style, bool richText, const TextLayoutOptions& options,
                     TextLayout& out);

// UTF-8 decoding: the next code point at `i` (advancing it); U+FFFD for a bad byte.
uint32_t NextCodepoint(const std::string& s, size_t& i);

}  // namespace engine
