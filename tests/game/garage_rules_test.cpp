// The garage's panel rules and its economy: what the panel shows for each kind of vehicle and
// player, and how buying and upgrading check, grant and charge at the moment of the press.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/core/config/vehicle_database.h"
#include "game/core/progression_data.h"
#include "game/screens/garage_rules.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// One row of the table: the input and the panel expected from it. Rows are filled by position, so
// the order of these fields is the order of the values below, and the six flags in a row are
// easily swapped by mistake.
struct PanelCase {
  // Written as a single word, because GoogleTest accepts only letters, digits and underscores in
  // the names of parameterised tests.
  std::string name;
  GaragePanelInput in;
  bool drive, purchase, purchaseInteractable, free, upgrade, notice;
  std::string unlockText, price, upgradePrice;
  std::vector<bool> pips;
};

// An owned vehicle with its level already reached (4 against 3), so the level never decides the
// outcome. What a case varies is the upgrade state, the category lock and the feature switch. cost
// is empty when there is no further step to buy.
GaragePanelInput Owned(int upgrade, bool maxed, std::optional<int> cost, bool categoryLocked = false,
                       bool upgradesEnabled = true) {
  GaragePanelInput in;
  in.owned = true;
  in.levelIndex = 4;
  in.levelUnlock = 3;
  in.upgradesEnabled = upgradesEnabled;
  in.maxed = maxed;
  in.categoryLocked = categoryLocked;
  // Set although the vehicle is owned: the cases expect an empty price text, so the panel must
  // leave the price out because of ownership and not because it is missing.
  in.priceSc = 1500;
  in.upgradeCost = cost;
  in.amountOfUpgrades = 4;
  // Counts from 0 and lights one pip more than its value: index 0 of 4 gives one lit pip, index 2
  // gives three, index 3 gives all four.
  in.upgradeIndex = upgrade;
  return in;
}
// A vehicle not yet owned. The fields left alone keep their defaults, and the cases expect no
// drive button, no upgrade and three unlit pips from them.
GaragePanelInput ForSale(int level, int unlock, bool video) {
  GaragePanelInput in;
  // Chooses between the two ways of getting the vehicle: true offers it for a video in place of
  // the purchase button, false offers the purchase. The price text is filled in either way.
  in.vrPurchasable = video;
  in.levelIndex = level;
  in.levelUnlock = unlock;
  in.upgradesEnabled = true;
  in.priceSc = 12500;
  in.amountOfUpgrades = 3;
  return in;
}

class GaragePanelTable : public ::testing::TestWithParam<PanelCase> {};

// Compares the whole panel for one row, shown and hidden parts alike, so a rule changed for one
// kind of vehicle also shows where it spills over into another.
TEST_P(GaragePanelTable, ShowsWhatThePlayerMayDo) {
  const PanelCase& c = GetParam();
  const GaragePanel p = GaragePanelFor(c.in);
  EXPECT_EQ(p.drive, c.drive);
  EXPECT_EQ(p.purchase, c.purchase);
  // Whether the button can be pressed means nothing while it is hidden, so the value is compared
  // only when the button is shown.
  if (p.purchase) {
    EXPECT_EQ(p.purchaseInteractable, c.purchaseInteractable);
  }
  EXPECT_EQ(p.freeRewarded, c.free);
  EXPECT_EQ(p.upgrade, c.upgrade);
  EXPECT_EQ(p.pips, c.upgrade) << "the pips show exactly with the upgrade";
  EXPECT_EQ(p.unlockNotice, c.notice);
  EXPECT_EQ(p.unlockText, c.unlockText);
  EXPECT_EQ(p.price, c.price);
  // Formatted with a thousands separator: a cost of 1200 reads "1,200". It stays empty when
  // upgrades are off, even with a cost of 300 in the input.
  EXPECT_EQ(p.upgradePrice, c.upgradePrice);
  // Lit pips are worked out apart from their visibility. The maxed vehicle hides the pips with the
  // upgrade button, yet all four are still expected to be lit.
  EXPECT_EQ(p.pipLit, c.pips);
}

