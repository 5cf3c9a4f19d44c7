/*
 * Builds the vehicle catalogue from the balance data and answers queries about upgrades and
 * unlocks. Build indexes the garage items and upgrade tables by id, then walks the garage rows and
 * fills one VehicleInfo per match. Shop and content data stay fixed in the catalogue, while
 * ownership and upgrade level are read at query time through one process-wide progression source,
 * so the same query can answer differently once that record changes. Until SetProgressionSource
 * has run, upgrade queries use level 0 and unlock queries treat the vehicles as not owned.
 */
#include "game/core/config/vehicle_database.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "engine/core/log.h"
#include "game/core/progression_data.h"

namespace game {

// A half is recognised by its fraction of exactly 0.5 and rounded through value / 2: 2.5 gives
// 1.25, then 1, then 2, while 3.5 gives 1.75, then 2, then 4.
int RoundHalfToEven(double value) {
  double r = std::round(value);  // halves away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
  // The limits come before the cast because converting a double outside the int range is
  // undefined.
  if (r >= double(INT_MAX)) return INT_MAX;
  if (r <= double(INT_MIN)) return INT_MIN;
  return int(r);
}

// ------------------------------------------------------------------ VehicleInfo

VehicleInfo::VehicleInfo(std::string vehicleId, const Upgrade* upgrade)
    : upgradeCosts_{0}, topSpeedPerUpgrade_{100.f}, torques_{10.f}, id_(std::move(vehicleId)) {
  // The initialiser list has already given each table one entry, matching amountOfUpgrades = 1, so
  // an early return still leaves a vehicle whose level 0 can be read.
  if (!upgrade || upgrade->upgradeSpeeds.empty()) {
    engine::Log::Error("[GARAGE] Error: upgrade speeds are null or empty for vehicle [{0}]; it keeps one level", id_);
    return;
  }
  if (upgrade->upgradeCosts.empty()) {
    engine::Log::Error("[GARAGE] Error: upgrade costs are null or empty for vehicle [{0}]; it keeps one level", id_);
    return;
  }
  if (upgrade->torques.empty()) {
    engine::Log::Error("[GARAGE] Error: upgrade torques are null or empty for vehicle [{0}]; it keeps one level", id_);
    return;
  }
  upgradeCosts_ = upgrade->upgradeCosts;
  topSpeedPerUpgrade_ = upgrade->upgradeSpeeds;
  torques_ = upgrade->torques;
  // No table is empty at this point, so n is at least 1. Lengths 5, 4 and 5 give four levels.
  size_t n = std::min({upgradeCosts_.size(), topSpeedPerUpgrade_.size(), torques_.size()});
  if (n != upgradeCosts_.size() || n != topSpeedPerUpgrade_.size() || n != torques_.size()) {
    // Logged before the resize, because the message prints the lengths as they came in.
    engine::Log::Error(
        "[GARAGE] Error: upgrade tables of vehicle [{0}] differ in length (costs {1}, speeds {2}, torques {3}); using "
        "{4} levels",
        id_, upgradeCosts_.size(), topSpeedPerUpgrade_.size(), torques_.size(), n);
    upgradeCosts_.resize(n);
    topSpeedPerUpgrade_.resize(n);
    torques_.resize(n);
  }
  amountOfUpgrades = int(n);
}

int VehicleInfo::UpgradeIndex() const {
  const ProgressionData* progression = VehicleDatabase::Progression();
  // -1 means no usable level: it remains for a null record or a vehicle that is not owned, and a
  // negative saved level is treated alike.
  int stored = -1;
  if (progression && progression->IsVehicleOwned(id_)) stored = progression->GetVehicleUpgrade(id_);
  if (stored < 0) {
    engine::Log::Warning("[GARAGE] Error: upgrade index not found for vehicle [{0}] ({1}); level 0 is used", id_,
                         progression ? "not owned in the save" : "no progression record");
    return 0;
  }
  // With five levels, a saved level of 7 becomes 4, the last valid index.
  return std::clamp(stored, 0, amountOfUpgrades - 1);
}

int VehicleInfo::TopSpeed() const { return RoundHalfToEven(topSpeedPerUpgrade_[size_t(UpgradeIndex())]); }

float VehicleInfo::Torque() const { return torques_[size_t(UpgradeIndex())]; }

// Entry i is the price of reaching level i: with costs {0, 500, 900}, a vehicle at level 1 gets
// 900 and one at level 2 gets no price.
std::optional<int> VehicleInfo::UpgradeCost() const {
  int next = UpgradeIndex() + 1;
  if (next >= amountOfUpgrades) return std::nullopt;
  return upgradeCosts_[size_t(next)];
}

// A vehicle with one level is maxed from the start, in step with UpgradeCost returning no price
// for it.
bool VehicleInfo::Maxed() const { return UpgradeIndex() >= amountOfUpgrades - 1; }

// ------------------------------------------------------------------ VehicleDatabase

namespace {
// The local static is constructed on first use, so the source can be set or read even while other
// files' statics are being initialised.
std::function<const ProgressionData*()>& ProgressionSourceSlot() {
  static std::function<const ProgressionData*()> source;
  return source;
}

bool Owned(const std::string& id) {
  const ProgressionData* p = VehicleDatabase::Progression();
  return p && p->IsVehicleOwned(id);
}
}  // namespace

void VehicleDatabase::SetProgressionSource(std::function<const ProgressionData*()> source) {
  ProgressionSourceSlot() = std::move(source);
}

const ProgressionData* VehicleDatabase::Progression() {
  auto& source = ProgressionSourceSlot();
  return source ? source() : nullptr;
}

const VehicleInfo* VehicleDatabase::Get(const std::string& id) const {
  const VehicleInfo* info = vehicles_.Find(id);
  if (!info) engine::Log::Error("[GARAGE] vehicle id [{0}] not in database", id);
  return info;
}

// A disabled vehicle is still found by Get and TryGet, but does not exist for this test.
bool VehicleDatabase::Exists(const std::string& id) const {
  const VehicleInfo* info = vehicles_.Find(id);
  return info && info->enabled;
}

bool VehicleDatabase::UnlocksVehicleInLevel(int levelIndex, std::string& vehicleId) const {
  vehicleId.clear();
  for (auto& [id, info] : vehicles_) {
    if (!info.enabled || info.levelUnlock != levelIndex) continue;
    if (!Owned(id)) {
      vehicleId = id;
      return true;
    }
    // Kept as the fallback answer only: if owned A and then unowned B share the level, A is stored
    // first and B replaces it with a true result.
    if (vehicleId.empty()) vehicleId = id;  // the first one, owned
  }
  return false;
}

int VehicleDatabase::GetLevelIndexOfNextUnlockeableMoto(int currentLevel) const {
  // Computed as long long so that a level near INT_MAX does not overflow the sum.
  long long upper = (long long)currentLevel + 10000;
  int best = -1;
  for (auto& [id, info] : vehicles_) {
    if (!info.enabled || info.levelUnlock < currentLevel || (long long)info.levelUnlock >= upper) continue;
    if (Owned(id)) continue;
    if (best < 0 || info.levelUnlock < best) best = info.levelUnlock;
  }
  return best;
}

std::string VehicleDatabase::GetNextUnlockeableMotoId(int levelIndex) const {
  int level = GetLevelIndexOfNextUnlockeableMoto(levelIndex);
  if (level < 0) return "";
  for (auto& [id, info] : vehicles_)
    if (info.enabled && info.levelUnlock == level && !Owned(id)) return id;
  // Reached only if the ownership answers change between the two passes.
  return "";
}

int VehicleDatabase::GetLevelIndexOfPreviousUnlockeableMoto(int currentLevel) const {
  long long lower = (long long)currentLevel - 10000;
  // INT_MIN marks that nothing was found yet. With unlocks at 3, 7 and 10, currentLevel 10 gives
  // 7, as the current level itself is excluded.
  int best = INT_MIN;
  for (auto& [id, info] : vehicles_) {
    if (!info.enabled || info.levelUnlock >= currentLevel || (long long)info.levelUnlock <= lower) continue;
    best = std::max(best, info.levelUnlock);
  }
  return best == INT_MIN ? 0 : best;
}

int VehicleDatabase::GetUnlockedAmount(int currentLevelIndex) const {
  int n = 0;
  for (auto& [id, info] : vehicles_)
    if (info.enabled && info.levelUnlock <= currentLevelIndex) ++n;
  return n;
}

// ------------------------------------------------------------------ builder

namespace {
// An empty string counts as blank, because all_of is true for an empty range. Taking unsigned char
// keeps isspace defined for bytes above 127.
bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
}  // namespace

VehicleDatabase VehicleDatabaseBuilder::Build(const std::vector<GarageData>& garageRows,
                                              const std::vector<GarageConfig::VehicleItem>& vehicleItems,
                                              const std::vector<Upgrade>& upgrades, glm::vec3 pivotScale) {
  // Both lookup maps point into the input vectors, which must stay unchanged until Build returns;
  // the finished catalogue keeps none of these pointers.
  std::unordered_map<std::string, const GarageConfig::VehicleItem*> items;
  for (auto& item : vehicleItems) {
    if (IsBlank(item.vehicleID)) continue;
    if (!items.emplace(item.vehicleID, &item).second)
      engine::Log::Warning("[GARAGE] vehicle ID [{0}] duplicated", item.vehicleID);
  }
  std::unordered_map<std::string, const Upgrade*> upgradeById;
  for (auto& u : upgrades)
    if (!upgradeById.emplace(u.motoID, &u).second)
      engine::Log::Warning("[GARAGE] duplicated upgrade for vehicle ID [{0}]", u.motoID);

  VehicleDatabase::Map map;
  for (auto& row : garageRows) {
    auto it = items.find(row.motorbikeId);
    if (it == items.end()) continue;
    auto up = upgradeById.find(row.motorbikeId);
    // A missing upgrade table does not drop the vehicle: the null makes the constructor log an
    // error and keep one level.
    VehicleInfo info(row.motorbikeId, up == upgradeById.end() ? nullptr : up->second);
    info.name = row.name;
    info.powerUp = row.powerUp;
    info.levelUnlock = row.levelUnlock;
    info.priceSc = row.priceSc;
    info.vrPurchasable = row.vrPurchasable;
    const GarageConfig::VehicleItem& item = *it->second;
    info.enabled = item.enabled;
    info.gameplayPrefabRef = item.vehicleData.gameplayPrefabRef;
    info.garagePrefabRef = item.vehicleData.garagePrefabRef;
    info.physicsData = item.vehicleData.physicsData;
    info.soundData = item.vehicleData.soundData;
    info.spThumbnailRef = item.vehicleData.spThumbnailRef;
    map.InsertOrAssign(row.motorbikeId, std::move(info));
  }
  return VehicleDatabase(std::move(map), pivotScale);
}

}  // namespace game
