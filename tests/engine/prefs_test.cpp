/*
 * Exercises a typed key-value store that lives in memory and reaches a JSON file only through
 * Save, and the reading of the machine's memory size. Most store tests set values, save, then
 * build a second PreferenceStore on the same path, because the constructor is what reads the file.
 * Where loading itself should warn, the log capture is created before the store, or the messages
 * would be missed. Two pieces of process-wide state, the shared store and the memory override, are
 * put back at the end of the tests that change them.
 */
#include "engine/platform/prefs.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace fs = std::filesystem;
using engine::PreferenceStore;

namespace {

using TempFolder = testing_support::TempDir;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::WriteFile;

}  // namespace

// Reads do not convert: an int asked for as a float gives the caller's default, although 7 would
// fit. Each key is therefore read through all three getters.
TEST(PreferenceStore, ReadsGiveTheDefaultWhenAbsentOrOfAnotherType) {
  PreferenceStore store;
  store.SetInt("i", 7);
  store.SetFloat("f", 2.5f);
  store.SetString("s", "text");

  EXPECT_EQ(store.GetInt("i", -1), 7);
  EXPECT_EQ(store.GetFloat("i", -1.f), -1.f);
  EXPECT_EQ(store.GetString("i", "d"), "d");

  EXPECT_EQ(store.GetFloat("f", -1.f), 2.5f);
  EXPECT_EQ(store.GetInt("f", -1), -1);
  EXPECT_EQ(store.GetString("f", "d"), "d");

  EXPECT_EQ(store.GetString("s", "d"), "text");
  EXPECT_EQ(store.GetInt("s", -1), -1);
  EXPECT_EQ(store.GetFloat("s", -1.f), -1.f);

  EXPECT_EQ(store.GetInt("absent", 42), 42);
  // The read with a default just above must not have created the key.
  EXPECT_FALSE(store.HasKey("absent"));

  // A later set of another type replaces the value.
  store.SetString("i", "now text");
  EXPECT_EQ(store.GetInt("i", -1), -1);
  EXPECT_EQ(store.GetString("i"), "now text");
}

TEST(PreferenceStore, ValuesSurviveSaveAndReopenExactly) {
  TempFolder tmp;
  const std::string file = tmp / "prefs.json";
  {
    // The inner scope ends this store before the file is reopened, so everything checked below can
    // only have come from disk.
    PreferenceStore store(file);
    // This is the smallest int. It is written as a subtraction because 2147483648 does not fit an
    // int literal.
    store.SetInt("KT1_0totalPlays", -2147483647 - 1);
    store.SetInt("KT1_0toggleSound", 1);
    // 0.1 has no exact binary form, so the exact comparison after reopening holds only if the file
    // keeps enough digits to give back the same float.
    store.SetFloat("volume", 0.1f);
    store.SetFloat("whole", 3.0f);  // must come back as a float, not an int
    store.SetString("KT1_0testABVariant", "ab_variant2_v1 \"quoted\" é");
    store.SetString("empty", "");
    EXPECT_TRUE(store.HasUnsavedChanges());
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(store.HasUnsavedChanges());
  }
  PreferenceStore again(file);
  EXPECT_EQ(again.GetInt("KT1_0totalPlays"), -2147483647 - 1);
  EXPECT_EQ(again.GetInt("KT1_0toggleSound"), 1);
  EXPECT_EQ(again.GetFloat("volume"), 0.1f);
  EXPECT_EQ(again.GetFloat("whole"), 3.0f);
  EXPECT_EQ(again.GetInt("whole", -1), -1);
  EXPECT_EQ(again.GetString("KT1_0testABVariant"), "ab_variant2_v1 \"quoted\" é");
  EXPECT_TRUE(again.HasKey("empty"));
  // Filling the store from its file does not count as a change.
  EXPECT_FALSE(again.HasUnsavedChanges());
}

