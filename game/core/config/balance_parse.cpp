/*
 * Turns the spreadsheet's cell texts into the typed records the game reads. The single-cell
 * parsers report a bad cell by returning nullopt; the list functions turn that into a
 * BalanceDataError that carries the cell's location. The record conversions copy scalar fields,
 * which arrive already typed, and send list cells through those functions. ParseBalance and
 * ParseUpgrades walk the tabs and supply the row locations. Nothing is kept between calls, and the
 * first bad cell ends the whole parse with an exception.
 */
#include "game/core/config/balance_parse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "game/core/config/zanthar.h"

namespace game {

namespace {

// Row 0 and an empty column mean "not known" and are left out, so the same text serves cell errors
// and errors about a whole tab.
std::string Describe(const CellLocation& w) {
  std::string s = "Balance data '" + w.asset + "', tab '" + w.tab + "'";
  if (w.row > 0) s += ", row " + std::to_string(w.row);
  if (!w.column.empty()) s += ", column '" + w.column + "'";
  return s;
}

// A fixed set of characters, so unlike std::isspace the answer does not depend on the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and is valid only as long as that text. A blank cell
// gives an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Drops one leading "+" (from_chars takes only "-"). False when what is left cannot be a number:
// nothing, or a second sign.
bool StripPlus(std::string_view& v) {
  // Remembering the plus lets "+-5" be refused; without it the remaining "-5" would parse as a
  // valid number. "-+5" passes here and is refused later by from_chars.
  bool plus = !v.empty() && v.front() == '+';
  if (plus) v.remove_prefix(1);
  if (v.empty() || v.front() == '+' || (plus && v.front() == '-')) return false;
  return true;
}

// Callers pass a location with the row filled in and the column blank, and name the column for
// each list cell.
CellLocation At(const CellLocation& row, const char* column) {
  CellLocation c = row;
  c.column = column;
  return c;
}

}  // namespace

// The base class is constructed before the members, so the message is built from the parameters
// and not from where and text.
BalanceDataError::BalanceDataError(const CellLocation& w, const std::string& t, const std::string& problem)
    : std::runtime_error(Describe(w) + ": " + problem + " (cell text: \"" + t + "\")"), where(w), text(t) {}

// Row 0 and the blank column keep both out of the message, and text stays empty.
BalanceDataError::BalanceDataError(const std::string& asset, const std::string& tab, const std::string& problem)
    : std::runtime_error(Describe(CellLocation{asset, tab, 0, ""}) + ": " + problem), where{asset, tab, 0, ""} {}

namespace BalanceParse {

// Gives one entry more than there are separators, so the result is never empty. For "a;" the last
// start is 2, equal to the size, where substr is still valid and yields the final empty entry.
std::vector<std::string> SplitList(std::string_view cell) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t sep = cell.find(';', start);
    if (sep == std::string_view::npos) {
      out.emplace_back(cell.substr(start));
      return out;
    }
    out.emplace_back(cell.substr(start, sep - start));
    start = sep + 1;
  }
}

