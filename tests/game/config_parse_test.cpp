// Parsing rules of the balance data: cells, lists, record conversions and the CSV tab reader.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/core/config/balance_parse.h"
#include "game/core/config/csv.h"
#include "game/core/config/zanthar.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using namespace BalanceParse;

// A cell with n semicolons gives n + 1 entries, so an empty cell is a list of one empty entry and
// not an empty list. "10;" gives "10" and "". The number lists tested further down depend on those
// empty entries being kept: that is how a trailing ';' gets noticed.
TEST(ConfigParseRules, SplitKeepsEmptyEntries) {
  struct Case {
    const char* cell;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {""}},          {"city", {"city"}}, {"a;;b", {"a", "", "b"}}, {"all;city;coast", {"all", "city", "coast"}},
      {"10;", {"10", ""}}, {";", {"", ""}},
  };
  for (auto& c : cases) EXPECT_EQ(SplitList(c.cell), c.parts) << "cell \"" << c.cell << "\"";
}

// Dot and comma both work as the decimal mark, and spaces or tabs around the number are ignored. A
// comma never groups thousands: "1,234.5" gives no value instead of 1234.5. Words such as "inf"
// and "nan", hex text and numbers too large for a float, such as 1e99, give no value either.
TEST(ConfigParseRules, Decimals) {
  struct Case {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"1.5", 1.5f},
      {"1,5", 1.5f},
      {" 1,5 ", 1.5f},
      {"\t2.25\t", 2.25f},
      {"-0,2", -0.2f},
      {"+3", 3.f},
      {"1e2", 100.f},
      {".5", 0.5f},
      {"7", 7.f},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,234.5", std::nullopt},
      {"1 5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"+-1", std::nullopt},
      {"1e99", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (auto& c : cases) {
    auto v = ParseDecimal(c.text);
    // Has to be an ASSERT: once both sides agree on having a value, reading *c.value below is
    // valid. The first mismatch ends the test, so later cases do not run.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << "\"" << c.text << "\"";
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.value) << "\"" << c.text << "\"";
    }
  }
}

// 2147483647 is the largest 32-bit int. One more gives no value; it neither wraps nor clamps.
// "4.0" is refused even though its value is whole, because the rule looks at the text and accepts
// digits with at most one sign.
TEST(ConfigParseRules, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"42", 42},
      {" 42 ", 42},
      {"-7", -7},
      {"+7", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"4.0", std::nullopt},
      {"1,5", std::nullopt},
      {"12a", std::nullopt},
      {"+-3", std::nullopt},
      {"--3", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << "\"" << c.text << "\"";
}

// Two different rules for yes/no cells. The traffic flag has no failure result: text other than
// "true", in whatever letter case, simply counts as false. ParseBool trims, also takes 1 and 0,
// and reports unreadable text as nullopt so that a caller can raise an error.
TEST(ConfigParseRules, TrafficFlagAndScalarBools) {
  EXPECT_TRUE(ParseTrafficFlag("true"));
  EXPECT_TRUE(ParseTrafficFlag("TRUE"));
  EXPECT_TRUE(ParseTrafficFlag("True"));
  EXPECT_FALSE(ParseTrafficFlag(" true"));  // exact text, no trimming
  EXPECT_FALSE(ParseTrafficFlag("yes"));
  EXPECT_FALSE(ParseTrafficFlag(""));

  EXPECT_EQ(ParseBool(" TRUE "), true);
  EXPECT_EQ(ParseBool("false"), false);
  EXPECT_EQ(ParseBool("1"), true);
  EXPECT_EQ(ParseBool("0"), false);
  // An empty cell is not false here, unlike the traffic flag above.
  EXPECT_EQ(ParseBool(""), std::nullopt);
  EXPECT_EQ(ParseBool("yes"), std::nullopt);
}

