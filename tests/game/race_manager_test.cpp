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
  // The wanted result reaches win_ and lose_ only through a step, so setting nextWin has no effect
  // until the manager steps the mode. Both are overwritten on each step, which lets a later step
  // take back an earlier win.
  void UpdateGameMode(float) override {
    ++steps;
    win_ = nextWin;
    lose_ = nextLose;
  }
  const char* ClassName() const override { return "Scripted"; }
  bool nextWin = false, nextLose = false;
  int steps = 0;
};

// Writes down the result calls in order and touches neither progression nor saves, so any save
// counted with it comes from the manager.
class RecordingCategory : public GameCategory {
 public:
  std::shared_ptr<const LevelData> GetLevelData() override {
    return std::make_shared<LevelData>(race_test::Level("r"));
  }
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
    manager_ = go->AddComponent<ManagerGameplay>();
    // Has to be set before the Step() below, which runs the component's first frame. The tests
    // start the race themselves.
    manager_->startOnFirstFrame = false;
    // Reads worldResult_ at the time of the call, so a reset stays pending until the test sets the
    // result, and a test can put in a fresh source before a retry.
    manager_->links.resetWorld = [this] { return worldResult_.GetTask(); };
    manager_->links.countPlay = [this] { ++plays_; };
    input_ = engine::GameObject::Create("Input")->AddComponent<GameplayInputController>();
    Step();
    // The three handlers write into one list, so a test can check the order across different
    // events. They are added after the first frame, which keeps anything raised during it out of
    // the list.
    statusSub_ = manager_->GameplayStatusChange().Subscribe(
        [this](bool on) { events_.push_back(on ? "status(true)" : "status(false)"); });
    resurrectSub_ = manager_->PlayerResurrect().Subscribe([this] { events_.push_back("resurrect"); });
    resetSub_ = manager_->GameReset().Subscribe([this] { events_.push_back("reset"); });
  }

  // The manager owns the mode. The returned pointer is only for setting results and reading the
  // step count, and must not be used once the manager has taken another mode, as RefreshLevelData
  // makes it do.
  ScriptedMode* InstallMode() {
    auto mode = std::make_unique<ScriptedMode>();
    ScriptedMode* raw = mode.get();
    manager_->ReplaceGameMode(std::move(mode));
    return raw;
  }

  ManagerGameplay* manager_ = nullptr;
  GameplayInputController* input_ = nullptr;
  engine::TaskCompletionSource<bool> worldResult_;
  int plays_ = 0;
  std::vector<std::string> events_;
  engine::Subscription statusSub_, resurrectSub_, resetSub_;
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
  // With a count of 5, index 5 is due while the stored bonus index is 0, and no longer due once
  // that index is 5 as well. Index 6 is no multiple and index 0 is left out. The remaining rows
  // hold the other conditions: a positive count, a finished tutorial, and a career category that
  // did not just complete the tutorial.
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
    progression_.SetDefaults();
    progression_.SetLevelIndex(c.levelIndex);
    progression_.SetBonusLevelIndex(c.bonusIndex);
    data_.action.bonusLevelCount = c.bonusLevelCount;
    if (c.categoryBefore == "career-after-tutorial") {
      // With the tutorial marked as open, the LevelComplete below counts as the tutorial win. It
      // sets the flag on this very object and leaves the career index at 5, so only the flag can
      // hold the bonus back.
      progression_.SetFtueCompleted(false);
      auto career = std::make_shared<CareerMode>();
      career->LevelComplete();  // the tutorial race
      manager_->SetCurrentGameCategory(career);
    } else if (c.categoryBefore == "bonus") {
      manager_->SetCurrentGameCategory(std::make_shared<BonusMode>());
    } else if (c.categoryBefore == "elite") {
      manager_->SetCurrentGameCategory(std::make_shared<EliteMode>());
    } else {
      manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
    }
    // Comes after the category is prepared, because the tutorial branch clears this value and
    // LevelComplete sets it again. RefreshLevelData must see the row's own value.
    progression_.SetFtueCompleted(c.ftue);
    manager_->RefreshLevelData();
    // The refresh may replace the category, so it is read back from the manager and not from the
    // object set above.
    EXPECT_EQ(manager_->CurrentGameCategory()->PlayListName(), c.categoryAfter);
    ASSERT_NE(manager_->CurrentLevelData(), nullptr);
    EXPECT_EQ(manager_->CurrentLevelData()->levelID, c.levelAfter);
    ASSERT_NE(manager_->CurrentGameMode(), nullptr);
  }
}

