/*
 * Looks for contradictions in a loaded configuration and returns them as readable messages; an
 * empty list means that no check found anything. Checker walks through environments, levels,
 * difficulties, vehicles and unlocks, looks up ids across these tables and collects its messages
 * in one list. A problem does not stop the run, so one call can report many; only missing balance
 * data or records ends it at once. Other parts of the view may be null and are tested where they
 * are used.
 */
#include "game/core/config/balance_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "game/core/config/booster_visual_consultant.h"
#include "game/core/config/boosters_config.h"
#include "game/core/config/environment_config.h"
#include "game/core/config/garage_config.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/config/zanthar.h"

namespace game {

namespace {

// Matched exactly, upper and lower case included. CheckLevel ties the last two to the bonus and
// league categories.
const std::vector<std::string> kObjectives = {"timeTrial",  "checkpoints", "overtaking",
                                              "comboChain", "bonus",       "league"};

bool Known(const std::string& objective) {
  return std::find(kObjectives.begin(), kObjectives.end(), objective) != kObjectives.end();
}

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can give for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Meant for one Run: the messages pile up in problems_, so a second Run would repeat them.
class Checker {
 public:
  explicit Checker(const ConfigurationView& v) : v_(v) {}

  std::vector<std::string> Run() {
    // The later checks use `data` and `records` without testing them again, so this has to come
    // first.
    if (!v_.data || !v_.records) {
      Problem("no balance data");
      return problems_;
    }
    CheckEnvironments();
    CheckLevels();
    CheckDifficulties();
    CheckVehicles();
    CheckUnlocksAndModes();
    return problems_;
  }

 private:
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  void CheckEnvironments() {
    if (!v_.environments) {
      Problem("no environment configuration");
      return;
    }
    if (v_.environments->environments.empty()) Problem("the environment configuration lists no environment");
    std::set<std::string> ids;
    for (auto& e : v_.environments->environments) {
      // insert reports false for an id already in the set, so an id that appears three times is
      // reported twice.
      if (!ids.insert(e.environmentId).second) Problem("environment id '" + e.environmentId + "' appears twice");
      const auto& d = e.environmentData;
      if (d.startingTracks.empty()) Problem("environment '" + e.environmentId + "' has no starting road piece");
      if (d.standardTracks.empty()) Problem("environment '" + e.environmentId + "' has no standard road piece");
      if (d.timeSettings.empty()) Problem("environment '" + e.environmentId + "' has no time of day");
      // A new set for each environment: two environments may share a time of day, but one may not
      // list it twice.
      std::set<std::string> times;
      for (auto& t : d.timeSettings)
        if (!times.insert(t.timeOfDay).second)
          Problem("environment '" + e.environmentId + "' lists time of day '" + t.timeOfDay + "' twice");
    }
  }

  // Null means either an unknown id or no environment configuration at all. Without the
  // configuration, every environment a level names is therefore also reported as missing.
  const EnvironmentConfig::EnvironmentData* Env(const std::string& id) const {
    return v_.environments ? v_.environments->Environments().Find(id) : nullptr;
  }

