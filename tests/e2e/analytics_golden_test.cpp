// The analytics files after a scripted play-through from the real boot scene, headless: a won
// race, a lost race with a paid continue, then the garage (a purchase and an upgrade). Every line
// both services wrote must be an event of the catalogue below with exactly its parameters, in
// order and typed, and the play-through's events must be there in order with their values.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/scripted_device.h"
#include "engine/platform/files.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sdl_feed.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/ui_garage.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/services/manager_analytics.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using Json = nlohmann::ordered_json;
using race_e2e::RaceBoot;

// The catalogue: each event's parameters in order, with their types (text, int32, int64, float,
// float64); "late_send" (bool) follows them on every event.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& Catalogue() {
  // The outer map only serves lookup by name. The parameter lists are vectors because the test
  // compares them by position, so their order here is part of what is checked.
  static const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kEvents = {
      {"admob_callback",
       {{"adType", "text"},
        {"current_screen", "text"},
        {"game_mode", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"objective", "text"},
        {"valueMicros", "int64"},
        {"currencyCode", "text"}}},
      {"asset_pack_download_completed",
       {{"pack", "text"}, {"status", "text"}, {"error", "text"}, {"download_time", "float64"}}},
      {"asset_pack_download_failed",
       {{"pack", "text"}, {"status", "text"}, {"error", "text"}, {"download_time", "float64"}}},
      {"asset_packs_download_start", {{"packs", "text"}}},
      {"cloud_saved", {{"result", "text"}, {"method", "text"}}},
      {"controls_change", {{"new_control", "text"}, {"level_id", "text"}}},
      {"currency_earned",
       {{"currency_amount", "int32"},
        {"source", "text"},
        {"currency_before", "int32"},
        {"currency_after", "int32"},
        {"level_id", "text"}}},
      {"currency_spent",
       {{"currency_amount", "int32"},
        {"item_id", "text"},
        {"currency_before", "int32"},
        {"currency_after", "int32"},
        {"level_id", "text"}}},
      {"end_game",
       {{"vehicle_selected", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"game_mode", "text"},
        {"objective", "text"},
        {"result", "text"},
        {"last_checkpoint", "int32"},
        {"remaining_time", "text"},
        {"crashes", "int32"},
        {"continues", "int32"}}},
      {"gadsme_backfill",
       {{"current_format", "text"},
        {"previous_format", "text"},
        {"current_screen", "text"},
        {"game_mode", "text"},
        {"level_id", "text"}}},
      {"gadsme_callback",
       {{"revenue", "float64"},
        {"currency", "text"},
        {"ad_format", "text"},
        {"channel", "text"},
        {"line_item_type", "text"},
        {"vehicle_selected", "text"},
        {"current_screen", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"game_mode", "text"},
        {"objective", "text"}}},
      {"power_up_activated",
       {{"type", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"objective", "text"},
        {"vehicle_selected", "text"},
        {"game_mode", "text"},
        {"time_passed", "float"}}},
      {"power_up_charged",
       {{"source", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"objective", "text"},
        {"vehicle_selected", "text"},
        {"type", "text"},
        {"time_passed", "float"}}},
      {"rate_us", {{"button_pressed", "text"}}},
      {"restart_level",
       {{"vehicle_selected", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"game_mode", "text"},
        {"objective", "text"},
        {"crashes", "int32"}}},
      {"screen_change",
       {{"previous_screen", "text"},
        {"current_screen", "text"},
        {"vehicle_selected", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"game_mode", "text"},
        {"objective", "text"}}},
      {"time_up",
       {{"vehicle_selected", "text"},
        {"level_id", "text"},
        {"level_difficulty", "text"},
        {"game_mode", "text"},
        {"objective", "text"}}},
      {"vehicle_acquired",
       {{"vehicle_id", "text"},
        {"vehicle_power", "int32"},
        {"vehicle_cost", "int32"},
        {"level_id", "text"},
        {"currency_before", "int32"},
        {"currency_after", "int32"},
        {"source", "text"}}},
      {"vehicle_upgraded",
       {{"vehicle_id", "text"}, {"upgrade_level", "int32"}, {"currency_amount", "int32"}, {"level_id", "text"}}},
  };
  return kEvents;
}