TEST(ConfigParseRules, NumberListsFailOnEveryBadEntryNamingTheCell) {
  // The location is only carried along for the error text; the loop below looks for each of its
  // four parts in the message.
  CellLocation at{"baseline", "upgrade_costs", 4, "upgradeSpeeds"};
  EXPECT_EQ(DecimalList("10;20,5", at), (std::vector<float>{10.f, 20.5f}));
  EXPECT_EQ(DecimalList("0,2;0,6", at), (std::vector<float>{0.2f, 0.6f}));
  EXPECT_EQ(DecimalList("0.3", at), (std::vector<float>{0.3f}));
  // Entries are trimmed one by one, so " 100 " between two separators still reads as 100.
  EXPECT_EQ(WholeNumberList("0; 100 ;200", at), (std::vector<int>{0, 100, 200}));

  // Each text has at least one entry that is no number. The empty cell belongs here too, since it
  // splits into one empty entry, and ";" splits into two.
  for (const char* bad : {"", "10;", "10;;20", "10;x", ";"}) {
    try {
      DecimalList(bad, at);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining texts are still tried.
      ADD_FAILURE() << "\"" << bad << "\" parsed";
    } catch (const BalanceDataError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find("'baseline'"), std::string::npos) << m;
      EXPECT_NE(m.find("tab 'upgrade_costs'"), std::string::npos) << m;
      EXPECT_NE(m.find("row 4"), std::string::npos) << m;
      EXPECT_NE(m.find("column 'upgradeSpeeds'"), std::string::npos) << m;
      EXPECT_NE(m.find("\"" + std::string(bad) + "\""), std::string::npos) << m;
      // The error keeps the whole cell and not just the entry at fault: for "10;x" it holds
      // "10;x".
      EXPECT_EQ(e.text, bad);
    }
  }
  // 2.5 would pass in a decimal list, so this shows that the whole-number list applies the
  // stricter rule to its entries.
  EXPECT_THROW(WholeNumberList("1;2.5", at), BalanceDataError);
}

TEST(ConfigParseRecords, LevelAndBonusDefaults) {
  // The empty fifth value is the difficulty, which the conversion turns into "easy". The empty
  // entry in the environment list gets no such treatment and stays in the result.
  RawLevelData raw{"career_01", 3000, true, "all;city;;coast", "", 60.5f, "timeTrial", 100, 250};
  LevelData l = ToLevelData(raw);
  EXPECT_EQ(l.difficulty, "easy");
  EXPECT_EQ(l.environments, (std::vector<std::string>{"all", "city", "", "coast"}));
  EXPECT_TRUE(l.twoWays);
  EXPECT_FLOAT_EQ(l.timeToComplete, 60.5f);

  // A bonus level is put together from two sources: its own row gives the id and coin value, the
  // shared mode row gives environments, time and coin density. The rest is fixed by the
  // conversion, such as the length of 999999 and the zero objective and rewards.
  BonusModeData shared{3, "all;city;suburbs", "", "bonus", 45, 0.08f};
  BonusLevelData bonus = ToBonusLevelData(RawBonusLevelData{"bonus_07", 4}, shared);
  EXPECT_EQ(bonus.difficulty, "");  // no "easy" default for bonus levels
  EXPECT_EQ(bonus.levelID, "bonus_07");
  EXPECT_EQ(bonus.coinValue, 4);
  EXPECT_EQ(bonus.levelLength, 999999);
  EXPECT_FALSE(bonus.twoWays);
  EXPECT_EQ(bonus.objectiveAmount, 0);
  EXPECT_EQ(bonus.levelRewards, 0);
  // The shared row holds the time as the whole number 45; the level stores it as a float.
  EXPECT_FLOAT_EQ(bonus.timeToComplete, 45.f);
  EXPECT_FLOAT_EQ(bonus.coinDensity, 0.08f);
  EXPECT_EQ(bonus.environments, (std::vector<std::string>{"all", "city", "suburbs"}));
  // Held polymorphically: a LevelData reference still is the bonus level.
  const LevelData& asLevel = bonus;
  // The pointer form of dynamic_cast gives null on a mismatch, so a level cut down to its base
  // part would show up here as a failed check.
  EXPECT_NE(dynamic_cast<const BonusLevelData*>(&asLevel), nullptr);
}

// A Zanthar made in code with every first-row tab filled.
void FillMinimal(Zanthar& z) {
  z.address = "memory";
  // One row is enough for these tabs. Tests that need a fault start from this filled object and
  // break one thing, so the error they catch can only come from that change.
  z.multigame_control = {GameSetupControl{}};
  z.action_phase_cfg = {RawActionPhaseConfig{}};
  // This cell must hold a readable list: a later test blanks it and expects ParseBalance to throw.
  z.action_phase_cfg[0].spinwheelValues = "2;3";
  z.ad_control = {AdControl{}};
  z.FTUE_level_data = {RawLevelData{"ftue", 1500, false, "city", "", 90.f, "timeTrial", 100, 0}};
  z.FTUE_cfg = {FtueData{0.85f, 0.5f}};
  z.league_mode_cfg = {LeagueModeData{}};
  z.gamemodes_cfg = {GameModesData{}};
  z.bonus_levels_cfg = {BonusModeData{3, "city", "bonus", "bonus", 45, 0.1f}};
}

// Takes the traffic and density cells as raw text, so a test can pass in odd spellings or broken
// lists and leave the conversion to ParseBalance.
RawDifficultyData Diff(const char* id, const char* density, const char* traffic = "true") {
  RawDifficultyData d;
  d.difficultyID = id;
  d.traffic = traffic;
  d.trafficDensity = density;
  d.daytime = "noon";
  return d;
}

