// Outside JSON text: a depth limit before anything recursive touches it, errors that never
// quote the text.
#include "engine/core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests run JsonNestingDepth, ParseJson and JsonFloat over tables of inputs and expected
// results. Nested supplies balanced arrays whose depth equals its argument, so Nested(3) is
// "[[[]]]", which lets a test sit exactly on a limit or go far beyond it. The argument must not be
// negative, because it is converted to size_t.
std::string Nested(int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); }

}  // namespace

TEST(JsonText, NestingDepthCountsArraysAndObjectsButNotBracketsInStrings) {
  struct Case {
    std::string text;
    int depth;
  };
  // In the third row the outer object, its array, the inner object and the empty array make 4.
  const Case cases[] = {
      {"5", 0},
      {"[]", 1},
      {R"({"a": [{"b": []}]})", 4},
      {R"(["[[[", "{{"])", 1},
      {R"(["a\"[[", "\\", [2]])", 2},  // an escaped quote does not end the string; "\\" does
      {"]]][", 1},                     // stray closers never go below zero
  };
  for (const Case& c : cases) EXPECT_EQ(engine::JsonNestingDepth(c.text, 100), c.depth) << c.text;
  // A result of limit + 1 means "too deep", whatever the real depth is, so 100000 levels cost no
  // more than 301.
  EXPECT_EQ(engine::JsonNestingDepth(Nested(100000), 300), 301);  // stops counting past the limit
}

TEST(JsonText, ParseRefusesTooDeepAndBrokenTextWithoutQuotingIt) {
  struct Case {
    std::string text;
    bool ok;
    std::string error;
  };
  // Byte positions count from 1 and may point just past the end: the cut-off object is 23 bytes
  // long and fails at byte 24, the empty text at byte 1.
  const Case cases[] = {
      {Nested(engine::kMaxJsonDepth), true, ""},
      {Nested(engine::kMaxJsonDepth + 1), false, "nested deeper than 256 levels"},
      {"{\"save.key\": \"hunter2\", " + Nested(100000) + "}", false, "nested deeper than 256 levels"},
      {"{\"save.key\": \"hunter2\",", false, "not valid JSON (error at byte 24)"},
      {"", false, "not valid JSON (error at byte 1)"},
      {R"({"a": [1, 2]})", true, ""},
  };
  for (const Case& c : cases) {
    // Starting from a non-null value shows that a failed parse resets the document instead of
    // leaving it untouched.
    nlohmann::json doc = 1;
    std::string error;
    EXPECT_EQ(engine::ParseJson(c.text, doc, &error), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(error, c.error);
    if (!c.ok) {
      EXPECT_TRUE(doc.is_null());
    }
  }
}

TEST(JsonText, AFloatOnlyFromANumberAFloatCanHold) {
  // 1e300 and -1e39 are ordinary doubles but lie outside the float range of about 3.4e38. A
  // numeric string is not converted either.
  const std::pair<nlohmann::json, std::optional<float>> cases[] = {
      {1.5, 1.5f},           {-3, -3.f},
      {1e300, std::nullopt}, {-1e39, std::nullopt},
      {"1.5", std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(engine::JsonFloat(value), expected) << value.dump();
}
