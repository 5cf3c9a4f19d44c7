/*
 * Loads a folder of CSV files, one per tab, into the typed row vectors of a Zanthar asset. Columns
 * ties header names to the fields of a record, Tab ties a file name to a vector, and ReadRows uses
 * both to check the header and parse the cells. The first problem throws a BalanceDataError that
 * names the asset and tab, and the cell where one is at fault. ReadFolder fills a staging asset
 * and moves the rows over only when all tabs have been read. LoadZantharFolder wraps this for the
 * content system, turning that exception into an error text and a null asset.
 */
#include "game/core/config/zanthar.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/core/reflect.h"
#include "game/core/config/balance_parse.h"
#include "game/core/config/csv.h"

namespace game {

namespace {

// ------------------------------------------------------------------ cells

bool ParseCell(std::string_view cell, std::string& out, std::string&) {
  // Copies the text, since the view does not own it, and keeps it as it stands, without trimming.
  // This overload cannot fail, so it leaves the problem text unnamed.
  out = std::string(cell);
  return true;
}
// The numeric and bool overloads share one contract: on failure they return false, describe the
// problem and leave out untouched. The caller adds the cell's location to the message.
bool ParseCell(std::string_view cell, int& out, std::string& problem) {
  auto v = BalanceParse::ParseWholeNumber(cell);
  if (!v) {
    problem = "not a whole number";
    return false;
  }
  out = *v;
  return true;
}
bool ParseCell(std::string_view cell, float& out, std::string& problem) {
  auto v = BalanceParse::ParseDecimal(cell);
  if (!v) {
    problem = "not a decimal number";
    return false;
  }
  out = *v;
  return true;
}
bool ParseCell(std::string_view cell, bool& out, std::string& problem) {
  auto v = BalanceParse::ParseBool(cell);
  if (!v) {
    problem = "not true or false";
    return false;
  }
  out = *v;
  return true;
}

// ------------------------------------------------------------------ columns of each record

template <class Row>
struct Column {
  // Compared with the trimmed header cell exactly, including upper and lower case.
  std::string name;
  // Writes one cell into its field of the row; false comes with the reason in the last argument.
  std::function<bool(Row&, std::string_view, std::string&)> parse;
};

// The member's type M picks the ParseCell overload at compile time, so declaring a field as int or
// float also decides how its cells are checked. A field type without an overload does not compile.
template <class Row, class M>
Column<Row> Col(const char* name, M Row::*member) {
  return {name, [member](Row& r, std::string_view cell, std::string& problem) {
            return ParseCell(cell, r.*member, problem);
          }};
}

// The primary template has no body: a record can be used in a tab only once it has its own
// specialisation below. Each specialisation is matched to its record through the return type, as
// Columns takes no arguments.
template <class Row>
const std::vector<Column<Row>>& Columns();

template <>
const std::vector<Column<GameSetupControl>>& Columns() {
  using R = GameSetupControl;
  // Built on the first call and kept for the whole run, which ReadRows relies on when it stores
  // pointers to the entries. The order here is free, because cells are matched by header name, but
  // each name listed must be in the file.
  static const std::vector<Column<R>> c = {
      Col("adsEnabled", &R::adsEnabled), Col("firebaseEnabled", &R::firebaseEnabled),
      Col("leagueModeOnly", &R::leagueModeOnly), Col("currencyEnabled", &R::currencyEnabled),
      Col("upgradesEnabled", &R::upgradesEnabled)};
  return c;
}

template <>
const std::vector<Column<RawLevelData>>& Columns() {
  using R = RawLevelData;
  // Adding a field to the record is not enough to have it read: without an entry here, a header
  // that contains its name is rejected as an unknown column.
  static const std::vector<Column<R>> c = {Col("levelID", &R::levelID),
                                           Col("levelLength", &R::levelLength),
                                           Col("twoWays", &R::twoWays),
                                           Col("environments", &R::environments),
                                           Col("difficulty", &R::difficulty),
                                           Col("timeToComplete", &R::timeToComplete),
                                           Col("levelObjective", &R::levelObjective),
                                           Col("objectiveAmount", &R::objectiveAmount),
                                           Col("levelRewards", &R::levelRewards)};
  return c;
}

template <>
const std::vector<Column<RawDifficultyData>>& Columns() {
  using R = RawDifficultyData;
  // An entry added here makes the column mandatory, so the CSV files with this record have to gain
  // it at the same time.
  static const std::vector<Column<R>> c = {Col("difficultyID", &R::difficultyID),
                                           Col("traffic", &R::traffic),
                                           Col("trafficDensity", &R::trafficDensity),
                                           Col("interpolationTime", &R::interpolationTime),
                                           Col("trafficMinSpeed", &R::trafficMinSpeed),
                                           Col("trafficMaxSpeed", &R::trafficMaxSpeed),
                                           Col("extraTime", &R::extraTime),
                                           Col("weather", &R::weather),
                                           Col("daytime", &R::daytime),
                                           Col("changeLaneEnabled", &R::changeLaneEnabled),
                                           Col("changeLaneMinDistance", &R::changeLaneMinDistance),
                                           Col("changeLaneMaxDistance", &R::changeLaneMaxDistance),
                                           Col("timeToChangeLane", &R::timeToChangeLane),
                                           Col("changeLaneCooldown", &R::changeLaneCooldown)};
  return c;
}

template <>
const std::vector<Column<GarageData>>& Columns() {
  using R = GarageData;
  // motorbikeId is the key by which VehicleDatabaseBuilder::Build finds the garage item and the
  // upgrade table. It is compared there as exact text, so an id that differs by one space leaves
  // the row out of the catalogue.
  static const std::vector<Column<R>> c = {
      Col("motorbikeId", &R::motorbikeId), Col("name", &R::name),       Col("powerUp", &R::powerUp),
      Col("levelUnlock", &R::levelUnlock), Col("priceSc", &R::priceSc), Col("vrPurchasable", &R::vrPurchasable)};
  return c;
}

template <>
const std::vector<Column<RawActionPhaseConfig>>& Columns() {
  using R = RawActionPhaseConfig;
  // Each entry fills its field from one cell, spinwheelValues included; nothing is split into
  // several values at this stage.
  static const std::vector<Column<R>> c = {Col("initialSpeed", &R::initialSpeed),
                                           Col("crashThreshold", &R::crashThreshold),
                                           Col("hitsBeforeGhostMode", &R::hitsBeforeGhostMode),
                                           Col("ghostModeDuration", &R::ghostModeDuration),
                                           Col("timeToRespawn", &R::timeToRespawn),
                                           Col("crashSpeedReduction", &R::crashSpeedReduction),
                                           Col("continueBaseCost", &R::continueBaseCost),
                                           Col("continueCostMultiplier", &R::continueCostMultiplier),
                                           Col("spinwheelValues", &R::spinwheelValues),
                                           Col("continueExtraTime", &R::continueExtraTime),
                                           Col("spinwheelMinAmount", &R::spinwheelMinAmount),
                                           Col("bonusOvertake", &R::bonusOvertake),
                                           Col("bonusDistanceCurrency", &R::bonusDistanceCurrency),
                                           Col("bonusDistanceAmount", &R::bonusDistanceAmount),
                                           Col("bonusPowerUpsUsed", &R::bonusPowerUpsUsed),
                                           Col("continueRewardMax", &R::continueRewardMax),
                                           Col("nextBikeFeature", &R::nextBikeFeature),
                                           Col("nextMapFeature", &R::nextMapFeature),
                                           Col("bonusLevelCount", &R::bonusLevelCount)};
  return c;
}

template <>
const std::vector<Column<AdControl>>& Columns() {
  using R = AdControl;
  // A column name must match the file, while the member pointer decides where the value goes; the
  // two are paired by hand, so a renamed header needs only its string changed here.
  static const std::vector<Column<R>> c = {
      Col("adType", &R::adType), Col("interstitialEnabled", &R::interstitialEnabled),
      Col("levelsBeforeItt", &R::levelsBeforeItt), Col("bannerEnabled", &R::bannerEnabled),
      Col("interstitialWhenPlay", &R::interstitialWhenPlay)};
  return c;
}

template <>
const std::vector<Column<FtueData>>& Columns() {
  using R = FtueData;
  static const std::vector<Column<R>> c = {Col("noTrafficPercent", &R::noTrafficPercent),
                                           Col("boosterTutorialPercent", &R::boosterTutorialPercent)};
  return c;
}

template <>
const std::vector<Column<RawUpgrade>>& Columns() {
  using R = RawUpgrade;
  // ParseCell has no overload for lists, so upgradeSpeeds, upgradeCosts and torques are each read
  // as a single value. The per-level vectors that VehicleInfo uses belong to the separate Upgrade
  // record.
  static const std::vector<Column<R>> c = {Col("motoID", &R::motoID), Col("upgradeSpeeds", &R::upgradeSpeeds),
                                           Col("upgradeCosts", &R::upgradeCosts), Col("torques", &R::torques)};
  return c;
}

template <>
const std::vector<Column<LeagueModeData>>& Columns() {
  using R = LeagueModeData;
  // bonusDistanceCurrency and bonusDistanceAmount are also columns of RawActionPhaseConfig. The
  // names do not clash, since a header is looked up only in the list of its own record.
  static const std::vector<Column<R>> c = {
      Col("leagueModePointMultiplier", &R::leagueModePointMultiplier), Col("boosterPoints", &R::boosterPoints),
      Col("overtakePoints", &R::overtakePoints), Col("bonusDistanceCurrency", &R::bonusDistanceCurrency),
      Col("bonusDistanceAmount", &R::bonusDistanceAmount)};
  return c;
}

template <>
const std::vector<Column<GameModesData>>& Columns() {
  using R = GameModesData;
  static const std::vector<Column<R>> c = {Col("bonusUnlockLevel", &R::bonusUnlockLevel),
                                           Col("leagueUnlockLevel", &R::leagueUnlockLevel),
                                           Col("eliteUnlockLevel", &R::eliteUnlockLevel)};
  return c;
}

template <>
const std::vector<Column<BonusModeData>>& Columns() {
  using R = BonusModeData;
  // Several names are shared with RawLevelData, but the fields are those of BonusModeData and
  // their types alone decide the parsing.
  static const std::vector<Column<R>> c = {
      Col("vrMultiplier", &R::vrMultiplier),     Col("environments", &R::environments),
      Col("difficulty", &R::difficulty),         Col("levelObjective", &R::levelObjective),
      Col("timeToComplete", &R::timeToComplete), Col("coinDensity", &R::coinDensity)};
  return c;
}

template <>
const std::vector<Column<RawBonusLevelData>>& Columns() {
  using R = RawBonusLevelData;
  static const std::vector<Column<R>> c = {Col("levelID", &R::levelID), Col("coinValue", &R::coinValue)};
  return c;
}

template <>
const std::vector<Column<EnvironmentUnlockData>>& Columns() {
  using R = EnvironmentUnlockData;
  // A header of levelUnlock, environmentId, time is as good as the order written here.
  static const std::vector<Column<R>> c = {Col("environmentId", &R::environmentId), Col("time", &R::time),
                                           Col("levelUnlock", &R::levelUnlock)};
  return c;
}

// ------------------------------------------------------------------ tabs

std::string TrimHeader(const std::string& s) {
  // Strips spaces and tabs only. For "  time " b is 2 and e is 5, so four characters are kept; a
  // cell with nothing else in it becomes empty, and ReadRows then rejects it as an unknown column.
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

template <class Row>
std::vector<Row> ReadRows(const std::vector<CsvRecord>& records, const std::string& asset, const std::string& tab) {
  const auto& columns = Columns<Row>();
  // A file with a header but no data rows passes and gives an empty vector; only a file without a
  // header stops here.
  if (records.empty()) throw BalanceDataError(asset, tab, "the file is empty (no header row)");
  // Header: each declared column exactly once.
  const CsvRecord& header = records.front();
  // Maps a cell's position to its column, which lets the file order its columns freely: if
  // levelUnlock is the first header cell, byCell[0] points to the levelUnlock entry.
  std::vector<const Column<Row>*> byCell(header.cells.size(), nullptr);
  std::set<std::string> seen;
  for (size_t i = 0; i < header.cells.size(); ++i) {
    std::string name = TrimHeader(header.cells[i]);
    const Column<Row>* col = nullptr;
    for (auto& c : columns)
      if (c.name == name) col = &c;
    // The location carries the trimmed name, while the errors below also quote the header cell as
    // it was typed.
    CellLocation where{asset, tab, 1, name};
    if (!col) throw BalanceDataError(where, header.cells[i], "unknown column");
    if (!seen.insert(name).second) throw BalanceDataError(where, header.cells[i], "column appears twice");
    // Once the header loop has finished, no entry is null, so the row loop can call parse without
    // a check.
    byCell[i] = col;
  }
  // Together with the two checks above, this makes header cells and declared columns match one to
  // one, so no listed field is left unread in a row.
  for (auto& c : columns)
    if (!seen.count(c.name))
      throw BalanceDataError(CellLocation{asset, tab, 1, c.name}, "", "column missing from the header");

  std::vector<Row> rows;
  // records holds at least the header here, so the subtraction cannot wrap around.
  rows.reserve(records.size() - 1);
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    // r counts the header as 0, so r - 1 is the zero-based index of the data row.
    int sheetRow = BalanceParse::SheetRow(r - 1);
    // Must come before the cell loop: a longer row would index past byCell, and a shorter one
    // would leave fields at their initial values unnoticed.
    if (rec.cells.size() != header.cells.size())
      throw BalanceDataError(asset, tab,
                             "row " + std::to_string(sheetRow) + " (line " + std::to_string(rec.line) + ") has " +
                                 std::to_string(rec.cells.size()) + " cells, the header " +
                                 std::to_string(header.cells.size()));
    // Braces give members without an initialiser of their own a zero value, so a record field with
    // no column has a defined value.
    Row row{};
    for (size_t i = 0; i < rec.cells.size(); ++i) {
      std::string problem;
      // One bad cell rejects the whole tab: "abc" under an int column throws with its sheet row,
      // column name and "not a whole number".
      if (!byCell[i]->parse(row, rec.cells[i], problem))
        throw BalanceDataError(CellLocation{asset, tab, sheetRow, byCell[i]->name}, rec.cells[i], problem);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Hides the row type behind functions, so that tabs with different records can stand in one list
// and be read by one loop.
struct TabSpec {
  std::string name;
  std::function<void(Zanthar&, const std::vector<CsvRecord>&, const std::string&)> read;
  std::function<std::vector<std::string>()> columns;
};

// Row is deduced from the member pointer, so the vector's declaration in Zanthar chooses the
// column list.
template <class Row>
TabSpec Tab(const char* name, std::vector<Row> Zanthar::*member) {
  std::string tab = name;
  // The reader captures the name by value because it outlives this call inside the static list.
  return {tab,
          [member, tab](Zanthar& z, const std::vector<CsvRecord>& records, const std::string& asset) {
            // Assigned only after ReadRows has returned the complete tab; if it throws, the vector
            // keeps its old contents.
            z.*member = ReadRows<Row>(records, asset, tab);
          },
          [] {
            std::vector<std::string> names;
            for (auto& c : Columns<Row>()) names.push_back(c.name);
            return names;
          }};
}

// The one list behind reading, TabNames and TabColumns. Each name is also the file name without
// .csv, and the order decides which tab's error is reported when several are faulty. A new tab
// needs an entry here and a MoveTab line in ReadFolder, or its rows are read and then dropped with
// the staging asset.
const std::vector<TabSpec>& Tabs() {
  static const std::vector<TabSpec> tabs = {
      Tab("multigame_control", &Zanthar::multigame_control),
      Tab("levels_export", &Zanthar::levels_export),
      Tab("difficulty_export", &Zanthar::difficulty_export),
      Tab("garage_export", &Zanthar::garage_export),
      Tab("action_phase_cfg", &Zanthar::action_phase_cfg),
      Tab("ad_control", &Zanthar::ad_control),
      Tab("FTUE_level_data", &Zanthar::FTUE_level_data),
      Tab("FTUE_cfg", &Zanthar::FTUE_cfg),
      Tab("elite_levels_export", &Zanthar::elite_levels_export),
      Tab("upgrade_costs", &Zanthar::upgrade_costs),
      Tab("league_mode_cfg", &Zanthar::league_mode_cfg),
      Tab("league_level_export", &Zanthar::league_level_export),
      Tab("gamemodes_cfg", &Zanthar::gamemodes_cfg),
      Tab("bonus_levels_cfg", &Zanthar::bonus_levels_cfg),
      Tab("bonus_levels_export", &Zanthar::bonus_levels_export),
      Tab("environment_unlock", &Zanthar::environment_unlock),
  };
  return tabs;
}

// Both vectors must have the same row type, so pairing tabs of different records does not compile.
// Two tabs that share a record would not be told apart.
template <class T>
void MoveTab(std::vector<T>& to, std::vector<T>& from) {
  to = std::move(from);
}

}  // namespace

// Names come in the order of Tabs() and are collected once, on the first call.
const std::vector<std::string>& Zanthar::TabNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (auto& t : Tabs()) n.push_back(t.name);
    return n;
  }();
  return names;
}

// An unknown tab name gives an empty list rather than an error.
std::vector<std::string> Zanthar::TabColumns(const std::string& tab) {
  for (auto& t : Tabs())
    if (t.name == tab) return t.columns();
  return {};
}

// Reports the asset by its address, which LoadZantharFolder sets only after the folder has been
// read.
void Zanthar::ThrowEmptyTab(const char* tabName) const {
  throw BalanceDataError(address, tabName, "the tab has no rows, but its first row is needed");
}

// FirstRow is called for its check alone and the results are dropped. ReadFolder does not call
// this, so a tab with only a header still loads; the tabs not listed here may stay empty.
void Zanthar::CheckFirstRowTabs() const {
  FirstRow(multigame_control, "multigame_control");
  FirstRow(action_phase_cfg, "action_phase_cfg");
  FirstRow(ad_control, "ad_control");
  FirstRow(FTUE_level_data, "FTUE_level_data");
  FirstRow(FTUE_cfg, "FTUE_cfg");
  FirstRow(league_mode_cfg, "league_mode_cfg");
  FirstRow(gamemodes_cfg, "gamemodes_cfg");
  FirstRow(bonus_levels_cfg, "bonus_levels_cfg");
}

void Zanthar::ReadFolder(const std::string& folder, const std::string& assetName) {
  // Everything is read into a staging asset first, so a failure changes nothing here.
  Zanthar staged;
  // A missing file is an error for each tab, so a folder has to be complete even where a tab has
  // no rows.
  for (auto& tab : Tabs()) {
    std::string path = folder + "/" + tab.name + ".csv";
    // Binary mode passes the line endings to the parser unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BalanceDataError(assetName, tab.name, "tab file '" + path + "' not found");
    std::ostringstream ss;
    // Reads the whole file at once. Inserting an empty file marks the stream as failed, but str()
    // still returns the empty text.
    ss << in.rdbuf();
    std::string error;
    auto records = ParseCsv(ss.str(), error);
    if (!records) throw BalanceDataError(assetName, tab.name, tab.name + ".csv: " + error);
    tab.read(staged, *records, assetName);
  }
  // From here on, the rows only change owner. Moving the vectors one by one, instead of assigning
  // the whole asset, leaves address and the other state of this asset as they were.
  MoveTab(multigame_control, staged.multigame_control);
  MoveTab(levels_export, staged.levels_export);
  MoveTab(difficulty_export, staged.difficulty_export);
  MoveTab(garage_export, staged.garage_export);
  MoveTab(action_phase_cfg, staged.action_phase_cfg);
  MoveTab(ad_control, staged.ad_control);
  MoveTab(FTUE_level_data, staged.FTUE_level_data);
  MoveTab(FTUE_cfg, staged.FTUE_cfg);
  MoveTab(elite_levels_export, staged.elite_levels_export);
  MoveTab(upgrade_costs, staged.upgrade_costs);
  MoveTab(league_mode_cfg, staged.league_mode_cfg);
  MoveTab(league_level_export, staged.league_level_export);
  MoveTab(gamemodes_cfg, staged.gamemodes_cfg);
  MoveTab(bonus_levels_cfg, staged.bonus_levels_cfg);
  MoveTab(bonus_levels_export, staged.bonus_levels_export);
  MoveTab(environment_unlock, staged.environment_unlock);
}

// On failure the result is null and error holds the reason. Only BalanceDataError is converted;
// other exceptions, such as running out of memory, pass through to the caller.
std::shared_ptr<engine::Asset> LoadZantharFolder(const engine::ResourceLocation& location, std::string& error) {
  const engine::TypeInfo* info = engine::Reflect::Find(location.type);
  // Accepts types derived from Zanthar as well, as long as they can be created through reflection.
  if (!info || !info->createAsset || !info->IsA("Zanthar")) {
    error = "'" + location.type + "' is not a balance data type";
    return nullptr;
  }
  std::shared_ptr<engine::Asset> asset = info->createAsset();
  // Checks the C++ type in addition to the registered one. A null asset ends in the same error,
  // since dynamic_cast of a null pointer gives null.
  auto* data = dynamic_cast<Zanthar*>(asset.get());
  if (!data) {
    error = "'" + location.type + "' is not a balance data type";
    return nullptr;
  }
  // An asset without an address is named by its guid, so error messages can still identify it.
  std::string name = location.address.empty() ? location.guid : location.address;
  try {
    // The name is passed along because the asset's own address is not set until the read has
    // succeeded.
    data->ReadFolder(engine::Content::ResolvePath(location.file), name);
  } catch (const BalanceDataError& e) {
    error = e.what();
    return nullptr;
  }
  // Later errors from ThrowEmptyTab use this name, so they identify the asset the same way as the
  // read errors do.
  data->address = name;
  return asset;
}

}  // namespace game