std::optional<float> ParseDecimal(std::string_view text) {
  // A copy is needed because the commas are rewritten in place; the view v below points into it. A
  // comma is always a decimal point, so "1,500" reads as 1.5.
  std::string s(Trim(text));
  for (char& c : s)
    if (c == ',') c = '.';
  std::string_view v = s;
  // No plus sign may remain after this, as the character check below does not accept one: "1e2"
  // gives 100, "1e+2" gives nullopt.
  if (!StripPlus(v)) return std::nullopt;
  // Only plain decimal notation with an optional exponent: no "inf", "nan" or hex.
  for (char c : v)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E'))
      return std::nullopt;
  float value = 0.f;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  // The error code catches values outside float's range such as "1e99"; the end check catches
  // leftovers, as in "1.5.2", where reading stops after "1.5".
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseWholeNumber(std::string_view text) {
  std::string_view v = Trim(text);
  if (!StripPlus(v)) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // "12.0" is refused because reading stops at the point, and "3000000000" because it does not fit
  // a 32-bit int.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

// Any other text, "1" and an empty cell included, means false and not an error, unlike ParseBool.
bool ParseTrafficFlag(std::string_view text) { return EqualsIgnoreCase(text, "true"); }

std::optional<bool> ParseBool(std::string_view text) {
  std::string_view v = Trim(text);
  if (EqualsIgnoreCase(v, "true") || v == "1") return true;
  if (EqualsIgnoreCase(v, "false") || v == "0") return false;
  return std::nullopt;
}

// "0,5;1" gives 0.5 and 1. "0,5;" throws for entry 2, since the empty text after the separator is
// an entry too. Entries are counted from 1 in the message.
std::vector<float> DecimalList(std::string_view cell, const CellLocation& where) {
  std::vector<float> out;
  auto parts = SplitList(cell);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto v = ParseDecimal(parts[i]);
    if (!v)
      throw BalanceDataError(where, std::string(cell),
                             "entry " + std::to_string(i + 1) + " (\"" + parts[i] + "\") is not a decimal number");
    out.push_back(*v);
  }
  return out;
}

std::vector<int> WholeNumberList(std::string_view cell, const CellLocation& where) {
  std::vector<int> out;
  auto parts = SplitList(cell);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto v = ParseWholeNumber(parts[i]);
    if (!v)
      throw BalanceDataError(where, std::string(cell),
                             "entry " + std::to_string(i + 1) + " (\"" + parts[i] + "\") is not a whole number");
    out.push_back(*v);
  }
  return out;
}

// Needs no location because no list here is numeric, so no cell can be refused. An empty
// environments cell becomes one empty id, not an empty list.
LevelData ToLevelData(const RawLevelData& raw) {
  LevelData l;
  l.levelID = raw.levelID;
  l.levelLength = raw.levelLength;
  l.twoWays = raw.twoWays;
  l.environments = SplitList(raw.environments);
  l.difficulty = raw.difficulty.empty() ? "easy" : raw.difficulty;
  l.timeToComplete = raw.timeToComplete;
  l.levelObjective = raw.levelObjective;
  l.objectiveAmount = raw.objectiveAmount;
  l.levelRewards = raw.levelRewards;
  return l;
}

DifficultyData ToDifficultyData(const RawDifficultyData& raw, const CellLocation& row) {
  DifficultyData d;
  // The same default as in ToLevelData, so a level with a blank difficulty finds the row with a
  // blank id.
  d.difficultyID = raw.difficultyID.empty() ? "easy" : raw.difficultyID;
  d.traffic = ParseTrafficFlag(raw.traffic);
  d.trafficDensity = DecimalList(raw.trafficDensity, At(row, "trafficDensity"));
  d.interpolationTime = raw.interpolationTime;
  d.trafficMinSpeed = raw.trafficMinSpeed;
  d.trafficMaxSpeed = raw.trafficMaxSpeed;
  d.extraTime = raw.extraTime;
  d.weather = SplitList(raw.weather);
  d.daytime = SplitList(raw.daytime);
  d.changeLaneEnabled = raw.changeLaneEnabled;
  d.changeLaneMinDistance = raw.changeLaneMinDistance;
  d.changeLaneMaxDistance = raw.changeLaneMaxDistance;
  d.timeToChangeLane = raw.timeToChangeLane;
  d.changeLaneCooldown = raw.changeLaneCooldown;
  return d;
}

ActionPhaseConfig ToActionPhaseConfig(const RawActionPhaseConfig& raw, const CellLocation& row) {
  ActionPhaseConfig a;
  a.initialSpeed = raw.initialSpeed;
  a.crashThreshold = raw.crashThreshold;
  a.hitsBeforeGhostMode = raw.hitsBeforeGhostMode;
  a.ghostModeDuration = raw.ghostModeDuration;
  a.timeToRespawn = raw.timeToRespawn;
  a.crashSpeedReduction = raw.crashSpeedReduction;
  a.continueBaseCost = raw.continueBaseCost;
  a.continueCostMultiplier = raw.continueCostMultiplier;
  a.spinwheelValues = WholeNumberList(raw.spinwheelValues, At(row, "spinwheelValues"));
  a.continueExtraTime = raw.continueExtraTime;
  a.spinwheelMinAmount = raw.spinwheelMinAmount;
  a.bonusOvertake = raw.bonusOvertake;
  a.bonusDistanceCurrency = raw.bonusDistanceCurrency;
  a.bonusDistanceAmount = raw.bonusDistanceAmount;
  a.bonusPowerUpsUsed = raw.bonusPowerUpsUsed;
  a.continueRewardMax = raw.continueRewardMax;
  a.nextBikeFeature = raw.nextBikeFeature;
  a.nextMapFeature = raw.nextMapFeature;
  a.bonusLevelCount = raw.bonusLevelCount;
  return a;
}

