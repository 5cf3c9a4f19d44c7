/*
 * Checks the engine's data folder, file and lock helpers against a real file system. Most tests
 * build their own temporary folder, act on it through the engine calls, then look at what is left
 * on disk and at what a log capture collected. Results are thus judged three ways: return value,
 * folder contents and log lines. The data folder path and the environment variables belong to the
 * whole process, so tests that change them put the earlier values back.
 */
#include "engine/platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "tests/support/engine_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/file_lock.h"

namespace fs = std::filesystem;
using engine::DataFolder;
using engine::Files;
using engine::ReadResult;

namespace {

using TempFolder = testing_support::TempDir;
using testing_support::LogCapture;
using testing_support::WriteFile;

// Sets (or unsets, with nullopt) an environment variable for the scope.
class ScopedEnv {
 public:
  // The old value is copied before the change, because the pointer from getenv may not survive a
  // setenv of the same name. The name itself is kept as a bare pointer and must outlive the
  // object; the callers pass string literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A failed read is recorded without ending the test, so the caller goes on to compare whatever the
// read left in the string.
std::string ReadRaw(const std::string& path) {
  std::string out;
  EXPECT_EQ(Files::ReadAll(path, out), ReadResult::Ok) << path;
  return out;
}

// Names are sorted because a directory iterator gives no order. Subfolders are listed by name but
// not entered.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(DataFolder, ResolveFollowsOverrideThenXdgThenHome) {
  struct Case {
    const char* name;
    std::string overrideDir;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  // The override is returned as it stands, while the two environment bases get a suffix:
  // "/x/share" becomes "/x/share/lanesplit". With no source at all the result is an empty string.
  const std::vector<Case> cases = {
      {"override wins", "/srv/data", "/x", "/home/p", "/srv/data"},
      {"xdg", "", "/x/share", "/home/p", "/x/share/lanesplit"},
      {"relative xdg is ignored", "", "rel/share", "/home/p", "/home/p/.local/share/lanesplit"},
      {"empty xdg is ignored", "", "", "/home/p", "/home/p/.local/share/lanesplit"},
      {"home", "", std::nullopt, "/home/p", "/home/p/.local/share/lanesplit"},
      {"nothing", "", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Both variables are set or unset in each round, so the machine's own environment cannot
    // decide a case. They are restored before the next round starts.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DataFolder::Resolve(c.overrideDir), c.expected) << c.name;
  }
}

TEST(DataFolder, InitCreatesTheFolderAndJoinBuildsPathsInIt) {
  TempFolder tmp;
  // The current folder outlasts this test, so it is remembered here and put back at the end.
  const std::string before = DataFolder::Path();
  {
    ScopedEnv xdg("XDG_DATA_HOME", tmp / "xdg");
    ASSERT_TRUE(DataFolder::Init());
  }
  // The environment is already restored at this point, so these checks also show that the path was
  // fixed during Init and is not worked out again on each call.
  EXPECT_TRUE(fs::is_directory(tmp / "xdg/lanesplit"));
  EXPECT_EQ(DataFolder::Path(), tmp / "xdg/lanesplit");
  EXPECT_EQ(DataFolder::Join("KT1_0/a.sav"), tmp / "xdg/lanesplit/KT1_0/a.sav");

  // A data folder that cannot be created leaves the current one in place.
  WriteFile(tmp / "file", "x");
  LogCapture log;
  // "file" is a regular file, so no folder can be created below it.
  EXPECT_FALSE(DataFolder::Set(tmp / "file/sub"));
  EXPECT_EQ(DataFolder::Path(), tmp / "xdg/lanesplit");
  EXPECT_FALSE(log.Lines().empty());

  if (!before.empty())
    DataFolder::Set(before);
  else
    DataFolder::Clear();
}

TEST(Files, WriteAtomicReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  TempFolder tmp;
  const std::string target = tmp / "record.sav";
  // The three writes shrink from 10000 bytes to 8 and then to 0, so content left over from an
  // earlier write would show up in the comparison.
  ASSERT_TRUE(Files::WriteAtomic(target, std::string(10000, 'a')));
  // The length is given because the literal holds zero bytes; without it the string would end at
  // the first one and be empty.
  std::string binary("\x00\x01\xff\x00tail", 8);
  ASSERT_TRUE(Files::WriteAtomic(target, binary));
  EXPECT_EQ(ReadRaw(target), binary);  // shorter content: nothing of the old file remains
  ASSERT_TRUE(Files::WriteAtomic(target, ""));
  EXPECT_EQ(ReadRaw(target), "");
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"record.sav"});
}

TEST(Files, FailedWriteLogsAndLeavesTheOldStateAlone) {
  TempFolder tmp;
  struct Case {
    const char* name;
    std::string target;
  };
  fs::create_directories(tmp / "a_folder/inside");
  WriteFile(tmp / "a_folder/inside/keep", "keep");
  const std::vector<Case> cases = {
      {"missing folder", tmp / "missing/record.sav"},
      {"target is a folder", tmp / "a_folder"},
      {"empty path", ""},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(Files::WriteAtomic(c.target, "new")) << c.name;
    // The capture is new in each round, so this means exactly one log line per failed write.
    ASSERT_EQ(log.Lines().size(), 1u) << c.name;
    EXPECT_NE(log.Lines()[0].find("[FILES]"), std::string::npos) << log.Lines()[0];
  }
  EXPECT_EQ(ReadRaw(tmp / "a_folder/inside/keep"), "keep");
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"a_folder"});  // no temporary left
}