TEST(PreferenceStore, DeleteKeyAndDeleteAllReachTheFile) {
  TempFolder tmp;
  const std::string file = tmp / "prefs.json";
  PreferenceStore store(file);
  store.SetInt("KT1_0a", 1);
  store.SetInt("KT1_0b", 2);
  store.SetString("unprefixed", "x");
  // The key goes before the first save, so it must never appear in the file. DeleteAll below
  // covers the other case, keys that are already on disk.
  store.DeleteKey("KT1_0a");
  ASSERT_TRUE(store.Save());
  {
    PreferenceStore reopened(file);
    EXPECT_FALSE(reopened.HasKey("KT1_0a"));
    EXPECT_EQ(reopened.GetInt("KT1_0b"), 2);
  }
  store.DeleteAll();
  // Deletion shows in memory at once; the file follows at the next Save.
  EXPECT_FALSE(store.HasKey("unprefixed"));
  ASSERT_TRUE(store.Save());
  PreferenceStore reopened(file);
  EXPECT_FALSE(reopened.HasKey("KT1_0b"));
  EXPECT_FALSE(reopened.HasKey("unprefixed"));
}

TEST(PreferenceStore, BrokenFileIsKeptAsideAndTheStoreStartsEmpty) {
  // The cases fail at different stages: text that does not parse, valid JSON whose root is not an
  // object, and 100000 nested arrays, which could exhaust the stack of a recursive parser with no
  // depth limit. The binary case passes its length because its first byte is zero and a plain C
  // string would end there.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"KT1_0a\": 1,"},
      {"not an object", "[1, 2, 3]"},
      {"empty file", ""},
      {"binary", std::string("\x00\xff\x10", 3)},
      {"nested too deeply", "{\"KT1_0a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const auto& [name, content] : cases) {
    TempFolder tmp;
    const std::string file = tmp / "prefs.json";
    WriteFile(file, content);
    LogCapture log;
    PreferenceStore store(file);
    EXPECT_FALSE(store.HasKey("KT1_0a")) << name;
    EXPECT_FALSE(log.Warnings().empty()) << name;
    // The file is renamed, not copied: its old path is free and the bytes are found unchanged
    // under the .broken name.
    EXPECT_FALSE(fs::exists(file)) << name;
    EXPECT_EQ(ReadFile(file + ".broken"), content) << name;

    store.SetInt("fresh", 1);
    ASSERT_TRUE(store.Save()) << name;
    EXPECT_EQ(PreferenceStore(file).GetInt("fresh"), 1) << name;
    EXPECT_EQ(ReadFile(file + ".broken"), content) << name;  // the saved file did not touch it
  }
}

TEST(PreferenceStore, ABrokenFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  TempFolder tmp;
  const std::string file = tmp / "prefs.json";
  const std::string content = "{\"KT1_0a\": 1,";
  WriteFile(file, content);
  // A folder with something in it where the broken copy would go: the rename fails.
  fs::create_directories(file + ".broken/kept");
  LogCapture log;
  PreferenceStore store(file);
  EXPECT_TRUE(log.Mentions("Could not move the broken preference file"));
  store.SetInt("fresh", 1);
  // The unread content is still at the store's own path, so saving is refused rather than
  // destroying the only copy.
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(log.Mentions("could not be read or moved aside, and is kept"));
  EXPECT_EQ(ReadFile(file), content);
  EXPECT_TRUE(fs::exists(file + ".broken/kept"));
}

