/*
 * Turns a string into positioned lines of styled text. ParseRichText cuts the markup into runs
 * that each have one style, LayoutText measures them glyph by glyph, breaks them into lines and
 * aligns those in a box, and LayoutPlainLine gives the same result for simple one-line text
 * without building runs. Both layout paths take their widths from UiFontMetrics, which loads two
 * font files on first use and caches advances for a size of 1, so a width is always an advance
 * times the style's size. Positions grow rightwards and downwards from the box's top left corner.
 */
#include "engine/ui/text_layout.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "engine/core/log.h"

namespace engine {

// Decodes the UTF-8 sequence at i and moves i past it; i must be below s.size(). Each continuation
// byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC. A malformed sequence
// yields 0xFFFD and moves i by a single byte, so loops over a string always advance and can pick
// up again at the next valid lead byte.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  int extra = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  }
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // i + extra is the index of the sequence's last byte. A three-byte lead at index 4 of a 6-byte
  // string needs index 6, so it counts as cut off.
  if (i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

// ------------------------------------------------------------------ rich text

std::string TextRuns::PlainText() const {
  std::string s;
  for (const auto& r : runs) s += r.text;
  return s;
}

namespace {

// One tag still in force. Only the field that belongs to its kind is read: color for 'c', size for
// 's', link (an index into the list of links) for 'l'.
struct OpenTag {
  char kind;  // 'b', 'c', 's', 'l'
  Color color;
  float size = 0.f;
  int link = -1;
};

// Matches exact lower-case names only and leaves out untouched on a miss.
bool ParseNamedColor(const std::string& v, Color& out) {
  static const std::pair<const char*, Color> kNames[] = {
      {"white", Color::White()},        {"black", Color::Black()},      {"red", Color(1.f, 0.f, 0.f)},
      {"green", Color(0.f, 0.5f, 0.f)}, {"blue", Color(0.f, 0.f, 1.f)}, {"yellow", Color(1.f, 0.92f, 0.016f)},
      {"grey", Color::Grey()},          {"gray", Color::Grey()}};
  for (auto& [n, c] : kNames)
    if (v == n) {
      out = c;
      return true;
    }
  return false;
}

// Strips one pair of quotes, and only when both ends match, so a lone or mixed quote stays part of
// the value.
std::string Unquote(std::string v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

// Recognises one tag body (between '<' and '>'); false when it is not one of ours.
bool ReadTag(const std::string& body, std::vector<OpenTag>& open, const TextStyle& current,
             std::vector<std::string>& links) {
  if (body.empty()) return false;
  if (body[0] == '/') {
    const std::string name = body.substr(1);
    char kind = name == "b" ? 'b' : name == "color" ? 'c' : name == "size" ? 's' : name == "link" ? 'l' : 0;
    if (!kind) return false;
    // Searches from the newest tag back, so a closing tag ends the innermost one of its kind even
    // if tags of other kinds were opened after it. Those others stay in force.
    for (size_t k = open.size(); k-- > 0;)
      if (open[k].kind == kind) {
        open.erase(open.begin() + long(k));
        return true;
      }
    return false;  // nothing to close: shown as written
  }
  if (body == "b") {
    open.push_back({'b', {}, 0.f, -1});
    return true;
  }
  const size_t eq = body.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = body.substr(0, eq);
  const std::string value = Unquote(body.substr(eq + 1));
  if (name == "color") {
    Color c;
    if (auto hex = Color::FromHex(value))
      c = *hex;
    else if (!ParseNamedColor(value, c))
      return false;
    open.push_back({'c', c, 0.f, -1});
    return true;
  }
  if (name == "size") {
    if (value.empty()) return false;
    char* end = nullptr;
    // A percentage is relative to the size in force here, not to the base: inside a size of 30,
    // "50%" gives 15. "px" or no unit is taken as is, and any other suffix rejects the tag.
    float v = std::strtof(value.c_str(), &end);
    if (end == value.c_str()) return false;
    std::string rest(end);
    if (rest == "%")
      v = current.size * v / 100.f;
    else if (!rest.empty() && rest != "px")
      return false;
    // Written as a negation so that NaN is rejected together with zero and negative sizes.
    if (!(v > 0.f) || !std::isfinite(v)) return false;
    open.push_back({'s', {}, v, -1});
    return true;
  }
  if (name == "link") {
    // Links are only ever added, so the index kept in a style stays valid after its tag has
    // closed.
    links.push_back(value);
    open.push_back({'l', {}, 0.f, int(links.size()) - 1});
    return true;
  }
  return false;
}

// Rebuilds the style from the base by replaying the open tags oldest first, so the newest of a
// kind wins and closing it brings the outer one back. A colour's alpha is multiplied by the base
// alpha, not by an enclosing tag's: 0.5 over a base of 0.5 gives 0.25, which keeps faded text
// faded.
TextStyle Fold(const TextStyle& base, const std::vector<OpenTag>& open) {
  TextStyle s = base;
  for (const auto& t : open) {
    switch (t.kind) {
      case 'b':
        s.bold = true;
        break;
      case 'c':
        s.color = Color(t.color.r, t.color.g, t.color.b, t.color.a * base.color.a);
        break;
      case 's':
        s.size = t.size;
        break;
      case 'l':
        s.link = t.link;
        break;
    }
  }
  return s;
}

bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.color == b.color && a.size == b.size && a.bold == b.bold && a.link == b.link;
}

}  // namespace

// With richText off the whole string becomes one run, markup included. Otherwise tags update the
// style and the text between them is appended in it. A tag that ReadTag rejects has changed
// neither the open tags nor the links, so it can simply be shown as written.
TextRuns ParseRichText(const std::string& text, const TextStyle& base, bool richText) {
  TextRuns out;
  if (!richText) {
    if (!text.empty()) out.runs.push_back({text, base});
    return out;
  }
  std::vector<OpenTag> open;
  TextStyle style = base;
  // Reads style by reference, so it uses the one in force at the call. Equal neighbours are
  // merged, which keeps "a<c" a single run although it is appended in pieces.
  auto append = [&](const std::string& s) {
    if (s.empty()) return;
    if (!out.runs.empty() && SameStyle(out.runs.back().style, style))
      out.runs.back().text += s;
    else
      out.runs.push_back({s, style});
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i + 1);
      const size_t nextOpen = text.find('<', i + 1);
      // A '<' followed by another '<' before any '>' is literal. In "1 < 2 <b>x</b>" the first one
      // is shown and the second still opens a tag.
      if (close != std::string::npos && (nextOpen == std::string::npos || nextOpen > close)) {
        const std::string body = text.substr(i + 1, close - i - 1);
        if (ReadTag(body, open, style, out.links)) {
          style = Fold(base, open);
          i = close + 1;
          continue;
        }
      }
      append("<");
      ++i;
      continue;
    }
    const size_t next = text.find('<', i);
    const size_t end = next == std::string::npos ? text.size() : next;
    append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// ------------------------------------------------------------------ metrics

namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One loaded font with its cache of advances. info points into data, so data must stay unchanged
// for as long as info is used.
struct FontFile {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
  float scale1 = 0.f;  // scale for a size of 1
  float ascentRatio = 0.8f;
  std::unordered_map<uint32_t, float> advances;

  void Load(const char* path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return;
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // The library gets only a pointer and no length, so a file this short is dropped before it is
    // parsed.
    if (data.size() < 12) return;
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) return;
    // This scale maps the font's ascent-to-descent height to 1, so a text size means that height,
    // and ascentRatio is the share of it above the baseline.
    scale1 = stbtt_ScaleForPixelHeight(&info, 1.f);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    if (ascent - descent > 0) ascentRatio = float(ascent) / float(ascent - descent);
    ok = true;
    // The advances of Latin and Latin-1 up front, so measuring what the game writes (digits,
    // a changing timer) never grows the table while a race runs.
    for (uint32_t cp = 0x20; cp <= 0xFF; ++cp) Advance(cp);
  }

  // Returns the advance for a size of 1, adding it to the cache on first use. Characters without a
  // glyph take the width of '?'; the test on '?' itself stops the recursion when the font lacks
  // that too.
  float Advance(uint32_t cp) {
    auto it = advances.find(cp);
    if (it != advances.end()) return it->second;
    int glyph = stbtt_FindGlyphIndex(&info, int(cp));
    if (glyph == 0 && cp != '?') return advances[cp] = Advance('?');
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &adv, &lsb);
    return advances[cp] = float(adv) * scale1;
  }
};

