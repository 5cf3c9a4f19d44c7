/*
 * Tests the progression record by itself, with no manager and no files: defaults, setters and
 * their events, the day count and the JSON form. The fixture replaces the vehicle catalogue, the
 * availability check and the current date with lambdas that read its own fields, so a test steers
 * the record by changing a field. Many tests put state in through Read, then check the getters,
 * the dirty flag, the raised events or the log. The services are static, so each test installs
 * them and clears them again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "game/core/progression_data.h"
#include "tests/support/engine_fixture.h"

using namespace game;

using namespace std::chrono;
using testing_support::LogCapture;
using StringList = std::vector<std::string>;

namespace {

// A fixed date keeps the day counts and stamps the same whenever the tests run.
constexpr year_month_day kToday{year(2026), month(3), day(14)};

// A progression record with a catalogue of three vehicles, two of them free from the start,
// listed so that catalogue order differs from alphabetical order.
class ProgressionTest : public ::testing::Test {
 protected:
  // The hooks must be in place before SetDefaults, which takes the free vehicles and the date
  // stamp from them. They read the fields when called, so a test that changes catalog_ has to call
  // SetDefaults again.
  void SetUp() override {
    auto& hooks = ProgressionData::Services();
    hooks.catalogVehicles = [this] { return catalog_; };
    // While packsMissing_ is empty, every real id counts as available.
    hooks.checkAvailability = [this](const std::string& id) { return id != packsMissing_; };
    hooks.today = [this] { return today_; };
    record_.name = "progression";
    record_.SetDefaults();
  }
  // The lambdas capture this fixture and must not outlive it.
  void TearDown() override { ProgressionData::Services() = {}; }

  // Reads a JSON text into the record as a file load would.
  bool Read(const std::string& json) { return record_.FromJson(json); }

  std::vector<ProgressionData::CatalogVehicle> catalog_ = {{"moto_02", 0}, {"moto_05", 3}, {"moto_01", 0}};
  std::string packsMissing_;
  year_month_day today_ = kToday;
  ProgressionData record_;
};

}  // namespace

TEST_F(ProgressionTest, DefaultsOwnTheFreeVehiclesInCatalogueOrderQuietly) {
  int events = 0;
  auto s1 = record_.OnSoftCurrencyChanged.Subscribe([&](int32_t, int32_t) { ++events; });
  auto s2 = record_.SelectedVehicleChanged.Subscribe([&](std::string) { ++events; });
  record_.SetCurrency(40);
  record_.AddOwnedVehicle("moto_05");
  record_.SetFtueCompleted(true);
  // The setters above raised events of their own, and they gave the reset something to undo.
  // Clearing the counter and the flag here ties the checks below to SetDefaults alone.
  events = 0;
  record_.SetDirty(false);

  record_.SetDefaults();
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(record_.Dirty());
  EXPECT_EQ(record_.Currency(), 0);
  EXPECT_EQ(record_.TotalCurrencyEarned(), 0);
  EXPECT_FALSE(record_.IsVehicleOwned("moto_05"));
  EXPECT_TRUE(record_.IsVehicleOwned("moto_01"));
  EXPECT_EQ(record_.SelectedVehicleID(), "moto_02");
  EXPECT_EQ(record_.GetDefaultOwnedVehicleID(), "moto_02");
  // The day on which the record is created counts as the first one played.
  EXPECT_EQ(record_.AmountOfDaysPlayed(), 1);
  EXPECT_EQ(record_.DateStamp(), "2026-03-14");
  EXPECT_FALSE(record_.FtueCompleted());
}

TEST_F(ProgressionTest, DefaultsWithoutAFreeVehicleLeaveNoVehicleAndSaySo) {
  catalog_ = {{"moto_05", 3}};
  LogCapture log;
  record_.SetDefaults();
  // SetUp had already given the record two vehicles, so 0 also shows that SetDefaults drops
  // earlier ownership.
  EXPECT_EQ(record_.GetAmountOfOwnedVehicles(), 0);
  EXPECT_EQ(record_.SelectedVehicleID(), "");
  EXPECT_EQ(record_.GetDefaultOwnedVehicleID(), "");
  EXPECT_TRUE(log.Contains("no vehicle with unlock level 0"));
}

TEST_F(ProgressionTest, CurrencyKeepsTheTotalsAndAlwaysRaises) {
  struct Case {
    int32_t from, to;
    int32_t earned, spent;
  };
  // Going from 5 to 8 adds 3 to earned, and from 8 to 3 adds 5 to spent. Setting 5 again moves
  // neither total but still marks the record and raises the event.
  const std::vector<Case> cases = {{5, 5, 0, 0}, {5, 8, 3, 0}, {8, 3, 0, 5}};
  for (const auto& c : cases) {
    record_.SetDefaults();
    // The starting amount is read from JSON because SetCurrency would count it as earned.
    ASSERT_TRUE(Read("{\"currency\":" + std::to_string(c.from) + "}"));
    std::vector<std::pair<int32_t, int32_t>> raised;
    auto sub = record_.OnSoftCurrencyChanged.Subscribe([&](int32_t a, int32_t b) { raised.emplace_back(a, b); });
    record_.SetCurrency(c.to);
    EXPECT_EQ(record_.Currency(), c.to);
    EXPECT_EQ(record_.TotalCurrencyEarned(), c.earned) << c.from << "->" << c.to;
    EXPECT_EQ(record_.TotalCurrencySpent(), c.spent) << c.from << "->" << c.to;
    EXPECT_TRUE(record_.Dirty());
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], std::make_pair(c.from, c.to));
  }

  // Extreme amounts (a tampered or cloud record) neither overflow nor wrap the totals.
  ASSERT_TRUE(Read(R"({"currency":-2147483648,"totalCurrencyEarned":2147483000})"));
  // The gain is 4294967295, more than an int32_t can hold, so the difference needs a wider type.
  // The total then stops at 2147483647.
  record_.SetCurrency(2147483647);
  EXPECT_EQ(record_.TotalCurrencyEarned(), 2147483647);
}

TEST_F(ProgressionTest, SelectedVehicleChangesOnlyToAnotherOwnedAvailableVehicle) {
  record_.AddOwnedVehicle("moto_05");
  // The vehicle is owned by now, so only the availability check can refuse it.
  packsMissing_ = "moto_05";
  struct Case {
    const char* name;
    std::string id;
    bool changes;
  };
  // The valid row has to stay last: it changes the selection, while the rows before it expect
  // moto_02 to be still selected.
  const std::vector<Case> cases = {
      {"unowned", "moto_09", false},       {"empty", "", false},       {"same", "moto_02", false},
      {"packs missing", "moto_05", false}, {"valid", "moto_01", true},
  };
  for (const auto& c : cases) {
    record_.SetDirty(false);
    StringList raised;
    auto sub = record_.SelectedVehicleChanged.Subscribe([&](std::string id) { raised.push_back(id); });
    record_.SetSelectedVehicleID(c.id);
    EXPECT_EQ(record_.SelectedVehicleID(), c.changes ? c.id : "moto_02") << c.name;
    EXPECT_EQ(record_.Dirty(), c.changes) << c.name;
    EXPECT_EQ(raised, c.changes ? StringList{c.id} : StringList{}) << c.name;
  }
}

TEST_F(ProgressionTest, PlayDaysCountDistinctDaysAndABadStampNeverThrows) {
  struct Case {
    const char* name;
    std::string stored;
    year_month_day start;
    int32_t days;
  };
  // A valid stamp that differs from the start date adds one day in either direction, so both the
  // 15th and the 1st turn 4 into 5. A stamp that is no strict, real date leaves the count at 4. In
  // each row the start date becomes the new stamp.
  const std::vector<Case> cases = {
      {"same day", "2026-03-14", kToday, 4},
      {"next day", "2026-03-14", year(2026) / 3 / 15, 5},
      {"earlier day (clock set back)", "2026-03-14", year(2026) / 3 / 1, 5},
      {"malformed", "14/03/2026", kToday, 4},
      {"not a real day", "2026-02-30", kToday, 4},
      {"loose digits", "2026-3-14", kToday, 4},
      {"empty", "", kToday, 4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Read(R"({"amountOfDaysPlayed":4,"dateTime":")" + c.stored + "\"}"));
    record_.SetDirty(false);
    record_.SetDateTime(c.start);
    EXPECT_EQ(record_.AmountOfDaysPlayed(), c.days) << c.name;
    EXPECT_EQ(record_.DateStamp(), ProgressionData::FormatDate(c.start)) << c.name;
    // Moving the date does not mark the record dirty, even when the count went up.
    EXPECT_FALSE(record_.Dirty()) << c.name;
  }
  ASSERT_TRUE(Read(R"({"dateTime":"garbage"})"));
  // An unreadable stamp comes back as an empty optional, so callers have to check before using it.
  EXPECT_FALSE(record_.DateTime().has_value());
}

TEST_F(ProgressionTest, UpgradesOfUnownedVehiclesWarnAndChangeNothing) {
  LogCapture log;
  record_.SetDirty(false);
  // -1 marks an unowned vehicle, since 0 is a valid level for an owned one.
  EXPECT_EQ(record_.GetVehicleUpgrade("moto_05"), -1);
  EXPECT_TRUE(log.Contains("Tried to get upgrade level for unowned vehicle ID: moto_05"));
  record_.UpgradeVehicle("moto_05");
  EXPECT_FALSE(record_.Dirty());
  EXPECT_FALSE(record_.IsVehicleOwned("moto_05"));

  record_.UpgradeVehicle("moto_01");
  record_.UpgradeVehicle("moto_01");
  EXPECT_EQ(record_.GetVehicleUpgrade("moto_01"), 2);
  EXPECT_TRUE(record_.Dirty());
}

TEST_F(ProgressionTest, JsonIsCompactInDeclarationOrderAndKeepsOwnershipOrder) {
  record_.AddOwnedVehicle("moto_05");
  record_.UpgradeVehicle("moto_05");
  record_.SetFtueCompleted(true);
  // The whole text is compared, so renaming or moving a key fails here. The two lists match by
  // position: moto_05 is third in one, and its level 1 is third in the other.
  EXPECT_EQ(record_.ToJson(), R"({"levelIndex":0,"eliteLevelIndex":0,"bonusLevelIndex":0,"bestScore":0,"currency":0,)"
                              R"("totalCurrencyEarned":0,"totalCurrencySpent":0,"selectedVehicleID":"moto_02",)"
                              R"("ownedVehicleIDs":["moto_02","moto_01","moto_05"],"vehicleUpgradeIndexes":[0,0,1],)"
                              R"("ftueCompleted":true,"dateTime":"2026-03-14","amountOfDaysPlayed":1})");

  // Read back into a fresh record: the same record, and the default vehicle is still the first
  // one ever owned (not the alphabetically first).
  ProgressionData copy;
  ASSERT_TRUE(copy.FromJson(record_.ToJson()));
  EXPECT_EQ(copy.ToJson(), record_.ToJson());
  EXPECT_EQ(copy.GetDefaultOwnedVehicleID(), "moto_02");
  EXPECT_EQ(copy.GetVehicleUpgrade("moto_05"), 1);
  // Loading is not a change, so a record that was just read has nothing to save.
  EXPECT_FALSE(copy.Dirty());
}

TEST_F(ProgressionTest, ReadingKeepsAbsentKeysAndSurvivesBadLists) {
  ASSERT_TRUE(Read(R"({"levelIndex":7,"currency":99})"));
  ASSERT_TRUE(Read(R"({"levelIndex":8,"unknownKey":[1,2,3]})"));
  EXPECT_EQ(record_.LevelIndex(), 8);
  EXPECT_EQ(record_.Currency(), 99);  // absent: kept
  // Read sets the amount directly, so the 99 does not count as earned.
  EXPECT_EQ(record_.TotalCurrencyEarned(), 0);
  EXPECT_FALSE(record_.Dirty());

  struct Case {
    const char* name;
    const char* json;
    std::vector<std::pair<std::string, int32_t>> owned;
  };
  // Ids and levels are paired by position, missing levels become 0 and surplus ones are ignored.
  // Pairing comes before the empty id is dropped: "a" keeps its level 2 and does not slide onto
  // the 1.
  const std::vector<Case> cases = {
      {"more levels than ids", R"({"ownedVehicleIDs":["a"],"vehicleUpgradeIndexes":[2,3,4]})", {{"a", 2}}},
      {"more ids than levels",
       R"({"ownedVehicleIDs":["a","b","c"],"vehicleUpgradeIndexes":[2]})",
       {{"a", 2}, {"b", 0}, {"c", 0}}},
      {"repeated id keeps first place, last level",
       R"({"ownedVehicleIDs":["b","a","b"],"vehicleUpgradeIndexes":[1,2,3]})",
       {{"b", 3}, {"a", 2}}},
      {"empty id dropped", R"({"ownedVehicleIDs":["","a"],"vehicleUpgradeIndexes":[1,2]})", {{"a", 2}}},
      {"no lists", R"({"ownedVehicleIDs":[],"vehicleUpgradeIndexes":[]})", {}},
  };
  // The record is not reset between rows, so each read must replace both lists completely and not
  // add to them.
  for (const auto& c : cases) {
    ASSERT_TRUE(Read(c.json)) << c.name;
    EXPECT_EQ(record_.VehicleData(), c.owned) << c.name;
    // A write after the read stores equal lists.
    ProgressionData copy;
    ASSERT_TRUE(copy.FromJson(record_.ToJson()));
    EXPECT_EQ(copy.VehicleData(), c.owned) << c.name;
  }
}

// A bad field costs only itself: the read still succeeds, and the other fields are taken. The list
// of ids is refused as a whole because of its one number, so moto_02 stays the default vehicle.
TEST_F(ProgressionTest, FieldsOfTheWrongTypeAreSkippedWithAWarning) {
  LogCapture log;
  ASSERT_TRUE(Read(R"({"levelIndex":"3","currency":12.5,"bestScore":4294967296,"ftueCompleted":1,)"
                   R"("selectedVehicleID":7,"ownedVehicleIDs":["moto_01",5],"vehicleUpgradeIndexes":{},)"
                   R"("dateTime":null,"eliteLevelIndex":6})"));
  EXPECT_EQ(record_.EliteLevelIndex(), 6);  // the one good field
  EXPECT_EQ(record_.LevelIndex(), 0);
  EXPECT_EQ(record_.Currency(), 0);
  // 4294967296 cut down to 32 bits would also give 0, so only the warning checked below proves
  // that the value was refused.
  EXPECT_EQ(record_.BestScore(), 0);
  EXPECT_FALSE(record_.FtueCompleted());
  EXPECT_EQ(record_.SelectedVehicleID(), "moto_02");
  EXPECT_EQ(record_.GetDefaultOwnedVehicleID(), "moto_02");
  EXPECT_EQ(record_.DateStamp(), "2026-03-14");
  // Each skipped field must be named in the log together with its record.
  for (const char* key : {"levelIndex", "currency", "bestScore", "ftueCompleted", "selectedVehicleID",
                          "ownedVehicleIDs", "vehicleUpgradeIndexes", "dateTime"}) {
    EXPECT_TRUE(log.Contains(std::string("\"") + key + "\" of record \"progression\"")) << key;
  }

  // Besides broken text, valid JSON that is not an object is refused too, such as a list, a string
  // or null.
  for (const char* notARecord : {"", "[1,2]", "\"text\"", "{\"levelIndex\":", "null"}) {
    EXPECT_FALSE(Read(notARecord)) << notARecord;
  }
  EXPECT_EQ(record_.EliteLevelIndex(), 6);  // an invalid text changes nothing
}