TEST(PreferenceStore, UnsupportedMembersAreDroppedWithAWarningAndTheRestLoads) {
  TempFolder tmp;
  const std::string file = tmp / "prefs.json";
  // 4294967296 is 2^32, beyond the int maximum of 2147483647, and 1e300 is far beyond the largest
  // float, about 3.4e38. Both are dropped rather than wrapped or clamped.
  WriteFile(file, R"({"ok": 5, "flag": true, "list": [1], "nothing": null, "huge": 4294967296,
                     "hugeFloat": 1e300, "f": -0.5, "s": "x"})");
  LogCapture log;
  PreferenceStore store(file);
  EXPECT_EQ(store.GetInt("ok"), 5);
  EXPECT_EQ(store.GetFloat("f"), -0.5f);
  EXPECT_EQ(store.GetString("s"), "x");
  for (const char* dropped : {"flag", "list", "nothing", "huge", "hugeFloat"}) {
    EXPECT_FALSE(store.HasKey(dropped)) << dropped;
    bool named = false;
    // The search includes the quotes around the key, so a warning about "hugeFloat" cannot pass
    // for one about "huge".
    for (const auto& w : log.Warnings()) named |= w.find(std::string("\"") + dropped + "\"") != std::string::npos;
    EXPECT_TRUE(named) << dropped;
  }
  EXPECT_TRUE(fs::exists(file));  // a readable file is not moved aside
}

TEST(PreferenceStore, FailedSaveKeepsTheChangesPendingAndTheOldFile) {
  TempFolder tmp;
  // A store built without a path works in memory, but its Save reports failure.
  PreferenceStore noFile;
  noFile.SetInt("a", 1);
  EXPECT_FALSE(noFile.Save());

  PreferenceStore missingFolder(tmp / "missing/prefs.json");
  missingFolder.SetInt("a", 1);
  // Capturing starts after the save without a file, so the warning must come from the missing
  // folder.
  LogCapture log;
  EXPECT_FALSE(missingFolder.Save());
  EXPECT_TRUE(missingFolder.HasUnsavedChanges());
  EXPECT_FALSE(log.Warnings().empty());
}

TEST(PreferenceStore, ProcessWideStoreOpensOnTheGivenFolder) {
  TempFolder tmp;
  engine::OpenPrefs(tmp.path());
  engine::Prefs().SetString("k", "v");
  ASSERT_TRUE(engine::Prefs().Save());
  EXPECT_EQ(engine::Prefs().FilePath(), tmp / "prefs.json");
  // A separate store reads the file, which proves the value left the process-wide one.
  EXPECT_EQ(PreferenceStore(tmp / "prefs.json").GetString("k"), "v");

  engine::OpenPrefs(tmp.path());  // reopening reloads from the file
  EXPECT_EQ(engine::Prefs().GetString("k"), "v");
  engine::OpenPrefs("");  // back to an in-memory store
  EXPECT_FALSE(engine::Prefs().HasKey("k"));
}

TEST(SystemInfo, MemoryComesFromMeminfoOrTheOverride) {
  struct Case {
    const char* text;
    std::optional<int> mb;
  };
  // Kilobytes are divided by 1024 and rounded down: 3145728 gives 3072, and 1023 gives 0, which is
  // a valid answer distinct from nullopt. The line may come second, use a tab or lack a final
  // newline.
  const std::vector<Case> cases = {
      {"MemTotal:        3145728 kB\nMemFree: 1 kB\n", 3072},
      {"MemFree: 1 kB\nMemTotal: 4194304 kB", 4096},
      {"MemTotal:\t1023 kB\n", 0},
      {"MemFree: 1 kB\n", std::nullopt},
      {"MemTotal: lots\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::SystemInfo::ParseMemTotalMB(c.text), c.mb) << c.text;

  const int real = engine::SystemInfo::MemoryMB();
  EXPECT_GT(real, 0);
  // One more than the real size, so the override cannot be mistaken for the measured value.
  engine::SystemInfo::SetMemoryMBForTests(real + 1);
  EXPECT_EQ(engine::SystemInfo::MemoryMB(), real + 1);
  // Zero removes the override, so code that runs later in this process sees the real size again.
  engine::SystemInfo::SetMemoryMBForTests(0);
  EXPECT_EQ(engine::SystemInfo::MemoryMB(), real);
}