struct Fonts {
  FontFile regular, bold;
  Fonts() {
    regular.Load(kRegular);
    bold.Load(kBold);
    if (!regular.ok)
      Log::Warning("[UI] font {0} is missing or unreadable; text is measured with a fixed advance", kRegular);
    else if (!bold.ok)
      Log::Warning("[UI] font {0} is missing or unreadable; bold text is measured as regular", kBold);
  }
};

Fonts& TheFonts() {
  // Built on the first measurement, so the files are read, and a missing one is logged, once per
  // run of the program.
  static Fonts fonts;
  return fonts;
}

}  // namespace

// Bold falls back to the regular font when its own file did not load, and without a regular font
// every character takes 0.55 of the size. Line breaks have no width of their own.
float UiFontMetrics::Advance(uint32_t cp, bool bold) {
  if (cp == '\n' || cp == '\r') return 0.f;
  Fonts& f = TheFonts();
  FontFile* file = bold && f.bold.ok ? &f.bold : &f.regular;
  if (!file->ok) return 0.55f;
  return file->Advance(cp);
}

float UiFontMetrics::AscentRatio() {
  Fonts& f = TheFonts();
  return f.regular.ok ? f.regular.ascentRatio : 0.8f;
}

float UiFontMetrics::Measure(const std::string& utf8, float size, bool bold) {
  float w = 0.f;
  for (size_t i = 0; i < utf8.size();) w += Advance(NextCodepoint(utf8, i), bold);
  return w * size;
}

