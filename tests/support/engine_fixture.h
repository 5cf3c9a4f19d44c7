#pragma once
// A test fixture that runs the engine without a window: a temporary data folder, the repo's
// content (or a folder the test makes), the game's types, and frame stepping; and the small
// helpers of tests around it: temporary folders, whole files, log capture, catalogue entries.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"

namespace testing_support {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Join(const std::string& rel) const { return path_ + "/" + rel; }
  std::string operator/(const std::string& rel) const { return Join(rel); }
  void Write(const std::string& rel, const std::string& text) const;

 private:
  std::string path_;
};

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes `bytes` to `path` as they are, replacing the file; the folder must exist.
void WriteFile(const std::string& path, const std::string& bytes);

// Names the cases of a parameterised test after their `name`, each character a test name may not
// hold replaced by '_'.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string n = info.param.name;
    for (auto& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

// Collects log lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Contains(const std::string& text) const;
  int Count(const std::string& text) const;
  std::vector<std::string> Lines() const;
  std::vector<std::string> Errors() const;
  // Warnings and errors, in order.
  std::vector<std::string> Warnings() const;
  // Whether a warning or an error contains `text`.
  bool Mentions(const std::string& text) const;

 private:
  struct Impl;
  Impl* impl_;
};

// Build-settings overrides for the data folder of any test that boots the game: the
// connectivity probe goes to a closed port on this machine, never out.
const char* OfflineSettingsJson();
// The preferences of a player who accepted the age gate and answered the consent dialog with
// accept-all on an earlier run: tests that boot the game start past those two steps, as such a
// player does.
const char* AnsweredStartupPrefsJson();
// A data folder for a test that boots the game: OfflineSettingsJson() as its settings and,
// unless it holds preferences already, AnsweredStartupPrefsJson() as its preferences.
void PrepareDataFolder(const TempDir& data);

// The repository's content folder.
std::string RepoContentDir();

// Adds the entries of one of the repository's catalogue files (`rel`, such as "catalog/ui.json")
// to the content catalogue, whether or not the main catalogue includes that file yet.
void AddCatalogEntries(const std::string& rel);
// The world's entries: road pieces, environments, traffic ("catalog/world.json").
void AddWorldCatalog();

class EngineFixture : public ::testing::Test {
 protected:
  // Starts the engine headless on a temporary data folder and `contentDir` (the repository's
  // content folder when empty).
  void StartEngine(const std::string& contentDir = "");
  void SetUp() override;
  void TearDown() override;
  // Runs frames with a fixed step.
  void Step(int frames = 1, float dt = 1.f / 60.f);
  // Steps until `done` holds or `maxFrames` pass; returns whether it held.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600, float dt = 1.f / 60.f);
  // Loads an asset by address through the content system, stepping frames until it is done; a
  // failure is reported to the test (and gives null). The handle is released.
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& key) {
    auto handle = engine::Content::LoadAssetAsync<T>(key);
    EXPECT_TRUE(StepUntil([&] { return handle.IsDone(); }));
    EXPECT_EQ(handle.Status(), engine::AsyncStatus::Succeeded) << key << ": " << handle.Error();
    auto asset = handle.Result();
    handle.Release();
    return asset;
  }

  TempDir data_;
  LogCapture log_;
  bool started_ = false;
  // StartEngine on the repository's content writes the answered start-up preferences unless the
  // data folder has preferences; false leaves them alone (a new player meets the age gate and
  // the consent dialog).
  bool presetStartupAnswers_ = true;
};

}  // namespace testing_support