// Four rows become two entries. "easy" takes position 0, the empty id maps to the same key, "hard"
// takes position 1, and the last "easy" overwrites the entry at position 0 instead of being added
// at the end.
TEST(ConfigParseRecords, DifficultyMapKeepsFirstPositionOfARepeatedId) {
  Zanthar z;
  FillMinimal(z);
  z.difficulty_export = {Diff("easy", "0,2;0,6"), Diff("", "0.1"), Diff("hard", "0.3", "TRUE"),
                         Diff("easy", "0.4", " true")};
  BalanceRecords r = ParseBalance(z);
  ASSERT_EQ(r.difficulties.size(), 2u);
  // The empty id is "easy" too; the last "easy" row replaced the first where it stood.
  EXPECT_EQ(r.difficulties.at(0).first, "easy");
  EXPECT_EQ(r.difficulties.at(1).first, "hard");
  EXPECT_EQ(r.difficulties.Find("easy")->trafficDensity, (std::vector<float>{0.4f}));
  // The last row's flag is " true" with a leading space, which the exact-text rule reads as false.
  // "TRUE" on the "hard" row still counts as true.
  EXPECT_FALSE(r.difficulties.Find("easy")->traffic);
  EXPECT_TRUE(r.difficulties.Find("hard")->traffic);
  EXPECT_EQ(r.actionPhase.spinwheelValues, (std::vector<int>{2, 3}));
  // FillMinimal leaves the difficulty of this level empty, so "easy" shows that the level default
  // also applies to the FTUE row.
  EXPECT_EQ(r.ftueLevel.difficulty, "easy");
}

TEST(ConfigParseRecords, ParseFailuresNameTheRowAndEmptyFirstRowTabsThrow) {
  Zanthar z;
  FillMinimal(z);
  // Only the second row is broken: "0.2;" splits into "0.2" and an empty entry.
  z.difficulty_export = {Diff("easy", "0.1"), Diff("hard", "0.2;")};
  try {
    ParseBalance(z);
    ADD_FAILURE() << "a trailing ';' parsed";
  } catch (const BalanceDataError& e) {
    EXPECT_EQ(e.where.tab, "difficulty_export");
    EXPECT_EQ(e.where.row, 3);  // header row 1, "easy" row 2
    EXPECT_EQ(e.where.column, "trafficDensity");
  }

  // A fresh object for each fault, so that the bad density above cannot be what makes this parse
  // throw.
  Zanthar unused;
  FillMinimal(unused);
  unused.action_phase_cfg[0].spinwheelValues = "";  // a column nothing reads still has to parse
  EXPECT_THROW(ParseBalance(unused), BalanceDataError);

  Zanthar empty;
  FillMinimal(empty);
  empty.gamemodes_cfg.clear();
  try {
    ParseBalance(empty);
    ADD_FAILURE() << "an empty first-row tab parsed";
  } catch (const BalanceDataError& e) {
    EXPECT_EQ(e.where.tab, "gamemodes_cfg");
  }
  // The accessor itself refuses an empty tab, so a direct caller gets the same error type as one
  // going through ParseBalance.
  EXPECT_THROW(empty.FirstRow(empty.gamemodes_cfg, "gamemodes_cfg"), BalanceDataError);
}

// Speeds and torques are decimal lists, costs are whole numbers. In the last check only the cost
// "1.5" is wrong; the same text would be fine as a speed or a torque.
TEST(ConfigParseRecords, UpgradeTables) {
  Upgrade u =
      ToUpgrade(RawUpgrade{"rookie", "10;20,5", "0;100;200", " 10 ; 12,5 "}, CellLocation{"a", "upgrade_costs", 2, ""});
  EXPECT_EQ(u.upgradeSpeeds, (std::vector<float>{10.f, 20.5f}));
  EXPECT_EQ(u.upgradeCosts, (std::vector<int>{0, 100, 200}));
  EXPECT_EQ(u.torques, (std::vector<float>{10.f, 12.5f}));
  EXPECT_THROW(ToUpgrade(RawUpgrade{"rookie", "1", "1.5", "1"}, CellLocation{}), BalanceDataError);
}