TEST(Files, ReadAllTellsMissingFromUnreadable) {
  TempFolder tmp;
  WriteFile(tmp / "empty", "");
  WriteFile(tmp / "data", std::string("a\0b", 3));
  fs::create_directories(tmp / "dir");
  struct Case {
    const char* name;
    std::string path;
    ReadResult result;
    std::string content;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"missing", tmp / "nope", ReadResult::NotFound, "", false},
      {"missing parent", tmp / "nope/x", ReadResult::NotFound, "", false},
      {"parent is a file", tmp / "data/x", ReadResult::NotFound, "", false},
      {"empty file", tmp / "empty", ReadResult::Ok, "", false},
      {"bytes with zeros", tmp / "data", ReadResult::Ok, std::string("a\0b", 3), false},
      {"a folder", tmp / "dir", ReadResult::Error, "", true},
  };
  for (const auto& c : cases) {
    LogCapture log;
    // The old text proves that ReadAll clears its output even when it finds no file or fails.
    std::string out = "stale";
    EXPECT_EQ(Files::ReadAll(c.path, out), c.result) << c.name;
    EXPECT_EQ(out, c.content) << c.name;
    EXPECT_EQ(!log.Lines().empty(), c.logged) << c.name;
  }
}

TEST(Files, CreateDirectoriesAndExists) {
  TempFolder tmp;
  EXPECT_FALSE(Files::Exists(tmp / "a"));
  EXPECT_TRUE(Files::CreateDirectories(tmp / "a/b/c"));
  EXPECT_TRUE(Files::CreateDirectories(tmp / "a/b/c"));  // already there
  EXPECT_TRUE(Files::Exists(tmp / "a/b/c"));
  WriteFile(tmp / "a/file", "x");
  EXPECT_TRUE(Files::Exists(tmp / "a/file"));
  LogCapture log;
  EXPECT_FALSE(Files::CreateDirectories(tmp / "a/file"));
  EXPECT_FALSE(Files::CreateDirectories(tmp / "a/file/sub"));
  // The capture began after the successful calls, so the two lines stand for one per failure.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(Files, JoinPath) {
  EXPECT_EQ(Files::JoinPath("/d", "KT1_0"), "/d/KT1_0");
  // The slash at the end of one part and the one at the start of the other collapse into a single
  // separator.
  EXPECT_EQ(Files::JoinPath("/d/", "/KT1_0"), "/d/KT1_0");
  EXPECT_EQ(Files::JoinPath("", "x"), "x");
  EXPECT_EQ(Files::JoinPath("/d", ""), "/d");
}

TEST(Files, LeftoverTemporariesAreRemovedFromTheFolderAndTheOneBelowOnly) {
  TempFolder tmp;
  // A leftover has at least one character, then ".tmp-", then exactly six letters or digits up to
  // the end of the name. The rows marked false each break one part of this or lie too deep.
  const std::vector<std::pair<std::string, bool>> files = {
      // name, is it a leftover of WriteAtomic
      {"prefs.json.tmp-a1B2c3", true},
      {"KT1_0/progression.sav.tmp-XXXXXX", true},
      {"KT1_0/progression.sav", false},
      {"KT1_0/progression.sav.undecryptable-20260314-101500", false},
      {"KT1_0/notes.tmp-12345", false},      // five letters: not ours
      {"KT1_0/notes.tmp-1234567", false},    // seven
      {"KT1_0/odd.tmp-ab_cde", false},       // not a letter or digit
      {".tmp-abcdef", false},                // nothing before the mark
      {"KT1_0/deeper/x.tmp-abcdef", false},  // two levels down
  };
  for (const auto& [name, leftover] : files) {
    fs::create_directories(fs::path(tmp / name).parent_path());
    WriteFile(tmp / name, "x");
  }
  fs::create_directories(tmp / "folder.tmp-abcdef");  // a folder is never removed
  // Two is the number of rows marked true; the matching folder is not counted.
  EXPECT_EQ(Files::RemoveLeftoverTemporaries(tmp.path()), 2);
  for (const auto& [name, leftover] : files) EXPECT_EQ(fs::exists(tmp / name), !leftover) << name;
  EXPECT_TRUE(fs::is_directory(tmp / "folder.tmp-abcdef"));
  EXPECT_EQ(Files::RemoveLeftoverTemporaries(tmp / "missing"), 0);
}

TEST(FileLock, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  TempFolder tmp;
  const std::string path = tmp / "lanesplit.lock";
  engine::FileLock first, second;
  EXPECT_EQ(first.Acquire(path), engine::FileLock::Result::Acquired);
  EXPECT_EQ(first.Acquire(path), engine::FileLock::Result::Acquired);  // held already
  // Both locks live in the same process, so the exclusion works between objects and not just
  // between processes.
  EXPECT_EQ(second.Acquire(path), engine::FileLock::Result::Busy);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(path), engine::FileLock::Result::Acquired);
  {
    // A folder that does not exist gives Failed with a text, which keeps it distinct from Busy.
    engine::FileLock scoped;
    std::string error;
    EXPECT_EQ(scoped.Acquire(tmp / "missing/lanesplit.lock", &error), engine::FileLock::Result::Failed);
    EXPECT_FALSE(error.empty());
  }
  second.Release();
  {
    engine::FileLock scoped;
    EXPECT_EQ(scoped.Acquire(path), engine::FileLock::Result::Acquired);
  }  // released with its holder
  // This succeeds because the destructor of the scoped lock gave the lock up without a Release
  // call.
  EXPECT_EQ(first.Acquire(path), engine::FileLock::Result::Acquired);
  EXPECT_EQ(ReadRaw(path), "");  // the lock file holds nothing
}
