#pragma once
// The balance data asset: every tab of the spreadsheet export, as rows.
//
// A Zanthar holds sixteen tabs, each a list of rows of one record (balance_records.h). A/B tests
// ship several such assets of one shape: the base data (class Baseline) and the variants
// (Variant1, Variant2), which derive from Zanthar and add nothing. GameConfig chooses one by
// content key (a location lookup typed "Zanthar" matches all three) and parses it once.
//
// Storage: a folder with one CSV file per tab, <folder>/<tab>.csv. The first line is the header,
// the record's field names (each column exactly once, any order; declaration order by
// convention); every further line is a row. Cells are separated by ","; a cell holding a comma,
// a quote or a line break is quoted with '"' and its quotes doubled (so a decimal list written
// with commas, 0,2;0,6, is the quoted cell "0,2;0,6"). A UTF-8 byte-order mark and CRLF line ends
// are accepted; wholly empty lines are skipped. Scalar cells are parsed while loading
// (balance_parse.h); list cells stay text until GameConfig parses them.
//
// Loading fails, with a message naming the asset, the tab, the spreadsheet row, the column and
// the cell's text, on: a missing tab file, a header with an unknown, repeated or missing column,
// a row with a different number of cells than the header, a cell that does not parse. Nothing
// is partly loaded.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/content.h"
#include "game/core/config/balance_records.h"

namespace game {

class Zanthar : public engine::DataAsset {
 public:
  std::vector<GameSetupControl> multigame_control;
  std::vector<RawLevelData> levels_export;
  std::vector<RawDifficultyData> difficulty_export;
  std::vector<GarageData> garage_export;
  std::vector<RawActionPhaseConfig> action_phase_cfg;
  std::vector<AdControl> ad_control;
  std::vector<RawLevelData> FTUE_level_data;
  std::vector<FtueData> FTUE_cfg;
  std::vector<RawLevelData> elite_levels_export;
  std::vector<RawUpgrade> upgrade_costs;
  std::vector<LeagueModeData> league_mode_cfg;
  std::vector<RawLevelData> league_level_export;
  std::vector<GameModesData> gamemodes_cfg;
  std::vector<BonusModeData> bonus_levels_cfg;
  std::vector<RawBonusLevelData> bonus_levels_export;
  std::vector<EnvironmentUnlockData> environment_unlock;

  // The tab names in declaration order.
  static const std::vector<std::string>& TabNames();
  // The column names of a tab in declaration order (empty for an unknown tab).
  static std::vector<std::string> TabColumns(const std::string& tab);

  // The row at index 0 of a tab whose first row is used; throws BalanceDataError when the tab
  // is empty.
  template <class Row>
  const Row& FirstRow(const std::vector<Row>& tab, const char* tabName) const {
    if (tab.empty()) ThrowEmptyTab(tabName);
    return tab.front();
  }
  // The tabs whose first row is used; throws BalanceDataError naming the first empty one.
  void CheckFirstRowTabs() const;

  // Reads every tab from a folder as described above. Throws BalanceDataError.
  void ReadFolder(const std::string& folder, const std::string& assetName);

 private:
  [[noreturn]] void ThrowEmptyTab(const char* tabName) const;
};

class Baseline : public Zanthar {};
class Variant1 : public Zanthar {};
class Variant2 : public Zanthar {};

// The content loader for Zanthar entries (and entries of its derived types): the entry's file
// is the folder of CSV files. Registered by RegisterConfigTypes.
std::shared_ptr<engine::Asset> LoadZantharFolder(const engine::ResourceLocation& location, std::string& error);

}  // namespace game
