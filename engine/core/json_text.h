#pragma once
// Reading JSON text that comes from outside the program: content files, build settings, the
// preference file, save records.
//
// Every such text goes through ParseJson. It never throws, and it refuses a document whose
// arrays and objects nest deeper than kMaxJsonDepth levels: the parser itself would cope, but
// copying, printing or comparing a value, and every loader that walks one, recurses once per
// level, so a file nested tens of thousands of levels deep would run the process out of stack
// long after it was read. A refused or broken text is the caller's broken file, handled on its
// error path like any other.
//
// The error text names the byte where reading stopped (or the depth), never the text around
// it: a settings file may hold a secret, a save file the player's data.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Deep enough for every file the game ships (a scene nests a few levels of objects, each a few
// JSON levels), far below what any recursive walk can take.
inline constexpr int kMaxJsonDepth = 256;

// Parses `text` into `out`. False, with `out` null and `error` set ("not valid JSON (error at
// byte N)" or "nested deeper than N levels"), when the text is not one JSON value within the
// depth limit.
bool ParseJson(std::string_view text, nlohmann::json& out, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

// A JSON number as a float: nullopt for anything else, and for a number a float cannot hold
// (converting it would be undefined).
std::optional<float> JsonFloat(const nlohmann::json& value);

// The deepest nesting of arrays and objects in a JSON text (0 for a plain value), counting
// stops once it passes `stopAbove`. Brackets inside strings do not count. Linear in the text,
// no allocation; for a text that is not JSON the figure is only an estimate.
int JsonNestingDepth(std::string_view text, int stopAbove);

}  // namespace engine
