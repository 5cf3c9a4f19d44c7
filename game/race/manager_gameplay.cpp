/*
 * Runs the race scene from loading to result. Awake publishes the instance and the hooks the world
 * reads, and Start launches RunStart, which loads templates, chooses a level, builds the road and
 * opens the main menu. RefreshLevelData settles category, level, difficulty and time of day in
 * that order and ends by building the matching game mode; ResetGameplay repeats this for another
 * race. While gameplayEnabled_ is set and player input is on, RaceStep advances the mode and turns
 * its verdict into a win or a loss. A road that cannot be built leads to a failure screen with a
 * retry callback.
 */
#include "game/race/manager_gameplay.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/game_config.h"
#include "game/core/manager_audio.h"
#include "game/core/progression_data.h"
#include "game/core/scope_guard.h"
#include "game/core/task_tools.h"
#include "game/race/game_modes.h"
#include "game/race/player_controller.h"
#include "game/race/race_analytics.h"
#include "game/race/vehicle_physics.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_ambience.h"
#include "game/world/manager_traffic.h"
#include "game/world/world_generator.h"
#include "game/world/world_links.h"

namespace game {

namespace {

// The download-failed screen's back action.
void BackToLoading() { TaskTools::Forget(RaceServices::Get().Screens().Loading()); }

// Missing race data gives a default setup, so callers need no null test of their own.
GameSetupControl SetupOf(const RaceData* data) { return data ? data->SetupControl() : GameSetupControl{}; }

// The engine's release of content nothing references any more (the race reset's last loading step).
engine::Task<void> UnloadUnusedContent() {
  engine::AsyncHandle<int> handle = engine::Content::UnloadUnusedAsync();
  int released = co_await handle.AsTask();
  engine::Log::Info("[GAMEPLAY] Released {0} unused content items", released);
}

// What the road and the traffic read of the race.
void ConnectWorld() {
  // The hooks ask for the current instance at each call and capture nothing. They can therefore
  // outlive this manager, and then answer with null, an empty value or false.
  auto& world = WorldLinks::Get();
  world.checkAndDownloadPacks = [](const std::vector<std::string>& ids) -> engine::Task<bool> {
    if (GameConfig* config = GameConfig::Instance()) return config->CheckAndDownloadPacks(ids);
    // Nothing can download without the configuration: content in a missing pack is not there.
    const bool none = GameConfig::CheckPacks(ids).empty();
    if (!none) engine::Log::Error("[ASSET PACK] There is no configuration to download the missing packs");
    // The answer is ready at once: true when CheckPacks lists nothing, false otherwise.
    return engine::Task<bool>::FromResult(none);
  };
  world.currentLevelData = [] {
    return ManagerGameplay::Instance() ? ManagerGameplay::Instance()->CurrentLevelData() : nullptr;
  };
  world.currentDifficultyData = [] {
    return ManagerGameplay::Instance() ? ManagerGameplay::Instance()->CurrentDifficultyData() : nullptr;
  };
  world.currentTimeOfDay = [] {
    return ManagerGameplay::Instance() ? ManagerGameplay::Instance()->CurrentTimeOfDay() : std::string();
  };
  world.currentGameCategoryName = []() -> std::optional<std::string> {
    GameCategory* c = ManagerGameplay::Instance() ? ManagerGameplay::Instance()->CurrentGameCategory() : nullptr;
    // No category is reported as nullopt, which a reader can tell apart from a category with an
    // empty name.
    if (!c) return std::nullopt;
    return c->PlayListName();
  };
  world.gameplayEnabled = [] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->GameplayEnabled(); };
  world.playerInputEnabled = [] {
    return GameplayInputController::Instance() && GameplayInputController::Instance()->PlayerInputEnabled();
  };
  world.setupCategoryEnablers = [](engine::GameObject& piece, const std::string* category) {
    std::vector<GameCategoryEnabler*> enablers;
    piece.GetComponentsInChildren(enablers, true);
    for (auto* e : enablers) e->Setup(category);
  };
  world.playerVehicleOf = [](const engine::Collider& c) -> engine::GameObject* {
    // The search goes up from the object that was hit, so a collider on a part of the bike leads
    // to the object that carries VehiclePhysics.
    auto* bike = c.gameObject() ? c.gameObject()->GetComponentInParent<VehiclePhysics>() : nullptr;
    return bike ? bike->gameObject() : nullptr;
  };
}

}  // namespace

