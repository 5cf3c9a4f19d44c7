#pragma once
// Colours: red, green, blue and alpha as floats, 0..1 for ordinary colours (HDR values above 1
// are allowed, for light colours).
//
// JSON form (field loading): "#RRGGBB" or "#RRGGBBAA" (hex digits, either case; alpha 1 when
// left out), or an array [r, g, b] or [r, g, b, a] of numbers (alpha 1 when left out). Anything
// else is a load error naming the field.
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json_text.h"
#include "engine/core/reflect.h"

namespace engine {

struct Color {
  float r = 0.f, g = 0.f, b = 0.f, a = 1.f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color White() { return {1.f, 1.f, 1.f, 1.f}; }
  static constexpr Color Black() { return {0.f, 0.f, 0.f, 1.f}; }
  static constexpr Color Grey() { return {0.5f, 0.5f, 0.5f, 1.f}; }
  static constexpr Color Clear() { return {0.f, 0.f, 0.f, 0.f}; }

  constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const Color& o) const { return !(*this == o); }

  // "#RRGGBB" or "#RRGGBBAA"; nullopt for anything else.
  static std::optional<Color> FromHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = char(std::tolower(static_cast<unsigned char>(c)));
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    float channels[4] = {0.f, 0.f, 0.f, 1.f};
    size_t count = (text.size() - 1) / 2;
    for (size_t i = 0; i < count; ++i) {
      int hi = nibble(text[1 + 2 * i]), lo = nibble(text[2 + 2 * i]);
      if (hi < 0 || lo < 0) return std::nullopt;
      channels[i] = float(hi * 16 + lo) / 255.f;
    }
    return Color(channels[0], channels[1], channels[2], channels[3]);
  }
};

template <>
struct FieldIO<Color, void> {
  static void Read(const Json& j, Color& out, LoadContext& ctx) {
    if (j.is_string()) {
      auto c = Color::FromHex(j.get<std::string>());
      if (!c) ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + j.get<std::string>() + "\"");
      out = *c;
      return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
      float v[4] = {0.f, 0.f, 0.f, 1.f};
      for (size_t i = 0; i < j.size(); ++i) {
        auto channel = JsonFloat(j[i]);
        if (!channel) ctx.Fail("colour channel " + std::to_string(i) + " must be a number");
        v[i] = *channel;
      }
      out = Color(v[0], v[1], v[2], v[3]);
      return;
    }
    ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\", [r, g, b] or [r, g, b, a]");
  }
};

}  // namespace engine
