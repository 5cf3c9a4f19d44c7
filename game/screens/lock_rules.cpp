/*
 * Every lock question comes down to comparisons on one LockInputs value, so the rules themselves
 * touch no game state. The Current functions at the end supply that value and the current
 * category, then go through the same rules, so live answers and computed ones agree.
 */
#include "game/screens/lock_rules.h"

#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/screens/race_readings.h"

namespace game {

// With eliteUnlockLevel 3 and levelIndex 5, an eliteLevelIndex of 3 is open (3 >= 4 fails), while
// 4 is locked until the career moves on.
bool EliteLocked(const LockInputs& in) {
  return in.levelIndex < in.eliteUnlockLevel || in.eliteLevelIndex >= in.levelIndex - 1;
}

bool LeagueLocked(const LockInputs& in) { return in.levelIndex < in.leagueUnlockLevel; }

bool CategoryLocked(CategoryKind kind, const LockInputs& in) {
  switch (kind) {
    case CategoryKind::Elite:
      return EliteLocked(in);
    case CategoryKind::League:
      return LeagueLocked(in);
    case CategoryKind::Career:
    case CategoryKind::Bonus:
      break;
  }
  return false;
}

int StageToFinish(CategoryKind kind, const LockInputs& in) {
  if (!CategoryLocked(kind, in)) return 0;
  // In the second case, levelIndex 5 with eliteLevelIndex 4 gives 6, and at index 6 the test 4 >=
  // 5 fails, so elite opens.
  if (kind == CategoryKind::Elite) return in.levelIndex < in.eliteUnlockLevel ? in.eliteUnlockLevel : in.levelIndex + 1;
  return in.leagueUnlockLevel;
}

bool VehicleLevelLocked(int levelIndex, int vehicleLevelUnlock) { return levelIndex < vehicleLevelUnlock; }

CategoryKind KindOf(const GameCategory* category) {
  if (!category) return CategoryKind::Career;
  // Tested before the casts, so a category that answers IsBonus stays unlocked whatever its class.
  if (category->IsBonus()) return CategoryKind::Bonus;
  if (dynamic_cast<const EliteMode*>(category)) return CategoryKind::Elite;
  if (dynamic_cast<const LeagueMode*>(category)) return CategoryKind::League;
  return CategoryKind::Career;
}

// Without a progression record both indices stay 0, which keeps elite locked (0 >= -1) whatever
// the configuration holds.
LockInputs CurrentLockInputs() {
  LockInputs in;
  if (const ProgressionData* p = Progression()) {
    in.levelIndex = p->LevelIndex();
    in.eliteLevelIndex = p->EliteLevelIndex();
  }
  const GameModesData modes = GameModes();
  in.eliteUnlockLevel = modes.eliteUnlockLevel;
  in.leagueUnlockLevel = modes.leagueUnlockLevel;
  return in;
}

CategoryKind CurrentCategoryKind() { return KindOf(CurrentCategory()); }

bool CurrentCategoryLocked() { return CategoryLocked(CurrentCategoryKind(), CurrentLockInputs()); }

}  // namespace game
