#pragma once
// The race manager: the one component of the main scene that owns the race.
//
// ManagerGameplay brings the main scene up, chooses each level and its mode, runs the race step,
// starts, stops and resurrects the race, resets it between runs, and raises the three race
// events (GameReset, PlayerResurrect, GameplayStatusChange) the rider, the input, the modes, the
// HUD and the world hear.
//
// The rider (PlayerController::Instance(), connected on the manager's first frame by ConnectRider)
// is handed this manager as its RaceEvents and never reaches back for it: the manager hears the
// rider's onCrash and stops the race, so a crash runs in the rider's order (count, stop, physics
// reset, blink). Connecting a rider again, or another one, drops the earlier link first.
//
// Start (once, on the first frame, as an asynchronous sequence): the world camera off; loading
// screen; from then on every screen change is reported (OnScreenChange); wait for the
// configuration; the category (LeagueMode in league-only games, else CareerMode); the play-date
// stamp and FtueCompleted (= leagueModeOnly or its value; the setter always raises
// OnFTUECompleted); the trigger and coin templates and the start gate at (0, 0, 36), shown only
// once the tutorial is done; the first level choice; the stage indicator; traffic reset; the
// rider's Init; the road's Init (false: error log, download-failed screen with a retry that
// rebuilds the road and the ambience, turns the world camera on and opens the main menu);
// ambience; the world camera on; the main menu.
//
// Race step, every frame, only while GameplayEnabled, PlayerInputEnabled and a mode exists:
// GameTime += scaled dt; the mode's step; Win first (stop, LevelComplete, local save, WinStep),
// else Lose (log "Nivel fallido", stop, LoseStep). Both stop the race first, so one result is
// handled once. GameplayStatusChange is raised after GameplayEnabled has its new value, and only
// when it changed.
//
// Level choice (RefreshLevelData): a due bonus race (tutorial done, n = bonusLevelCount > 0,
// LevelIndex % n == 0, BonusLevelIndex < LevelIndex) turns a career category (not right after the
// tutorial) into a bonus one; a bonus category with nothing due goes back to career; then the
// category's level, the difficulty by id (else the first), a random time of day from it, and the
// mode for the level's objective. An unknown objective, a missing difficulty or an empty
// time-of-day list are logged and fall back (a time trial, the first difficulty, no time of day):
// a race always has a mode that can end.
//
// Reset (ResetGameplay): one at a time (a call during a reset is dropped, its callback never
// runs). Loading screen, GameTime 0, the race stopped, a new level choice, rider and traffic
// reset, the road rebuilt, unused content released; rebuilt: gate, ambience, TotalPlays + 1, the
// callback, GameReset. Not rebuilt: error log, the download-failed screen whose retry runs the
// same reset again. The in-progress flag is cleared on every exit, also when a step throws, so a
// bad level never locks the resets.
//
// The road, the ambience and content unloading are reached through `links`, which default to
// WorldGenerator::Instance() (no road generator: no road, so a start or reset fails),
// ManagerAmbience::Instance() (none: no ambience); unloading is the engine's release of
// unreferenced content (engine::Content::UnloadUnusedAsync), set when the manager wakes.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/content_refs.h"
#include "game/race/game_category.h"
#include "game/race/game_mode.h"
#include "game/race/gameplay_input_controller.h"

namespace game {

class ProgressionData;
class DistanceTrigger;
class BonusCoin;
class PlayerController;

struct GameplayLinks {
  // WorldGenerator::Init and ResetWorldGenerator. Unset: WorldGenerator::Instance(); false without one.
  std::function<engine::Task<bool>()> initWorld;
  std::function<engine::Task<bool>()> resetWorld;
  // ManagerAmbience::ResetAmbience. Unset: nothing.
  std::function<engine::Task<void>()> resetAmbience;
  // The engine's release of content nothing references (set on Awake unless a test set it).
  std::function<engine::Task<void>()> unloadUnused;
  // GameConfig::TotalPlays += 1. Unset: the stored preference.
  std::function<void()> countPlay;
  // ManagerAnalytics::LogEvent of "screen_change". Unset: the race's AnalyticsLink (empty: there
  // is no analytics manager).
  std::function<void(const struct AnalyticsEvent&)> logScreenChange;
  // ManagerAudio::PlaySound. Unset: the audio manager's, when it exists.
  std::function<void(const AudioClipRef&)> playSound;
};

// One "admob_callback": an ad's reported paid value with the race context it was shown in.
// level_difficulty is the difficulty's id and objective the level's objective; an empty text is
// a missing value.
struct AdPaidRecord {
  std::string adType, current_screen, game_mode, level_id, level_difficulty, objective;
  int64_t valueMicros = 0;
  std::string currencyCode;
};

// The ads manager's paid-value reports as the race manager hears them.
struct GameplayAdsLinks {
  using OnPaid = std::function<void(const std::string& adType, int64_t valueMicros, const std::string& currencyCode)>;
  // Hooks `onPaid` to the ads manager's configuration events, so it hears every banner and ad
  // configured from then on; the subscriptions end the hook. Unset: there is no ads manager.
  std::function<engine::SubscriptionSet(OnPaid onPaid)> subscribePaid;
  // ManagerAnalytics::LogEvent of "admob_callback". Unset: there is no analytics manager.
  std::function<void(const AdPaidRecord&)> logAdmobCallback;
};

class ManagerGameplay : public engine::Component, public RaceEvents, public GameplayInputEvents {
 public:
  static ManagerGameplay* Instance() { return instance_; }
  static constexpr float kRoadSize = 5.f;

