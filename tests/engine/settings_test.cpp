/*
 * Checks how Settings merges a content file with an optional override, what remains when a file
 * cannot be used, and how the typed getters treat unsuitable values. The load tests write JSON
 * into a temporary folder and read it back through Load and the getters, while the last one fills
 * the settings with Set. Warnings are part of the checked behaviour, so a LogCapture has to exist
 * before the calls it is to observe.
 */
#include "engine/platform/settings.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace fs = std::filesystem;
using engine::Settings;
using StringList = std::vector<std::string>;

namespace {

using TempFolder = testing_support::TempDir;
using testing_support::LogCapture;
using testing_support::WriteFile;

// Its save.key differs from the "fallback" default the tests pass, so the getter's result shows
// whether this content was loaded.
const char* kContent = R"({
  "save.key": "content-key-0001",
  "save.iv": "content-iv-00001",
  "probe.urls": ["https://a.example", "https://b.example"],
  "devTools": false,
  "ads.fillRate": 0.75,
  "cloud.timeoutSeconds": 10
})";

}  // namespace

TEST(Settings, OverrideFileReplacesKeysOneByOne) {
  TempFolder tmp;
  WriteFile(tmp / "content.json", kContent);
  // Covers a changed value, a list, a null and a key that the content lacks.
  WriteFile(tmp / "override.json", R"({"devTools": true, "probe.urls": ["http://127.0.0.1:1"],
                                      "cloud.timeoutSeconds": null, "extra": "x"})");
  Settings s;
  ASSERT_TRUE(s.Load(tmp / "content.json", tmp / "override.json"));
  EXPECT_TRUE(s.GetBool("devTools"));
  EXPECT_EQ(s.GetStringList("probe.urls"), StringList{"http://127.0.0.1:1"});  // replaced whole
  EXPECT_EQ(s.GetString("save.key"), "content-key-0001");                      // kept
  EXPECT_FALSE(s.Has("cloud.timeoutSeconds"));                                 // null removes the key
  // The content's 10 does not come back once the override has removed the key; the caller's 30
  // does.
  EXPECT_EQ(s.GetInt("cloud.timeoutSeconds", 30), 30);
  EXPECT_EQ(s.GetString("extra"), "x");
}

// Load's result follows the content file alone: with an unusable override it still returns true
// and keeps the content's values. A missing override is silent, a broken one warns.
TEST(Settings, MissingOrBrokenFilesFallBackAndSayWhy) {
  TempFolder tmp;
  WriteFile(tmp / "content.json", kContent);
  // Cut off inside a value, after a complete save.key, so the parser has already read a text that
  // must not reach the log.
  WriteFile(tmp / "broken.json", "{\"save.key\": \"hunter2-secret-0\", \"devTools\": tru");
  // Valid JSON, but with an array at the top where an object is needed.
  WriteFile(tmp / "array.json", "[\"devTools\"]");
  // Deep enough to run any recursive copy or print out of stack.
  WriteFile(tmp / "deep.json", "{\"devTools\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  struct Case {
    const char* name;
    std::string content;
    std::string overrideFile;
    bool loaded;
    bool devTools;
    std::string key;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"no override file", tmp / "content.json", tmp / "none.json", true, false, "content-key-0001", false},
      {"no override given", tmp / "content.json", "", true, false, "content-key-0001", false},
      {"broken override", tmp / "content.json", tmp / "broken.json", true, false, "content-key-0001", true},
      {"override not an object", tmp / "content.json", tmp / "array.json", true, false, "content-key-0001", true},
      {"override nested too deeply", tmp / "content.json", tmp / "deep.json", true, false, "content-key-0001", true},
      {"content nested too deeply", tmp / "deep.json", "", false, false, "fallback", true},
      {"missing content", tmp / "none.json", "", false, false, "fallback", true},
      {"broken content", tmp / "broken.json", "", false, false, "fallback", true},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so one case's warnings do not count for the next.
    LogCapture log;
    Settings s;
    s.Set("stale", 1);  // Load replaces everything held before
    EXPECT_EQ(s.Load(c.content, c.overrideFile), c.loaded) << c.name;
    EXPECT_EQ(s.GetBool("devTools", false), c.devTools) << c.name;
    EXPECT_EQ(s.GetString("save.key", "fallback"), c.key) << c.name;
    EXPECT_FALSE(s.Has("stale")) << c.name;
    EXPECT_EQ(!log.Warnings().empty(), c.warned) << c.name;
    EXPECT_FALSE(log.Mentions("hunter2")) << c.name;  // a parse error never quotes the text
  }
}

TEST(Settings, WrongTypesGiveTheDefaultAndNameTheKeyButNotTheValue) {
  Settings s;
  s.Set("save.key", 1234567);  // a number where a text belongs
  s.Set("secret.text", "hunter2-secret");
  // The largest 32-bit int is 2147483647.
  s.Set("big", 3000000000LL);  // does not fit an int
  s.Set("negative", -5);
  s.Set("int", 3);
  s.Set("flag01", 1);  // 1 is not a bool
  s.Set("list.mixed", nlohmann::json::array({"a", 2}));
  s.Set("list.text", "a");
  // A valid double, but far above the largest float, about 3.4e38.
  s.Set("hugeFloat", 1e300);

  // Created after the Set calls, so it holds only what the getters log.
  LogCapture log;
  EXPECT_EQ(s.GetString("save.key", "d"), "d");
  EXPECT_EQ(s.GetInt("secret.text", -1), -1);
  EXPECT_EQ(s.GetInt("big", -1), -1);
  EXPECT_EQ(s.GetInt("negative"), -5);
  EXPECT_EQ(s.GetFloat("int"), 3.0f);  // a float getter takes any number
  EXPECT_EQ(s.GetFloat("hugeFloat", 1.f), 1.f);
  EXPECT_TRUE(s.GetBool("flag01", true));
  // One element of the wrong type rejects the whole list; the "a" is not returned alone. A single
  // text, as in list.text, is not wrapped into a list either.
  EXPECT_EQ(s.GetStringList("list.mixed", {"d"}), StringList{"d"});
  EXPECT_EQ(s.GetStringList("list.text", {"d"}), StringList{"d"});
  EXPECT_EQ(s.GetString("absent", "d"), "d");

  // The seven are save.key, secret.text, big, hugeFloat, flag01, list.mixed and list.text;
  // negative and int are read without a warning.
  EXPECT_EQ(log.Warnings().size(), 7u);  // the absent key is silent; the rest warn once each
  EXPECT_TRUE(log.Mentions("\"save.key\""));
  EXPECT_TRUE(log.Mentions("\"secret.text\""));
  EXPECT_FALSE(log.Mentions("1234567"));
  EXPECT_FALSE(log.Mentions("hunter2"));
}
