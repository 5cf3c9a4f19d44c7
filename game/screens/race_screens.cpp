/*
 * Opens the loading, download-failed and main menu screens for the race through the UISystem
 * navigator. Each method asks Navigator() for the system and returns the task of the screen
 * switch. ConnectRaceScreens puts one shared object into RaceServices, where the race reaches
 * these methods.
 */
#include "game/screens/race_screens.h"

#include "engine/core/log.h"
#include "game/screens/small_screens.h"
#include "game/screens/ui_main_menu.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// The screen name serves only the log line. Callers turn a null result into a completed task, so
// code awaiting the switch carries on and the log is the only sign of the failure.
UI::UISystem* Navigator(const char* screen) {
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui) engine::Log::Error("[UI] The switch to {0} fails: there is no UISystem", screen);
  return ui;
}
}  // namespace

engine::Task<void> NavigatorRaceScreens::Loading() {
  UI::UISystem* ui = Navigator("UILoading");
  if (!ui) return engine::Task<void>::CompletedTask();
  return ui->SetScreen<UILoading>();
}

engine::Task<void> NavigatorRaceScreens::DownloadFailed(std::function<void()> retry, std::function<void()> back) {
  UI::UISystem* ui = Navigator("UIDownloadFailed");
  if (!ui) return engine::Task<void>::CompletedTask();
  // Both callbacks have the same type, so swapping them would still compile; keep retry before
  // back. Without a UISystem neither is called.
  return ui->SetScreen<UIDownloadFailed>(UI::BackAction(std::move(retry)), UI::BackAction(std::move(back)));
}

engine::Task<void> NavigatorRaceScreens::MainMenu() {
  UI::UISystem* ui = Navigator("UIMainMenu");
  if (!ui) return engine::Task<void>::CompletedTask();
  return ui->SetScreen<UIMainMenu>();
}

void ConnectRaceScreens() {
  // Static because RaceServices keeps its address after this function returns.
  static NavigatorRaceScreens screens;
  RaceServices& race = RaceServices::Get();
  if (!race.screens) race.screens = &screens;
}

}  // namespace game