// After the input, the flags are drive, purchase, purchaseInteractable, free, upgrade and notice.
// A locked category takes away driving but leaves the upgrade on offer. Level 2 of 8 shows the
// price with a dead button and the notice, while level 8 of 8 already counts as reached. The video
// offer stands even below the level, at 0 of 3, where the notice appears beside it.
INSTANTIATE_TEST_SUITE_P(Cases, GaragePanelTable,
                         ::testing::Values(PanelCase{"OwnedAtLevel0",
                                                     Owned(0, false, 150),
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     "",
                                                     "",
                                                     "150",
                                                     {true, false, false, false}},
                                           PanelCase{"OwnedAtLevel2",
                                                     Owned(2, false, 1200),
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     "",
                                                     "",
                                                     "1,200",
                                                     {true, true, true, false}},
                                           PanelCase{"OwnedMaxed",
                                                     Owned(3, true, std::nullopt),
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     "",
                                                     "",
                                                     "",
                                                     {true, true, true, true}},
                                           PanelCase{"OwnedUpgradesOff",
                                                     Owned(1, false, 300, false, false),
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     "",
                                                     "",
                                                     "",
                                                     {true, true, false, false}},
                                           PanelCase{"OwnedButTheCategoryIsLocked",
                                                     Owned(0, false, 150, true),
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     "",
                                                     "",
                                                     "150",
                                                     {true, false, false, false}},
                                           PanelCase{"ForSaleBelowItsLevel",
                                                     ForSale(2, 8, false),
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     "FINISH STAGE 8",
                                                     "12,500",
                                                     "",
                                                     {false, false, false}},
                                           PanelCase{"ForSaleAtItsLevel",
                                                     ForSale(8, 8, false),
                                                     false,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     "",
                                                     "12,500",
                                                     "",
                                                     {false, false, false}},
                                           PanelCase{"FreeByVideoBelowItsLevel",
                                                     ForSale(0, 3, true),
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     true,
                                                     "FINISH STAGE 3",
                                                     "12,500",
                                                     "",
                                                     {false, false, false}},
                                           PanelCase{"FreeByVideoAboveItsLevel",
                                                     ForSale(9, 3, true),
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     "",
                                                     "12,500",
                                                     "",
                                                     {false, false, false}}),
                         testing_support::CaseName());

TEST(GaragePreviewTurn, EightyPercentOfTheWidthIsOneTurn) {
  EXPECT_FLOAT_EQ(PreviewDegreesPerPixel(1920) * 1920.f * 0.8f, 360.f);
  EXPECT_FLOAT_EQ(PreviewDegreesPerPixel(1280) * 1024.f, 360.f);
  EXPECT_GT(PreviewDegreesPerPixel(0), 0.f) << "no division by a zero width";
}

// ------------------------------------------------------------------ economy

class GarageEconomyTest : public ::testing::Test {
 protected:
  // Builds a small catalogue of four vehicles, each made for one kind of answer: one owned from
  // the start, one for sale, one given only for a video and one that is disabled.
  void SetUp() override {
    // The source is global and the lambda holds this fixture, so it has to be taken back in
    // TearDown before record_ goes away.
    VehicleDatabase::SetProgressionSource([this] { return &record_; });
    // The two numbers are the unlock level and the price: sport needs level 5 and 1000 coins. The
    // last flag marks a vehicle that is free by video.
    std::vector<GarageData> rows = {
        {"starter", "Starter", "BoosterNitro", 0, 0, false},
        {"sport", "Sport", "BoosterNitro", 5, 1000, false},
        {"video", "Video", "BoosterGhostMode", 2, 800, true},
        {"off", "Off", "BoosterNitro", 0, 10, false},
    };
    std::vector<GarageConfig::VehicleItem> items;
    for (const auto& r : rows) {
      GarageConfig::VehicleItem item;
      item.vehicleID = r.motorbikeId;
      // The disabled vehicle still has a row and upgrades. Only this flag sets it apart, and the
      // economy must then treat it as unknown.
      item.enabled = r.motorbikeId != "off";
      items.push_back(item);
    }
    // The lists of one vehicle run in parallel, indexed by upgrade level. The second holds the
    // cost of reaching that level, so its first entry is 0: level 0 comes with the vehicle. For
    // starter, step 1 costs 100, step 2 costs 250, and index 2 is the last. sport has one step,
    // for 400.
    std::vector<Upgrade> upgrades = {{"starter", {100.f, 110.f, 120.f}, {0, 100, 250}, {1.f, 1.f, 1.f}},
                                     {"sport", {150.f, 160.f}, {0, 400}, {1.f, 1.f}},
                                     {"video", {130.f}, {0}, {1.f}},
                                     {"off", {100.f}, {0}, {1.f}}};
    db_ = VehicleDatabaseBuilder::Build(rows, items, upgrades, glm::vec3(1.f));
    // Gives the upgrade tests a vehicle to work on, and leaves the record with exactly one owned
    // vehicle.
    record_.AddOwnedVehicle("starter");
  }
  void TearDown() override { VehicleDatabase::SetProgressionSource(nullptr); }

