/*
 * Supplies what the race manager and the categories reach through RaceServices. RaceFixture owns
 * the progression, the fake data and the recording screens, and SetUp points the shared services
 * at them with lambdas that capture the fixture. Calls from game code then end in plain fields
 * such as saves_, reported_ and opened, which a test can read directly. The services outlive a
 * test, so TearDown drops the links before the members go.
 */
#pragma once
// Fakes for the race manager's and the categories' links: balance data, screens, save and
// leaderboard, with a fixture that installs them on a headless engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "tests/support/engine_fixture.h"

namespace race_test {

using namespace game;

// Levels built here differ only by id unless an objective or a difficulty is passed. "easy" and
// "tutorial" are the difficulties that FakeRaceData has entries for.
inline LevelData Level(const std::string& id, const std::string& objective = "timeTrial",
                       const std::string& difficulty = "easy") {
  LevelData l;
  l.levelID = id;
  l.levelLength = 1000;
  l.difficulty = difficulty;
  l.timeToComplete = 60.f;
  l.levelObjective = objective;
  l.objectiveAmount = 3;
  l.environments = {"city"};
  return l;
}

class FakeRaceData : public RaceData {
 public:
  FakeRaceData() {
    for (int i = 0; i < 10; ++i) levels.push_back(Level("career_" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) elite.push_back(Level("elite_" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) league.push_back(Level("league_" + std::to_string(i), "league"));
    for (int i = 0; i < 10; ++i) {
      BonusLevelData b;
      // Assigns only the LevelData part of b, because Level returns the base type; the coin fields
      // are set separately below.
      static_cast<LevelData&>(b) = Level("bonus_" + std::to_string(i), "bonus");
      b.coinDensity = 0.1f;
      b.coinValue = 2;
      bonus.push_back(b);
    }
    ftue = Level("ftue", "timeTrial", "tutorial");
    DifficultyData easy;
    easy.difficultyID = "easy";
    easy.daytime = {"morning", "noon"};
    DifficultyData tutorial;
    tutorial.difficultyID = "tutorial";
    tutorial.daytime = {"noon"};
    // The map keeps insertion order, so "tutorial" comes before "easy" when it is walked.
    difficulties.InsertOrAssign("tutorial", tutorial);
    difficulties.InsertOrAssign("easy", easy);
    action.bonusLevelCount = 5;
    action.ghostModeDuration = 3;
    action.continueExtraTime = 10;
  }
  // The list getters return references to the public fields below, so a test can change a field
  // and the next call sees it.
  const std::vector<LevelData>& Levels() const override { return levels; }
  const std::vector<LevelData>& EliteLevels() const override { return elite; }
  const std::vector<LevelData>& LeagueLevels() const override { return league; }
  const std::vector<BonusLevelData>& BonusLevels() const override { return bonus; }
  const LevelData& FtueLevel() const override { return ftue; }
  const InsertionOrderedMap<DifficultyData>& Difficulties() const override { return difficulties; }
  const ActionPhaseConfig& ActionPhase() const override { return action; }
  GameSetupControl SetupControl() const override { return setup; }
  bool BannerEnabled() const override { return false; }

  std::vector<LevelData> levels, elite, league;
  std::vector<BonusLevelData> bonus;
  LevelData ftue;
  InsertionOrderedMap<DifficultyData> difficulties;
  ActionPhaseConfig action;
  GameSetupControl setup;
};

// Records every screen switch; the download-failed actions are kept for the test to run.
class RecordingScreens : public RaceScreens {
 public:
  engine::Task<void> Loading() override { return Open("UILoading"); }
  engine::Task<void> MainMenu() override { return Open("UIMainMenu"); }
  engine::Task<void> DownloadFailed(std::function<void()> r, std::function<void()> b) override {
    retry = std::move(r);
    back = std::move(b);
    return Open("UIDownloadFailed");
  }
  // The flag becomes part of the recorded name, so Count("UIWin") finds neither variant.
  engine::Task<void> Win(bool tutorial) override { return Open(tutorial ? "UIWin(true)" : "UIWin(false)"); }
  engine::Task<void> TimeUp() override { return Open("UITimeUp"); }
  engine::Task<void> LeagueContinue() override { return Open("UILeagueContinue"); }

  int Count(const std::string& screen) const {
    int n = 0;
    // The comparison binds tighter than +=, so an exact match adds 1 and anything else 0.
    for (auto& s : opened) n += s == screen;
    return n;
  }
  std::string Last() const { return opened.empty() ? std::string() : opened.back(); }

  std::vector<std::string> opened;
  std::function<void()> retry, back;

 private:
  // Returns a task that is already complete, so a caller awaiting a screen has nothing to wait
  // for.
  engine::Task<void> Open(const std::string& s) {
    opened.push_back(s);
    return engine::Task<void>::CompletedTask();
  }
};

class RaceFixture : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    auto& s = RaceServices::Get();
    // Starting from blank services keeps a link set by an earlier test from staying in place.
    s = RaceServices{};
    s.progression = [this] { return &progression_; };
    s.data = [this] { return &data_; };
    s.screens = &screens_;
    s.saveGame = [this](bool) { ++saves_; };
    s.reportLeaderboardScore = [this](int32_t score) { reported_.push_back(score); };
    s.leagueScore = [this] { return leagueScore_; };
    // Makes random choices predictable: a range from 2 with randomPick_ 1 gives 3. The upper bound
    // is ignored, so the test must keep the pick inside the range.
    s.randomRange = [this](int a, int) { return a + randomPick_; };
  }
  void TearDown() override {
    // The world is cleared while the services still point to live members, so objects can use them
    // as they are destroyed.
    engine::World::Clear();
    RaceServices::Get() = RaceServices{};
    EngineFixture::TearDown();
  }

  ProgressionData progression_;
  FakeRaceData data_;
  RecordingScreens screens_;
  int saves_ = 0;
  std::vector<int32_t> reported_;
  int leagueScore_ = 0;
  int randomPick_ = 0;
};

}  // namespace race_test
