#pragma once
// Race markers: small components that show the race in the world and on the race HUD. They
// read the race manager, the current mode and the rider, listen to the race events, and change
// nothing outside themselves.
//
// StageDisplay (the label on the start gate, content/race/stage_indicator.json): "STAGE n" in
//   career (n = LevelIndex + 1, so the tutorial race shows stage 1), "ELITE n" in elite,
//   "<color=#C1FF32>BEST SCORE</color>\n" and the dotted best score in league, "BONUS" in a bonus
//   race, nothing without a category. It is written once the configuration is ready and again
//   on every GameReset.
//
// ObjectiveDistanceVisualizer (the objective panel of the race HUD, content/ui/objective_panel.json):
//   SetReference(mode) binds the panel to a mode (titles, which block shows) and refreshes it;
//   the texts are refreshed every second frame from the first on. Distances never show below 0
//   and counts left never below 0. In a checkpoint race, passing a checkpoint (the finish too)
//   runs the pulse: "Checkpoint c/g" and "+ t s" (t = the mode's time step, rounded halves to
//   even) fade in while the distance fades out, and the title moves on to "Checkpoint c+1/g in";
//   a new pulse kills a running one. In league the score flashes: twice with a scale to 1.25 on
//   an overtake, once with a scale to 1.75 on a booster; these may overlap, and a killed flash
//   leaves the score white at scale 1.
//   The league's subscriptions (GameReset, both overtakes, the current booster) are tokens held
//   by the panel: binding again (every entry of the HUD) replaces them, a GameReset drops them,
//   so a flash never stacks however often the HUD is entered.
//
// PoliceLights (a looping light bar): the steps' renderers are switched on one after another for
//   their times, in a loop that runs only while the race runs; stopped, the bar is dark. The
//   loop is built paused and waits for the first GameplayStatusChange(true): nothing blinks in
//   the menus before the first race. The siren follows the same rule through SetSirenPlaying,
//   which does nothing until the game has audio.
//
// DistanceTrigger (player_controller.h) marks the checkpoint and finish triggers.
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/audio/audio_source.h"
#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/race/game_mode.h"

namespace game {

class GameCategory;
class ProgressionData;

class WorldLabel;

class StageDisplay : public engine::Component {
 public:
  engine::Ref<WorldLabel> txtStage;
  // Tests: the race whose category and GameReset are read (unset: ManagerGameplay::Instance()).
  RaceEvents* race = nullptr;

  // The label for a category (null: none) and a record (null: all indices 0).
  static std::string StageText(const GameCategory* category, const ProgressionData* progression);
  void SetStage();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  RaceEvents* Race() const;
  engine::Coroutine SetStageWhenReady();
  engine::Subscription resetSubscription_;
};

class ObjectiveDistanceVisualizer : public engine::Component {
 public:
  static constexpr int framesToUpdateText = 2;

  engine::Ref<engine::Text> txtObjective;
  engine::Ref<engine::Text> txtCurrentValue;
  engine::Ref<engine::GameObject> goTitleObjectiveMode;
  engine::Ref<engine::GameObject> goLeagueMode;
  engine::Ref<engine::CanvasGroup> canvasGroup_completedCheckpoints;
  engine::Ref<engine::Text> txtCheckpointsObjective;
  engine::Ref<engine::Text> txtExtraSeconds;
  engine::Ref<engine::Text> txtScore;
  engine::Color colorScore = engine::Color(0xC1 / 255.f, 1.f, 0x32 / 255.f);

  // Tests: the race and rider the league pulses hear (unset: ManagerGameplay::Instance() and
  // PlayerController::Instance()).
  RaceEvents* race = nullptr;
  RiderEvents* rider = nullptr;

  // Binds the panel to `mode` (null: nothing shown changes, nothing is refreshed).
  void SetReference(GameMode* mode);
  void UpdateText();
  GameMode* gameMode() const { return gameMode_; }
  // How many league handlers the panel holds (0 outside league and after a GameReset).
  size_t LeagueSubscriptionCount() const { return leagueSubscriptions_.Size(); }
  // The tween id of this panel's pulses.
  int TweenId() const { return static_cast<int>(InstanceId() & 0x7fffffff); }

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void CheckpointPulse(int current, int goal, float timeStep);
  void LeagueReset();
  void ScorePulse(int flashes, float scale);

  GameMode* gameMode_ = nullptr;
  int counter_ = 0;
  int previousCheckpointValue_ = 0;
  engine::SubscriptionSet leagueSubscriptions_;
};

class PoliceLights : public engine::Component {
 public:
  struct LightStep {
    engine::Ref<engine::Renderer> light;
    float time = 0.1f;
  };
  static constexpr const char* kSequenceId = "PoliceLightsSeq";

  std::vector<LightStep> lightSteps;
  // Tests: the race whose GameplayStatusChange is heard (unset: ManagerGameplay::Instance()).
  RaceEvents* race = nullptr;

  void OnGameplayStatusChange(bool running);
  bool LightsPlaying() const { return lightSeq_.IsPlaying(); }
  bool HasSequence() const { return lightSeq_.IsActive(); }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void BuildSequence();
  void LightsOff();
  // The siren: a looping source on this object, routed to the sound group, played while the race
  // runs and paused while it stops (only when the audio manager exists).
  static constexpr const char* kSirenClip = "audio/race/police_siren";
  void SetSirenPlaying(bool playing);

  engine::Sequence lightSeq_;
  engine::Subscription statusSubscription_;
  engine::Ref<engine::AudioSource> siren_;
};

}  // namespace game
