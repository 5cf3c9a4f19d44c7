#pragma once
// The vehicle catalogue: one VehicleInfo per vehicle the player can own.
//
// VehicleDatabaseBuilder::Build joins, once at the end of GameConfig::Init, three sources by
// vehicle id: the balance data's garage rows (shop data, in row order), the garage
// configuration's items (content references, physics, sound) and the upgrade tables. A row
// without an item is left out; an item without a row is not in the catalogue; the first of two
// items (or upgrade tables) with the same id wins, with a warning; a later row with the same id
// replaces the earlier one where it stands. The catalogue never changes afterwards.
//
// A vehicle's upgrade level lives in the player's progression record; VehicleInfo reads it at
// every call through VehicleDatabase::Progression() (nothing is owned while no record is set).
// Every upgrade query stays inside the vehicle's tables: the level is clamped to the table, and
// tables of unequal length are cut to the shortest (logged when built).
//
// Unlock queries pass over disabled vehicles.
#include <glm/glm.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/sprite.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/garage_config.h"
#include "game/core/config/insertion_ordered_map.h"

namespace game {

class ProgressionData;

class VehicleInfo {
 public:
  // Builds the upgrade tables from `upgrade` (null: the defaults, with an error line).
  VehicleInfo(std::string id, const Upgrade* upgrade);

  bool enabled = true;
  std::string name;
  std::string powerUp;  // booster id
  int levelUnlock = 0;
  int priceSc = 0;
  bool vrPurchasable = false;
  PrefabRef gameplayPrefabRef;
  PrefabRef garagePrefabRef;
  GarageConfig::PhysicsData physicsData;
  GarageConfig::SoundData soundData;
  engine::SpriteRef spThumbnailRef;
  int amountOfUpgrades = 1;  // at least 1

  const std::string& Id() const { return id_; }
  // Top speed at the current upgrade level, rounded to the nearest km/h (halves to even).
  int TopSpeed() const;
  // Torque at the current upgrade level.
  float Torque() const;
  // The price of the next upgrade level; none when the vehicle is maxed.
  std::optional<int> UpgradeCost() const;
  bool Maxed() const;

  // The tables, one entry per upgrade level (for displays of other levels).
  const std::vector<int>& UpgradeCosts() const { return upgradeCosts_; }
  const std::vector<float>& TopSpeedPerUpgrade() const { return topSpeedPerUpgrade_; }
  const std::vector<float>& Torques() const { return torques_; }

 private:
  // The stored upgrade level clamped to 0 .. amountOfUpgrades - 1; 0 when not owned.
  int UpgradeIndex() const;

  std::vector<int> upgradeCosts_;
  std::vector<float> topSpeedPerUpgrade_;
  std::vector<float> torques_;
  std::string id_;
};

class VehicleDatabase {
 public:
  using Map = InsertionOrderedMap<VehicleInfo>;

  VehicleDatabase() = default;
  VehicleDatabase(Map vehicles, glm::vec3 pivotScale) : vehicles_(std::move(vehicles)), pivotScale_(pivotScale) {}

  // Where ownership and upgrade levels are read: the player's progression record. The save
  // manager sets it; unset or answering null, no vehicle is owned.
  static void SetProgressionSource(std::function<const ProgressionData*()> source);
  static const ProgressionData* Progression();

  // Every vehicle by id, in the order of the garage rows.
  const Map& vehicles() const { return vehicles_; }
  glm::vec3 GarageScenarioPivotScale() const { return pivotScale_; }

  const VehicleInfo* TryGet(const std::string& id) const { return vehicles_.Find(id); }
  // The info, or null with the error "vehicle id [id] not in database".
  const VehicleInfo* Get(const std::string& id) const;
  // In the catalogue and enabled.
  bool Exists(const std::string& id) const;

  // Whether an enabled vehicle unlocks exactly at `levelIndex` and is not owned yet: true with
  // the first such vehicle's id. When every enabled vehicle of that level is owned: false with
  // the first one's id. When none unlocks there: false with an empty id.
  bool UnlocksVehicleInLevel(int levelIndex, std::string& vehicleId) const;
  // The smallest unlock level in [currentLevel, currentLevel + 10000) among enabled vehicles not
  // owned yet; -1 when there is none.
  int GetLevelIndexOfNextUnlockeableMoto(int currentLevel) const;
  // The first enabled vehicle not owned yet that unlocks at the level found by
  // GetLevelIndexOfNextUnlockeableMoto(levelIndex); empty when there is none.
  std::string GetNextUnlockeableMotoId(int levelIndex) const;
  // The largest unlock level in (currentLevel - 10000, currentLevel) among enabled vehicles,
  // owned or not; 0 when there is none.
  int GetLevelIndexOfPreviousUnlockeableMoto(int currentLevel) const;
  // How many enabled vehicles unlock at or below `currentLevelIndex`.
  int GetUnlockedAmount(int currentLevelIndex) const;

 private:
  Map vehicles_;
  glm::vec3 pivotScale_{4.16667f, 4.16667f, 4.16667f};
};

class VehicleDatabaseBuilder {
 public:
  static VehicleDatabase Build(const std::vector<GarageData>& garageRows,
                               const std::vector<GarageConfig::VehicleItem>& vehicleItems,
                               const std::vector<Upgrade>& upgrades, glm::vec3 pivotScale);
};

// Rounds to the nearest whole number, halves to the even neighbour (120.5 -> 120, 121.5 -> 122).
int RoundHalfToEven(double value);

}  // namespace game
