// The race manager: level choice and the bonus rule, the race step, start/stop/resurrect events
// and the reset between runs.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/race/game_modes.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "tests/game/race_test_support.h"

using namespace game;

namespace {

using race_test::RaceFixture;

// A mode whose result the test sets.
class ScriptedMode : public GameMode {
 public:
  ScriptedMode() : GameMode(race_test::Level("scripted"), GameModeLinks{}) {}
  void UpdateGameMode(float) override {
    ++steps;
    win_ = nextWin;
    lose_ = nextLose;
  }
  const char* ClassName() const override { return "Scripted"; }
  bool nextWin = false, nextLose = false;
  int steps = 0;
};

class RecordingCategory : public GameCategory {
 public:
  std::shared_ptr<const LevelData> GetLevelData() override { return std::make_shared<LevelData>(race_test::Level("r")); }
  void LevelComplete() override { calls.push_back("complete"); }
  void WinStep() override { calls.push_back("win"); }
  void LoseStep() override { calls.push_back("lose"); }
  std::string PlayListName() const override { return "Recording"; }
  std::vector<std::string> calls;
};

class RaceManager : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    auto* go = engine::GameObject::Create("ManagerGameplay");
    manager = go->AddComponent<ManagerGameplay>();
    manager->startOnFirstFrame = false;
    manager->links.resetWorld = [this] { return worldResult.GetTask(); };
    manager->links.countPlay = [this] { ++plays; };
    input = engine::GameObject::Create("Input")->AddComponent<GameplayInputController>();
    Step();
    statusSub = manager->GameplayStatusChange().Subscribe([this](bool on) { events.push_back(on ? "status(true)" : "status(false)"); });
    resurrectSub = manager->PlayerResurrect().Subscribe([this] { events.push_back("resurrect"); });
    resetSub = manager->GameReset().Subscribe([this] { events.push_back("reset"); });
  }

  ScriptedMode* InstallMode() {
    auto mode = std::make_unique<ScriptedMode>();
    ScriptedMode* raw = mode.get();
    manager->ReplaceGameMode(std::move(mode));
    return raw;
  }

  ManagerGameplay* manager = nullptr;
  GameplayInputController* input = nullptr;
  engine::TaskCompletionSource<bool> worldResult;
  int plays = 0;
  std::vector<std::string> events;
  engine::Subscription statusSub, resurrectSub, resetSub;
};

// ------------------------------------------------------------------ level choice

struct ChoiceCase {
  const char* name;
  bool ftue;
  int bonusLevelCount, levelIndex, bonusIndex;
  std::string categoryBefore;  // "career", "career-after-tutorial", "bonus"
  std::string categoryAfter;
  std::string levelAfter;
};

