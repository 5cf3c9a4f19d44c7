// The real boot scene on a new installation: the age gate, then the consent dialog, then the
// managers that wait for consent and the main scene; and the answers across restarts, given as
// a player gives them (keys and clicks).
#include <gtest/gtest.h>

#include <optional>

#include "engine/app/app.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/platform/prefs.h"
#include "engine/platform/settings.h"
#include "engine/ui/ui.h"
#include "game/core/manager_initialization.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/ui_coppa.h"
#include "game/services/cmp_launcher.h"
#include "game/services/manager_analytics.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

class StartupConsentE2e : public race_e2e::RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    presetStartupAnswers_ = false;  // a new player
  }
  // Starts the engine (again) on the same data folder and loads the boot scene.
  void Launch() {
    if (started_) {
      engine::App::Shutdown();
      engine::Settings::Main().Clear();
      engine::Time::Reset();
      started_ = false;
    }
    keyboard_.reset();  // devices end with the engine
    StartEngine();
    ChooseScreens();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  }
  static sdk::ConsentSdk* Sdk() {
    return CMPLauncher::Instance() ? CMPLauncher::Instance()->consentSdk.get() : nullptr;
  }
  static bool DialogUp() { return Sdk() && Sdk()->dialog(); }
  static bool InRace() { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }
  // Steps to the main scene, noting whether the age gate or the dialog showed on the way.
  bool RunToTheRace(bool& gateShown, bool& dialogShown) {
    return StepUntil(
        [&] {
          gateShown = gateShown ||
                      (ManagerInitialization::Instance() && bool(ManagerInitialization::Instance()->coppaInstance));
          dialogShown = dialogShown || DialogUp();
          return InRace();
        },
        60 * 60);
  }
  void Click(glm::vec2 at) {
    engine::UiInput::MouseMove(at);
    engine::UiInput::MouseDown(engine::PointerButton::Left, at);
    Step();
    engine::UiInput::MouseUp(engine::PointerButton::Left, at);
    Step();
  }
  std::optional<engine::ScriptedDevice> keyboard_;
};

TEST_F(StartupConsentE2e, TheAgeGateShowsOnceAndTheConsentDialogUntilAcceptAll) {
  // First start: the age gate, accepted with Space.
  Launch();
  ASSERT_TRUE(StepUntil([] { return bool(ManagerInitialization::Instance()->coppaInstance); }, 60 * 20));
  EXPECT_FALSE(log_.Mentions("No age-gate screen set"));
  EXPECT_FALSE(DialogUp()) << "consent comes after the age gate";
  Step(3);
  testing_support::TapKey(keyboard_, SDLK_SPACE, [this] { Step(); });

  // Then the consent dialog, before the managers that wait for it; denied with a click.
  ASSERT_TRUE(StepUntil(DialogUp, 120));
  EXPECT_FALSE(log_.Mentions("No consent launcher set"));
  ASSERT_TRUE(ManagerAnalytics::Instance());
  EXPECT_FALSE(ManagerAnalytics::Instance()->amplitudeReady()) << "analytics waits for the answer";
  Step(3);
  engine::Transform* deny = Sdk()->dialog()->transform().Find("Panel/DenyAll");
  ASSERT_TRUE(deny);
  Click(deny->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect().center());
  bool gate = false, dialog = false;
  ASSERT_TRUE(RunToTheRace(gate, dialog));
  EXPECT_EQ(engine::Prefs().GetInt("KT1_0COPPA_ACCEPTED"), 1);
  EXPECT_EQ(engine::Prefs().GetString("KT1_0CMP_RESPONSE_KEY"), "Granular");
  EXPECT_TRUE(ManagerAnalytics::Instance()->amplitudeReady());
  EXPECT_TRUE(ManagerAnalytics::Instance()->serviceA()->installationId().empty()) << "no consent, no id";

  // Second start: no age gate; the dialog again (the answer was not accept-all), Enter accepts all.
  Launch();
  ASSERT_TRUE(StepUntil(DialogUp, 60 * 20));
  EXPECT_FALSE(ManagerInitialization::Instance()->coppaInstance);
  Step(3);
  testing_support::TapKey(keyboard_, SDLK_RETURN, [this] { Step(); });
  gate = dialog = false;
  ASSERT_TRUE(RunToTheRace(gate, dialog));
  EXPECT_FALSE(gate);
  EXPECT_EQ(engine::Prefs().GetString("KT1_0CMP_RESPONSE_KEY"), "AcceptAll");
  EXPECT_FALSE(ManagerAnalytics::Instance()->serviceA()->installationId().empty()) << "consent: the id";

  // Third start: neither.
  Launch();
  gate = dialog = false;
  ASSERT_TRUE(RunToTheRace(gate, dialog));
  EXPECT_FALSE(gate);
  EXPECT_FALSE(dialog);
}

}  // namespace
