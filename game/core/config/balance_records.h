#pragma once
// The balance data's records: one plain struct per spreadsheet row, and the parsed records the
// game reads.
//
// The balance data is a spreadsheet export with one tab per concern (see zanthar.h). Every tab
// is a list of rows of one record type, whose fields are the tab's columns in declaration order.
// Rows whose text columns hold ";"-separated lists are raw records (RawLevelData,
// RawDifficultyData, RawActionPhaseConfig, RawUpgrade, RawBonusLevelData); GameConfig turns
// them into the parsed records (LevelData, DifficultyData, ActionPhaseConfig, Upgrade,
// BonusLevelData) with arrays and defaults instead (balance_parse.h). The other rows are used as
// they are. Nothing changes a record after GameConfig::Init.
//
// Units: distances in metres, times in seconds, traffic speeds in metres per second, vehicle
// speeds in km/h, prices and rewards in soft currency (whole numbers).
#include <string>
#include <vector>

namespace game {

// Feature switches (tab multigame_control, first row).
struct GameSetupControl {
  bool adsEnabled = false;
  bool firebaseEnabled = false;
  bool leagueModeOnly = false;
  bool currencyEnabled = false;
  bool upgradesEnabled = false;
};

// One level as stored (levels_export, elite_levels_export, league_level_export, FTUE_level_data).
struct RawLevelData {
  std::string levelID;
  int levelLength = 0;
  bool twoWays = false;
  std::string environments;  // ";"-separated environment ids
  std::string difficulty;
  float timeToComplete = 0.f;
  std::string levelObjective;
  int objectiveAmount = 0;
  int levelRewards = 0;
};

// One level as the race reads it. Polymorphic: the bonus list holds BonusLevelData.
struct LevelData {
  LevelData() = default;
  LevelData(const LevelData&) = default;
  LevelData& operator=(const LevelData&) = default;
  virtual ~LevelData() = default;