TEST_F(RaceManager, LevelChoiceSwitchesToABonusRaceWhenOneFallsDue) {
  const std::vector<ChoiceCase> cases = {
      {"index 5, bonus 0: bonus is due", true, 5, 5, 0, "career", "BonusMode", "bonus_5"},
      {"after the bonus: back to career 5", true, 5, 5, 5, "bonus", "CareerMode", "career_5"},
      {"not a multiple", true, 5, 6, 0, "career", "CareerMode", "career_6"},
      {"index 0 never qualifies", true, 5, 0, 0, "career", "CareerMode", "career_0"},
      {"right after the tutorial stays career", true, 5, 5, 0, "career-after-tutorial", "CareerMode", "career_5"},
      {"bonus count 0: never", true, 0, 5, 0, "career", "CareerMode", "career_5"},
      {"bonus count negative: never", true, -5, 5, 0, "career", "CareerMode", "career_5"},
      {"tutorial not done: never", false, 5, 5, 0, "career", "CareerMode", "ftue"},
      {"a due bonus does not leave elite", true, 5, 5, 0, "elite", "EliteMode", "elite_0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progression.SetDefaults();
    progression.SetLevelIndex(c.levelIndex);
    progression.SetBonusLevelIndex(c.bonusIndex);
    data.action.bonusLevelCount = c.bonusLevelCount;
    if (c.categoryBefore == "career-after-tutorial") {
      progression.SetFtueCompleted(false);
      auto career = std::make_shared<CareerMode>();
      career->LevelComplete();  // the tutorial race
      manager->SetCurrentGameCategory(career);
    } else if (c.categoryBefore == "bonus") {
      manager->SetCurrentGameCategory(std::make_shared<BonusMode>());
    } else if (c.categoryBefore == "elite") {
      manager->SetCurrentGameCategory(std::make_shared<EliteMode>());
    } else {
      manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
    }
    progression.SetFtueCompleted(c.ftue);
    manager->RefreshLevelData();
    EXPECT_EQ(manager->CurrentGameCategory()->PlayListName(), c.categoryAfter);
    ASSERT_NE(manager->CurrentLevelData(), nullptr);
    EXPECT_EQ(manager->CurrentLevelData()->levelID, c.levelAfter);
    ASSERT_NE(manager->CurrentGameMode(), nullptr);
  }
}

TEST_F(RaceManager, LevelChoiceMakesTheObjectiveModeAndFallsBackOnBadData) {
  progression.SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  const std::vector<std::pair<std::string, std::string>> objectives = {
      {"comboChain", "ComboChain"}, {"timeTrial", "TimeTrial"}, {"checkpoints", "Checkpoint"},
      {"overtaking", "Overtakes"},  {"league", "League"},       {"TimeTrial", "TimeTrial"}, {"", "TimeTrial"}};
  for (const auto& [key, cls] : objectives) {
    SCOPED_TRACE(key);
    data.levels[0].levelObjective = key;
    manager->RefreshLevelData();
    EXPECT_STREQ(manager->CurrentGameMode()->ClassName(), cls.c_str());
  }
  EXPECT_TRUE(log.Contains("unknown objective 'TimeTrial'"));

  // Difficulty by id, else the first; a random time of day from its list.
  data.levels[0].levelObjective = "timeTrial";
  randomPick = 1;
  manager->RefreshLevelData();
  EXPECT_EQ(manager->CurrentDifficultyData()->difficultyID, "easy");
  EXPECT_EQ(manager->CurrentTimeOfDay(), "noon");
  data.levels[0].difficulty = "nightmare";
  manager->RefreshLevelData();
  EXPECT_EQ(manager->CurrentDifficultyData()->difficultyID, "tutorial");

  // An empty time-of-day list and no difficulties at all still make a race.
  data.difficulties.clear();
  manager->RefreshLevelData();
  EXPECT_NE(manager->CurrentDifficultyData(), nullptr);
  EXPECT_EQ(manager->CurrentTimeOfDay(), "");
  EXPECT_NE(manager->CurrentGameMode(), nullptr);
}

TEST_F(RaceManager, ABonusLevelPlaysTheCoinMode) {
  progression.SetFtueCompleted(true);
  progression.SetLevelIndex(5);
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  manager->RefreshLevelData();
  EXPECT_STREQ(manager->CurrentGameMode()->ClassName(), "Bonus");
}

// ------------------------------------------------------------------ race step and events

TEST_F(RaceManager, AWinAndALossInOneFrameEndTheRaceOnceAsAWin) {
  auto category = std::make_shared<RecordingCategory>();
  manager->SetCurrentGameCategory(category);
  ScriptedMode* mode = InstallMode();
  input->EnablePlayerInput();
  manager->StartGameplay(true);
  mode->nextWin = mode->nextLose = true;
  manager->RaceStep(0.1f);
  manager->RaceStep(0.1f);
  EXPECT_EQ(category->calls, (std::vector<std::string>{"complete", "win"}));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(manager->GameplayEnabled());
  EXPECT_EQ(mode->steps, 1) << "the stopped race is not stepped";

  mode->nextWin = false;
  manager->StartGameplay(false);
  manager->RaceStep(0.1f);
  EXPECT_EQ(category->calls.back(), "lose");
  EXPECT_TRUE(log.Contains("Nivel fallido"));
}

TEST_F(RaceManager, TheClockStandsStillWhilePlayerInputIsOff) {
  ScriptedMode* mode = InstallMode();
  manager->StartGameplay(true);
  input->DisablePlayerInput();
  for (int i = 0; i < 10; ++i) manager->RaceStep(0.5f);
  EXPECT_EQ(manager->GameTime(), 0.f);
  EXPECT_EQ(mode->steps, 0);
  input->EnablePlayerInput();
  manager->RaceStep(0.5f);
  EXPECT_FLOAT_EQ(manager->GameTime(), 0.5f);
  manager->StopGameplay();
  manager->RaceStep(0.5f);
  EXPECT_FLOAT_EQ(manager->GameTime(), 0.5f);
}

TEST_F(RaceManager, StatusEventsOnlyOnRealChangesAndResurrectSeesARunningRace) {
  manager->StopGameplay();
  manager->StartGameplay(true);
  manager->StartGameplay(false);
  manager->StopGameplay();
  manager->StopGameplay();
  bool runningInResurrect = false;
  auto sub = manager->PlayerResurrect().Subscribe([&] { runningInResurrect = manager->GameplayEnabled(); });
  manager->ResurrectPlayer();
  EXPECT_EQ(events, (std::vector<std::string>{"status(true)", "status(false)", "status(true)", "resurrect"}));
  EXPECT_TRUE(runningInResurrect);
}

// ------------------------------------------------------------------ reset

TEST_F(RaceManager, ASecondResetDuringOneIsDroppedWithItsCallback) {
  progression.SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  manager->StartGameplay(true);
  int first = 0, second = 0;
  auto a = manager->ResetGameplay([&] { ++first; });
  auto b = manager->ResetGameplay([&] { ++second; });
  EXPECT_TRUE(b.IsCompleted());
  EXPECT_TRUE(manager->ResettingGameplay());
  EXPECT_EQ(manager->GameTime(), 0.f);
  worldResult.SetResult(true);
  ASSERT_TRUE(StepUntil([&] { return a.IsCompleted(); }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(plays, 1);
  EXPECT_FALSE(manager->ResettingGameplay());
  EXPECT_EQ(events, (std::vector<std::string>{"status(true)", "status(false)", "reset"}));
  EXPECT_EQ(screens.opened, std::vector<std::string>{"UILoading"});
}

TEST_F(RaceManager, AFailedRebuildShowsTheFailureAndItsRetryRunsTheSameCallbackOnce) {
  progression.SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  int calls = 0;
  int callbackResetsSeen = -1;
  auto task = manager->ResetGameplay([&] {
    ++calls;
    callbackResetsSeen = int(std::count(events.begin(), events.end(), "reset"));
  });
  worldResult.SetResult(false);
  ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
  EXPECT_TRUE(log.Contains("[ASSET PACK] Failed to reset World Generator! Terrible sad"));
  EXPECT_EQ(screens.Last(), "UIDownloadFailed");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(plays, 0);
  EXPECT_FALSE(manager->ResettingGameplay());
  EXPECT_EQ(std::count(events.begin(), events.end(), "reset"), 0);

  worldResult = engine::TaskCompletionSource<bool>();
  worldResult.SetResult(true);
  ASSERT_TRUE(screens.retry);
  screens.retry();
  Step(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(callbackResetsSeen, 0) << "the callback runs before GameReset";
  EXPECT_EQ(std::count(events.begin(), events.end(), "reset"), 1);
  EXPECT_EQ(plays, 1);
}

TEST_F(RaceManager, AResetThatThrowsDoesNotLockLaterResets) {
  progression.SetFtueCompleted(true);
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  manager->links.resetWorld = []() -> engine::Task<bool> { throw std::runtime_error("broken road data"); };
  auto failed = manager->ResetGameplay(nullptr);
  Step();
  EXPECT_TRUE(failed.IsFaulted());
  EXPECT_FALSE(manager->ResettingGameplay());
  manager->links.resetWorld = [] { return engine::Task<bool>::FromResult(true); };
  int calls = 0;
  auto ok = manager->ResetGameplay([&] { ++calls; });
  ASSERT_TRUE(StepUntil([&] { return ok.IsCompleted(); }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