void ManagerGameplay::Awake() {
  if (instance_ && instance_ != this) {
    // Start and OnDestroy test this flag, so an extra manager neither runs a second start sequence
    // nor tears down anything shared.
    duplicate_ = true;
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
  GameplayInputController::SetGameplayEvents(this);
  ConnectWorld();
  // A link that was set beforehand is kept; only an empty one gets the default.
  if (!links.unloadUnused) links.unloadUnused = UnloadUnusedContent;
  auto& race = RaceServices::Get();
  // The hook stays in RaceServices after this object is gone, so it reads instance_ when called
  // and gives 0 without a running mode.
  if (!race.leagueScore) {
    race.leagueScore = [] {
      GameMode* mode = instance_ ? instance_->CurrentGameMode() : nullptr;
      return mode ? mode->CurrentValue() : 0;
    };
  }
}

void ManagerGameplay::Start() {
  if (duplicate_) return;
  ConnectRider(PlayerController::Instance());
  // With the flag off the rider is still connected, but nothing is loaded and no level is chosen
  // from here.
  if (!startOnFirstFrame) return;
  TaskTools::Forget(RunStart());
}

void ManagerGameplay::Update() { RaceStep(engine::Time::deltaTime()); }

void ManagerGameplay::OnDestroy() {
  if (duplicate_) return;
  // The mode ends before the templates that its spawners test for are released.
  if (currentGameMode_) currentGameMode_->Destroy();
  currentGameMode_.reset();
  // A handle whose reference was unset or whose loading step was not reached is not valid and is
  // skipped.
  for (auto* h : {&finishTriggerHandle_, &checkpointTriggerHandle_, &startGateHandle_, &stageIndicatorHandle_,
                  &blackVeilHandle_, &bonusCoinHandle_})
    if (h->IsValid()) h->Release();
  // Compared first, so that another manager registered in the meantime stays connected; instance_
  // is treated the same way below.
  if (GameplayInputController::GameplayEvents() == this) GameplayInputController::SetGameplayEvents(nullptr);
  screenChangeSubscription_.Reset();
  ConnectRider(nullptr);
  if (instance_ == this) instance_ = nullptr;
}

// Moves the race link from the old rider to the new one. The crash subscription goes first, so the
// old rider can no longer stop this race. Null only disconnects, which is how OnDestroy uses it.
void ManagerGameplay::ConnectRider(PlayerController* rider) {
  riderCrashSubscription_.Reset();
  if (rider_ && rider_.get() != rider) rider_->ConnectRace(nullptr, false);
  rider_ = rider;
  if (!rider) return;
  // The new rider is told the current state directly, because the status event is raised only on a
  // change.
  rider->ConnectRace(this, gameplayEnabled_);
  // A crash only halts the race. It does not run the lose step, so ResurrectPlayer can carry on
  // with the same mode and clock.
  riderCrashSubscription_ = rider->onCrash.Subscribe([this] { StopGameplay(); });
}

// ------------------------------------------------------------------ start sequence

engine::Task<void> ManagerGameplay::RunStart() {
  // The steps after each wait use members without testing self, so they depend on this line tying
  // the coroutine to the object.
  co_await engine::Await::OwnedBy(this).OrReturn();
  // Needed by the retry callback, which the failure screen may call when this object no longer
  // exists.
  engine::Ref<ManagerGameplay> self(this);
  auto& race = RaceServices::Get();
  // The camera comes back on only after road and ambience are ready. After a failed start it stays
  // off until a retry succeeds.
  if (worldCamera) worldCamera->SetActive(false);
  co_await race.Screens().Loading();
  // Subscribed after the loading screen has been awaited, so that first change is neither logged
  // nor given a sound by OnScreenChange.
  screenChangeSubscription_ =
      UI::UISystem::ScreenChange.Subscribe([this](UI::BaseUIScreen*, UI::BaseUIScreen*) { OnScreenChange(); });
  if (adsLinks.subscribePaid)
    adsSubscriptions_ =
        adsLinks.subscribePaid([this](const std::string& adType, int64_t micros, const std::string& currency) {
          OnAdPaid(adType, micros, currency);
        });

  // The choice of category and levels needs the race data. There is no time limit, so the loading
  // screen stays until the data arrives.
  co_await engine::Await::Until([] { return RaceServices::Get().Data() != nullptr; });
  const GameSetupControl setup = SetupOf(race.Data());
  if (setup.leagueModeOnly)
    currentGameCategory_ = std::make_shared<LeagueMode>();
  else
    currentGameCategory_ = std::make_shared<CareerMode>();

  progressionData = race.Progression();
  if (progressionData) {
    progressionData->SetDateTime(ProgressionData::Today());
    // A league-only setup forces the flag to true; otherwise the stored value is written back
    // unchanged. ShowStartGate and IsBonusEnabled read it further down, so it has to be settled
    // first.
    progressionData->SetFtueCompleted(setup.leagueModeOnly || progressionData->FtueCompleted());
  } else {
    engine::Log::Error("[GAMEPLAY] There is no progression record; the race starts on defaults");
  }

  // The templates load one after another. If one fails, its component pointer stays null and the
  // spawners made in SetGameMode return null for it.
  co_await LoadTemplate(finishTriggerReference, finishTriggerHandle_);
  if (auto go = finishTriggerHandle_.Result()) finishTrigger_ = go->GetComponent<DistanceTrigger>();
  co_await LoadTemplate(checkpointTriggerReference, checkpointTriggerHandle_);
  if (auto go = checkpointTriggerHandle_.Result()) checkpointTrigger_ = go->GetComponent<DistanceTrigger>();

  if (startGateReference.RuntimeKeyIsValid()) {
    startGateHandle_ = engine::Content::InstantiateAsync(startGateReference.Key());
    co_await startGateHandle_.AsTask();
    if (auto gate = startGateHandle_.Result()) {
      gate->transform().SetPosition({0.f, 0.f, 36.f});
      // glm takes w first, so this is the identity rotation.
      gate->transform().SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
      goInstancedGoal_ = gate.get();
      ShowStartGate();
    }
  }

  // Banner layout: the backdrop exists only while a banner is shown.
  if (setup.adsEnabled && race.Data() && race.Data()->BannerEnabled() && blackVeilReference.RuntimeKeyIsValid()) {
    // The backdrop is made as a child of the UI, so without a UI system there is none.
    if (UI::UISystem* ui = UI::UISystem::Instance()) {
      blackVeilHandle_ = engine::Content::InstantiateAsync(blackVeilReference.Key(), &ui->transform());
      co_await blackVeilHandle_.AsTask();
      if (auto veil = blackVeilHandle_.Result()) blackVeilInstance_ = veil.get();
    }
  }

  co_await LoadTemplate(bonusCoinReference, bonusCoinHandle_);
  if (auto go = bonusCoinHandle_.Result()) bonusCoin_ = go->GetComponent<BonusCoin>();

  // Must come before the road is built, because the world hooks hand out the level, difficulty and
  // time of day chosen here.
  RefreshLevelData();

  // The indicator is attached to the gate and is left out when the gate did not load.
  if (goInstancedGoal_ && initialCheckpointStageIndicatorReference.RuntimeKeyIsValid()) {
    stageIndicatorHandle_ = engine::Content::InstantiateAsync(initialCheckpointStageIndicatorReference.Key(),
                                                              &goInstancedGoal_->transform());
    co_await stageIndicatorHandle_.AsTask();
  }

  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->ResetTraffic();
  if (PlayerController::Instance()) co_await PlayerController::Instance()->Init();

  bool worldReady = co_await InitWorld();
  if (!worldReady) {
    engine::Log::Error("[ASSET PACK] Failed to initialize World Generator with initial environments. I'm sad");
    // The retry goes to RetryAsyncManagersInit and not back to RunStart, so templates are not
    // loaded and events not subscribed a second time.
    std::function<void()> retry = [self] {
      if (self) TaskTools::Forget(self->RetryAsyncManagersInit());
    };
    engine::Task<void> failedScreen = race.Screens().DownloadFailed(std::move(retry), BackToLoading);
    co_await failedScreen;
    co_return;
  }
  co_await ResetAmbience();
  started_ = true;
  engine::Log::Info("[GAMEPLAY] The main scene is ready");
  if (worldCamera) worldCamera->SetActive(true);
  co_await race.Screens().MainMenu();
}

// Finishes a start that failed at the road: it resets the road and then repeats the closing steps
// of RunStart. Another failure offers the same retry again, so the number of attempts has no
// limit.
engine::Task<void> ManagerGameplay::RetryAsyncManagersInit() {
  co_await engine::Await::OwnedBy(this).OrReturn();
  engine::Ref<ManagerGameplay> self(this);
  auto& race = RaceServices::Get();
  bool ok = co_await ResetWorld();
  if (ok) {
    // The ambience was never set up by the failed start.
    co_await ResetAmbience();
    started_ = true;
    if (worldCamera) worldCamera->SetActive(true);
    co_await race.Screens().MainMenu();
    co_return;
  }
  engine::Log::Error("[ASSET PACK] Failed to reset World Generator with initial environments. I'm sad");
  std::function<void()> retry = [self] {
    if (self) TaskTools::Forget(self->RetryAsyncManagersInit());
  };
  engine::Task<void> failedScreen = race.Screens().DownloadFailed(std::move(retry), BackToLoading);
  co_await failedScreen;
}

// Both parameters are references held across a wait, so they must refer to something that outlives
// it, as the members passed by RunStart do. An unset reference leaves the handle untouched, and a
// failed load is logged without stopping the sequence.
engine::Task<void> ManagerGameplay::LoadTemplate(const PrefabRef& ref,
                                                 engine::AsyncHandle<engine::Ref<engine::GameObject>>& handle) {
  if (!ref.RuntimeKeyIsValid()) co_return;
  // The loaded template is kept as an inactive instance under the holder.
  handle = engine::Content::InstantiateAsync(ref.Key(), TemplateHolder());
  co_await handle.AsTask();
  if (handle.Status() != engine::AsyncStatus::Succeeded)
    engine::Log::Error("[GAMEPLAY] The template '{0}' did not load: {1}", ref.Key(), handle.Error());
}

engine::Transform* ManagerGameplay::TemplateHolder() {
  // Made on first use and shared by the templates that follow; as a child of this object it also
  // belongs to the manager's part of the scene.
  if (!templateHolder_) {
    auto* holder = engine::GameObject::Create("RaceTemplates", &transform());
    holder->SetActive(false);
    templateHolder_ = holder;
  }
  return &templateHolder_->transform();
}

// Makes a fresh object from the reference's key, not from the stored template. An exception
// becomes a logged null, so a game mode that asks for an object in mid-race gets no exception from
// here.
engine::GameObject* ManagerGameplay::Spawn(const PrefabRef& ref) const {
  if (!ref.RuntimeKeyIsValid()) return nullptr;
  try {
    return engine::Content::InstantiateNow(ref.Key());
  } catch (const std::exception& e) {
    engine::Log::Error("[GAMEPLAY] Cannot make '{0}': {1}", ref.Key(), e.what());
    return nullptr;
  }
}

void ManagerGameplay::ShowStartGate() {
  // Without a progression record the gate stays hidden, as it does while the flag is not set.
  if (goInstancedGoal_) goInstancedGoal_->SetActive(progressionData && progressionData->FtueCompleted());
}

// A link takes precedence over the road generator. With neither, the result is a finished false,
// which sends RunStart to the failure screen instead of leaving it waiting.
engine::Task<bool> ManagerGameplay::InitWorld() {
  if (links.initWorld) return links.initWorld();
  if (WorldGenerator::Instance()) return WorldGenerator::Instance()->Init();
  engine::Log::Error("[GAMEPLAY] There is no road generator");
  return engine::Task<bool>::FromResult(false);
}

// Follows the same order as InitWorld, for a road that is to be built again; both the race reset
// and the start retry use it.
engine::Task<bool> ManagerGameplay::ResetWorld() {
  if (links.resetWorld) return links.resetWorld();
  if (WorldGenerator::Instance()) return WorldGenerator::Instance()->ResetWorldGenerator();
  engine::Log::Error("[GAMEPLAY] There is no road generator");
  return engine::Task<bool>::FromResult(false);
}

engine::Task<void> ManagerGameplay::ResetAmbience() {
  if (links.resetAmbience) return links.resetAmbience();
  if (ManagerAmbience::Instance()) return ManagerAmbience::Instance()->ResetAmbience();
  // Missing ambience does not count as a failure, unlike a missing road: the race can go on
  // without it.
  return engine::Task<void>::CompletedTask();
}

void ManagerGameplay::OnScreenChange() {
  // A link replaces the built-in path and does not add to it. Logging and sound are decided
  // separately, so one can be linked while the other is not.
  if (links.logScreenChange)
    links.logScreenChange(analytics::ScreenChange(RaceReadings::Now()));
  else if (AnalyticsLink::Get().Exists())
    AnalyticsLink::Get().Send(analytics::ScreenChange(RaceReadings::Current()));
  if (links.playSound)
    links.playSound(clipScreenChangeSfx);
  else if (ManagerAudio* audio = ManagerAudio::Instance())
    audio->PlaySound(clipScreenChangeSfx);
}

void ManagerGameplay::OnAdPaid(const std::string& adType, int64_t valueMicros, const std::string& currencyCode) {
  // The record exists only for this link, so nothing is collected without it. Fields with no
  // source, such as the level before one is chosen, keep their defaults.
  if (!adsLinks.logAdmobCallback) return;
  AdPaidRecord r;
  r.adType = adType;
  if (UI::UISystem* ui = UI::UISystem::Instance()) r.current_screen = ui->GetCurrentScreenStr();
  if (currentGameCategory_) r.game_mode = currentGameCategory_->PlayListName();
  if (currentLevelData_) {
    r.level_id = currentLevelData_->levelID;
    r.objective = currentLevelData_->levelObjective;
  }
  if (hasDifficulty_) r.level_difficulty = currentDifficulty_.difficultyID;
  r.valueMicros = valueMicros;
  r.currencyCode = currencyCode;
  adsLinks.logAdmobCallback(r);
}

// ------------------------------------------------------------------ race control

void ManagerGameplay::SetGameplayEnabled(bool enabled) {
  // Repeating the current state raises nothing, so a second StopGameplay does not notify listeners
  // again.
  if (gameplayEnabled_ == enabled) return;
  // Stored before the event, so a listener that asks GameplayEnabled gets the new value.
  gameplayEnabled_ = enabled;
  gameplayStatusChange.Raise(enabled);
}

// The flag changes last, so listeners of the status event find vehicle and traffic already
// enabled.
void ManagerGameplay::StartGameplay(bool minVelocityProgression) {
  if (VehiclePhysics::Instance()) VehiclePhysics::Instance()->EnableVehicle(minVelocityProgression);
  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->EnableTraffic();
  SetGameplayEnabled(true);
}

// Leaves the mode and gameTime_ as they are, which is what allows ResurrectPlayer to continue the
// race.
void ManagerGameplay::StopGameplay() {
  if (VehiclePhysics::Instance()) VehiclePhysics::Instance()->DisableVehicle();
  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->DisableTraffic();
  SetGameplayEnabled(false);
}

void ManagerGameplay::ResurrectPlayer() {
  // The rider is restored before the vehicle is enabled, and the resurrect event comes last, when
  // the race is running again.
  if (PlayerController::Instance()) PlayerController::Instance()->Resurrect();
  if (VehiclePhysics::Instance()) VehiclePhysics::Instance()->EnableVehicle(false);
  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->EnableTraffic();
  SetGameplayEnabled(true);
  playerResurrect.Raise();
}

void ManagerGameplay::RaceStep(float deltaTime) {
  if (!gameplayEnabled_ || !currentGameMode_) return;
  GameplayInputController* input = GameplayInputController::Instance();
  // With player input off the step ends here, so neither the race clock nor the mode advances.
  if (!input || !input->PlayerInputEnabled()) return;
  gameTime_ += deltaTime;
  currentGameMode_->UpdateGameMode(deltaTime);
  // The update can lead to code that replaces or clears the mode, so the pointer is tested again
  // before its verdict is read.
  if (!currentGameMode_) return;
  // A win is tested first and takes precedence if both conditions hold in the same step.
  if (currentGameMode_->Win()) {
    WinCondition();
  } else if (currentGameMode_->Lose()) {
    engine::Log::Info("[GAMEPLAY] Nivel fallido");
    LoseCondition();
  }
}

void ManagerGameplay::WinCondition() {
  // StopGameplay clears this flag, so a race gives only one result: a second call, or one after a
  // crash, returns here.
  if (!gameplayEnabled_) return;
  StopGameplay();
  if (!currentGameCategory_) return;
  // Completing the level comes before saving, so the save can include what it changed; the win
  // step follows once that is done.
  currentGameCategory_->LevelComplete();
  RaceServices::Get().SaveGame(false);
  currentGameCategory_->WinStep();
}

void ManagerGameplay::LoseCondition() {
  if (!gameplayEnabled_) return;
  StopGameplay();
  // Nothing is saved here, in contrast to a win.
  if (currentGameCategory_) currentGameCategory_->LoseStep();
}

// ------------------------------------------------------------------ level choice

bool ManagerGameplay::IsBonusEnabled() const {
  const RaceData* data = RaceServices::Get().Data();
  // Falls back to the service's record without storing it, as the method is const.
  ProgressionData* p = progressionData ? progressionData : RaceServices::Get().Progression();
  if (!data || !p || !p->FtueCompleted()) return false;
  int n = data->ActionPhase().bonusLevelCount;
  // Zero would make the remainder below a division by zero, so a count of zero or less turns bonus
  // races off.
  if (n <= 0) return false;
  // With n = 5, level index 10 and bonus index 5 a bonus is due, since 10 % 5 is 0 and 5 < 10.
  // Once the bonus index reaches 10 it is no longer due at that level.
  return p->LevelIndex() % n == 0 && p->BonusLevelIndex() < p->LevelIndex();
}

void ManagerGameplay::RefreshLevelData() {
  auto& race = RaceServices::Get();
  if (!progressionData) progressionData = race.Progression();
  // Worked out once, before the category can change, so both branches decide on the same answer.
  const bool due = IsBonusEnabled();
  if (auto* career = dynamic_cast<CareerMode*>(currentGameCategory_.get())) {
    // A career turns into a bonus race when one is due, except right after the tutorial. The
    // branch below goes back to the career once no bonus is due.
    if (!career->JustCompletedTutorial() && due) currentGameCategory_ = std::make_shared<BonusMode>();
  } else if (currentGameCategory_ && currentGameCategory_->IsBonus() && !due) {
    currentGameCategory_ = std::make_shared<CareerMode>();
  }
  if (!currentGameCategory_) {
    engine::Log::Error("[GAMEPLAY] No game category; using the career");
    currentGameCategory_ = std::make_shared<CareerMode>();
  }

  currentLevelData_ = currentGameCategory_->GetLevelData();
  // SetGameMode dereferences the level, so an empty one stands in for a missing one.
  if (!currentLevelData_) currentLevelData_ = std::make_shared<LevelData>();

  const RaceData* data = race.Data();
  // Cleared first, so that nothing of the previous level's difficulty is left if the search fails.
  hasDifficulty_ = false;
  currentDifficulty_ = DifficultyData{};
  if (data) {
    const auto& difficulties = data->Difficulties();
    if (const DifficultyData* d = difficulties.Find(currentLevelData_->difficulty)) {
      currentDifficulty_ = *d;
      hasDifficulty_ = true;
    } else if (!difficulties.empty()) {
      // A level that names an unknown difficulty is played on the first one in the list.
      currentDifficulty_ = difficulties.front().second;
      hasDifficulty_ = true;
    }
  }
  if (!hasDifficulty_) {
    engine::Log::Error("[GAMEPLAY] There are no difficulties; the race runs without traffic");
    hasDifficulty_ = true;  // a default difficulty: no traffic, no extra time
  }

  const auto& daytimes = currentDifficulty_.daytime;
  if (daytimes.empty()) {
    engine::Log::Error("[GAMEPLAY] Difficulty '{0}' has no time of day", currentDifficulty_.difficultyID);
    currentTimeOfDay_.clear();
  } else {
    // Relies on the upper bound being exclusive: with three entries RandomRange(0, 3) has to give
    // 0, 1 or 2.
    currentTimeOfDay_ = daytimes[size_t(race.RandomRange(0, int(daytimes.size())))];
  }
  // Comes last, because the modes are built from the level and difficulty settled above.
  SetGameMode();
}

// The new mode is already constructed when the old one is told to end, so for a moment both exist.
void ManagerGameplay::ReplaceGameMode(std::unique_ptr<GameMode> mode) {
  if (currentGameMode_) currentGameMode_->Destroy();
  currentGameMode_ = std::move(mode);
}

void ManagerGameplay::SetGameMode() {
  PlayerController* rider = PlayerController::Instance();
  GameModeLinks modeLinks = GameModeLinks::FromConfig(this, rider);
  const LevelData& level = *currentLevelData_;
  const DifficultyData& difficulty = currentDifficulty_;
  // The spawners test the template when they are called, not now, and give the mode null if it is
  // missing.
  TemplateSpawner finish = [this] { return finishTrigger_ ? Spawn(finishTriggerReference) : nullptr; };
  TemplateSpawner checkpoint = [this] { return checkpointTrigger_ ? Spawn(checkpointTriggerReference) : nullptr; };
  const std::string& key = level.levelObjective;

  std::unique_ptr<GameMode> mode;
  if (key == "comboChain") {
    // The mode gets only a weak reference to the combo logic, so it does not keep it alive.
    // Without a rider the reference is empty.
    std::weak_ptr<const ComboLogic> combo;
    if (rider) {
      rider->EnsureComboLogic();
      combo = rider->comboLogic;
    }
    mode = std::make_unique<ComboChain>(level, difficulty, combo, modeLinks);
  } else if (key == "timeTrial") {
    mode = std::make_unique<TimeTrial>(level, difficulty, finish, modeLinks);
  } else if (key == "checkpoints") {
    mode = std::make_unique<Checkpoint>(level, difficulty, checkpoint, finish, modeLinks);
  } else if (key == "overtaking") {
    mode = std::make_unique<Overtakes>(level, difficulty, modeLinks);
  } else if (key == "bonus") {
    // The level is held as its base type, so the cast finds out whether it really carries coin
    // data.
    const auto* bonus = dynamic_cast<const BonusLevelData*>(&level);
    BonusLevelData fallback;
    if (!bonus) {
      engine::Log::Error("[GAMEPLAY] Level '{0}' is a bonus race without coin data", level.levelID);
      // Copies only the common level part; the coin fields keep their defaults.
      static_cast<LevelData&>(fallback) = level;
      bonus = &fallback;
    }
    TemplateSpawner coin = [this] { return bonusCoin_ ? Spawn(bonusCoinReference) : nullptr; };
    mode = std::make_unique<Bonus>(*bonus, difficulty, coin, kRoadSize, modeLinks);
  } else if (key == "league") {
    mode = std::make_unique<League>(level, modeLinks);
  } else {
    // A race must be able to end: an unknown objective plays as a time trial.
    engine::Log::Error("[GAMEPLAY] Level '{0}' has the unknown objective '{1}'; it is played as a time trial",
                       level.levelID, key);
    mode = std::make_unique<TimeTrial>(level, difficulty, finish, modeLinks);
  }
  ReplaceGameMode(std::move(mode));
}

// ------------------------------------------------------------------ reset

engine::Task<void> ManagerGameplay::ResetGameplay(std::function<void()> resetCallback) {
  co_await engine::Await::OwnedBy(this).OrReturn();
  // The dropped call returns without running its resetCallback.
  if (resettingGameplay_) {
    engine::Log::Info("[GAMEPLAY] A reset is already running; this one is dropped");
    co_return;
  }
  engine::Ref<ManagerGameplay> self(this);
  // Tied to the coroutine's scope, so it covers the waits below, where a second call could
  // otherwise come in.
  FlagGuard guard(this, resettingGameplay_);
  auto& race = RaceServices::Get();

  co_await race.Screens().Loading();
  gameTime_ = 0.f;
  // Turns off only the flag and raises the event; rider and traffic are reset separately below.
  SetGameplayEnabled(false);
  // As in RunStart, the level has to be chosen before the road is rebuilt from it.
  RefreshLevelData();
  if (PlayerController::Instance()) PlayerController::Instance()->ResetPlayer();
  if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->ResetTraffic();
  bool rebuilt = co_await ResetWorld();
  // Runs after the rebuild, when the new road already holds what it uses, and also when the
  // rebuild failed.
  if (links.unloadUnused) {
    co_await links.unloadUnused();
  }
  if (rebuilt) {
    // The progression flag may have changed since the last race, so the gate's visibility is
    // decided anew.
    ShowStartGate();
    co_await ResetAmbience();
    // Counted only after a successful rebuild, so failed attempts do not add to the number of
    // plays.
    if (links.countPlay)
      links.countPlay();
    else
      GameConfig::SetTotalPlays(GameConfig::TotalPlays() + 1);
    // The caller's callback runs before the general event. Gameplay is still off unless the
    // callback starts it.
    if (resetCallback) resetCallback();
    gameReset.Raise();
    co_return;
  }
  engine::Log::Error("[ASSET PACK] Failed to reset World Generator! Terrible sad");
  // The callback travels with the retry, so it runs once a later reset succeeds.
  std::function<void()> retry = [self, resetCallback] {
    if (self) TaskTools::Forget(self->ResetGameplay(resetCallback));
  };
  engine::Task<void> failedScreen = race.Screens().DownloadFailed(std::move(retry), BackToLoading);
  co_await failedScreen;
}

}  // namespace game
