/*
 * Decides what the category tabs show on a refresh and carries out a tab press. RefreshData reads
 * the lock inputs once and from them sets the lock objects, starts an unlock animation or shows a
 * warning; Select changes the current category and resets the race. The animations are shared
 * state found by id: two fixed strings for the unlock sequences and a number per instance for the
 * warning. Their kill handlers restore or hide what they animated, so an old sequence must be
 * killed before new colours or visibility are set.
 */
#include "game/screens/category_tabs.h"

#include <memory>

#include "engine/anim/tween.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/menu_links.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_main_menu.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Career and Bonus both leave the switch and get a CareerMode, so asking for Bonus here does not
// make a bonus category.
std::shared_ptr<GameCategory> NewCategory(CategoryKind kind) {
  switch (kind) {
    case CategoryKind::Elite:
      return std::make_shared<EliteMode>();
    case CategoryKind::League:
      return std::make_shared<LeagueMode>();
    case CategoryKind::Career:
    case CategoryKind::Bonus:
      break;
  }
  return std::make_shared<CareerMode>();
}

void SetScale(engine::Component* c, float s) {
  if (c) c->transform().localScale = glm::vec3(s, s, 1.f);
}
}  // namespace

// Keeps the low 31 bits, so the tween id is never negative: 0x80000005 becomes 5.
int GameCategoryTab::InstanceTweenId() const { return int(InstanceId() & 0x7fffffff); }

// Empty means nothing to warn about: the kind is neither elite nor league, or StageToFinish gives
// 0. A stage of 7 gives "Finish career stage 7 to continue".
std::string GameCategoryTab::WarningText(CategoryKind current, const LockInputs& in) {
  if (current != CategoryKind::Elite && current != CategoryKind::League) return {};
  const int stage = StageToFinish(current, in);
  if (stage == 0) return {};
  return "Finish career stage " + std::to_string(stage) + " to continue";
}

void GameCategoryTab::RefreshData() {
  // Killed before anything is read: the kill handlers put the icon and label colours back, and
  // PlayUnlock takes the colours it finds as the ones to return to.
  engine::Tweens::Kill(kEliteUnlockSeq);
  engine::Tweens::Kill(kLeagueUnlockSeq);
  const LockInputs in = CurrentLockInputs();
  const CategoryKind current = CurrentCategoryKind();
  const bool eliteLocked = EliteLocked(in);
  const bool leagueLocked = LeagueLocked(in);

  // The animation needs three things together: unlocked, not the current category, and the level
  // index exactly at the unlock level. With an unlock level of 10 it can play at 10, while at 11
  // the lock object is simply hidden.
  if (eliteLocked || current == CategoryKind::Elite || in.levelIndex != in.eliteUnlockLevel)
    SetActiveIfChanged(goLockEliteMode.get(), eliteLocked);
  else
    PlayUnlock(kEliteUnlockSeq, goLockEliteMode.get(), lockEliteIcon.get(), eliteIcon.get(), eliteModeText.get());

  if (current == CategoryKind::League || leagueLocked || in.levelIndex != in.leagueUnlockLevel)
    SetActiveIfChanged(goLockLeagueMode.get(), leagueLocked);
  else
    PlayUnlock(kLeagueUnlockSeq, goLockLeagueMode.get(), lockLeagueIcon.get(), leagueIcon.get(), leagueModeText.get());

  if (!CurrentCategory()) return;
  const std::string warning = WarningText(current, in);
  if (warning.empty()) return;
  // A non-empty warning means elite or league, so the else branch is league.
  if (current == CategoryKind::Elite) {
    if (txtEliteWarningMessage) txtEliteWarningMessage->text = warning;
    ShowWarningMessage(cgTabInfoEliteMode.get());
  } else {
    if (txtLeagueWarningMessage) txtLeagueWarningMessage->text = warning;
    ShowWarningMessage(cgTabInfoLeagueMode.get());
  }
}

