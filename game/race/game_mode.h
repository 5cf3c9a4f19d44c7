#pragma once
// Game modes: the rule of one race.
//
// A mode says what the player must reach, counts progress in CurrentValue against Goal and
// reports Win and Lose. The race manager makes one mode per level choice (by the level's
// objective key), steps it with the scaled frame time while the race runs with player input on,
// reads Win before Lose, and calls Destroy before it replaces the mode. A mode keeps its values
// between races (a continue resumes it); Destroy releases its subscriptions and destroys the
// scene objects it made, and may be called more than once.
//
// Timed modes (TimedGameMode) have a budget of the level's timeToComplete plus the difficulty's
// extraTime, less timeModifier, less the time spent; they lose as soon as it is 0 or less, and a
// continue hands back ActionPhaseConfig::continueExtraTime seconds. Lose is recomputed every
// step, so a continue clears it.
//
// What a mode hears of the race manager and the rider goes through two small interfaces,
// RaceEvents (ManagerGameplay) and RiderEvents (PlayerController), handed over in GameModeLinks;
// every subscription is a token the mode owns, so a replaced mode never leaves a handler behind.
// The rider is handed the same RaceEvents by the race manager (PlayerController::ConnectRace):
// it hears the race through them and never reaches for the manager itself.
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/config/balance_records.h"

namespace game {

class GameCategory;

// The race manager's events (ManagerGameplay::GameReset, PlayerResurrect, GameplayStatusChange)
// and the category of its race.
class RaceEvents {
 public:
  virtual ~RaceEvents() = default;
  virtual engine::Event<>& GameReset() = 0;
  virtual engine::Event<>& PlayerResurrect() = 0;
  // Raised with the new GameplayEnabled value, only when it changes.
  virtual engine::Event<bool>& GameplayStatusChange() = 0;
  // The category of the current race (ManagerGameplay::CurrentGameCategory); null when there is
  // none, which is also the answer of a race that has no categories.
  virtual const GameCategory* CurrentGameCategory() const { return nullptr; }
};

// The rider's events and position (PlayerController and its vehicle).
class RiderEvents {
 public:
  virtual ~RiderEvents() = default;
  virtual engine::Event<>& OvertakeLeft() = 0;
  virtual engine::Event<>& OvertakeRight() = 0;
  virtual engine::Event<>& OnCheckpointReached() = 0;
  // The rider's VehiclePhysics::VehicleCrash.
  virtual engine::Event<>& VehicleCrash() = 0;
  // The rider's world position (z runs along the road, from 0 at the start).
  virtual glm::vec3 Position() const = 0;
  // The OnActivate event of the rider's current booster (PlayerController::booster), or null
  // while the rider has none.
  virtual engine::Event<>* BoosterOnActivate() = 0;
};

// Makes a new scene object from one of the race manager's templates (a trigger or a coin); null
// when the template is not there.
using TemplateSpawner = std::function<engine::GameObject*()>;

// Everything a mode needs besides its level.
struct GameModeLinks {
  RaceEvents* race = nullptr;
  RiderEvents* rider = nullptr;
  int continueExtraTime = 0;  // ActionPhaseConfig::continueExtraTime
  LeagueModeData league;      // the league's scoring
  // Uniform random number in [a, b] (empty: the mode's own generator).
  std::function<float(float, float)> random;

  // The links with the configuration values read from GameConfig (defaults when it is not
  // initialised, with a warning).
  static GameModeLinks FromConfig(RaceEvents* race, RiderEvents* rider);
};

class GameMode {
 public:
  GameMode(const LevelData& level, GameModeLinks links);
  virtual ~GameMode() = default;
  GameMode(const GameMode&) = delete;
  GameMode& operator=(const GameMode&) = delete;

  engine::Event<int> OnUpdateObjective;

  int CurrentValue() const { return currentValue_; }
  int Goal() const { return goal_; }
  bool Win() const { return win_; }
  bool Lose() const { return lose_; }
  const LevelData& levelData() const { return levelData_; }

  // Seconds taken off the time budget (only the checkpoint mode sets it).
  float timeModifier = 0.f;

  // The per-frame step, with the scaled frame time.
  virtual void UpdateGameMode(float deltaTime) = 0;
  // Releases subscriptions and scene objects; safe to call twice.
  virtual void Destroy() {}
  // "TimeTrial", "Checkpoint", "Overtakes", "ComboChain", "Bonus" or "League" (analytics).
  virtual const char* ClassName() const = 0;

 protected:
  void UpdateObjective(int value) { OnUpdateObjective.Raise(value); }
  float RiderZ() const { return links_.rider ? links_.rider->Position().z : 0.f; }

  LevelData levelData_;
  GameModeLinks links_;
  int currentValue_ = 0;
  int goal_ = 0;
  bool win_ = false;
  bool lose_ = false;
};

class TimedGameMode : public GameMode {
 public:
  TimedGameMode(const LevelData& level, const DifficultyData& difficulty, GameModeLinks links);

  // timeToComplete + extraTime - timeModifier - time; may be negative.
  float GetRemainingTime() const;
  // The remaining time, at least 0, as the HUD shows it.
  std::string GetRemainigTimeStr() const;
  float time() const { return time_; }
  const DifficultyData& difficultyData() const { return difficultyData_; }

  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;

 protected:
  DifficultyData difficultyData_;
  float time_ = 0.f;
  engine::Subscription resurrectSubscription_;
};

// Rounds to the nearest whole number, halves to the even neighbour (mode distances and
// percentages).
int RoundToEvenInt(float value);

}  // namespace game