BonusLevelData ToBonusLevelData(const RawBonusLevelData& raw, const BonusModeData& shared) {
  BonusLevelData b;
  b.levelID = raw.levelID;
  b.coinValue = raw.coinValue;
  b.levelLength = 999999;
  b.twoWays = false;
  b.environments = SplitList(shared.environments);
  b.difficulty = shared.difficulty;
  b.levelObjective = shared.levelObjective;
  b.timeToComplete = float(shared.timeToComplete);
  b.coinDensity = shared.coinDensity;
  b.objectiveAmount = 0;
  b.levelRewards = 0;
  return b;
}

// The three lists are parsed independently and their lengths are not compared here.
Upgrade ToUpgrade(const RawUpgrade& raw, const CellLocation& row) {
  Upgrade u;
  u.motoID = raw.motoID;
  u.upgradeCosts = WholeNumberList(raw.upgradeCosts, At(row, "upgradeCosts"));
  u.upgradeSpeeds = DecimalList(raw.upgradeSpeeds, At(row, "upgradeSpeeds"));
  u.torques = DecimalList(raw.torques, At(row, "torques"));
  return u;
}

}  // namespace BalanceParse

namespace {
std::vector<LevelData> Levels(const std::vector<RawLevelData>& rows) {
  std::vector<LevelData> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(BalanceParse::ToLevelData(r));
  return out;
}
}  // namespace

BalanceRecords ParseBalance(const Zanthar& data) {
  using namespace BalanceParse;
  // Runs before the FirstRow calls below.
  data.CheckFirstRowTabs();
  const std::string& asset = data.address;
  BalanceRecords r;
  r.levels = Levels(data.levels_export);
  r.eliteLevels = Levels(data.elite_levels_export);
  r.leagueLevels = Levels(data.league_level_export);
  r.ftueLevel = ToLevelData(data.FirstRow(data.FTUE_level_data, "FTUE_level_data"));
  r.ftueConfig = data.FirstRow(data.FTUE_cfg, "FTUE_cfg");
  // Goes by index because error messages need the spreadsheet row: index 0 is row 2.
  for (size_t i = 0; i < data.difficulty_export.size(); ++i) {
    DifficultyData d =
        ToDifficultyData(data.difficulty_export[i], CellLocation{asset, "difficulty_export", SheetRow(i), ""});
    // The id is copied before d is moved; passing d.difficultyID in the same call could hand over
    // an already emptied string.
    std::string id = d.difficultyID;
    r.difficulties.InsertOrAssign(id, std::move(d));
  }
  r.actionPhase = ToActionPhaseConfig(data.FirstRow(data.action_phase_cfg, "action_phase_cfg"),
                                      CellLocation{asset, "action_phase_cfg", SheetRow(0), ""});
  const BonusModeData& shared = data.FirstRow(data.bonus_levels_cfg, "bonus_levels_cfg");
  r.bonusLevels.reserve(data.bonus_levels_export.size());
  for (auto& raw : data.bonus_levels_export) r.bonusLevels.push_back(ToBonusLevelData(raw, shared));
  return r;
}

// Keeps one table per row in sheet order; rows repeating a motoID stay separate entries, unlike
// repeated difficulty ids.
std::vector<Upgrade> ParseUpgrades(const Zanthar& data) {
  std::vector<Upgrade> out;
  out.reserve(data.upgrade_costs.size());
  for (size_t i = 0; i < data.upgrade_costs.size(); ++i)
    out.push_back(BalanceParse::ToUpgrade(data.upgrade_costs[i],
                                          CellLocation{data.address, "upgrade_costs", BalanceParse::SheetRow(i), ""}));
  return out;
}

}  // namespace game