bool UiFontMetrics::HasFontFiles() { return TheFonts().regular.ok; }
const char* UiFontMetrics::RegularPath() { return kRegular; }
const char* UiFontMetrics::BoldPath() { return kBold; }

// ------------------------------------------------------------------ layout

TextLayout LayoutText(const TextRuns& runs, const TextLayoutOptions& o) {
  struct Glyph {
    uint32_t cp;
    size_t begin, end;  // bytes in the run's text
    int run;
    float advance;
  };
  // All runs are flattened into one list so that line breaking can treat a word that spans several
  // styles as one word. The byte ranges let the original text be copied into the pieces later.
  // Dropping '\r' makes "\r\n" a single break.
  std::vector<Glyph> glyphs;
  for (size_t r = 0; r < runs.runs.size(); ++r) {
    const TextRun& run = runs.runs[r];
    for (size_t i = 0; i < run.text.size();) {
      const size_t b = i;
      const uint32_t cp = NextCodepoint(run.text, i);
      if (cp == '\r') continue;
      glyphs.push_back({cp, b, i, int(r), UiFontMetrics::Advance(cp, run.style.bold) * run.style.size});
    }
  }

  TextLayout out;
  const float asc = UiFontMetrics::AscentRatio();
  const bool wrap = o.wrap && o.boxWidth > 0.f;
  // Lines as glyph index ranges [first, last) without the breaking space or newline.
  struct Span {
    size_t first, last;
  };
  std::vector<Span> spans;
  size_t lineStart = 0;
  float lineWidth = 0.f;
  size_t lastSpace = SIZE_MAX;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const Glyph& gl = glyphs[g];
    if (gl.cp == '\n') {
      spans.push_back({lineStart, g});
      lineStart = g + 1;
      lineWidth = 0.f;
      lastSpace = SIZE_MAX;
      continue;
    }
    // A space never starts a new line, even past the box's edge; it only marks where the next
    // visible glyph may break.
    if (gl.cp == ' ') {
      lastSpace = g;
      lineWidth += gl.advance;
      continue;
    }
    // With a box of 100, a line at 90 and a glyph of 12, the line breaks at its last space, and
    // the letters after that space move down with their width summed again. A word with no space
    // before it on the line is cut at this glyph and reported as overflow. The g > lineStart test
    // leaves at least one glyph on a line, so a box narrower than a glyph still makes progress.
    if (wrap && g > lineStart && lineWidth + gl.advance > o.boxWidth + 1e-3f) {
      if (lastSpace != SIZE_MAX && lastSpace >= lineStart) {
        spans.push_back({lineStart, lastSpace});
        lineStart = lastSpace + 1;
      } else {
        spans.push_back({lineStart, g});
        lineStart = g;
        out.overflowed = true;
      }
      lastSpace = SIZE_MAX;
      lineWidth = 0.f;
      for (size_t k = lineStart; k < g; ++k) lineWidth += glyphs[k].advance;
    }
    lineWidth += gl.advance;
  }
  // Runs even when there are no glyphs, so empty text yields one line without pieces, and text
  // ending in a newline gets an empty last line.
  spans.push_back({lineStart, glyphs.size()});

  // Used for an empty line at the very end, which has no glyph to take a size from.
  const float baseSize = runs.runs.empty() ? 36.f : runs.runs.front().style.size;
  float y = 0.f;
  for (const Span& sp : spans) {
    TextLine line;
    size_t last = sp.last;
    while (last > sp.first && glyphs[last - 1].cp == ' ') --last;  // trailing spaces take no room
    float maxSize = 0.f;
    for (size_t g = sp.first; g < last; ++g) maxSize = std::max(maxSize, runs.runs[size_t(glyphs[g].run)].style.size);
    if (maxSize == 0.f) {
      // An empty line is as tall as the text around it.
      maxSize = sp.first < glyphs.size() ? runs.runs[size_t(glyphs[sp.first].run)].style.size : baseSize;
    }
    line.top = y;
    line.height = maxSize * o.lineSpacing;
    // All pieces of a line share the baseline of its largest size. With sizes 20 and 40 and a
    // ratio of 0.8 the baseline lies at 32, so the smaller piece starts 16 below the line's top.
    const float baseline = y + maxSize * asc;
    float x = 0.f;
    for (size_t g = sp.first; g < last; ++g) {
      const Glyph& gl = glyphs[g];
      const TextRun& run = runs.runs[size_t(gl.run)];
      if (line.pieces.empty() || line.pieces.back().style.link != run.style.link ||
          !SameStyle(line.pieces.back().style, run.style)) {
        TextPiece p;
        p.x = x;
        p.style = run.style;
        p.top = baseline - run.style.size * asc;
        line.pieces.push_back(p);
      }
      line.pieces.back().text.append(run.text, gl.begin, gl.end - gl.begin);
      line.pieces.back().width += gl.advance;
      x += gl.advance;
    }
    line.width = x;
    out.width = std::max(out.width, x);
    y += line.height;
    out.lines.push_back(std::move(line));
  }
  out.height = y;
  if (o.boxHeight > 0.f && out.height > o.boxHeight + 1e-3f) out.overflowed = true;

  // The alignment value counts row by row in a 3 by 3 grid: 5 gives column 2 (right, 1.0) and row
  // 1 (middle, 0.5). Text larger than the box gets a negative offset, so when centred it sticks
  // out equally on both sides.
  const int a = int(o.alignment);
  const float hx = float(a % 3) * 0.5f, vy = float(a / 3) * 0.5f;
  const float dy = (o.boxHeight - out.height) * vy;
  for (TextLine& line : out.lines) {
    const float dx = (o.boxWidth - line.width) * hx;
    line.top += dy;
    for (TextPiece& p : line.pieces) {
      p.x += dx;
      p.top += dy;
    }
  }
  return out;
}

