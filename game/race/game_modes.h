#pragma once
// The six race modes. Keys of LevelData::levelObjective and the mode each makes:
//   "timeTrial" TimeTrial, "checkpoints" Checkpoint, "overtaking" Overtakes,
//   "comboChain" ComboChain, "bonus" Bonus, "league" League.
//
// TimeTrial   reach levelLength (z >= levelLength wins). CurrentValue is the share of the road
//             done in whole percent (halves to even), raised on change. The finish trigger is
//             shown once the rider is less than 300 m from the end.
// Checkpoint  Goal checkpoints, the last one being the finish at distanceStep x Goal
//             (distanceStep = levelLength / Goal, a whole-number division). The budget is split:
//             the rider starts with total / Goal + 5 s and each checkpoint before the finish adds
//             timeStep = (total - initial) / (Goal - 1). A checkpoint is shown within 300 m; the
//             next one (or the finish) from the moment the previous one is passed. A level with
//             one checkpoint is a plain run to its finish with the whole budget; fewer is logged
//             and played as one.
// Overtakes   CurrentValue counts overtakes on either side; Goal of them wins.
// ComboChain  CurrentValue follows the rider's combo multiplier (raised only when it grows);
//             reaching Goal wins.
// Bonus       coins on the road, collected until the time runs out (never won). Coins are laid
//             200 m at a time once fewer than 50 m of them remain ahead, recycled through a pool
//             (at most one left behind per frame, more than 5 m back), so after the first
//             batches no coin objects are made. A level without a positive coin density has no
//             coins (logged).
// League      an untimed score run: floor(distance x currency / amount) + overtake and booster
//             points, raised every frame; a crash sets Lose, a continue clears it; never won.
//             The distance rate is a real division (an amount of 0 is logged and gives one point
//             per metre). The booster subscription follows the rider's current booster: it is
//             renewed whenever the race starts with a booster other than the one heard.
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/race/combo_logic.h"
#include "game/race/game_mode.h"

namespace game {

class TimeTrial : public TimedGameMode {
 public:
  static constexpr float kGoalSpawnDistance = 300.f;

  TimeTrial(const LevelData& level, const DifficultyData& difficulty, const TemplateSpawner& finishTrigger,
            GameModeLinks links);

  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;
  const char* ClassName() const override { return "TimeTrial"; }

  // levelLength - rider z, rounded (halves to even); negative past the finish.
  int GetDistanceToGoal() const;
  // 1 - GetDistanceToGoal / levelLength, clamped to 0..1.
  float NormalizedDistanceToGoal() const;

  float distanceToSpawnGoal = 0.f;
  bool goalSpawned = false;
  engine::Ref<engine::GameObject> distanceTrigger;
};

class Checkpoint : public TimedGameMode {
 public:
  static constexpr float distanceOffset = 300.f;
  static constexpr float initialTimeOffset = 5.f;

  Checkpoint(const LevelData& level, const DifficultyData& difficulty, const TemplateSpawner& checkpointTrigger,
             const TemplateSpawner& finishTrigger, GameModeLinks links);

  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;
  const char* ClassName() const override { return "Checkpoint"; }

  float GetTimeStep() const { return timeStep; }
  // z of the current target - rider z, rounded (halves to even).
  int GetDistanceToGoal() const;
  void CheckpointReached();

  float distanceStep = 0.f;
  float distanceToSpawnGoal = 0.f;
  float timeStep = 0.f;
  float initialTime = 0.f;
  float totalTime = 0.f;
  bool goalSpawned = false;
  bool isLastPoint = false;
  engine::Ref<engine::GameObject> distanceTrigger;
  engine::Ref<engine::GameObject> trStartAndEndGoal;

 private:
  float TargetZ() const;
  engine::Subscription checkpointSubscription_;
};

class Overtakes : public TimedGameMode {
 public:
  Overtakes(const LevelData& level, const DifficultyData& difficulty, GameModeLinks links);
  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;
  const char* ClassName() const override { return "Overtakes"; }

 private:
  void OnOvertake();
  engine::SubscriptionSet overtakeSubscriptions_;
};

class ComboChain : public TimedGameMode {
 public:
  // `comboLogic` is the rider's (PlayerController::comboLogic); the mode does not keep it alive.
  ComboChain(const LevelData& level, const DifficultyData& difficulty, std::weak_ptr<const ComboLogic> comboLogic,
             GameModeLinks links);
  void UpdateGameMode(float deltaTime) override;
  const char* ClassName() const override { return "ComboChain"; }

 private:
  std::weak_ptr<const ComboLogic> comboLogic_;
  bool warned_ = false;
};

// A coin of the bonus race: spins, and reports the rider's touch.
class BonusCoin : public engine::Component {
 public:
  // Raised when a collider tagged "Player" enters a coin, with the coin and its value.
  static inline engine::Event<BonusCoin*, int> CoinCollected;

  engine::Ref<engine::GameObject> graphics;  // what spins (this object when unset)
  float rotationSpeed = 90.f;                // degrees per second
  int coinValue = 0;

  void Init(int value) { coinValue = value; }
  void UpdateCoin(float deltaTime);
  void OnTriggerEnter(engine::Collider& other) override;
};

class Bonus : public TimedGameMode {
 public:
  static constexpr float kCoinHeight = 0.5f;
  static constexpr float kRefillAhead = 50.f;
  static constexpr float kBatchLength = 200.f;
  static constexpr float kRecycleBehind = 5.f;

  // `coin` makes a new coin object (with a BonusCoin); roadSize is the width the coins spread
  // over (the race uses 5 m).
  Bonus(const BonusLevelData& level, const DifficultyData& difficulty, TemplateSpawner coin, float roadSize,
        GameModeLinks links);

  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;
  const char* ClassName() const override { return "Bonus"; }

  void GenerateCoins(float startDistance, float generateDistance);
  void OnCoinCollected(BonusCoin* coin, int value);

  const std::deque<engine::Ref<BonusCoin>>& activeCoins() const { return activeCoins_; }
  const std::deque<engine::Ref<BonusCoin>>& coinsPool() const { return coinsPool_; }
  // Coin objects made so far.
  int CoinsMade() const { return coinsMade_; }

  float roadSize = 5.f;

 private:
  BonusCoin* TakeCoin();
  void Recycle(size_t index);
  float Random(float a, float b);

  TemplateSpawner coinSpawner_;
  float coinDensity_ = 0.f;
  int coinValue_ = 0;
  std::deque<engine::Ref<BonusCoin>> activeCoins_;
  std::deque<engine::Ref<BonusCoin>> coinsPool_;
  int coinsMade_ = 0;
  std::mt19937 rng_{std::random_device{}()};
  engine::Subscription coinSubscription_;
};

class League : public GameMode {
 public:
  League(const LevelData& level, GameModeLinks links);

  void UpdateGameMode(float deltaTime) override;
  void Destroy() override;
  const char* ClassName() const override { return "League"; }

  float conversion = 1.f;  // points per metre
  int overtakesScore = 0;
  int boostersScore = 0;

 private:
  // Subscribes to the rider's current booster unless that is the one already heard.
  void FollowBooster();

  float distanceCurrency_ = 1.f;
  float distanceAmount_ = 1.f;
  engine::SubscriptionSet subscriptions_;
  engine::Subscription boosterSubscription_;
  engine::Event<>* heardBooster_ = nullptr;
};

}  // namespace game
