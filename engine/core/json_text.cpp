/*
 * Guards the JSON parser with a cheap scan for nesting depth, then turns parse exceptions into a
 * false result and an error text. The scan runs first, so an overly deep document is never built.
 */
#include "engine/core/json_text.h"

#include <cmath>
#include <limits>

namespace engine {

std::optional<float> JsonFloat(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  // The range is tested as a double, before narrowing: 1e39 gives nullopt.
  if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return float(d);
}

// For [{"a":"]"}] the result is 2, because the quoted bracket is skipped.
int JsonNestingDepth(std::string_view text, int stopAbove) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        // ParseJson passes its limit here, so with 256 the scan ends at the 257th open level.
        if (deepest > stopAbove) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closing brackets never take the depth below zero, which would hide later
      // nesting.
      --depth;
    }
  }
  return deepest;
}

bool ParseJson(std::string_view text, nlohmann::json& out, std::string* error, int maxDepth) {
  out = nullptr;
  if (JsonNestingDepth(text, maxDepth) > maxDepth) {
    if (error) *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
    return false;
  }
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    if (error) *error = "not valid JSON (error at byte " + std::to_string(e.byte) + ")";
  } catch (const nlohmann::json::exception&) {
    if (error) *error = "not valid JSON";
  }
  out = nullptr;
  return false;
}

}  // namespace engine
