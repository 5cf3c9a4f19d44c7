// The analytics events as their senders build them: every event's parameters in order with their
// types, the two forms of the race context, missing values, and the remaining-time text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "game/race/race_analytics.h"
#include "game/services/manager_analytics.h"

using namespace game;

namespace {

// The names are looked up by the variant's index, so their order must match the order of
// AnalyticsValue's alternatives. Adding or moving an alternative means changing this table too.
std::string TypeOf(const AnalyticsValue& v) {
  static const char* kNames[] = {"missing", "text", "bool", "int32", "int64", "float", "float64", "enum"};
  return kNames[v.index()];
}

// "name:type" for every parameter, in order.
std::vector<std::string> Signature(const AnalyticsEvent& e) {
  std::vector<std::string> out;
  for (const auto& [key, value] : e.params) out.push_back(key + ":" + TypeOf(value));
  return out;
}

// A key that was never added, one added without a value and one of another type each give their
// own marker, so a failed comparison shows which of them happened.
std::string Text(const AnalyticsEvent& e, const char* key) {
  const AnalyticsValue* v = e.params.Find(key);
  if (!v) return "<absent>";
  if (std::holds_alternative<std::monostate>(*v)) return "<missing>";
  return std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<not a text>";
}

// A race under way with a known value in each reading used below. The level's difficulty and
// objective differ on purpose from the difficulty in use and the mode's name, so that a test can
// tell which source an event was built from.
RaceReadings InARace() {
  RaceReadings r;
  r.levelId = "career_03";
  r.levelDifficulty = "medium";
  r.levelObjective = "checkpoints";
  r.timeToComplete = 60.f;
  r.difficultyId = "medium_b";
  r.extraTime = 5.f;
  r.gameMode = "CareerMode";
  r.modeName = "Checkpoint";
  r.vehicleSelected = "streetfox";
  // A value that binary floats hold exactly, which allows the plain equality check on time_passed.
  r.gameTime = 20.25f;
  r.crashes = 2;
  r.continues = 1;
  r.lastCheckpoint = 3;
  r.boosterType = "BoosterNitro";
  r.currentScreen = "Pause";
  r.previousScreen = "Gameplay";
  return r;
}

TEST(RaceAnalytics, EveryEventHasItsParametersInOrderWithTheirTypes) {
  const RaceReadings r = InARace();
  // The race context shared by several events, in its fixed order. The two power-up events list
  // the same keys in another order and so spell out their own signatures.
  const std::vector<std::string> group = {"vehicle_selected:text", "level_id:text", "level_difficulty:text",
                                          "game_mode:text", "objective:text"};
  // Both lists are taken by value, so group is unchanged from one row to the next.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    AnalyticsEvent event;
    const char* name;
    std::vector<std::string> signature;
  } cases[] = {
      {analytics::ScreenChange(r), "screen_change", with({"previous_screen:text", "current_screen:text"}, group)},
      {analytics::EndGame(r, "exit"), "end_game",
       with(group,
            {"result:text", "last_checkpoint:int32", "remaining_time:text", "crashes:int32", "continues:int32"})},
      {analytics::RestartLevel(r), "restart_level", with(group, {"crashes:int32"})},
      {analytics::TimeUp(r), "time_up", group},
      {analytics::PowerUpActivated(r),
       "power_up_activated",
       {"type:text", "level_id:text", "level_difficulty:text", "objective:text", "vehicle_selected:text",
        "game_mode:text", "time_passed:float"}},
      {analytics::PowerUpCharged(r, "action_phase"),
       "power_up_charged",
       {"source:text", "level_id:text", "level_difficulty:text", "objective:text", "vehicle_selected:text", "type:text",
        "time_passed:float"}},
      {analytics::ControlsChange(r, true), "controls_change", {"new_control:text", "level_id:text"}},
      {analytics::CurrencyEarned(r, 300, std::string("CareerMode"), 100, 400),
       "currency_earned",
       {"currency_amount:int32", "source:text", "currency_before:int32", "currency_after:int32", "level_id:text"}},
      {analytics::CurrencySpent(r, 150, "continue", 400, 250),
       "currency_spent",
       {"currency_amount:int32", "item_id:text", "currency_before:int32", "currency_after:int32", "level_id:text"}},
      {analytics::VehicleAcquired(r, "streetfox", 182, 2500, 3000, 500, "currency"),
       "vehicle_acquired",
       {"vehicle_id:text", "vehicle_power:int32", "vehicle_cost:int32", "level_id:text", "currency_before:int32",
        "currency_after:int32", "source:text"}},
      {analytics::VehicleUpgraded(r, "streetfox", 1, 800),
       "vehicle_upgraded",
       {"vehicle_id:text", "upgrade_level:int32", "currency_amount:int32", "level_id:text"}},
      {analytics::RateUs("not_now"), "rate_us", {"button_pressed:text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.event.name, c.name);
    // Comparing whole lists catches a parameter that is missing, extra, moved or sent with another
    // type; the values themselves are left to the tests below.
    EXPECT_EQ(Signature(c.event), c.signature);
  }
}

// EndGame stands for the form built from the level record, ScreenChange for the one built from the
// race in progress. Both use the same keys, so only the values of difficulty and objective tell
// them apart.
TEST(RaceAnalytics, TheLevelFormReadsTheLevelRecordAndTheScreenFormTheRunningRace) {
  const RaceReadings r = InARace();
  const AnalyticsEvent level = analytics::EndGame(r, "win");
  EXPECT_EQ(Text(level, "level_difficulty"), "medium") << "the level's own difficulty key";
  EXPECT_EQ(Text(level, "objective"), "checkpoints") << "the level's objective key";
  const AnalyticsEvent screen = analytics::ScreenChange(r);
  EXPECT_EQ(Text(screen, "level_difficulty"), "medium_b") << "the difficulty in use";
  EXPECT_EQ(Text(screen, "objective"), "Checkpoint") << "the mode's class name";
  // These three come out the same in both forms.
  for (const AnalyticsEvent* e : {&level, &screen}) {
    EXPECT_EQ(Text(*e, "level_id"), "career_03");
    EXPECT_EQ(Text(*e, "game_mode"), "CareerMode");
    EXPECT_EQ(Text(*e, "vehicle_selected"), "streetfox");
  }
  // 44.75 lies exactly halfway between two one-decimal texts and comes out as the upper one.
  EXPECT_EQ(Text(level, "remaining_time"), "44.8") << "60 + 5 - 20.25, one decimal";
  EXPECT_EQ(std::get<int32_t>(*level.params.Find("last_checkpoint")), 3);
  EXPECT_EQ(std::get<float>(*analytics::PowerUpActivated(r).params.Find("time_passed")), 20.25f);
}

TEST(RaceAnalytics, AScreenChangeBeforeAnyModeSendsTheNullMarkerAndAnEmptyScreenStaysEmpty) {
  RaceReadings r;  // the main scene's first switch: no level, no mode, nothing selected yet
  r.currentScreen = "MainMenu";
  // Set to an empty text, which is a value; readings left unset are sent as missing instead. The
  // two must stay distinct all the way to the service.
  r.previousScreen = "";
  AnalyticsEvent e = analytics::ScreenChange(r);
  EXPECT_EQ(Text(e, "objective"), "<missing>");
  EXPECT_EQ(Text(e, "level_id"), "<missing>");
  EXPECT_EQ(Text(e, "previous_screen"), "");
  // What service B receives: missing values as "QORN_NONE", the empty text as it is.
  const auto sent = ManagerAnalytics::DictionaryToArray(e.params);
  // The two screen names plus the five parameters of the race context.
  ASSERT_EQ(sent.size(), 7u);
  auto text = [&](size_t i) { return std::get<std::string_view>(sent[i].value); };
  EXPECT_EQ(sent[0].name, "previous_screen");
  EXPECT_EQ(text(0), "");
  EXPECT_EQ(text(1), "MainMenu");
  EXPECT_EQ(sent[6].name, "objective");
  EXPECT_EQ(text(6), "QORN_NONE");
}

TEST(RaceAnalytics, TheRemainingTimeHasOneDecimalAPointAndNeverGoesBelowZero) {
  // A culture with a decimal comma, when the machine has one, changes nothing.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{44.75, "44.8"}, {12.0, "12.0"},        {0.04, "0.0"},      {-3.5, "0.0"},
               {-0.0, "0.0"},   {std::nan(""), "0.0"}, {1234.56, "1234.6"}};
  // A negative time, negative zero and a NaN must all give plain "0.0", without a minus sign or
  // the word nan. 1234.56 checks that no thousands separator appears.
  for (const Case& c : cases) EXPECT_EQ(analytics::RemainingTimeText(c.seconds), c.text) << c.seconds;
  // Put back to "C" so that later tests in the process format their numbers with a point again.
  if (comma) std::setlocale(LC_NUMERIC, "C");

  RaceReadings over = InARace();
  over.gameTime = 90.f;  // past the level's time and the extra time
  // 60 + 5 - 90 is -25, which is held at zero.
  EXPECT_EQ(Text(analytics::EndGame(over, "lose"), "remaining_time"), "0.0");
  over.timeToComplete.reset();  // no level
  // Without a level time there is nothing to subtract from, so the value is missing rather than
  // "0.0", which would read as a time that ran out.
  EXPECT_EQ(Text(analytics::EndGame(over, "lose"), "remaining_time"), "<missing>");
}

}  // namespace
