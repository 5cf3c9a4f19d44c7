#pragma once
// Readings of the configuration and the race that the end-of-race screens share. Each answers a
// safe default when its source is missing (no configuration yet, no race manager, no rider).
#include <string>

#include "game/core/config/balance_records.h"

namespace game {

class ProgressionData;
class GameCategory;

ActionPhaseConfig ActionPhase();
GameSetupControl SetupControl();
AdControl AdControlRow();
GameModesData GameModes();
int BonusVrMultiplier();
ProgressionData* Progression();
GameCategory* CurrentCategory();
bool CategoryIs(const char* playListName);
std::string CurrentLevelId();
int CurrentLevelReward();

}  // namespace game
