/*
 * Turns facts about a vehicle and the player into what the garage panel shows, and decides and
 * carries out purchases and upgrades. The panel part is a pure calculation on its input. The
 * economy part reads the live progression record: a refusal check runs first, and only if it finds
 * no reason does the deal grant the item and write the new balance. Both parts use the same
 * level-lock test.
 */
#include "game/screens/garage_rules.h"

#include <algorithm>

#include "game/core/config/vehicle_database.h"
#include "game/core/progression_data.h"
#include "game/core/torvel.h"
#include "game/screens/lock_rules.h"

namespace game {

GaragePanel GaragePanelFor(const GaragePanelInput& in) {
  GaragePanel p;
  p.drive = in.owned && !in.categoryLocked;
  p.purchase = !in.owned && !in.vrPurchasable;
  p.purchaseInteractable = !VehicleLevelLocked(in.levelIndex, in.levelUnlock);
  p.freeRewarded = !in.owned && in.vrPurchasable;
  // The price must be present as well as the vehicle not maxed, because the upgrade price text
  // below dereferences it whenever this flag is set.
  p.upgrade = in.owned && in.upgradesEnabled && !in.maxed && in.upgradeCost.has_value();
  p.pips = p.upgrade;
  p.unlockNotice = !in.owned && VehicleLevelLocked(in.levelIndex, in.levelUnlock);
  if (p.unlockNotice) p.unlockText = "FINISH STAGE " + std::to_string(in.levelUnlock);
  if (!in.owned) p.price = Torvel::StringUtils::DotsFormat(in.priceSc);
  if (p.upgrade) p.upgradePrice = Torvel::StringUtils::DotsFormat(*in.upgradeCost);
  // At least one pip is made, even for a count of 0. With 4 levels and upgrade index 1, pips 0 and
  // 1 are lit; index -1, a vehicle not owned, lights none.
  const int n = std::max(1, in.amountOfUpgrades);
  p.pipLit.resize(size_t(n));
  for (int i = 0; i < n; ++i) p.pipLit[size_t(i)] = i <= in.upgradeIndex;
  return p;
}

// A width of 1000 gives 360 / 800 = 0.45 degrees per pixel. The lower bound of 1 prevents a
// division by zero.
float PreviewDegreesPerPixel(int screenWidth) { return 360.f / (float(std::max(1, screenWidth)) * 0.8f); }

const char* GarageRefusalName(GarageRefusal refusal) {
  switch (refusal) {
    case GarageRefusal::None:
      return "none";
    case GarageRefusal::UnknownVehicle:
      return "unknown vehicle";
    case GarageRefusal::AlreadyOwned:
      return "already owned";
    case GarageRefusal::VideoOnly:
      return "free by video only";
    case GarageRefusal::Locked:
      return "locked";
    case GarageRefusal::NotEnoughCoins:
      return "not enough coins";
    case GarageRefusal::NotOwned:
      return "not owned";
    case GarageRefusal::UpgradesOff:
      return "upgrades off";
    case GarageRefusal::Maxed:
      return "maxed";
  }
  return "?";
}

namespace {
// The stored upgrade level of an owned vehicle, inside its table; -1 when not owned.
int UpgradeLevel(const ProgressionData& p, const VehicleInfo& info) {
  if (!p.IsVehicleOwned(info.Id())) return -1;
  // A stored level of 7 in a table of 5 reads as 4. The inner max keeps the upper bound from
  // dropping below 0, which std::clamp does not allow.
  return std::clamp(int(p.GetVehicleUpgrade(info.Id())), 0, std::max(0, info.amountOfUpgrades - 1));
}
// The price of the next step, none at the last one.
std::optional<int> NextStepCost(const ProgressionData& p, const VehicleInfo& info) {
  const int level = UpgradeLevel(p, info);
  if (level < 0) return std::nullopt;
  const size_t next = size_t(level + 1);
  // The step must fit both the level count and the price list. With 5 of each, level 3 gives the
  // price at index 4, and level 4 gives none.
  if (int(next) >= info.amountOfUpgrades || next >= info.UpgradeCosts().size()) return std::nullopt;
  return info.UpgradeCosts()[next];
}
const VehicleInfo* Enabled(const VehicleDatabase& db, const std::string& id) {
  const VehicleInfo* info = db.TryGet(id);
  return info && info->enabled ? info : nullptr;
}
}  // namespace

// The order of the tests decides which reason is reported when several apply: an owned vehicle is
// "already owned" even if the balance is too low.
GarageRefusal GarageEconomy::PurchaseRefusal(const std::string& id) const {
  const VehicleInfo* info = Enabled(vehicles_, id);
  if (!info) return GarageRefusal::UnknownVehicle;
  if (progression_.IsVehicleOwned(id)) return GarageRefusal::AlreadyOwned;
  if (info->vrPurchasable) return GarageRefusal::VideoOnly;
  if (VehicleLevelLocked(progression_.LevelIndex(), info->levelUnlock)) return GarageRefusal::Locked;
  // A balance equal to the price is enough. A negative price is refused, since charging it would
  // add coins.
  if (info->priceSc < 0 || progression_.Currency() < info->priceSc) return GarageRefusal::NotEnoughCoins;
  return GarageRefusal::None;
}

GarageRefusal GarageEconomy::UpgradeRefusal(const std::string& id) const {
  const VehicleInfo* info = Enabled(vehicles_, id);
  if (!info) return GarageRefusal::UnknownVehicle;
  if (!progression_.IsVehicleOwned(id)) return GarageRefusal::NotOwned;
  if (!upgradesEnabled_) return GarageRefusal::UpgradesOff;
  const std::optional<int> cost = NextStepCost(progression_, *info);
  if (!cost) return GarageRefusal::Maxed;
  if (*cost < 0 || progression_.Currency() < *cost) return GarageRefusal::NotEnoughCoins;
  return GarageRefusal::None;
}

GarageDeal GarageEconomy::Purchase(const std::string& id) {
  GarageDeal deal;
  // Both balances start equal, so a refused deal reports an unchanged balance and a cost of 0.
  deal.before = deal.after = progression_.Currency();
  deal.refusal = PurchaseRefusal(id);
  if (!deal.Accepted()) return deal;
  // The lookup cannot be null here: an unknown id has already been refused.
  deal.cost = vehicles_.TryGet(id)->priceSc;
  progression_.AddOwnedVehicle(id);
  deal.after = deal.before - deal.cost;
  progression_.SetCurrency(deal.after);
  return deal;
}

GarageDeal GarageEconomy::Upgrade(const std::string& id) {
  GarageDeal deal;
  deal.before = deal.after = progression_.Currency();
  deal.refusal = UpgradeRefusal(id);
  if (!deal.Accepted()) return deal;
  // The optional holds a value here, because a missing next step was refused as maxed. With a
  // balance of 500 and a step price of 200, the record ends at 300.
  deal.cost = *NextStepCost(progression_, *vehicles_.TryGet(id));
  progression_.UpgradeVehicle(id);
  deal.after = deal.before - deal.cost;
  progression_.SetCurrency(deal.after);
  return deal;
}

}  // namespace game