// How each service writes a catalogue type: service A keeps it, service B has text, 64-bit
// integers and 64-bit floats only.
std::string WrittenType(const std::string& type, bool serviceB) {
  // The first of each pair is service A's type, the second service B's: an int32 is "int32" at A
  // and "int64" at B. A type missing from the table makes at() throw, so a misspelt type in the
  // catalogue fails the test instead of passing unnoticed.
  static const std::map<std::string, std::pair<std::string, std::string>> kTypes = {
      {"text", {"string", "string"}}, {"int32", {"int32", "int64"}},     {"int64", {"int64", "int64"}},
      {"float", {"float", "double"}}, {"float64", {"double", "double"}}, {"bool", {"bool", "string"}}};
  const auto& t = kTypes.at(type);
  return serviceB ? t.second : t.first;
}

// Parses one JSON value per line. A file that is not there gives an empty vector, which the test
// catches with its check for empty and its comparison of sizes; a line that is not valid JSON
// makes parse throw.
std::vector<Json> ReadLines(const std::string& path) {
  std::vector<Json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// Adds to the booted race what this test needs: both services switched on, and mouse and keyboard
// input fed in as events, so that the screens are worked through their own buttons.
class AnalyticsGolden : public RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    ManagerAnalytics::links.firebaseEnabled = [] { return true; };  // both services write
  }
  void TearDown() override {
    // The links are static and outlive the fixture, so the hook is taken out again before another
    // test can inherit it.
    ManagerAnalytics::links.firebaseEnabled = nullptr;
    RaceBoot::TearDown();
  }
  // Presses and releases the left button at the centre of the object's screen rectangle, in a 1920
  // by 1080 window, with a Step after each so that the UI handles them separately. The ASSERT on
  // null leaves only this helper: the calling test goes on.
  void Click(engine::GameObject* go) {
    ASSERT_TRUE(go);
    const glm::vec2 at = go->GetComponent<engine::RectTransform>()->ScreenRect().center();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
    // Only the type changes; button and position are kept from the press, so the release lands on
    // the same spot and the pair counts as a click.
    e.type = SDL_MOUSEBUTTONUP;
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
  }
  void Key(const char* name) {
    // Made at the first key press and kept for the rest of the test, so a test that only clicks
    // adds no further keyboard.
    if (!keyboard_) keyboard_ = engine::ScriptedDevice::Keyboard();
    keyboard_->Press(name);
    Step();
    keyboard_->Release(name);
    Step();
  }
  ProgressionData* Progress() { return ManagerSave::Instance()->GetData<ProgressionData>().get(); }
  // Read afresh at each call, and the answer changes when the game moves to another level.
  // Expectations about a finished race therefore need a copy taken before it ends.
  std::string LevelId() { return ManagerGameplay::Instance()->CurrentLevelData()->levelID; }

  std::optional<engine::ScriptedDevice> keyboard_;
};

// An expected event: its name and the values that the play-through fixes.
struct Expected {
  std::string name;
  // Only the keys listed here are compared by value. A parameter left out still has its name,
  // place and type checked against the catalogue.
  Json values;
};