  ProgressionData record_;
  VehicleDatabase db_;
  testing_support::LogCapture log_;
};

// Each case fails for its named reason alone: the others have enough level and coins. The limits
// are tested one short, 999 coins for a price of 1000 and level 4 for an unlock level of 5.
TEST_F(GarageEconomyTest, APurchaseIsCheckedAtThePressAndARefusalChangesNothing) {
  struct Case {
    const char* name;
    std::string id;
    int level, coins;
    GarageRefusal refusal;
  } cases[] = {
      {"not enough coins", "sport", 5, 999, GarageRefusal::NotEnoughCoins},
      {"below its unlock level", "sport", 4, 5000, GarageRefusal::Locked},
      {"already owned", "starter", 5, 5000, GarageRefusal::AlreadyOwned},
      {"free by video only", "video", 5, 5000, GarageRefusal::VideoOnly},
      {"not in the catalogue", "nope", 5, 5000, GarageRefusal::UnknownVehicle},
      {"disabled", "off", 5, 5000, GarageRefusal::UnknownVehicle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A record of its own for each case, so that a purchase wrongly accepted in one cannot change
    // the next.
    ProgressionData r;
    r.AddOwnedVehicle("starter");
    r.SetLevelIndex(c.level);
    r.SetCurrency(c.coins);
    // Holds the amount spent so far, whatever its name says. It is read after SetCurrency, so from
    // here on only Purchase could move it.
    const int earnedBefore = r.TotalCurrencySpent();
    GarageEconomy economy(r, db_, true);
    const GarageDeal deal = economy.Purchase(c.id);
    EXPECT_EQ(deal.refusal, c.refusal) << GarageRefusalName(deal.refusal);
    // A refused deal reports no cost, not the price that would have been charged.
    EXPECT_EQ(deal.cost, 0);
    EXPECT_EQ(r.Currency(), c.coins) << "nothing is charged";
    EXPECT_EQ(r.TotalCurrencySpent(), earnedBefore);
    // The one vehicle is starter, added above.
    EXPECT_EQ(r.GetAmountOfOwnedVehicles(), 1) << "nothing is granted";
  }
}

TEST_F(GarageEconomyTest, BuyingWithExactlyThePriceGrantsTheVehicleAtLevel0AndLeavesNothing) {
  record_.SetLevelIndex(5);
  // Set before the subscription below, so that filling the purse is not recorded as one of the
  // purchase's events.
  record_.SetCurrency(1000);
  std::vector<std::pair<int, int>> currencyEvents;
  // The listener runs in the middle of the purchase. That makes it the place to check the order:
  // whoever reacts to the new balance must already find the vehicle in the record.
  auto sub = record_.OnSoftCurrencyChanged.Subscribe([&](int a, int b) {
    currencyEvents.emplace_back(a, b);
    EXPECT_TRUE(record_.IsVehicleOwned("sport")) << "granted before it is charged";
  });
  GarageEconomy economy(record_, db_, true);
  const GarageDeal deal = economy.Purchase("sport");
  ASSERT_TRUE(deal.Accepted());
  EXPECT_EQ(deal.cost, 1000);
  EXPECT_EQ(deal.before, 1000);
  EXPECT_EQ(deal.after, 0);
  EXPECT_EQ(record_.Currency(), 0);
  EXPECT_EQ(record_.GetVehicleUpgrade("sport"), 0);
  // One change from 1000 to 0, and no event for a step in between.
  EXPECT_EQ(currencyEvents, (std::vector<std::pair<int, int>>{{1000, 0}}));
  // A second press (a stale panel) is refused: already owned, nothing charged.
  EXPECT_EQ(economy.Purchase("sport").refusal, GarageRefusal::AlreadyOwned);
  EXPECT_EQ(record_.Currency(), 0);
}

// 400 coins pay for both steps of starter: 400 - 100 leaves 300, and 300 - 250 leaves 50.
TEST_F(GarageEconomyTest, AnUpgradeChargesTheStepBeingBoughtUntilTheLastStep) {
  record_.SetCurrency(400);
  GarageEconomy economy(record_, db_, true);
  GarageDeal deal = economy.Upgrade("starter");
  ASSERT_TRUE(deal.Accepted());
  // Going from level 0 to 1 costs the entry at index 1. Were the price looked up after the level
  // had moved, the deal would say 250 here.
  EXPECT_EQ(deal.cost, 100) << "the price of step 1, read before the step";
  EXPECT_EQ(record_.GetVehicleUpgrade("starter"), 1);
  EXPECT_EQ(record_.Currency(), 300);
  deal = economy.Upgrade("starter");
  ASSERT_TRUE(deal.Accepted());
  EXPECT_EQ(deal.cost, 250);
  EXPECT_EQ(record_.Currency(), 50);
  EXPECT_EQ(record_.GetVehicleUpgrade("starter"), 2);
  // The last step is bought: maxed, nothing more is taken.
  record_.SetCurrency(10000);
  // With 10000 coins the balance cannot be the cause, so the refusal must come from the level, 2
  // being the last index of a list of three.
  EXPECT_EQ(economy.Upgrade("starter").refusal, GarageRefusal::Maxed);
  EXPECT_EQ(record_.GetVehicleUpgrade("starter"), 2);
  EXPECT_EQ(record_.Currency(), 10000);
}

// All cases work on the same record. That holds only because a refusal changes nothing, which the
// expectations at the end of the loop check after each one.
TEST_F(GarageEconomyTest, AnUpgradeIsRefusedWithoutTheCoinsTheVehicleOrTheFeature) {
  record_.AddOwnedVehicle("sport");
  // Called on the record itself and not through the economy, so no coins are needed to bring sport
  // to level 1.
  record_.UpgradeVehicle("sport");  // its last step
  struct Case {
    const char* name;
    std::string id;
    int coins;
    bool upgradesEnabled;
    GarageRefusal refusal;
  } cases[] = {
      {"not enough coins", "starter", 99, true, GarageRefusal::NotEnoughCoins},
      {"maxed", "sport", 5000, true, GarageRefusal::Maxed},
      {"not owned", "video", 5000, true, GarageRefusal::NotOwned},
      {"upgrades off", "starter", 5000, false, GarageRefusal::UpgradesOff},
      {"not in the catalogue", "nope", 5000, true, GarageRefusal::UnknownVehicle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case its own balance: 99 is one coin short of step 1, while 5000 leaves the named
    // reason as the only obstacle.
    record_.SetCurrency(c.coins);
    const int starter = record_.GetVehicleUpgrade("starter");
    // Built anew for each case because the upgrade switch is given to the constructor. With it
    // off, starter is refused although it is owned and affordable.
    GarageEconomy economy(record_, db_, c.upgradesEnabled);
    const GarageDeal deal = economy.Upgrade(c.id);
    EXPECT_EQ(deal.refusal, c.refusal) << GarageRefusalName(deal.refusal);
    EXPECT_EQ(record_.Currency(), c.coins);
    EXPECT_EQ(record_.GetVehicleUpgrade("starter"), starter);
    // The levels of both owned vehicles are checked whichever one the case names, so an upgrade
    // landing on the wrong vehicle would be noticed too.
    EXPECT_EQ(record_.GetVehicleUpgrade("sport"), 1);
    EXPECT_FALSE(record_.IsVehicleOwned("video"));
  }
}

}  // namespace
