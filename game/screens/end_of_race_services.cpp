#include "game/screens/end_of_race_services.h"

#include "engine/core/log.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_garage.h"
#include "game/screens/ui_results.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
void NotBuilt(const char* screen) {
  engine::Log::Error("[UI] The switch to {0} fails: that screen is not built yet", screen);
}
}  // namespace

EndOfRaceServices& EndOfRaceServices::Get() {
  static EndOfRaceServices services;
  return services;
}

void EndOfRaceServices::Open(const EndScreenRequest& r) const {
  if (open) {
    open(r);
    return;
  }
  UI::UISystem* ui = UI::UISystem::Instance();
  switch (r.screen) {
    case EndScreen::None:
      return;
    case EndScreen::ResultsWin:
      if (ui)
        TaskTools::Forget(ui->SetScreen<UIResultsWin>());
      else
        NotBuilt("UIResultsWin");
      return;
    // The progress popups lead to the win results.
    case EndScreen::NextMotorbike:
    case EndScreen::NextMap: {
      NotBuilt(EndScreenName(r.screen));
      EndScreenRequest next;
      next.screen = EndScreen::ResultsWin;
      Open(next);
      return;
    }
    // The unlock popups lead to the garage (vehicle) or the main menu (map).
    case EndScreen::UnlockMotorbike:
    case EndScreen::UnlockMap: {
      NotBuilt(EndScreenName(r.screen));
      EndScreenRequest next;
      next.screen = r.screen == EndScreen::UnlockMotorbike ? EndScreen::Garage : EndScreen::MainMenu;
      next.vehicleId = r.vehicleId;
      Open(next);
      return;
    }
    case EndScreen::RateUs:
      NotBuilt("UIRateUs");
      if (r.then) r.then();
      return;
    case EndScreen::MainMenu:
      TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
      return;
    case EndScreen::Garage:
      if (ui)
        TaskTools::Forget(ui->SetScreen<UIGarage>(r.vehicleId));
      else
        NotBuilt("UIGarage");
      return;
  }
}

void EndOfRaceServices::OpenRaceHud() const {
  if (openRaceHud) {
    openRaceHud();
    return;
  }
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIGameplay>(false));
}

}  // namespace game
