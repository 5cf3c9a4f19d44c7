#pragma once
// What is locked for the player's progress: one set of rules for the category tabs, the main
// menu's play button and the garage, so the three never disagree.
//
// With L = the career level index, E = the elite level index:
// - elite is locked while L < eliteUnlockLevel, and also while E >= L - 1 (the elite ladder stays
//   at least two stages behind the career ladder: elite stage E + 1 needs L >= E + 2);
// - league is locked while L < leagueUnlockLevel;
// - career (and the bonus category) is never locked;
// - a vehicle bought with currency is locked below its unlock level (L < levelUnlock).
// The stage the player must finish is given as a display number (index + 1 of the stage whose
// completion reaches the needed index, which is the needed index itself).
#include <string>

namespace game {

class GameCategory;

enum class CategoryKind { Career, Elite, League, Bonus };

// The inputs of every lock, read from the progression record and the game-modes configuration.
struct LockInputs {
  int levelIndex = 0;         // ProgressionData::LevelIndex
  int eliteLevelIndex = 0;    // ProgressionData::EliteLevelIndex
  int eliteUnlockLevel = 0;   // GameModesData::eliteUnlockLevel
  int leagueUnlockLevel = 0;  // GameModesData::leagueUnlockLevel
};

bool EliteLocked(const LockInputs& in);
bool LeagueLocked(const LockInputs& in);
bool CategoryLocked(CategoryKind kind, const LockInputs& in);

// The stage number to finish before the category opens (0 when it is open).
// Elite: eliteUnlockLevel while L < eliteUnlockLevel, else L + 1; league: leagueUnlockLevel.
int StageToFinish(CategoryKind kind, const LockInputs& in);

// A vehicle bought with currency: locked below its unlock level.
bool VehicleLevelLocked(int levelIndex, int vehicleLevelUnlock);

// The kind of a category object (Career for a missing one).
CategoryKind KindOf(const GameCategory* category);

// The live inputs: the saved progression and the loaded configuration (zeros for what is missing).
LockInputs CurrentLockInputs();
// The kind of the race manager's current category (Career without a race manager or category).
CategoryKind CurrentCategoryKind();
// Whether a race of the current category may start now.
bool CurrentCategoryLocked();

}  // namespace game
