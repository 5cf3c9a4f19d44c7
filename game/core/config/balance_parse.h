#pragma once
// Parsing rules of the balance data, and the raw-to-parsed record conversions.
//
// Cell rules (the spreadsheet's texts, independent of the machine's locale):
//   1. A list cell is split at every ";" and empty entries stay: "" gives one empty entry,
//      "a;;b" three entries, the middle one empty.
//   2. A decimal is trimmed of surrounding white space, every "," becomes ".", and the text is
//      read as a plain decimal number ("1,5", " 1.5 " and "+1.5" give 1.5; "1e2" gives 100).
//      Nothing else may be in the cell; infinities and NaN are refused.
//   3. A whole number is trimmed and read as a plain 32-bit integer with an optional sign.
//   4. The difficulty column `traffic` is true exactly when its text is "true" ignoring case
//      (no trimming: " true" is false).
// Scalar cells of the stored rows follow rules 2 and 3; a scalar bool is "true" or "false" in
// any case (or "1"/"0"), trimmed; a text cell is taken as it is.
//
// A cell that does not parse (an empty numeric cell, a trailing ";" in a number list included)
// is a BalanceDataError naming the data asset, the tab, the spreadsheet row (the header is row
// 1, so the first data row is row 2), the column and the cell's text. GameConfig::Init fails
// with it, so start-up stops with that message in the log.
//
// Conversions (GameConfig::Init runs them in this order): career, elite and league levels, the
// first-run level, the first-run config, the difficulty map, the race economy, the bonus levels;
// after the booster data, the upgrade tables.
//   - Levels: every field copied, environments split (rule 1), an empty difficulty becomes "easy".
//   - Difficulties: keyed by id ("easy" when empty); a later row with the same id replaces the
//     earlier one where it stands; density by rule 2, weather and daytime by rule 1, traffic by
//     rule 4.
//   - Race economy: spinwheelValues by rule 3.
//   - Bonus levels: levelID and coinValue from the row; levelLength 999999, one-way, no goal
//     amount, no reward; environments (rule 1), difficulty (no default), objective, time limit
//     and coin density from the first bonus_levels_cfg row.
//   - Upgrades: costs by rule 3, speeds and torques by rule 2.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/config/balance_records.h"
#include "game/core/config/insertion_ordered_map.h"

namespace game {

class Zanthar;

// Where a cell sits, for error messages.
struct CellLocation {
  std::string asset;  // the data asset's address
  std::string tab;
  int row = 0;  // spreadsheet row: header 1, first data row 2
  std::string column;
};

class BalanceDataError : public std::runtime_error {
 public:
  BalanceDataError(const CellLocation& where, const std::string& text, const std::string& problem);
  // A data error that is not about one cell (an empty tab, a missing file).
  BalanceDataError(const std::string& asset, const std::string& tab, const std::string& problem);
  const CellLocation where;
  const std::string text;
};

namespace BalanceParse {

// Rule 1.
std::vector<std::string> SplitList(std::string_view cell);
// Rule 2.
std::optional<float> ParseDecimal(std::string_view text);
// Rule 3.
std::optional<int> ParseWholeNumber(std::string_view text);
// Rule 4.
bool ParseTrafficFlag(std::string_view text);
// A scalar bool cell: "true"/"false" (any case) or "1"/"0", trimmed.
std::optional<bool> ParseBool(std::string_view text);

// Lists by rules 1 + 2 and 1 + 3; throw BalanceDataError at `where` naming the entry that fails.
std::vector<float> DecimalList(std::string_view cell, const CellLocation& where);
std::vector<int> WholeNumberList(std::string_view cell, const CellLocation& where);

// Spreadsheet row number of the data row at `index` (0-based).
inline int SheetRow(size_t index) { return int(index) + 2; }

LevelData ToLevelData(const RawLevelData& raw);
DifficultyData ToDifficultyData(const RawDifficultyData& raw, const CellLocation& row);
ActionPhaseConfig ToActionPhaseConfig(const RawActionPhaseConfig& raw, const CellLocation& row);
BonusLevelData ToBonusLevelData(const RawBonusLevelData& raw, const BonusModeData& shared);
Upgrade ToUpgrade(const RawUpgrade& raw, const CellLocation& row);

}  // namespace BalanceParse

// Everything GameConfig::Init builds from the balance data before the catalogue.
struct BalanceRecords {
  std::vector<LevelData> levels;
  std::vector<LevelData> eliteLevels;
  std::vector<LevelData> leagueLevels;
  LevelData ftueLevel;
  FtueData ftueConfig;
  InsertionOrderedMap<DifficultyData> difficulties;
  ActionPhaseConfig actionPhase;
  std::vector<BonusLevelData> bonusLevels;
};

// The parse of the tabs above, in the order listed. Throws BalanceDataError.
BalanceRecords ParseBalance(const Zanthar& data);
// The upgrade tables. Throws BalanceDataError.
std::vector<Upgrade> ParseUpgrades(const Zanthar& data);

}  // namespace game