TEST_F(RaceManager, LevelChoiceMakesTheObjectiveModeAndFallsBackOnBadData) {
  progression_.SetFtueCompleted(true);
  manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
  // The last two keys match no objective. The lookup is case-sensitive, so "TimeTrial" is unknown
  // although "timeTrial" is valid, and both it and the empty key end in the time trial.
  const std::vector<std::pair<std::string, std::string>> objectives = {{"comboChain", "ComboChain"},
                                                                       {"timeTrial", "TimeTrial"},
                                                                       {"checkpoints", "Checkpoint"},
                                                                       {"overtaking", "Overtakes"},
                                                                       {"league", "League"},
                                                                       {"TimeTrial", "TimeTrial"},
                                                                       {"", "TimeTrial"}};
  for (const auto& [key, cls] : objectives) {
    SCOPED_TRACE(key);
    // The career index is 0, so this is the level in play. An edit to the data takes effect with
    // the next refresh.
    data_.levels[0].levelObjective = key;
    manager_->RefreshLevelData();
    EXPECT_STREQ(manager_->CurrentGameMode()->ClassName(), cls.c_str());
  }
  EXPECT_TRUE(log_.Contains("unknown objective 'TimeTrial'"));

  // Difficulty by id, else the first; a random time of day from its list.
  data_.levels[0].levelObjective = "timeTrial";
  randomPick_ = 1;
  manager_->RefreshLevelData();
  EXPECT_EQ(manager_->CurrentDifficultyData()->difficultyID, "easy");
  EXPECT_EQ(manager_->CurrentTimeOfDay(), "noon");
  // No difficulty has this id, so the first in the list is used.
  data_.levels[0].difficulty = "nightmare";
  manager_->RefreshLevelData();
  EXPECT_EQ(manager_->CurrentDifficultyData()->difficultyID, "tutorial");

  // An empty time-of-day list and no difficulties at all still make a race.
  data_.difficulties.clear();
  manager_->RefreshLevelData();
  // Only the difficulties were cleared, yet the time of day comes out empty as well, because its
  // list belongs to the difficulty. The manager supplies a difficulty object even so, and callers
  // need no null check.
  EXPECT_NE(manager_->CurrentDifficultyData(), nullptr);
  EXPECT_EQ(manager_->CurrentTimeOfDay(), "");
  EXPECT_NE(manager_->CurrentGameMode(), nullptr);
}

TEST_F(RaceManager, ABonusLevelPlaysTheCoinMode) {
  progression_.SetFtueCompleted(true);
  // Index 5 is due under the fixture's own bonus count, so the refresh swaps the career category
  // for the bonus one before it makes the mode.
  progression_.SetLevelIndex(5);
  manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
  manager_->RefreshLevelData();
  EXPECT_STREQ(manager_->CurrentGameMode()->ClassName(), "Bonus");
}

// ------------------------------------------------------------------ race step and events

TEST_F(RaceManager, AWinAndALossInOneFrameEndTheRaceOnceAsAWin) {
  auto category = std::make_shared<RecordingCategory>();
  manager_->SetCurrentGameCategory(category);
  ScriptedMode* mode = InstallMode();
  // Without player input RaceStep does not step the mode, and no result would ever arrive.
  input_->EnablePlayerInput();
  manager_->StartGameplay(true);
  mode->nextWin = mode->nextLose = true;
  manager_->RaceStep(0.1f);
  // The first step already ended the race, so this one must change nothing: one step, one save and
  // one pair of calls.
  manager_->RaceStep(0.1f);
  EXPECT_EQ(category->calls, (std::vector<std::string>{"complete", "win"}));
  // The recording category never saves, so this one is the manager's own save on the win path.
  EXPECT_EQ(saves_, 1);
  EXPECT_FALSE(manager_->GameplayEnabled());
  EXPECT_EQ(mode->steps, 1) << "the stopped race is not stepped";

  // nextLose is still true, so taking the win away leaves a plain loss for the next race.
  mode->nextWin = false;
  manager_->StartGameplay(false);
  manager_->RaceStep(0.1f);
  EXPECT_EQ(category->calls.back(), "lose");
  EXPECT_TRUE(log_.Contains("Nivel fallido"));
}

TEST_F(RaceManager, TheClockStandsStillWhilePlayerInputIsOff) {
  ScriptedMode* mode = InstallMode();
  manager_->StartGameplay(true);
  input_->DisablePlayerInput();
  // Ten steps of 0.5 s would make 5 s if the clock ran.
  for (int i = 0; i < 10; ++i) manager_->RaceStep(0.5f);
  EXPECT_EQ(manager_->GameTime(), 0.f);
  EXPECT_EQ(mode->steps, 0);
  input_->EnablePlayerInput();
  manager_->RaceStep(0.5f);
  EXPECT_FLOAT_EQ(manager_->GameTime(), 0.5f);
  manager_->StopGameplay();
  // A stopped race ignores the step even with input on, so the time stays at 0.5 and does not
  // reach 1.0.
  manager_->RaceStep(0.5f);
  EXPECT_FLOAT_EQ(manager_->GameTime(), 0.5f);
}

