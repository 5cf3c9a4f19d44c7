// Game categories: the next level, what completing one writes, and the screen after a result.
#include <gtest/gtest.h>

#include <memory>

#include "game/race/game_category.h"
#include "tests/game/race_test_support.h"

using namespace game;

namespace {

using race_test::RaceFixture;

// Checks what a finished race writes to the saved progression, which screen it opens, and which
// level each category hands out next. The categories work on state the fixture holds: progression,
// level data, opened screens, a save count and the reported scores, which the tests set beforehand
// and read back. A result goes through Play and then one frame step, because the screen switch is
// started without being awaited and the list is complete only after that frame. One fixture serves
// the whole result table, so the loop puts this shared state back by hand before each row.
class RaceCategories : public RaceFixture {};

// Inside a test body a plain Step() still calls the fixture's frame step, because the member hides
// this name. Step::Win finds the enum all the same, since lookup before :: ignores functions.
enum class Step { Win, Lose };

// Rows are filled by position, so a field added or moved here shifts the values in the whole
// table.
struct CategoryCase {
  const char* name;
  // A factory, because the vector copies its rows out of an initializer list and a unique_ptr
  // cannot be copied. It also lets the loop build the category after the row's progression is in
  // place.
  std::function<std::unique_ptr<GameCategory>()> make;
  bool ftue;
  int levelIndex, eliteIndex, bonusIndex, bestScore;
  // The score of the race just run, while bestScore is the record stored before it.
  int leagueScore;
  // Goes into adsEnabled alone. The loop keeps currencyEnabled false, so in these rows ads decide
  // between the continue screen and the final result.
  bool adsOrCurrency;
  Step step;
  // after
  bool ftueAfter;
  int levelAfter, eliteAfter, bonusAfter, bestAfter;
  const char* screen;  // "" for none
  int saves;           // by the category itself (the win path's save is the race manager's)
  std::vector<int32_t> reported;
};

// The race manager's win path: LevelComplete, then WinStep. Lose: LoseStep.
void Play(GameCategory& c, Step step) {
  // LevelComplete has to run first: it records the win in the progression, and UIWin(true) is
  // expected only in the row where that win finished the tutorial.
  if (step == Step::Win) {
    c.LevelComplete();
    c.WinStep();
  } else {
    // LevelComplete is not called on a loss, so what a lost row writes, such as the new league
    // best of 80 or the bonus index 5, comes from LoseStep itself.
    c.LoseStep();
  }
}

TEST_F(RaceCategories, ResultTable) {
  auto career = [] { return std::make_unique<CareerMode>(); };
  auto elite = [] { return std::make_unique<EliteMode>(); };
  auto league = [] { return std::make_unique<LeagueMode>(); };
  auto bonus = [] { return std::make_unique<BonusMode>(); };
  // The fixture's lists end at career index 9 and elite index 2, so 3 moves to 4 and 1 to 2, while
  // 9 and 2 stay. The league keeps the larger score: 50 against 80 stores 80, and 90 against 80
  // keeps 90, yet 80 is reported in both rows.
  const std::vector<CategoryCase> cases = {
      {"tutorial won keeps the index",
       career,
       false,
       0,
       0,
       0,
       0,
       0,
       true,
       Step::Win,
       true,
       0,
       0,
       0,
       0,
       "UIWin(true)",
       0,
       {}},
      {"career won moves on", career, true, 3, 0, 0, 0, 0, true, Step::Win, true, 4, 0, 0, 0, "UIWin(false)", 0, {}},
      {"last career level is replayed",
       career,
       true,
       9,
       0,
       0,
       0,
       0,
       true,
       Step::Win,
       true,
       9,
       0,
       0,
       0,
       "UIWin(false)",
       0,
       {}},
      {"career lost: time-up offer",
       career,
       true,
       3,
       0,
       0,
       0,
       0,
       true,
       Step::Lose,
       true,
       3,
       0,
       0,
       0,
       "UITimeUp",
       0,
       {}},
      {"elite won moves on", elite, true, 3, 1, 0, 0, 0, true, Step::Win, true, 3, 2, 0, 0, "UIWin(false)", 0, {}},
      {"last elite level is replayed",
       elite,
       true,
       3,
       2,
       0,
       0,
       0,
       true,
       Step::Win,
       true,
       3,
       2,
       0,
       0,
       "UIWin(false)",
       0,
       {}},
      {"elite lost: time-up offer", elite, true, 3, 1, 0, 0, 0, true, Step::Lose, true, 3, 1, 0, 0, "UITimeUp", 0, {}},
      {"league lost with offers: continue screen",
       league,
       true,
       3,
       0,
       0,
       50,
       80,
       true,
       Step::Lose,
       true,
       3,
       0,
       0,
       50,
       "UILeagueContinue",
       0,
       {}},
      {"league lost without offers: new best saved",
       league,
       true,
       3,
       0,
       0,
       50,
       80,
       false,
       Step::Lose,
       true,
       3,
       0,
       0,
       80,
       "UIWin(false)",
       1,
       {80}},
      {"league score below the best is still reported",
       league,
       true,
       3,
       0,
       0,
       90,
       80,
       false,
       Step::Lose,
       true,
       3,
       0,
       0,
       90,
       "UIWin(false)",
       1,
       {80}},
      {"bonus ends on time-up: stores the career index",
       bonus,
       true,
       5,
       0,
       0,
       0,
       0,
       true,
       Step::Lose,
       true,
       5,
       0,
       5,
       0,
       "UIWin(false)",
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progression_.SetDefaults();
    progression_.SetFtueCompleted(c.ftue);
    progression_.SetLevelIndex(c.levelIndex);
    progression_.SetEliteLevelIndex(c.eliteIndex);
    progression_.SetBonusLevelIndex(c.bonusIndex);
    progression_.SetBestScore(c.bestScore);
    leagueScore_ = c.leagueScore;
    data_.setup.adsEnabled = c.adsOrCurrency;
    data_.setup.currencyEnabled = false;
    // Cleared after the setters and right before the category runs, so nothing done while
    // preparing the row, or by the row before, is counted.
    screens_.opened.clear();
    saves_ = 0;
    reported_.clear();

    auto category = c.make();
    Play(*category, c.step);
    Step();  // the fire-and-forget switches

    EXPECT_EQ(progression_.FtueCompleted(), c.ftueAfter);
    EXPECT_EQ(progression_.LevelIndex(), c.levelAfter);
    EXPECT_EQ(progression_.EliteLevelIndex(), c.eliteAfter);
    EXPECT_EQ(progression_.BonusLevelIndex(), c.bonusAfter);
    EXPECT_EQ(progression_.BestScore(), c.bestAfter);
    EXPECT_EQ(screens_.opened, std::vector<std::string>{c.screen});
    EXPECT_EQ(saves_, c.saves);
    EXPECT_EQ(reported_, c.reported);
  }
}

TEST_F(RaceCategories, JustCompletedTutorialLivesOnTheObjectThatCompletedIt) {
  progression_.SetFtueCompleted(false);
  CareerMode first;
  EXPECT_EQ(first.GetLevelData()->levelID, "ftue");
  first.LevelComplete();
  EXPECT_TRUE(first.JustCompletedTutorial());
  EXPECT_EQ(first.GetLevelData()->levelID, "career_0");
  // A new category over the same progression answers false, so the flag is not read back from the
  // saved record.
  EXPECT_FALSE(CareerMode().JustCompletedTutorial());
  // The second win is an ordinary career race. It clears the flag and moves the index from 0 to 1,
  // as the tutorial win had left it at 0.
  first.LevelComplete();
  EXPECT_FALSE(first.JustCompletedTutorial());
  EXPECT_EQ(progression_.LevelIndex(), 1);
}

TEST_F(RaceCategories, LevelsComeFromTheirLaddersAndBadIndicesFallBackWithoutThrowing) {
  progression_.SetFtueCompleted(true);
  progression_.SetLevelIndex(7);
  progression_.SetEliteLevelIndex(1);
  EXPECT_EQ(CareerMode().GetLevelData()->levelID, "career_7");
  EXPECT_EQ(EliteMode().GetLevelData()->levelID, "elite_1");
  // League levels are drawn at random; this pins the draw.
  randomPick_ = 2;
  EXPECT_EQ(LeagueMode().GetLevelData()->levelID, "league_2");
  auto bonus = BonusMode().GetLevelData();
  // The bonus level follows the career index, 7 here, and not the stored bonus index.
  EXPECT_EQ(bonus->levelID, "bonus_7");
  // Stops the test here on a wrong type, because the next line dereferences the same cast.
  ASSERT_NE(dynamic_cast<const BonusLevelData*>(bonus.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const BonusLevelData*>(bonus.get())->coinValue, 2);

  // A stored index past its list (a cloud merge) and an empty list.
  progression_.SetLevelIndex(40);
  // Index 40 falls back to the last level in the list, 9, and the bonus list does the same.
  EXPECT_EQ(CareerMode().GetLevelData()->levelID, "career_9");
  EXPECT_EQ(BonusMode().GetLevelData()->levelID, "bonus_9");
  data_.elite.clear();
  // The result is dereferenced, so an empty list must still give a level object, one with an empty
  // id, and not null.
  EXPECT_EQ(EliteMode().GetLevelData()->levelID, "");
  EXPECT_TRUE(log_.Contains("Index 40 is outside the career levels"));
}

TEST_F(RaceCategories, EnablersShowTheirCategoryOnlyAndHideEverythingInLeagueOnlyGames) {
  auto* piece = engine::GameObject::Create("Piece");
  auto* career = engine::GameObject::Create("Career", &piece->transform())->AddComponent<GameCategoryEnabler>();
  career->targetGameCategory = "CareerMode";
  const std::string careerName = "CareerMode", leagueName = "LeagueMode";
  career->Setup(&careerName);
  EXPECT_TRUE(career->gameObject()->activeSelf());
  career->Setup(&leagueName);
  EXPECT_FALSE(career->gameObject()->activeSelf());
  // Shown again first, so that the null below has something to hide; after LeagueMode the object
  // was already inactive.
  career->Setup(&careerName);
  career->Setup(nullptr);
  EXPECT_FALSE(career->gameObject()->activeSelf());
  data_.setup.leagueModeOnly = true;
  career->Setup(&careerName);
  EXPECT_FALSE(career->gameObject()->activeSelf());
}

}  // namespace
