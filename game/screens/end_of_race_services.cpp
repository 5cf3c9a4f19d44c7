/*
 * Carries out the step that follows a race: a request names a destination, and the matching screen
 * switch is started without waiting for it. A replacement function, when set, receives the whole
 * request and the built-in routing is skipped. The UI system is looked up on each call, and the
 * fallback without it depends on the destination.
 */
#include "game/screens/end_of_race_services.h"

#include "engine/core/log.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/screens/menu_links.h"
#include "game/screens/progress_popups.h"
#include "game/screens/small_screens.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_results.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
void NotBuilt(const char* screen) {
  engine::Log::Error("[UI] The switch to {0} fails: that screen is not built yet", screen);
}
}  // namespace

EndOfRaceServices& EndOfRaceServices::Get() {
  // Built on first use and shared from then on, so a link set through Get() applies to every later
  // call.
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
    case EndScreen::NextMotorbike:
      if (ui) TaskTools::Forget(ui->SetScreen<UINextMotorbike>());
      return;
    case EndScreen::NextMap:
      if (ui) TaskTools::Forget(ui->SetScreen<UINextMap>());
      return;
    case EndScreen::UnlockMotorbike:
      if (ui) TaskTools::Forget(ui->SetScreen<UIUnlockMotorbike>(r.vehicleId, r.mustShowInterstitial));
      return;
    case EndScreen::UnlockMap:
      if (ui) TaskTools::Forget(ui->SetScreen<UIUnlockMap>(r.mapIndex, r.mustShowInterstitial));
      return;
    // An empty `then` is swapped for an action that does nothing, so the pop-up is always handed
    // something callable.
    case EndScreen::RateUs:
      // The pop-up's back action is the step after it; without a screen system the flow goes on.
      if (ui)
        TaskTools::Forget(ui->SetScreen<UIRateUs>(r.then ? r.then : UI::BackAction([] {})));
      else if (r.then)
        r.then();
      return;
    case EndScreen::MainMenu:
      // Goes through the installed race screens rather than the UI system, so a replaced set also
      // decides how the main menu opens.
      TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
      return;
    case EndScreen::Garage:
      // Without a garage the race still ends somewhere: the main menu.
      if (!OpenGarageByName(r.vehicleId)) TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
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
