#pragma once
// GameCategoryTab: the main menu's strip of category tabs (career, elite, league).
//
// RefreshData (on every menu entry) shows which categories are locked (lock_rules.h), plays the
// unlock animation at the career level where a category opens (and while another category is
// current), and shows "Finish career stage {0} to continue" for a few seconds when the current
// category is locked. A tab press plays the click, and unless its category is current already,
// selects the tab, makes a new category of its kind current and resets the race, whose callback
// opens the main menu again. The tabs do not test the locks: the menu's play button does.
//
// Keyboard and gamepad: the tabs are buttons like the others; left and right move along them.
// For soundness the unlock animation puts the icon's and the label's colours and the icon's scale
// back when it is killed part way (a menu re-entry or a tab press), so repeated kills never leave
// them drifting toward white.
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/ui/ui.h"
#include "game/screens/lock_rules.h"

namespace game {

struct GraphicConfig {
  engine::Ref<engine::Graphic> graphic;
  engine::Color noSelectedColor = engine::Color::White();
  engine::Color selectedColor = engine::Color::White();
};

struct GameCategoryTabEntry {
  engine::Ref<engine::Button> button;
  std::vector<engine::Ref<engine::GameObject>> selectedObjects;
  std::vector<GraphicConfig> objectsToChangeColor;
};

class GameCategoryTab : public engine::Component {
 public:
  // Authored.
  GameCategoryTabEntry eliteTabEntry;
  GameCategoryTabEntry leagueTabEntry;
  GameCategoryTabEntry careerTabEntry;
  engine::Ref<engine::GameObject> goLockEliteMode;
  engine::Ref<engine::UiImage> lockEliteIcon;
  engine::Ref<engine::UiImage> eliteIcon;
  engine::Ref<engine::Text> eliteModeText;
  engine::Ref<engine::GameObject> goLockLeagueMode;
  engine::Ref<engine::UiImage> lockLeagueIcon;
  engine::Ref<engine::UiImage> leagueIcon;
  engine::Ref<engine::Text> leagueModeText;
  float lockAnimDuration = 0.3f;
  float iconScaleAnimDuration = 0.6f;
  engine::Ref<engine::CanvasGroup> cgTabInfoEliteMode;
  engine::Ref<engine::Text> txtEliteWarningMessage;
  engine::Ref<engine::CanvasGroup> cgTabInfoLeagueMode;
  engine::Ref<engine::Text> txtLeagueWarningMessage;

  static constexpr const char* kEliteUnlockSeq = "EliteModeUnlockSeq";
  static constexpr const char* kLeagueUnlockSeq = "LeagueModeUnlockSeq";

  void RefreshData();
  void Button_SelectPlaylist_CareerMode() { Select(CategoryKind::Career); }
  void Button_SelectPlaylist_EliteMode() { Select(CategoryKind::Elite); }
  void Button_SelectPlaylist_LeagueMode() { Select(CategoryKind::League); }
  // The locked-category pop-up's continue: the career tab and a new career category, no reset.
  void SetCareerMode();
  void SetAsSelected(GameCategoryTabEntry& entry);
  void SetAsNoSelected(GameCategoryTabEntry& entry);
  // Selects the tab of this kind and deselects the others (visual only).
  void ShowSelected(CategoryKind kind);

  // The warning text for a locked current category, or empty (tests).
  static std::string WarningText(CategoryKind current, const LockInputs& in);

 private:
  void Select(CategoryKind kind);
  void PlayUnlock(const char* id, engine::GameObject* lockObject, engine::UiImage* lockIcon, engine::UiImage* icon,
                  engine::Text* label);
  void ShowWarningMessage(engine::CanvasGroup* group);
  int InstanceTweenId() const;
};

}  // namespace game