TEST_F(RaceManager, StatusEventsOnlyOnRealChangesAndResurrectSeesARunningRace) {
  // The race has not started yet, so this stop raises nothing. The repeated start and the repeated
  // stop below are silent for the same reason.
  manager_->StopGameplay();
  manager_->StartGameplay(true);
  manager_->StartGameplay(false);
  manager_->StopGameplay();
  manager_->StopGameplay();
  bool runningInResurrect = false;
  // Reads the state inside the handler. After ResurrectPlayer returns the race runs in any case,
  // so a check made then could not show that it was started before the event.
  auto sub = manager_->PlayerResurrect().Subscribe([&] { runningInResurrect = manager_->GameplayEnabled(); });
  manager_->ResurrectPlayer();
  // The last status(true) comes from ResurrectPlayer, which starts the stopped race again and then
  // raises its own event.
  EXPECT_EQ(events_, (std::vector<std::string>{"status(true)", "status(false)", "status(true)", "resurrect"}));
  EXPECT_TRUE(runningInResurrect);
}

// ------------------------------------------------------------------ reset

TEST_F(RaceManager, ASecondResetDuringOneIsDroppedWithItsCallback) {
  progression_.SetFtueCompleted(true);
  manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
  // A running race makes the stop that belongs to the reset visible as status(false).
  manager_->StartGameplay(true);
  int first = 0, second = 0;
  // Waits on worldResult_, which has no result yet, so the next call really arrives in the middle
  // of this reset.
  auto a = manager_->ResetGameplay([&] { ++first; });
  auto b = manager_->ResetGameplay([&] { ++second; });
  // The dropped call returns a finished task at once. A caller cannot tell from the task that its
  // callback will never run.
  EXPECT_TRUE(b.IsCompleted());
  EXPECT_TRUE(manager_->ResettingGameplay());
  EXPECT_EQ(manager_->GameTime(), 0.f);
  worldResult_.SetResult(true);
  ASSERT_TRUE(StepUntil([&] { return a.IsCompleted(); }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  // Plays are counted per finished reset, not per request.
  EXPECT_EQ(plays_, 1);
  EXPECT_FALSE(manager_->ResettingGameplay());
  EXPECT_EQ(events_, (std::vector<std::string>{"status(true)", "status(false)", "reset"}));
  EXPECT_EQ(screens_.opened, std::vector<std::string>{"UILoading"});
}

TEST_F(RaceManager, AFailedRebuildShowsTheFailureAndItsRetryRunsTheSameCallbackOnce) {
  progression_.SetFtueCompleted(true);
  manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
  int calls = 0;
  // -1 means the callback has not run. It stores how many reset events came before it, so 0 proves
  // that it ran ahead of GameReset.
  int callbackResetsSeen = -1;
  auto task = manager_->ResetGameplay([&] {
    ++calls;
    callbackResetsSeen = int(std::count(events_.begin(), events_.end(), "reset"));
  });
  // A rebuild that fails in the ordinary way returns false. The task still completes, without the
  // callback, the play count or GameReset.
  worldResult_.SetResult(false);
  ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Failed to reset World Generator! Terrible sad"));
  EXPECT_EQ(screens_.Last(), "UIDownloadFailed");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(plays_, 0);
  EXPECT_FALSE(manager_->ResettingGameplay());
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "reset"), 0);

  // A completion source takes one result, so the retry needs a new one. It must be in place before
  // retry() runs, because resetWorld fetches the task at that moment.
  worldResult_ = engine::TaskCompletionSource<bool>();
  worldResult_.SetResult(true);
  ASSERT_TRUE(screens_.retry);
  screens_.retry();
  // The retry gives the test no task to wait for, so a few frames are run instead.
  Step(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(callbackResetsSeen, 0) << "the callback runs before GameReset";
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "reset"), 1);
  EXPECT_EQ(plays_, 1);
}

TEST_F(RaceManager, AResetThatThrowsDoesNotLockLaterResets) {
  progression_.SetFtueCompleted(true);
  manager_->SetCurrentGameCategory(std::make_shared<CareerMode>());
  // Throws before any task exists, unlike a rebuild that answers false.
  manager_->links.resetWorld = []() -> engine::Task<bool> { throw std::runtime_error("broken road data"); };
  auto failed = manager_->ResetGameplay(nullptr);
  Step();
  // The exception ends up in the returned task and does not escape from ResetGameplay or the frame
  // step.
  EXPECT_TRUE(failed.IsFaulted());
  // The flag must be cleared on this path too. If it stayed set, the reset below would be dropped
  // as a second one and calls would remain 0.
  EXPECT_FALSE(manager_->ResettingGameplay());
  manager_->links.resetWorld = [] { return engine::Task<bool>::FromResult(true); };
  int calls = 0;
  auto ok = manager_->ResetGameplay([&] { ++calls; });
  ASSERT_TRUE(StepUntil([&] { return ok.IsCompleted(); }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
