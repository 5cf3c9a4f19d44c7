#pragma once
// Game categories: the ladder a race belongs to.
//
// Career (the numbered main levels, the first-run tutorial level first), elite (harder numbered
// levels), league (random score levels with a best score and a leaderboard) and bonus (coin
// levels that fall due between career levels). A category decides the next level, what
// finishing a level writes to the progression record, and which screen follows a win or a loss.
// Category objects carry no progress: the ladder positions live in ProgressionData. The race
// manager holds the current one; the category tabs and the level choice replace it with a new
// object. Whoever needs to know which kind of race it is asks the category (IsBonus), never its
// class.
//
//   category     PlayListName   next level                       completing it
//   CareerMode   "CareerMode"   tutorial until FtueCompleted,    tutorial: FtueCompleted, and
//                               then levels[LevelIndex]          JustCompletedTutorial; else
//                                                                LevelIndex+1, kept on the last
//   EliteMode    "EliteMode"    eliteLevels[EliteLevelIndex]     EliteLevelIndex+1, kept on last
//   LeagueMode   "LeagueMode"   a random league level            BestScore = max; this run's
//                                                                score goes to the leaderboard
//   BonusMode    "BonusMode"    bonusLevels[LevelIndex]          BonusLevelIndex = LevelIndex
// Win: career opens the win screen with JustCompletedTutorial, elite and league with false, bonus
// nothing. Lose: career and elite open the time-up offer; league opens its continue offer when ads
// or currency are on, else completes, saves and opens the win screen; bonus completes, saves and
// opens the win screen.
//
// Bad data never throws: a level list that is empty, or an index past its end (a cloud merge, a
// short bonus table), logs an error and falls back to the nearest valid level or, when there is
// none, to an empty level (whose objective makes no mode). Saving the league record in its
// lose step (without continue offers) keeps a new best score from being lost when the game is
// closed on the results screen.
//
// What the categories read and call outside the race goes through RaceServices (below), which
// the race manager's defaults fill from the configuration, the save manager and the screens;
// tests replace each link.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/insertion_ordered_map.h"

namespace game {

class ProgressionData;

// The balance data the race reads.
class RaceData {
 public:
  virtual ~RaceData() = default;
  virtual const std::vector<LevelData>& Levels() const = 0;
  virtual const std::vector<LevelData>& EliteLevels() const = 0;
  virtual const std::vector<LevelData>& LeagueLevels() const = 0;
  // Indexed by the career level index.
  virtual const std::vector<BonusLevelData>& BonusLevels() const = 0;
  virtual const LevelData& FtueLevel() const = 0;
  virtual const InsertionOrderedMap<DifficultyData>& Difficulties() const = 0;
  virtual const ActionPhaseConfig& ActionPhase() const = 0;
  virtual GameSetupControl SetupControl() const = 0;
  virtual bool BannerEnabled() const = 0;
};

// The screens the race opens. Each call starts the switch and returns its task.
class RaceScreens {
 public:
  virtual ~RaceScreens() = default;
  virtual engine::Task<void> Loading() = 0;
  virtual engine::Task<void> MainMenu() = 0;
  virtual engine::Task<void> DownloadFailed(std::function<void()> retry, std::function<void()> back) = 0;
  virtual engine::Task<void> Win(bool justCompletedTutorial) = 0;
  virtual engine::Task<void> TimeUp() = 0;
  virtual engine::Task<void> LeagueContinue() = 0;
};

// Screens while the screen classes are not built: every switch fails and says so in the log.
class UnbuiltRaceScreens : public RaceScreens {
 public:
  engine::Task<void> Loading() override { return Fail("UILoading"); }
  engine::Task<void> MainMenu() override { return Fail("UIMainMenu"); }
  engine::Task<void> DownloadFailed(std::function<void()>, std::function<void()>) override {
    return Fail("UIDownloadFailed");
  }
  engine::Task<void> Win(bool) override { return Fail("UIWin"); }
  engine::Task<void> TimeUp() override { return Fail("UITimeUp"); }
  engine::Task<void> LeagueContinue() override { return Fail("UILeagueContinue"); }

 private:
  static engine::Task<void> Fail(const char* screen);
};

// The race's links to the rest of the game. Every link may be left empty; the defaults are
// written next to each.
struct RaceServices {
  // The player's record. Unset: ManagerSave's ProgressionData.
  std::function<ProgressionData*()> progression;
  // The balance data. Unset: GameConfig::Instance()'s, once it is initialised.
  std::function<const RaceData*()> data;
  // The screens. Unset: UnbuiltRaceScreens.
  RaceScreens* screens = nullptr;
  // ManagerSave::SaveGame. Unset: ManagerSave::Instance(), when there is one.
  std::function<void(bool saveToCloud)> saveGame;
  // ManagerSocial::ReportLeaderboardScore. Unset: logged only.
  std::function<void(int32_t score)> reportLeaderboardScore;
  // The score of the running league race (the current mode's CurrentValue). Unset: the race
  // manager's current mode.
  std::function<int()> leagueScore;
  // A whole number in [a, b) (a when b <= a). Unset: a shared generator.
  std::function<int(int a, int b)> randomRange;

  static RaceServices& Get();

  // Helpers with the defaults applied.
  ProgressionData* Progression() const;
  const RaceData* Data() const;
  RaceScreens& Screens() const;
  void SaveGame(bool saveToCloud) const;
  void ReportLeaderboardScore(int32_t score) const;
  int LeagueScore() const;
  int RandomRange(int a, int b) const;
};

class GameCategory {
 public:
  virtual ~GameCategory() = default;
  // The level of the next race (a BonusLevelData for the bonus category).
  virtual std::shared_ptr<const LevelData> GetLevelData() = 0;
  virtual void LevelComplete() = 0;
  virtual void WinStep() = 0;
  virtual void LoseStep() = 0;
  virtual std::string PlayListName() const = 0;
  // A bonus race: coins to collect, due between career levels (the rider's box is doubled).
  virtual bool IsBonus() const { return false; }
};

class CareerMode : public GameCategory {
 public:
  bool JustCompletedTutorial() const { return justCompletedTutorial_; }
  std::shared_ptr<const LevelData> GetLevelData() override;
  void LevelComplete() override;
  void WinStep() override;
  void LoseStep() override;
  std::string PlayListName() const override { return "CareerMode"; }

 private:
  bool justCompletedTutorial_ = false;
};

class EliteMode : public GameCategory {
 public:
  std::shared_ptr<const LevelData> GetLevelData() override;
  void LevelComplete() override;
  void WinStep() override;
  void LoseStep() override;
  std::string PlayListName() const override { return "EliteMode"; }
};

class LeagueMode : public GameCategory {
 public:
  std::shared_ptr<const LevelData> GetLevelData() override;
  void LevelComplete() override;
  void WinStep() override;
  void LoseStep() override;
  std::string PlayListName() const override { return "LeagueMode"; }
};

class BonusMode : public GameCategory {
 public:
  std::shared_ptr<const LevelData> GetLevelData() override;
  void LevelComplete() override;
  void WinStep() override {}
  void LoseStep() override;
  std::string PlayListName() const override { return "BonusMode"; }
  bool IsBonus() const override { return true; }
};

// Shows a road piece's object only for one category.
class GameCategoryEnabler : public engine::Component {
 public:
  // One of the PlayListName values.
  std::string targetGameCategory;
  // Hidden in league-only games; else active exactly when gameCategory (null: none) matches.
  void Setup(const std::string* gameCategory);
};

// The RaceData of GameConfig::Instance(), or null while it is not initialised.
const RaceData* GameConfigRaceData();

}  // namespace game