  // ------------------------------------------------------------------ scene
  PrefabRef finishTriggerReference;
  PrefabRef checkpointTriggerReference;
  PrefabRef startGateReference;
  PrefabRef initialCheckpointStageIndicatorReference;
  PrefabRef blackVeilReference;
  PrefabRef bonusCoinReference;
  AudioClipRef clipScreenChangeSfx;
  // The rider's world camera object: off from the start until the main scene is ready.
  engine::Ref<engine::GameObject> worldCamera;
  // Tests and tools: the start sequence waits for a call of RunStart instead of the first frame.
  bool startOnFirstFrame = true;

  GameplayLinks links;
  static inline GameplayAdsLinks adsLinks;

  // ------------------------------------------------------------------ events
  engine::Event<> gameReset;
  engine::Event<> playerResurrect;
  engine::Event<bool> gameplayStatusChange;
  engine::Event<>& GameReset() override { return gameReset; }
  engine::Event<>& PlayerResurrect() override { return playerResurrect; }
  engine::Event<bool>& GameplayStatusChange() override { return gameplayStatusChange; }

  // ------------------------------------------------------------------ reading
  ProgressionData* progressionData = nullptr;
  const LevelData* CurrentLevelData() const { return currentLevelData_.get(); }
  const DifficultyData* CurrentDifficultyData() const { return hasDifficulty_ ? &currentDifficulty_ : nullptr; }
  const std::string& CurrentTimeOfDay() const { return currentTimeOfDay_; }
  GameMode* CurrentGameMode() const { return currentGameMode_.get(); }
  GameCategory* CurrentGameCategory() const override { return currentGameCategory_.get(); }
  // Replaces the category object; nothing else happens until the next level choice.
  void SetCurrentGameCategory(std::shared_ptr<GameCategory> category) { currentGameCategory_ = std::move(category); }
  bool GameplayEnabled() const { return gameplayEnabled_; }
  float GameTime() const { return gameTime_; }
  bool ResettingGameplay() const { return resettingGameplay_; }
  bool Started() const { return started_; }
  engine::GameObject* StartGate() const { return goInstancedGoal_.get(); }
  DistanceTrigger* FinishTrigger() const { return finishTrigger_.get(); }
  DistanceTrigger* CheckpointTrigger() const { return checkpointTrigger_.get(); }
  BonusCoin* BonusCoinTemplate() const { return bonusCoin_.get(); }

  // ------------------------------------------------------------------ operations
  // Rides `rider` (null: none) in this race: it is handed this manager's events, and its crash
  // stops the race. Replaces the rider connected before.
  void ConnectRider(PlayerController* rider);
  void StartGameplay(bool minVelocityProgression);
  void StopGameplay();
  void ResurrectPlayer();
  engine::Task<void> ResetGameplay(std::function<void()> resetCallback);
  void WinCondition();
  void LoseCondition();
  // One race step with the scaled frame time (Update runs it).
  void RaceStep(float deltaTime);
  // The main-scene start sequence (the first frame runs it unless startOnFirstFrame is off).
  engine::Task<void> RunStart();
  engine::Task<void> RetryAsyncManagersInit();
  // UISystem::ScreenChange, heard from the start sequence's first switch on: "screen_change" and
  // the screen-change sound, each only when its manager exists.
  void OnScreenChange();
  // An ad's paid value (heard from the ads manager from the start on): "admob_callback".
  void OnAdPaid(const std::string& adType, int64_t valueMicros, const std::string& currencyCode);

  bool IsBonusEnabled() const;
  void RefreshLevelData();
  void SetGameMode();
  // Replaces the mode (the old one's Destroy runs first).
  void ReplaceGameMode(std::unique_ptr<GameMode> mode);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline ManagerGameplay* instance_ = nullptr;

  void SetGameplayEnabled(bool enabled);
  engine::Task<bool> InitWorld();
  engine::Task<bool> ResetWorld();
  engine::Task<void> ResetAmbience();
  engine::Task<void> LoadTemplate(const PrefabRef& ref, engine::AsyncHandle<engine::Ref<engine::GameObject>>& handle);
  engine::GameObject* Spawn(const PrefabRef& ref) const;
  void ShowStartGate();
  engine::Transform* TemplateHolder();

  std::shared_ptr<const LevelData> currentLevelData_;
  DifficultyData currentDifficulty_;
  bool hasDifficulty_ = false;
  std::string currentTimeOfDay_;
  std::unique_ptr<GameMode> currentGameMode_;
  std::shared_ptr<GameCategory> currentGameCategory_;
  bool gameplayEnabled_ = false;
  float gameTime_ = 0.f;
  bool resettingGameplay_ = false;
  bool started_ = false;
  bool duplicate_ = false;
  engine::SubscriptionSet adsSubscriptions_;

  engine::Ref<engine::GameObject> templateHolder_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> finishTriggerHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> checkpointTriggerHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> startGateHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> stageIndicatorHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> blackVeilHandle_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> bonusCoinHandle_;
  engine::Ref<DistanceTrigger> finishTrigger_;
  engine::Ref<DistanceTrigger> checkpointTrigger_;
  engine::Ref<BonusCoin> bonusCoin_;
  engine::Ref<engine::GameObject> goInstancedGoal_;
  engine::Ref<engine::GameObject> blackVeilInstance_;
  engine::Ref<PlayerController> rider_;
  engine::Subscription riderCrashSubscription_;
  engine::Subscription screenChangeSubscription_;
};

}  // namespace game