  // `category`: "career", "elite", "league", "first-run", "bonus".
  void CheckLevel(const LevelData& l, const std::string& category, const std::string& where) {
    // The place in the sheet is part of the name, so a message leads to its row even when the id
    // is empty or repeated.
    std::string name = category + " level '" + l.levelID + "' (" + where + ")";
    if (l.levelID.empty()) Problem(category + " level at " + where + " has no id");
    if (!Known(l.levelObjective)) Problem(name + ": unknown objective '" + l.levelObjective + "'");
    // The three tests below tie objective and category together in both directions: a bonus level
    // with 'timeTrial' fails the first, a career level with 'league' the third.
    bool isBonus = category == "bonus", isLeague = category == "league";
    if (isBonus && l.levelObjective != "bonus") Problem(name + ": a bonus level's objective must be 'bonus'");
    if (isLeague && l.levelObjective != "league") Problem(name + ": a league level's objective must be 'league'");
    if (!isBonus && !isLeague && (l.levelObjective == "bonus" || l.levelObjective == "league"))
      Problem(name + ": objective '" + l.levelObjective + "' belongs to another category");
    // May be null. The level is still checked further, and only the time of day test below is
    // skipped.
    const DifficultyData* diff = v_.records->difficulties.Find(l.difficulty);
    if (!diff) Problem(name + ": difficulty '" + l.difficulty + "' does not exist");
    // The needs depend on the objective. An overtaking level must have a goal and a time limit but
    // no length, a timeTrial a length and a time limit but no goal, and a league level none of the
    // three.
    if ((l.levelObjective == "timeTrial" || l.levelObjective == "checkpoints") && l.levelLength <= 0)
      Problem(name + ": needs a positive length");
    if (l.levelObjective == "checkpoints" && l.objectiveAmount < 2) Problem(name + ": needs at least 2 checkpoints");
    if (l.levelObjective != "league" && l.timeToComplete <= 0.f) Problem(name + ": needs a positive time limit");
    if ((l.levelObjective == "overtaking" || l.levelObjective == "comboChain") && l.objectiveAmount <= 0)
      Problem(name + ": needs a positive goal");

    // Environments: "all" first makes the rest a pool.
    std::vector<std::string> envs = l.environments;
    // {"all", "a", "b"} leaves a and b to check. "all" counts only in first place; further back it
    // is looked up like any other id.
    if (!envs.empty() && envs.front() == "all") {
      envs.erase(envs.begin());
      if (envs.empty()) Problem(name + ": 'all' needs a pool of environments after it");
    }
    // A lone "all" has already been reported as lacking a pool, so it is kept from a second
    // message here.
    if (envs.empty() && !(l.environments.size() == 1 && l.environments[0] == "all"))
      Problem(name + ": no environments");
    for (auto& e : envs) {
      const auto* env = Env(e);
      if (!env) {
        Problem(name + ": environment '" + e + "' does not exist");
        continue;
      }
      // Each environment of the level needs each time of day of its difficulty: 2 environments and
      // 3 times make 6 lookups.
      if (diff)
        for (auto& t : diff->daytime)
          if (!env->FindTimeSettings(t))
            Problem(name + ": environment '" + e + "' has no time of day '" + t + "' (difficulty '" +
                    diff->difficultyID + "')");
    }
  }

  void CheckLevelList(const std::vector<LevelData>& list, const std::string& category, const std::string& tab) {
    if (list.empty()) Problem("there are no " + category + " levels (tab " + tab + ")");
    // The set lives for one list, so a career level and an elite level may share an id, but two
    // career levels may not.
    std::set<std::string> ids;
    for (size_t i = 0; i < list.size(); ++i) {
      // SheetRow turns the zero-based index into the row number given in the message.
      CheckLevel(list[i], category, tab + " row " + std::to_string(BalanceParse::SheetRow(i)));
      if (!ids.insert(list[i].levelID).second) Problem(category + " level id '" + list[i].levelID + "' appears twice");
    }
  }

  void CheckLevels() {
    const BalanceRecords& r = *v_.records;
    CheckLevelList(r.levels, "career", "levels_export");
    CheckLevelList(r.eliteLevels, "elite", "elite_levels_export");
    CheckLevelList(r.leagueLevels, "league", "league_level_export");
    // The first-run level is a single record, not a list, so it goes straight to CheckLevel and is
    // then held to one objective.
    CheckLevel(r.ftueLevel, "first-run", "FTUE_level_data row 2");
    if (r.ftueLevel.levelObjective != "timeTrial") Problem("the first-run level's objective must be 'timeTrial'");
    // These are fractions in spite of their names: 0.25 passes and 25 is reported. Both 0 and 1
    // are allowed.
    if (r.ftueConfig.noTrafficPercent < 0.f || r.ftueConfig.noTrafficPercent > 1.f ||
        r.ftueConfig.boosterTutorialPercent < 0.f || r.ftueConfig.boosterTutorialPercent > 1.f)
      Problem("the first-run fractions must lie in 0..1");
    if (r.bonusLevels.empty()) Problem("there are no bonus levels (tab bonus_levels_export)");
    // Bonus levels have their own loop, which also asks for a coin value above zero.
    for (size_t i = 0; i < r.bonusLevels.size(); ++i) {
      CheckLevel(r.bonusLevels[i], "bonus", "bonus_levels_export row " + std::to_string(BalanceParse::SheetRow(i)));
      if (r.bonusLevels[i].coinValue <= 0) Problem("bonus level '" + r.bonusLevels[i].levelID + "' has no coin value");
    }
    // Only the first level's density is read, and the message points to the settings tab instead
    // of a row. The test for an empty list guards front().
    if (!r.bonusLevels.empty() && r.bonusLevels.front().coinDensity <= 0.f)
      Problem("bonus levels need a positive coin density (tab bonus_levels_cfg)");
    // With bonus levels on, there must be at least as many as career levels: for 40 career levels,
    // 39 are reported and 40 pass.
    if (r.actionPhase.bonusLevelCount > 0 && r.bonusLevels.size() < r.levels.size())
      Problem("bonus levels are on but there are " + std::to_string(r.bonusLevels.size()) + " bonus levels for " +
              std::to_string(r.levels.size()) + " career levels");
  }

