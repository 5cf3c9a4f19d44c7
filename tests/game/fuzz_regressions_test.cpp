// Every file kept under fuzz/regressions/<target>/ (inputs that once crashed the game or a fuzz
// target) goes through that target's entry function again, in the sanitizer build. A file that
// breaks a reader's promise aborts the test, as it would abort the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/entry_points.h"
#include "tests/support/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Target {
  std::string name;  // the folder under fuzz/regressions and the fuzz target fuzz_<name>
  std::function<void(std::string_view)> entry;
};

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"balance_csv", fuzz::BalanceCsv},  {"balance_load", fuzz::BalanceLoad},   {"save", fuzz::SaveFile},
      {"template", fuzz::Template},       {"input_actions", fuzz::InputActions}, {"settings", fuzz::Settings},
      {"preferences", fuzz::Preferences},
  };
  return targets;
}

const fs::path kRegressions = fs::path(LANESPLIT_SOURCE_DIR) / "fuzz" / "regressions";

std::vector<fs::path> FilesOf(const std::string& target) {
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(kRegressions / target))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzRegressions : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override { fuzz::Start(); }
  void TearDown() override { fuzz::Stop(); }
};

TEST_P(FuzzRegressions, EveryKeptInputIsSurvived) {
  std::vector<fs::path> files = FilesOf(GetParam().name);
  ASSERT_FALSE(files.empty()) << "no regression inputs for " << GetParam().name;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    GetParam().entry(testing_support::ReadFile(file.string()));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(Targets()), testing_support::CaseName());

TEST(FuzzRegressionFolders, EachFolderIsATarget) {
  for (auto& e : fs::directory_iterator(kRegressions)) {
    std::string name = e.path().filename().string();
    bool known = std::any_of(Targets().begin(), Targets().end(), [&](const Target& t) { return t.name == name; });
    EXPECT_TRUE(known) << "fuzz/regressions/" << name << " belongs to no target";
  }
}

}  // namespace