void GameCategoryTab::PlayUnlock(const char* id, engine::GameObject* lockObject, engine::UiImage* lockIcon,
                                 engine::UiImage* icon, engine::Text* label) {
  const engine::Color iconColor = icon ? icon->color : engine::Color::White();
  const engine::Color labelColor = label ? label->color : engine::Color::White();
  SetActiveIfChanged(lockObject, true);
  engine::Ref<engine::UiImage> lockRef(lockIcon), iconRef(icon);
  engine::Ref<engine::Text> labelRef(label);
  auto toVec = [](engine::Color c) { return glm::vec4(c.r, c.g, c.b, c.a); };
  auto toColor = [](glm::vec4 v) { return engine::Color(v.x, v.y, v.z, v.w); };
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(std::string(id));
  // Killed part way (menu re-entry, tab press): the icon and label go back to how they were.
  seq.OnKill([iconRef, labelRef, iconColor, labelColor] {
    SetScale(iconRef.get(), 1.f);
    if (iconRef) iconRef->color = iconColor;
    if (labelRef) labelRef->color = labelColor;
  });
  seq.SetDelay(0.5f);
  const float lockT = lockAnimDuration, iconT = iconScaleAnimDuration;
  if (lockRef) {
    seq.Append(engine::TweenFromTo([lockRef](float s) { SetScale(lockRef.get(), s); }, 1.f, 3.f, lockT));
    seq.Join(engine::TweenFromTo(
        [lockRef](float a) {
          if (lockRef) lockRef->color.a = a;
        },
        1.f, 0.f, lockT));
  } else {
    // Without a lock icon an equal pause takes its place, so the icon part starts at the same
    // moment either way.
    seq.AppendInterval(lockT);
  }
  const glm::vec4 white(1.f);
  auto iconColorSet = [iconRef, toColor](glm::vec4 v) {
    if (iconRef) iconRef->color = toColor(v);
  };
  auto labelColorSet = [labelRef, toColor](glm::vec4 v) {
    if (labelRef) labelRef->color = toColor(v);
  };
  // InBack first pulls the scale slightly below 1 before it grows to 3.
  seq.Append(engine::TweenFromTo([iconRef](float s) { SetScale(iconRef.get(), s); }, 1.f, 3.f, iconT)
                 .SetEase(engine::Ease::InBack));
  seq.Join(engine::TweenFromTo(iconColorSet, toVec(iconColor), white, iconT).SetEase(engine::Ease::InQuart));
  seq.Join(engine::TweenFromTo(labelColorSet, toVec(labelColor), white, iconT).SetEase(engine::Ease::InQuart));
  seq.Append(engine::TweenFromTo([iconRef](float s) { SetScale(iconRef.get(), s); }, 3.f, 1.f, iconT)
                 .SetEase(engine::Ease::OutQuart));
  seq.Join(engine::TweenFromTo(iconColorSet, white, toVec(iconColor), iconT).SetEase(engine::Ease::OutQuart));
  seq.Join(engine::TweenFromTo(labelColorSet, white, toVec(labelColor), iconT).SetEase(engine::Ease::OutQuart));
  seq.SetUpdate(true);
}

void GameCategoryTab::ShowWarningMessage(engine::CanvasGroup* group) {
  // The kill must precede the activation below: the old sequence's handler deactivates its group,
  // which may be this same one, and would hide the new message. The id is shared by both warnings,
  // so starting one ends the other, and a null group still ends the old message.
  engine::Tweens::Kill(InstanceTweenId());
  if (!group) return;
  group->alpha = 0.f;
  SetActiveIfChanged(group->gameObject(), true);
  engine::Ref<engine::CanvasGroup> ref(group);
  auto setAlpha = [ref](float a) {
    if (ref) ref->alpha = a;
  };
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(InstanceTweenId());
  seq.OnKill([ref] {
    if (ref) SetActiveIfChanged(ref->gameObject(), false);
  });
  // 0.4 s in, 3 s held and 0.4 s out: 3.8 s in all.
  seq.Append(engine::TweenFromTo(setAlpha, 0.f, 1.f, 0.4f));
  seq.AppendInterval(3.f);
  seq.Append(engine::TweenFromTo(setAlpha, 1.f, 0.f, 0.4f));
  seq.SetUpdate(true);
}

void GameCategoryTab::SetAsSelected(GameCategoryTabEntry& entry) {
  for (auto& go : entry.selectedObjects) SetActiveIfChanged(go.get(), true);
  for (auto& g : entry.objectsToChangeColor)
    if (g.graphic) g.graphic->color = g.selectedColor;
}

void GameCategoryTab::SetAsNoSelected(GameCategoryTabEntry& entry) {
  for (auto& go : entry.selectedObjects) SetActiveIfChanged(go.get(), false);
  for (auto& g : entry.objectsToChangeColor)
    if (g.graphic) g.graphic->color = g.noSelectedColor;
}

// Deselects before it selects, so an object listed in two entries ends up in its selected state. A
// kind with no tab, such as Bonus, leaves all three deselected.
void GameCategoryTab::ShowSelected(CategoryKind kind) {
  GameCategoryTabEntry* entries[] = {&careerTabEntry, &eliteTabEntry, &leagueTabEntry};
  const CategoryKind kinds[] = {CategoryKind::Career, CategoryKind::Elite, CategoryKind::League};
  for (int i = 0; i < 3; ++i)
    if (kinds[i] != kind) SetAsNoSelected(*entries[i]);
  for (int i = 0; i < 3; ++i)
    if (kinds[i] == kind) SetAsSelected(*entries[i]);
}

// Makes a new CareerMode even when career is current already, and plays no click. The tab changes
// its look even without a ManagerGameplay.
void GameCategoryTab::SetCareerMode() {
  ShowSelected(CategoryKind::Career);
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->SetCurrentGameCategory(std::make_shared<CareerMode>());
}

void GameCategoryTab::Select(CategoryKind kind) {
  hooks::PlayClickSfx();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  if (!manager) return;
  if (manager->CurrentGameCategory() && KindOf(manager->CurrentGameCategory()) == kind) return;
  // The unlock sequence is killed before ShowSelected paints the tab, because its kill handler
  // writes the old icon and label colours and would otherwise overwrite the selected ones.
  if (kind == CategoryKind::Elite) engine::Tweens::Kill(kEliteUnlockSeq);
  if (kind == CategoryKind::League) engine::Tweens::Kill(kLeagueUnlockSeq);
  ShowSelected(kind);
  // The new category is in place before the reset starts. The callback captures nothing, so it
  // does not depend on this tab still existing when the reset ends.
  manager->SetCurrentGameCategory(NewCategory(kind));
  TaskTools::Forget(manager->ResetGameplay([] {
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIMainMenu>());
  }));
}

}  // namespace game