  void CheckDifficulties() {
    const BalanceRecords& r = *v_.records;
    if (r.difficulties.empty()) Problem("there are no difficulties (tab difficulty_export)");
    for (auto& [id, d] : r.difficulties) {
      std::string name = "difficulty '" + id + "'";
      // One or two values are accepted, so an empty list and a list of three are both reported. A
      // density of 0 is allowed.
      if (d.trafficDensity.empty() || d.trafficDensity.size() > 2)
        Problem(name + ": needs one or two traffic densities");
      for (float x : d.trafficDensity)
        if (x < 0.f) Problem(name + ": a traffic density is negative");
      // Equal speeds pass; only a minimum above the maximum is out of order.
      if (d.trafficMinSpeed > d.trafficMaxSpeed) Problem(name + ": traffic speeds are not in order");
      if (d.daytime.empty()) Problem(name + ": no time of day");
      for (auto& t : d.daytime)
        if (t.empty()) Problem(name + ": an empty time of day");
      if (d.changeLaneMinDistance > d.changeLaneMaxDistance) Problem(name + ": lane-change distances are not in order");
    }
    // Reads the raw sheet cells, because a mistyped word can only be seen there. "TRUE" passes
    // thanks to Lower, while "yes" or an empty cell is reported.
    for (size_t i = 0; i < v_.data->difficulty_export.size(); ++i) {
      const std::string& t = v_.data->difficulty_export[i].traffic;
      if (Lower(t) != "true" && Lower(t) != "false")
        Problem("difficulty_export row " + std::to_string(BalanceParse::SheetRow(i)) + ": traffic cell \"" + t +
                "\" is neither true nor false (it reads as false)");
    }
  }

  void CheckVehicles() {
    const Zanthar& z = *v_.data;
    if (z.garage_export.empty()) Problem("there are no vehicles (tab garage_export)");
    // rowIds comes from the balance sheet and itemIds from the garage configuration. They are
    // compared both ways: items without a row inside the loop, rows without an item after it.
    std::set<std::string> rowIds, itemIds;
    for (auto& row : z.garage_export)
      if (!rowIds.insert(row.motorbikeId).second)
        Problem("vehicle '" + row.motorbikeId + "' appears twice in garage_export");
    if (v_.garage) {
      for (auto& item : v_.garage->vehicles) {
        if (!itemIds.insert(item.vehicleID).second)
          Problem("vehicle '" + item.vehicleID + "' appears twice in the garage configuration");
        if (!rowIds.count(item.vehicleID))
          Problem("vehicle '" + item.vehicleID + "' has a garage item but no garage_export row");
        const auto& s = item.vehicleData.soundData;
        // Both lists must have the same length, so 3 sounds with 4 speeds are reported.
        if (s.engineSfx.size() != s.rpms.size())
          Problem("vehicle '" + item.vehicleID + "' has " + std::to_string(s.engineSfx.size()) + " engine sounds for " +
                  std::to_string(s.rpms.size()) + " engine speeds");
        const auto& p = item.vehicleData.physicsData;
        if (p.gearRatios.empty()) Problem("vehicle '" + item.vehicleID + "' has no gears");
        if (p.torqueCurve.empty()) Problem("vehicle '" + item.vehicleID + "' has no torque curve");
        if (p.minRPM > p.maxRPM) Problem("vehicle '" + item.vehicleID + "': minRPM is above maxRPM");
      }
    } else {
      // itemIds stays empty in this case, so each vehicle of the sheet is reported below as having
      // no garage item too.
      Problem("no garage configuration");
    }
    for (auto& id : rowIds)
      if (!itemIds.count(id))
        Problem("vehicle '" + id + "' has a garage_export row but no garage item (it is left out)");

    // Stays empty when there are no upgrades, and each vehicle of the catalogue is then reported
    // as having no upgrade row.
    std::set<std::string> upgradeIds;
    if (v_.upgrades)
      for (auto& u : *v_.upgrades) {
        if (!upgradeIds.insert(u.motoID).second) Problem("vehicle '" + u.motoID + "' has two upgrade rows");
        // Comparing the costs with both other lists is enough to make all three equal: 5 costs, 5
        // speeds and 4 torques are reported.
        if (u.upgradeCosts.size() != u.upgradeSpeeds.size() || u.upgradeCosts.size() != u.torques.size())
          Problem("vehicle '" + u.motoID + "': upgrade costs, speeds and torques differ in length");
        for (int c : u.upgradeCosts)
          if (c < 0) Problem("vehicle '" + u.motoID + "': a negative upgrade cost");
      }

    // Everything below depends on the catalogue, so without one the starter and booster checks do
    // not run.
    if (!v_.vehicles) return;
    if (v_.vehicles->vehicles().empty()) Problem("the vehicle catalogue is empty");
    bool starter = false;
    for (auto& [id, info] : v_.vehicles->vehicles()) {
      // One enabled vehicle at level 0 is enough; a disabled one does not count.
      if (info.enabled && info.levelUnlock == 0) starter = true;
      if (!upgradeIds.count(id)) Problem("vehicle '" + id + "' has no upgrade row");
      if (info.priceSc < 0) Problem("vehicle '" + id + "' has a negative price");
      // The missing booster configuration is reported once after the loop instead of once for each
      // vehicle.
      if (!v_.boosters) continue;
      const BoosterData* b = v_.boosters->TryGetBooster(info.powerUp);
      if (!b) {
        Problem("vehicle '" + id + "': booster '" + info.powerUp + "' is not known");
        continue;
      }
      // Only whether the lookup succeeds matters; the data it fills in is not used. Two vehicles
      // with the same booster give the message twice.
      BoosterVisualData visual;
      if (v_.boosterVisuals && !v_.boosterVisuals->TryGetVisualData(b->GetBoosterType(), visual))
        Problem("booster '" + b->GetBoosterType() + "' has no visual entry");
    }
    if (!starter) Problem("no enabled vehicle unlocks at level 0");
    if (!v_.boosters)
      Problem("no booster configuration");
    else if (v_.boosters->boosters.empty())
      Problem("the booster configuration lists no booster");
  }

