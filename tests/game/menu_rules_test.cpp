// The menus' rules as tables: the progress bars of the next-vehicle and next-environment popups,
// the environment walk, the locked pop-up's texts and the category tabs' warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/category_tabs.h"
#include "game/screens/menu_links.h"
#include "game/screens/progress_popups.h"
#include "game/screens/ui_main_menu.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace game;

// One row of the table: the three inputs, then the expected stage numbers, fill fractions and step
// texts. The name becomes part of the test's name through CaseName.
struct BarCase {
  std::string name;
  int level, previousUnlock, nextUnlock;
  int previous, next, current;
  float from, to;
  std::string textFrom, textTo;
};
class ProgressBarTable : public ::testing::TestWithParam<BarCase> {};
// Levels count from 0 and the shown stages from 1, hence the expected 3, 7 and 6 for inputs 2, 6
// and 5. The fill is measured over the span between unlocks: for level 5 the span is 6 - 2 = 4,
// the bar ends at (5 - 2) / 4 = 0.75 and starts one stage earlier at 0.5.
TEST_P(ProgressBarTable, StartFillAndSteps) {
  const BarCase& c = GetParam();
  const ProgressBar b = ProgressBarFor(c.level, c.previousUnlock, c.nextUnlock);
  EXPECT_EQ(b.previous, c.previous);
  EXPECT_EQ(b.next, c.next);
  EXPECT_EQ(b.current, c.current);
  EXPECT_FLOAT_EQ(b.from, c.from);
  EXPECT_FLOAT_EQ(b.to, c.to);
  EXPECT_EQ(b.textFrom, c.textFrom);
  EXPECT_EQ(b.textTo, c.textTo);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarTable,
                         ::testing::Values(
                             // Previous unlock at 2, next at 6, stage 5 just won.
                             BarCase{"between_unlocks", 5, 2, 6, 3, 7, 6, 0.5f, 0.75f, "2/4", "3/4"},
                             // The stage just won is the unlock stage itself: the bar fills completely.
                             BarCase{"at_the_unlock", 6, 2, 6, 3, 7, 7, 0.75f, 1.f, "3/4", "4/4"},
                             // Right after the previous unlock: from empty to one stage.
                             BarCase{"first_step", 3, 2, 6, 3, 7, 4, 0.f, 0.25f, "0/4", "1/4"},
                             // No span (bad data): shown full, never a division by zero.
                             BarCase{"no_span", 4, 4, 4, 5, 5, 5, 1.f, 1.f, "0/0", "0/0"}),
                         testing_support::CaseName());

// The previous unlock comes from the last row strictly below the level, the next from the first
// row at or above it. At level 6 the rows 0 and 4 lie below, so the step runs from 4 to 9 and
// rowIndex 2 names the coast row.
TEST(EnvironmentStep, LastRowBelowAndFirstRowAtOrAboveTheLevel) {
  const std::vector<EnvironmentUnlockData> rows = {{"city", "day", 0}, {"suburbs", "dusk", 4}, {"coast", "night", 9}};
  EnvironmentStep s = EnvironmentStepFor(rows, 6);
  EXPECT_EQ(s.previousUnlock, 4);
  EXPECT_EQ(s.nextUnlock, 9);
  EXPECT_EQ(s.rowIndex, 2);
  s = EnvironmentStepFor(rows, 4);
  EXPECT_EQ(s.previousUnlock, 0) << "a row at L is the next one, not the previous";
  EXPECT_EQ(s.nextUnlock, 4);
  EXPECT_EQ(s.rowIndex, 1);
  // Level 12 is past the last row: nothing is left to unlock, which both the unlock and the index
  // report as -1.
  s = EnvironmentStepFor(rows, 12);
  EXPECT_EQ(s.nextUnlock, -1);
  EXPECT_EQ(s.rowIndex, -1);
  s = EnvironmentStepFor({{"suburbs", "dusk", 4}}, 2);
  EXPECT_EQ(s.previousUnlock, 0) << "no row below: the bar starts at stage 1";
  EXPECT_EQ(s.rowIndex, 0);
}

// The numbers in the input act, in order, as career progress, elite progress, the elite unlock
// stage and the league unlock stage. In league_locked, career progress 3 is short of the league's
// 5, so the text asks for stage 5.
struct TextCase {
  std::string name;
  CategoryKind kind;
  LockInputs in;
  std::string title, description, warning;
};
class LockedTextsTable : public ::testing::TestWithParam<TextCase> {};
// Pop-up and tab warning are checked against the same inputs so that they name the same stage.
// Three empty texts mean the category is open.
TEST_P(LockedTextsTable, PopUpAndWarning) {
  const TextCase& c = GetParam();
  const LockedTexts t = LockedPopupTexts(c.kind, c.in);
  EXPECT_EQ(t.title, c.title);
  EXPECT_EQ(t.description, c.description);
  EXPECT_EQ(GameCategoryTab::WarningText(c.kind, c.in), c.warning);
}
// The two elite rows at career progress 5 mark the border: elite progress 3 is playable, 4 is
// locked. The locked one asks for career stage 6, one beyond the progress made, and names Elite 5,
// one beyond the elite progress.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockedTextsTable,
    ::testing::Values(
        TextCase{"elite_before_unlock",
                 CategoryKind::Elite,
                 {2, 0, 3, 5},
                 "Elite 1 <color=#D40F34>Locked</color>",
                 "complete <color=#00D8EB>stage 3 in career mode</color> to continue advancing in elite mode",
                 "Finish career stage 3 to continue"},
        TextCase{"elite_caught_up",
                 CategoryKind::Elite,
                 {5, 4, 3, 5},
                 "Elite 5 <color=#D40F34>Locked</color>",
                 "complete <color=#00D8EB>stage 6 in career mode</color> to continue advancing in elite mode",
                 "Finish career stage 6 to continue"},
        TextCase{"elite_playable", CategoryKind::Elite, {5, 3, 3, 5}, "", "", ""},
        TextCase{"league_locked",
                 CategoryKind::League,
                 {3, 0, 3, 5},
                 "League Mode <color=#D40F34>Locked</color>",
                 "complete <color=#00D8EB>stage 5 in career mode</color> to continue advancing in league mode",
                 "Finish career stage 5 to continue"},
        TextCase{"league_open", CategoryKind::League, {5, 0, 3, 5}, "", "", ""},
        TextCase{"career_never", CategoryKind::Career, {0, 0, 3, 5}, "", "", ""}),
    testing_support::CaseName());

// A load takes a ticket when it starts and asks IsCurrent before using its result. Taking a new
// ticket makes the earlier one stale, so loads may finish in whatever order they like.
TEST(LoadGeneration, OnlyTheNewestTicketIsCurrent) {
  LoadGeneration g;
  const uint64_t first = g.Next();
  EXPECT_TRUE(g.IsCurrent(first));
  const uint64_t second = g.Next();
  EXPECT_FALSE(g.IsCurrent(first)) << "a slow first load may not paint over the second";
  EXPECT_TRUE(g.IsCurrent(second));
  // Invalidate makes the latest ticket stale without a new load having to start.
  g.Invalidate();
  EXPECT_FALSE(g.IsCurrent(second)) << "an exit drops the load under way";
}

}  // namespace
