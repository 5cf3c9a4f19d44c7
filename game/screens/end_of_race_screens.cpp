/*
 * Opens three race screens through the UI system and makes this set the one the race uses. Each
 * opener looks the UI system up at the moment of the call, so a missing one ends in a logged error
 * and an already finished task, and whoever awaits the switch can carry on. The component types
 * are registered before the set is installed.
 */
#include "game/screens/end_of_race_screens.h"

#include "engine/core/log.h"
#include "game/screens/selection_outline.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
engine::Task<void> NoNavigator(const char* screen) {
  engine::Log::Error("[UI] The switch to {0} fails: there is no screen navigator", screen);
  return engine::Task<void>::CompletedTask();
}
}  // namespace

EndOfRaceScreens& EndOfRaceScreens::Shared() {
  static EndOfRaceScreens screens;
  return screens;
}

engine::Task<void> EndOfRaceScreens::Win(bool justCompletedTutorial) {
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui ? ui->SetScreen<UIWin>(justCompletedTutorial) : NoNavigator("UIWin");
}

engine::Task<void> EndOfRaceScreens::TimeUp() {
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui ? ui->SetScreen<UITimeUp>() : NoNavigator("UITimeUp");
}

engine::Task<void> EndOfRaceScreens::LeagueContinue() {
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui ? ui->SetScreen<UILeagueContinue>() : NoNavigator("UILeagueContinue");
}

void RegisterEndOfRaceTypes() {
  engine::Reflect::Component<SelectionOutline>("SelectionOutline").Field("outline", &SelectionOutline::outline);
  RegisterTimeUpTypes();
  RegisterResultsTypes();
  // These screens extend the navigator's: they take its place, never a test's own.
  auto& race = RaceServices::Get();
  // The cast also matches EndOfRaceScreens, which derives from the navigator's set, so a second
  // registration just stores the same pointer again.
  if (!race.screens || dynamic_cast<NavigatorRaceScreens*>(race.screens)) race.screens = &EndOfRaceScreens::Shared();
}

}  // namespace game
