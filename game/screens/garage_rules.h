#pragma once
// The garage's rules as plain functions: what the panel shows for the browsed vehicle, and the
// economy of buying and upgrading.
//
// The panel (GaragePanelFor) follows from a few facts about the vehicle and the player: owned,
// free by video, the career index L against the vehicle's unlock level, whether upgrades are on
// and the vehicle is maxed, and whether the current category (elite, league) is locked:
//   drive      owned and the current category is not locked (lock_rules.h)
//   purchase   not owned and not free by video; pressable only from the unlock level on
//   free       not owned and free by video (no level test)
//   upgrade    owned, upgrades on and not maxed; the pips show exactly with it
//   lock note  not owned and L below the unlock level: "FINISH STAGE {levelUnlock}"
// Pip i (of as many as the vehicle has upgrade levels) is lit when i <= the upgrade level.
//
// The economy (GarageEconomy) decides at the moment of the press, from the record as it is then,
// never from what the panel showed: a purchase needs a known, enabled vehicle that is not owned,
// not free by video, not level-locked (lock_rules.h), and a balance of at least its price;
// an upgrade needs an owned vehicle, upgrades on, a next step (not maxed) and a balance of at
// least that step's price. A refused press changes nothing. An accepted one grants first (the
// vehicle, or the upgrade step) and then charges, in one call, so currency is never taken
// without the item: the price is read before the grant (an upgrade's next step moves with it).
#include <optional>
#include <string>
#include <vector>

namespace game {

class ProgressionData;
class VehicleDatabase;

struct GaragePanelInput {
  bool owned = false;
  bool vrPurchasable = false;
  int levelIndex = 0;   // L, the career index
  int levelUnlock = 0;  // the vehicle's unlock level
  bool upgradesEnabled = false;
  bool maxed = false;
  bool categoryLocked = false;  // elite or league locked for the current category
  int priceSc = 0;
  std::optional<int> upgradeCost;  // the next step's price; none when maxed
  int amountOfUpgrades = 1;
  int upgradeIndex = -1;  // the stored upgrade level; -1 when not owned
};

struct GaragePanel {
  bool drive = false;
  bool purchase = false;
  bool purchaseInteractable = false;
  bool freeRewarded = false;
  bool upgrade = false;
  bool pips = false;  // the pips' container
  bool unlockNotice = false;
  std::string unlockText;    // "FINISH STAGE {levelUnlock}" while the notice shows
  std::string price;         // the price with thousands separators, set only when not owned
  std::string upgradePrice;  // the next step's price, set only while the upgrade shows
  // One entry per upgrade level: lit (bought) or not.
  std::vector<bool> pipLit;
};

GaragePanel GaragePanelFor(const GaragePanelInput& in);

// Degrees the preview turns per pixel of drag: a drag across 80 % of `screenWidth` is one turn.
// A width below 1 counts as 1.
float PreviewDegreesPerPixel(int screenWidth);

enum class GarageRefusal {
  None,
  UnknownVehicle,  // not in the catalogue, or disabled
  AlreadyOwned,
  VideoOnly,  // free by video, not sold for coins
  Locked,     // the career index is below the unlock level
  NotEnoughCoins,
  NotOwned,
  UpgradesOff,
  Maxed,
};
const char* GarageRefusalName(GarageRefusal refusal);

struct GarageDeal {
  GarageRefusal refusal = GarageRefusal::None;
  int cost = 0;  // what was charged (0 when refused)
  int before = 0, after = 0;
  bool Accepted() const { return refusal == GarageRefusal::None; }
};

class GarageEconomy {
 public:
  GarageEconomy(ProgressionData& progression, const VehicleDatabase& vehicles, bool upgradesEnabled)
      : progression_(progression), vehicles_(vehicles), upgradesEnabled_(upgradesEnabled) {}

  GarageRefusal PurchaseRefusal(const std::string& id) const;
  GarageRefusal UpgradeRefusal(const std::string& id) const;
  // Checks, then grants the vehicle (upgrade level 0) and charges its price.
  GarageDeal Purchase(const std::string& id);
  // Checks, then grants the next upgrade step and charges the price it had.
  GarageDeal Upgrade(const std::string& id);

 private:
  ProgressionData& progression_;
  const VehicleDatabase& vehicles_;
  bool upgradesEnabled_;
};

}  // namespace game
