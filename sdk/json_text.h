#pragma once
// JSON text written by hand into a kept buffer, byte for byte as nlohmann's dump(-1) with the
// replacing error handler writes it: strings escaped the same way ("\"", "\\", \b \f \n \r \t,
// other control characters as \u00xx, everything else as it stands), bytes that are not valid
// UTF-8 replaced by U+FFFD the same way, numbers in the same shortest form (floats through the
// library's own conversion, "null" when not finite). Appending takes nothing from the heap once
// the buffer has grown to its size.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sdk::json_text {

inline void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  out += '"';
  size_t accepted = out.size();  // the text's end after its last whole character
  int need = 0;                  // continuation bytes still to come
  unsigned char lo = 0x80, hi = 0xBF;
  size_t undumped = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (need == 0) {
      if (b < 0x80) {
        switch (b) {
          case '\b':
            out += "\\b";
            break;
          case '\t':
            out += "\\t";
            break;
          case '\n':
            out += "\\n";
            break;
          case '\f':
            out += "\\f";
            break;
          case '\r':
            out += "\\r";
            break;
          case '"':
            out += "\\\"";
            break;
          case '\\':
            out += "\\\\";
            break;
          default:
            if (b <= 0x1F) {
              out += "\\u00";
              out += kHex[b >> 4];
              out += kHex[b & 15];
            } else {
              out += char(b);
            }
        }
        accepted = out.size();
        continue;
      }
      lo = 0x80;
      hi = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      } else {
        out.resize(accepted);  // not a lead byte: replaced
        out += kReplacement;
        accepted = out.size();
        undumped = 0;
        continue;
      }
      out += char(b);
      ++undumped;
      continue;
    }
    if (b >= lo && b <= hi) {
      out += char(b);
      lo = 0x80;
      hi = 0xBF;
      if (--need == 0) {
        accepted = out.size();
        undumped = 0;
      } else {
        ++undumped;
      }
      continue;
    }
    // A sequence broken off: replaced, and the byte read again as the start of what follows.
    out.resize(accepted);
    out += kReplacement;
    accepted = out.size();
    need = 0;
    if (undumped > 0) --i;
    undumped = 0;
  }
  if (need != 0) {
    out.resize(accepted);
    out += kReplacement;
  }
  out += '"';
}

inline void AppendInt(std::string& out, int64_t v) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

inline void AppendDouble(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buffer[64];
  char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

inline void AppendBool(std::string& out, bool v) { out += v ? "true" : "false"; }

}  // namespace sdk::json_text