  void CheckUnlocksAndModes() {
    const Zanthar& z = *v_.data;
    for (auto& u : z.environment_unlock) {
      const auto* env = Env(u.environmentId);
      if (!env)
        Problem("environment unlock: environment '" + u.environmentId + "' does not exist");
      else if (!env->FindTimeSettings(u.time))
        Problem("environment unlock: environment '" + u.environmentId + "' has no time of day '" + u.time + "'");
      // The level is a zero-based index: with 50 career levels, 0 to 49 pass and 50 is reported.
      if (u.levelUnlock < 0 || size_t(u.levelUnlock) >= v_.records->levels.size())
        Problem("environment unlock of '" + u.environmentId + "' at level " + std::to_string(u.levelUnlock) +
                " is not a career level");
    }
    // Compares neighbours from the second row on, so an empty or one-row tab passes. Levels 3, 3,
    // 7 are in order; with 3, 7, 5 the third row is reported.
    for (size_t i = 1; i < z.environment_unlock.size(); ++i)
      if (z.environment_unlock[i].levelUnlock < z.environment_unlock[i - 1].levelUnlock)
        Problem("environment unlocks are not in rising level order (row " + std::to_string(BalanceParse::SheetRow(i)) +
                ")");
    if (!z.league_mode_cfg.empty()) {
      // Only the first row of the tab is read, and an empty tab skips the check.
      const auto& league = z.league_mode_cfg.front();
      // Zero is tested first because the next branch divides by this value. The division drops the
      // remainder: 5 / 10 gives 0 and is reported, 20 / 10 gives 2 and passes.
      if (league.bonusDistanceAmount == 0) Problem("league_mode_cfg: bonusDistanceAmount is 0");
      // In 64 bits: INT_MIN / -1 does not fit an int.
      else if (int64_t(league.bonusDistanceCurrency) / int64_t(league.bonusDistanceAmount) <= 0)
        Problem("league_mode_cfg: bonusDistanceCurrency / bonusDistanceAmount truncates to no points per metre");
    }
    if (v_.records->actionPhase.bonusDistanceAmount == 0) Problem("action_phase_cfg: bonusDistanceAmount is 0");
    if (!z.gamemodes_cfg.empty()) {
      const auto& g = z.gamemodes_cfg.front();
      // Held as an int so that the comparisons below stay signed. With no career levels n is 0,
      // and any unlock level is reported.
      int n = int(v_.records->levels.size());
      if (g.eliteUnlockLevel < 0 || g.eliteUnlockLevel >= n)
        Problem("gamemodes_cfg: eliteUnlockLevel is not a career level");
      if (g.leagueUnlockLevel < 0 || g.leagueUnlockLevel >= n)
        Problem("gamemodes_cfg: leagueUnlockLevel is not a career level");
    }
  }

  // A reference, so the view must outlive the Checker; CheckConfiguration ensures this by using
  // the Checker within one expression.
  const ConfigurationView& v_;
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> CheckConfiguration(const ConfigurationView& view) { return Checker(view).Run(); }

}  // namespace game