  std::string levelID;
  int levelLength = 0;
  bool twoWays = false;
  // Environment ids in the order the road passes them; a first entry "all" makes the rest a
  // pool the road cycles through.
  std::vector<std::string> environments;
  std::string difficulty;
  float timeToComplete = 0.f;
  // "timeTrial", "checkpoints", "overtaking", "comboChain", "bonus" or "league".
  std::string levelObjective;
  int objectiveAmount = 0;
  int levelRewards = 0;
};

// A bonus (coin) level: a level with coins.
struct BonusLevelData : LevelData {
  float coinDensity = 0.f;  // coins per metre
  int coinValue = 0;
};

// A bonus level as stored (bonus_levels_export).
struct RawBonusLevelData {
  std::string levelID;
  int coinValue = 0;
};

// Values shared by every bonus level (bonus_levels_cfg, first row).
struct BonusModeData {
  int vrMultiplier = 0;
  std::string environments;  // ";"-separated
  std::string difficulty;
  std::string levelObjective;
  int timeToComplete = 0;  // whole seconds, unlike a level's
  float coinDensity = 0.f;
};

// One difficulty as stored (difficulty_export).
struct RawDifficultyData {
  std::string difficultyID;
  std::string traffic;         // "true" in any letter case turns traffic on
  std::string trafficDensity;  // one or two decimals, ";"-separated
  float interpolationTime = 0.f;
  float trafficMinSpeed = 0.f;
  float trafficMaxSpeed = 0.f;
  float extraTime = 0.f;
  std::string weather;  // ";"-separated
  std::string daytime;  // ";"-separated time-of-day names
  bool changeLaneEnabled = false;
  float changeLaneMinDistance = 0.f;
  float changeLaneMaxDistance = 0.f;
  float timeToChangeLane = 0.f;
  float changeLaneCooldown = 0.f;
};

// One difficulty as the race reads it.
struct DifficultyData {
  std::string difficultyID;
  bool traffic = false;
  // One value: a constant density (vehicles per metre); two: a ramp from the first to the second.
  std::vector<float> trafficDensity;
  float interpolationTime = 0.f;
  float trafficMinSpeed = 0.f;
  float trafficMaxSpeed = 0.f;
  float extraTime = 0.f;
  std::vector<std::string> weather;
  std::vector<std::string> daytime;
  bool changeLaneEnabled = false;
  float changeLaneMinDistance = 0.f;
  float changeLaneMaxDistance = 0.f;
  float timeToChangeLane = 0.f;
  float changeLaneCooldown = 0.f;
};

// The race economy as stored (action_phase_cfg, first row).
struct RawActionPhaseConfig {
  int initialSpeed = 0;
  int crashThreshold = 0;
  int hitsBeforeGhostMode = 0;
  int ghostModeDuration = 0;
  float timeToRespawn = 0.f;
  float crashSpeedReduction = 0.f;
  int continueBaseCost = 0;
  int continueCostMultiplier = 0;
  std::string spinwheelValues;  // ";"-separated whole numbers
  int continueExtraTime = 0;
  int spinwheelMinAmount = 0;
  int bonusOvertake = 0;
  int bonusDistanceCurrency = 0;
  int bonusDistanceAmount = 0;
  int bonusPowerUpsUsed = 0;
  int continueRewardMax = 0;
  bool nextBikeFeature = false;
  bool nextMapFeature = false;
  int bonusLevelCount = 0;
};

// The race economy as the game reads it.
struct ActionPhaseConfig {
  int initialSpeed = 0;
  int crashThreshold = 0;
  int hitsBeforeGhostMode = 0;
  int ghostModeDuration = 0;
  float timeToRespawn = 0.f;
  float crashSpeedReduction = 0.f;
  int continueBaseCost = 0;
  int continueCostMultiplier = 0;
  std::vector<int> spinwheelValues;
  int continueExtraTime = 0;
  int spinwheelMinAmount = 0;
  int bonusOvertake = 0;
  int bonusDistanceCurrency = 0;
  int bonusDistanceAmount = 0;
  int bonusPowerUpsUsed = 0;
  int continueRewardMax = 0;
  bool nextBikeFeature = false;
  bool nextMapFeature = false;
  int bonusLevelCount = 0;
};

// Advertising rhythm (ad_control, first row).
struct AdControl {
  std::string adType;
  bool interstitialEnabled = false;
  int levelsBeforeItt = 0;
  bool bannerEnabled = false;
  bool interstitialWhenPlay = false;
};

// The first-run tutorial's thresholds (FTUE_cfg, first row), fractions 0..1 of the distance.
struct FtueData {
  float noTrafficPercent = 0.f;
  float boosterTutorialPercent = 0.f;
};

// One vehicle's upgrade table as stored (upgrade_costs).
struct RawUpgrade {
  std::string motoID;
  std::string upgradeSpeeds;  // ";"-separated decimals, km/h
  std::string upgradeCosts;   // ";"-separated whole numbers
  std::string torques;        // ";"-separated decimals
};

// One vehicle's upgrade table: one entry per upgrade level.
struct Upgrade {
  std::string motoID;
  std::vector<float> upgradeSpeeds;
  std::vector<int> upgradeCosts;
  std::vector<float> torques;
};

// One vehicle's shop data (garage_export).
struct GarageData {
  std::string motorbikeId;
  std::string name;
  std::string powerUp;  // booster id, matched by BoostersConfig::TryGetBooster
  int levelUnlock = 0;  // career level index from which it can be bought
  int priceSc = 0;
  bool vrPurchasable = false;
};

// Category unlocks (gamemodes_cfg, first row), career level indexes.
struct GameModesData {
  int bonusUnlockLevel = 0;
  int leagueUnlockLevel = 0;
  int eliteUnlockLevel = 0;
};

// League scoring (league_mode_cfg, first row).
struct LeagueModeData {
  int leagueModePointMultiplier = 0;
  int boosterPoints = 0;
  int overtakePoints = 0;
  int bonusDistanceCurrency = 0;
  int bonusDistanceAmount = 0;
};

// An environment unlocked by completing a career level (environment_unlock).
struct EnvironmentUnlockData {
  std::string environmentId;
  std::string time;
  int levelUnlock = 0;
};

}  // namespace game