TEST(ConfigCsv, QuotedCellsLineEndsAndErrors) {
  std::string error;
  // The byte order mark sits in a string literal of its own because a hex escape takes in every
  // hex digit that follows: joined to the "a", it would become one different escape.
  auto rows = ParseCsv(
      "\xEF\xBB\xBF"
      "a,b,c\r\n\"0,2;0,6\",\"say \"\"hi\"\"\",\r\n\n\"two\nlines\",x,y\n",
      error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].cells, (std::vector<std::string>{"a", "b", "c"}));
  // The comma at the end of the line yields a third, empty cell, and a doubled quote inside a
  // quoted cell stands for one quote.
  EXPECT_EQ((*rows)[1].cells, (std::vector<std::string>{"0,2;0,6", "say \"hi\"", ""}));
  EXPECT_EQ((*rows)[2].cells, (std::vector<std::string>{"two\nlines", "x", "y"}));
  EXPECT_EQ((*rows)[2].line, 4);

  // A quote left open is reported at the line where the cell begins. The second bad text has a
  // character straight after the closing quote.
  EXPECT_FALSE(ParseCsv("a,\"open\n", error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(ParseCsv("a\n\"x\"y,b\n", error));
  EXPECT_NE(error.find("line 2"), std::string::npos);

  // Cells are quoted only when needed. A cell starting with the byte order mark needs it too:
  // unquoted at the start of a file, those bytes would be skipped, as in the parse above.
  EXPECT_EQ(CsvQuote("0,2;0,6"), "\"0,2;0,6\"");
  EXPECT_EQ(CsvQuote("plain"), "plain");
  EXPECT_EQ(CsvQuote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(CsvQuote("\xEF\xBB\xBFx"), "\"\xEF\xBB\xBFx\"");
}

// The tab reader over a real folder: a copy of the shipped base data with one file changed.
class ConfigTabFolder : public ::testing::Test {
 protected:
  // Overwriting existing files lets a test call this again in mid-run to put the base data back.
  // It does not delete files a test has added.
  void SetUp() override {
    std::filesystem::copy(testing_support::RepoContentDir() + "/balance/baseline", dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
  // Gives the error text, or an empty string when the folder reads without one. Only
  // BalanceDataError is caught; another exception type would escape and fail the test.
  std::string ReadError() {
    Zanthar z;
    try {
      z.ReadFolder(dir_.path(), "copy");
    } catch (const BalanceDataError& e) {
      return e.what();
    }
    return "";
  }
  testing_support::TempDir dir_;
};

TEST_F(ConfigTabFolder, ShippedBaseDataReads) {
  Zanthar z;
  z.ReadFolder(dir_.path(), "copy");
  EXPECT_GE(z.levels_export.size(), 60u);
  EXPECT_FALSE(z.garage_export.empty());
  // Every tab of the declaration list has a file.
  EXPECT_EQ(Zanthar::TabNames().size(), 16u);
}

// Each case replaces one file and looks for several fragments in the error. A missing column, an
// extra column and a short row are all errors, and an empty number cell does not fall back to a
// default.
TEST_F(ConfigTabFolder, BadTabsNameTabRowColumnAndText) {
  struct Case {
    const char* tab;
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"gamemodes_cfg",
       "bonusUnlockLevel,leagueUnlockLevel,eliteUnlockLevel\n5,ten,20\n",
       {"tab 'gamemodes_cfg'", "row 2", "column 'leagueUnlockLevel'", "\"ten\""}},
      {"gamemodes_cfg",
       "bonusUnlockLevel,leagueUnlockLevel,eliteUnlockLevel\n5,,20\n",
       {"row 2", "column 'leagueUnlockLevel'", "not a whole number"}},
      {"multigame_control",
       "adsEnabled,firebaseEnabled,leagueModeOnly,currencyEnabled,upgradesEnabled\nTRUE,FALSE,maybe,TRUE,TRUE\n",
       {"column 'leagueModeOnly'", "\"maybe\""}},
      {"gamemodes_cfg", "bonusUnlockLevel,leagueUnlockLevel\n5,10\n", {"column 'eliteUnlockLevel'", "missing"}},
      {"gamemodes_cfg",
       "bonusUnlockLevel,leagueUnlockLevel,eliteUnlockLevel,note\n5,10,20,x\n",
       {"column 'note'", "unknown column"}},
      {"gamemodes_cfg", "bonusUnlockLevel,leagueUnlockLevel,eliteUnlockLevel\n5,10\n", {"row 2", "has 2 cells"}},
      {"gamemodes_cfg", "", {"tab 'gamemodes_cfg'", "empty"}},
  };
  for (auto& c : cases) {
    // Undoes the previous case. Without it the broken gamemodes_cfg would still be in the folder
    // when multigame_control is tested.
    SetUp();
    dir_.Write(std::string(c.tab) + ".csv", c.text);
    std::string error = ReadError();
    // If the folder was read without an error the text is empty, so each expected fragment fails
    // and the case is reported.
    for (auto& e : c.expected) EXPECT_NE(error.find(e), std::string::npos) << "expected \"" << e << "\" in: " << error;
  }
  std::filesystem::remove(dir_.Join("ad_control.csv"));
  EXPECT_NE(ReadError().find("tab 'ad_control'"), std::string::npos);
}

}  // namespace