// Shortcut for text that is one line in one style. It returns false, with out untouched, for
// whatever needs LayoutText: empty text, a trailing space (which would be trimmed), line breaks,
// possible tags, or a line that has to wrap. Any change to the measuring, tolerance or alignment
// in LayoutText must be repeated here.
bool LayoutPlainLine(const std::string& text, const TextStyle& style, bool richText, const TextLayoutOptions& o,
                     TextLayout& out) {
  if (text.empty() || text.back() == ' ') return false;
  for (char c : text)
    if (c == '\n' || c == '\r' || (richText && c == '<')) return false;
  // Summed glyph by glyph, as LayoutText does, so both agree to the last bit.
  float width = 0.f;
  for (size_t i = 0; i < text.size();) width += UiFontMetrics::Advance(NextCodepoint(text, i), style.bold) * style.size;
  const bool wrap = o.wrap && o.boxWidth > 0.f;
  if (wrap && width > o.boxWidth + 1e-3f) return false;

  // Resizing instead of clearing keeps the first line, its first piece and that piece's string
  // buffer for reuse, so every field has to be overwritten below.
  out.lines.resize(1);
  TextLine& line = out.lines.front();
  line.pieces.resize(1);
  TextPiece& piece = line.pieces.front();
  // A label re-laid out every frame (a counter, a timer) keeps its text's room: one that grows
  // by a digit takes no new block.
  if (piece.text.capacity() < text.size()) piece.text.reserve(std::max<size_t>(2 * text.size(), 32));
  piece.text.assign(text);
  piece.x = 0.f;
  piece.width = width;
  piece.top = 0.f;
  piece.style = style;
  line.top = 0.f;
  line.height = style.size * o.lineSpacing;
  line.width = width;
  out.width = width;
  out.height = line.height;
  // Only height can overflow here, since a line too wide for a wrapping box has already been
  // turned down; without wrapping, width is not reported by LayoutText either.
  out.overflowed = o.boxHeight > 0.f && out.height > o.boxHeight + 1e-3f;

  const int a = int(o.alignment);
  const float hx = float(a % 3) * 0.5f, vy = float(a / 3) * 0.5f;
  const float dy = (o.boxHeight - out.height) * vy;
  const float dx = (o.boxWidth - line.width) * hx;
  line.top += dy;
  piece.x += dx;
  piece.top += dy;
  return true;
}

}  // namespace engine