// Plays the whole session first and notes the expected events along the way, then flushes both
// services and reads their files. The files are checked in two passes: every line against the
// catalogue, then the noted events in order against service A's lines. A new step in the
// play-through needs its expectation pushed at the matching place, or the second pass looks for
// events in the wrong order.
TEST_F(AnalyticsGolden, APlayThroughLeavesEveryEventWithItsParametersInOrderTypedAndValued) {
  RACE_BOOT();
  ManagerAnalytics* analytics = ManagerAnalytics::Instance();
  ASSERT_TRUE(analytics && analytics->amplitudeReady() && analytics->firebaseReady());
  ProgressionData* p = Progress();
  std::vector<Expected> expected;

  // A won race: the first run's tutorial, ridden flat out.
  const std::string tutorial = LevelId();
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  StartRaceAsTheMenuDoes();
  kb.Press("w");
  ASSERT_TRUE(RideToTheEnd());
  kb.Release("w");
  ASSERT_TRUE(ManagerGameplay::Instance()->CurrentGameMode()->Win());
  ASSERT_TRUE(WaitFor<UIWin>(60));
  expected.push_back({"end_game",
                      {{"vehicle_selected", "rookie"},
                       {"level_id", tutorial},
                       {"level_difficulty", "tutorial"},
                       {"game_mode", "CareerMode"},
                       {"objective", "timeTrial"},
                       {"result", "win"},
                       {"continues", 0}}});
  auto* results = WaitFor<UIResultsWin>(10 * 60);
  ASSERT_TRUE(results);
  Step(3 * 60);
  // Both numbers are taken before the click, because the click pays the reward out; the balance
  // must then have grown by exactly TotalSC.
  const int reward = results->TotalSC(), before = p->Currency();
  Click(results->btnContinue->gameObject());
  ASSERT_EQ(p->Currency(), before + reward);
  expected.push_back({"currency_earned",
                      {{"currency_amount", reward},
                       {"source", "CareerMode"},
                       {"currency_before", before},
                       {"currency_after", before + reward},
                       {"level_id", tutorial}}});
  // The next race may start only when the reset is over and another level is current; otherwise
  // the level id read below would still be the tutorial's.
  ASSERT_TRUE(
      StepUntil([&] { return !ManagerGameplay::Instance()->ResettingGameplay() && LevelId() != tutorial; }, 60 * 60));

  // A lost race: no throttle, the time runs out; one continue paid with coins, then refused.
  p->SetCurrency(1000);
  const std::string level = LevelId();
  // Shared by both time_up events and, with more keys added, by the end_game event of the defeat.
  const Json context = {{"vehicle_selected", "rookie"}, {"level_id", level}, {"game_mode", "CareerMode"}};
  StartRaceAsTheMenuDoes();
  ASSERT_TRUE(StepUntil([] { return !ManagerGameplay::Instance()->GameplayEnabled(); }, 200 * 60));
  auto* timeUp = WaitFor<UITimeUp>(60);
  ASSERT_TRUE(timeUp);
  expected.push_back({"time_up", context});
  Step(60);
  Click(timeUp->btnContinueWithCurrency->gameObject());
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance()->GameplayEnabled(); }, 5 * 60));
  // The continue costs 150, and 1000 - 150 = 850. Setting the balance to 1000 beforehand keeps
  // these numbers independent of what the first race paid.
  ASSERT_EQ(p->Currency(), 850);
  expected.push_back({"currency_spent",
                      {{"currency_amount", 150},
                       {"item_id", "continue"},
                       {"currency_before", 1000},
                       {"currency_after", 850},
                       {"level_id", level}}});
  // Still no throttle after the continue, so the time runs out a second time and a second time_up
  // with the same values is due.
  ASSERT_TRUE(StepUntil([] { return !ManagerGameplay::Instance()->GameplayEnabled(); }, 200 * 60));
  timeUp = WaitFor<UITimeUp>(60);
  ASSERT_TRUE(timeUp);
  expected.push_back({"time_up", context});
  Step(60);
  Click(timeUp->transform().Find("Panel/BtnCancel")->gameObject());
  auto* defeat = WaitFor<UIResultsDefeat>(60);
  ASSERT_TRUE(defeat);
  // A copy, so the shared context stays as it is. remaining_time is text in the catalogue, hence
  // "0.0" in quotes, while continues is a number: 1 for the continue that was paid.
  Json lost = context;
  lost["result"] = "lose";
  lost["remaining_time"] = "0.0";
  lost["continues"] = 1;
  expected.push_back({"end_game", lost});
  Step(3 * 60);
  // As after the win, read before the key press that pays it out.
  const int consolation = defeat->TotalSC(), beforeDefeat = p->Currency();
  Key("enter");
  expected.push_back({"currency_earned",
                      {{"currency_amount", consolation},
                       {"source", "CareerMode"},
                       {"currency_before", beforeDefeat},
                       {"currency_after", beforeDefeat + consolation}}});

  // The garage, where the defeat leads: the Street Fox bought and upgraded once.
  UIGarage* garage = WaitFor<UIGarage>(60 * 60);
  ASSERT_TRUE(garage) << "a defeat with two vehicles routes to the garage";
  const VehicleInfo& fox = *GameConfig::Instance()->GetVehicleDatabase().TryGet("streetfox");
  p->SetLevelIndex(fox.levelUnlock);
  // Exactly enough for the bike and its first upgrade, so the balance ends at 0. With a price of
  // 500 and an upgrade of 200, for instance, it would go 700, 200, 0. Index 1 is the cost of
  // reaching upgrade level 1. Taking the prices from the database lets them change without
  // touching this test.
  const int coins = fox.priceSc + fox.UpgradeCosts()[1];
  p->SetCurrency(coins);
  garage->SelectMoto("streetfox");
  ASSERT_TRUE(StepUntil([&] { return garage->btnPurchase->gameObject()->activeInHierarchy(); }, 10 * 60));
  // Read after SetLevelIndex, so it is the level that is current at the time of the purchase.
  const std::string garageLevel = LevelId();
  Click(garage->btnPurchase->gameObject());
  ASSERT_TRUE(p->IsVehicleOwned("streetfox"));
  const int power = fox.TopSpeed();  // before the upgrade
  ASSERT_TRUE(StepUntil([&] { return garage->btnUpgrade->gameObject()->activeInHierarchy(); }, 10 * 60));
  Click(garage->btnUpgrade->gameObject());
  ASSERT_EQ(p->GetVehicleUpgrade("streetfox"), 1);
  const int afterBuy = coins - fox.priceSc;
  // The purchase is expected as vehicle_acquired then currency_spent, the upgrade as
  // currency_spent then vehicle_upgraded. The search below only moves forward, so swapping any of
  // these pushes would make it miss an event.
  expected.push_back({"vehicle_acquired",
                      {{"vehicle_id", "streetfox"},
                       {"vehicle_power", power},
                       {"vehicle_cost", fox.priceSc},
                       {"level_id", garageLevel},
                       {"currency_before", coins},
                       {"currency_after", afterBuy},
                       {"source", "currency"}}});
  expected.push_back({"currency_spent",
                      {{"currency_amount", fox.priceSc},
                       {"item_id", "streetfox"},
                       {"currency_before", coins},
                       {"currency_after", afterBuy}}});
  expected.push_back({"currency_spent",
                      {{"currency_amount", fox.UpgradeCosts()[1]},
                       {"item_id", "upgrade"},
                       {"currency_before", afterBuy},
                       {"currency_after", 0}}});
  expected.push_back({"vehicle_upgraded",
                      {{"vehicle_id", "streetfox"}, {"upgrade_level", 1}, {"currency_amount", fox.UpgradeCosts()[1]}}});

  // Everything sent, in the files.
  ASSERT_TRUE(StepUntil([&] { return analytics->QueuedEvents() == 0; }, 10 * 60));
  // An empty queue does not yet mean that the lines are on disk, so each service is flushed before
  // its file is read.
  analytics->serviceA()->Flush();
  analytics->serviceB()->Flush();
  const std::vector<Json> a = ReadLines(engine::DataFolder::Join("analytics/service_a.jsonl"));
  const std::vector<Json> b = ReadLines(engine::DataFolder::Join("analytics/service_b.jsonl"));
  ASSERT_FALSE(a.empty());
  // Equal sizes also let the loop below use one index for both files.
  ASSERT_EQ(a.size(), b.size()) << "both services had every event";

  size_t onTimeFrom = 0;
  while (onTimeFrom < a.size() && a[onTimeFrom]["params"].back()["value"] == true) ++onTimeFrom;
  EXPECT_LT(onTimeFrom, a.size());

  // Every line: a catalogue event with exactly its parameters, in order and typed.
  for (size_t i = 0; i < a.size(); ++i) {
    for (const Json* line : {&a[i], &b[i]}) {
      // Told apart by address, since the loop runs over pointers to the two lines.
      const bool serviceB = line == &b[i];
      const std::string name = (*line)["event"];
      SCOPED_TRACE(std::string(serviceB ? "service B, " : "service A, ") + "line " + std::to_string(i) + ": " + name);
      // Has to stop the test here, because at() on the next line would throw for an unknown name.
      ASSERT_TRUE(Catalogue().count(name)) << "not an event of the catalogue";
      // A copy, so that adding late_send does not change the static catalogue.
      auto params = Catalogue().at(name);
      params.emplace_back("late_send", "bool");
      const Json& sent = (*line)["params"];
      // Asserted before the loop, since indexing a const Json array past its end is not checked.
      // It also catches surplus parameters, which the loop would not visit.
      ASSERT_EQ(sent.size(), params.size()) << sent.dump();
      for (size_t k = 0; k < params.size(); ++k) {
        EXPECT_EQ(sent[k]["name"], params[k].first);
        EXPECT_EQ(sent[k]["type"], WrittenType(params[k].second, serviceB)) << params[k].first;
      }
      // Service B writes a bool as text, so its value is compared with a string and service A's
      // with a real bool.
      const Json late = serviceB ? Json("true") : Json(true), onTime = serviceB ? Json("false") : Json(false);
      // Only what was logged before the manager was up waited (the boot's cloud save).
      EXPECT_EQ(sent.back()["value"], i < onTimeFrom ? late : onTime);
      // size() of a Json value counts the entries of an object or array and is 1 for plain text,
      // so this asks for 22 entries, not 22 characters.
      EXPECT_EQ((*line)["user"].size(), 22u);
    }
    EXPECT_EQ(a[i]["event"], b[i]["event"]) << "the same order at both services";
  }

  // The play-through's events, in order, with their values (at service A, typed as sent).
  auto value = [](const Json& line, const std::string& key) {
    // The parameters are an array of name and value pairs, not an object, so the key has to be
    // searched for.
    for (const Json& param : line["params"])
      if (param["name"] == key) return param["value"];
    // Gives a missing parameter a value that no expectation uses, so the comparison fails and
    // prints it.
    return Json("<absent>");
  };
  size_t at = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name + " " + e.values.dump());
    while (at < a.size() && a[at]["event"] != e.name) ++at;
    ASSERT_LT(at, a.size()) << "missing, or out of order";
    // Json compares numbers by value across its integer kinds, so an int written here equals the
    // unsigned number that parsing gives.
    for (const auto& [key, v] : e.values.items()) EXPECT_EQ(value(a[at], key), v) << key;
    EXPECT_EQ(value(a[at], "late_send"), false);
    // Steps past the match, so that the second time_up needs a line of its own.
    ++at;
  }

  // The screens were reported as they changed, with the running mode as the objective.
  bool sawWin = false, sawTimeUp = false, sawGarage = false;
  // Order does not matter here: each of the three screens has to turn up in at least one
  // screen_change line.
  for (const Json& line : a) {
    if (line["event"] != "screen_change") continue;
    const Json screen = value(line, "current_screen");
    if (screen == "Win") {
      sawWin = true;
      // This event spells the objective "TimeTrial", while end_game for the same race has
      // "timeTrial"; the two expectations differ on purpose. Only the tutorial is won, so every
      // change to the Win screen must carry its difficulty.
      EXPECT_EQ(value(line, "objective"), "TimeTrial");
      EXPECT_EQ(value(line, "level_difficulty"), "tutorial");
    }
    sawTimeUp = sawTimeUp || screen == "TimeUp";
    sawGarage = sawGarage || screen == "Garage";
  }
  EXPECT_TRUE(sawWin && sawTimeUp && sawGarage);
}

}  // namespace
