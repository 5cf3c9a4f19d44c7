/*
 * Runs six race modes, deciding each frame whether the race is won or lost and how far along the
 * player is. Constructors place hidden triggers or coins and subscribe to rider and race events.
 * Those callbacks change counters such as currentValue_ between frames, and the next
 * UpdateGameMode turns them into win_. The timed modes call TimedGameMode::UpdateGameMode before
 * their own work, while League does its own scoring without a timer. Callbacks capture the raw
 * mode pointer, so Destroy drops the subscriptions a mode took and destroys the objects it
 * spawned.
 */
#include "game/race/game_modes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.h"

namespace game {

namespace {

// An empty spawner gives an empty reference. SetZ, SetActive and DestroyObject all accept one, so
// a mode without a trigger template still runs and still judges its win.
engine::Ref<engine::GameObject> SpawnInactive(const TemplateSpawner& spawner) {
  engine::GameObject* go = spawner ? spawner() : nullptr;
  if (go) go->SetActive(false);
  return go;
}

void SetZ(const engine::Ref<engine::GameObject>& go, float z) {
  if (go) go->transform().SetPosition(glm::vec3(0.f, 0.f, z));
}

void SetActive(const engine::Ref<engine::GameObject>& go, bool active) {
  if (go) go->SetActive(active);
}

// Clears the caller's reference as well, so a second Destroy of the mode finds nothing to destroy.
void DestroyObject(engine::Ref<engine::GameObject>& go) {
  if (go) engine::Destroy(go.get());
  go.reset();
}

}  // namespace

// ------------------------------------------------------------------ TimeTrial

TimeTrial::TimeTrial(const LevelData& level, const DifficultyData& difficulty, const TemplateSpawner& finishTrigger,
                     GameModeLinks links)
    : TimedGameMode(level, difficulty, std::move(links)) {
  if (level.levelLength <= 0)
    engine::Log::Error("[GAME MODE] Time trial level {0} has length {1}; it is won at once", level.levelID,
                       level.levelLength);
  // A 1000 m level shows its finish past 700 m. A level shorter than 300 m gives a negative
  // threshold, so a rider at z 0 sees the finish on the first update.
  distanceToSpawnGoal = float(level.levelLength) - kGoalSpawnDistance;
  distanceTrigger = SpawnInactive(finishTrigger);
}

void TimeTrial::UpdateGameMode(float deltaTime) {
  TimedGameMode::UpdateGameMode(deltaTime);
  const float z = RiderZ();
  const float length = float(levelData_.levelLength);
  // The win comes from the rider's position alone, so it does not depend on the finish trigger
  // having been spawned or touched.
  win_ = z >= length;
  // Rounding can show 100 before the win: at 996 of 1000 m the share is 99.6, which becomes 100
  // while win_ is still false. The clamp holds a rider behind the start at 0, and a level without
  // length skips the division.
  int value = length > 0.f ? std::clamp(RoundToEvenInt(z / length * 100.f), 0, 100) : 100;
  if (value != currentValue_) {
    currentValue_ = value;
    UpdateObjective(value);
  }
  // goalSpawned is set once and never cleared, so the trigger is moved and shown a single time.
  if (!goalSpawned && z > distanceToSpawnGoal) {
    goalSpawned = true;
    SetZ(distanceTrigger, length);
    SetActive(distanceTrigger, true);
  }
}

int TimeTrial::GetDistanceToGoal() const { return RoundToEvenInt(float(levelData_.levelLength) - RiderZ()); }

float TimeTrial::NormalizedDistanceToGoal() const {
  // Guards the division below; a level without length counts as fully done, matching the 100
  // percent of UpdateGameMode.
  if (levelData_.levelLength <= 0) return 1.f;
  return std::clamp(1.f - float(GetDistanceToGoal()) / float(levelData_.levelLength), 0.f, 1.f);
}

void TimeTrial::Destroy() {
  TimedGameMode::Destroy();
  DestroyObject(distanceTrigger);
}

// ------------------------------------------------------------------ Checkpoint

Checkpoint::Checkpoint(const LevelData& level, const DifficultyData& difficulty,
                       const TemplateSpawner& checkpointTrigger, const TemplateSpawner& finishTrigger,
                       GameModeLinks links)
    : TimedGameMode(level, difficulty, std::move(links)) {
  if (links_.rider)
    checkpointSubscription_ = links_.rider->OnCheckpointReached().Subscribe([this] { CheckpointReached(); });
  // Must come before the divisions by goal_ below.
  if (goal_ < 1) {
    engine::Log::Error("[GAME MODE] Checkpoint level {0} has {1} checkpoints; it is played as a run to its end",
                       level.levelID, goal_);
    goal_ = 1;
  }
  // The remainder is dropped: 1000 m over 3 checkpoints gives 333 m steps, and the finish stands
  // at 999 m.
  distanceStep = float(level.levelLength / goal_);
  totalTime = level.timeToComplete + difficulty.extraTime;
  if (goal_ > 1) {
    // With a total of 100 s and 4 checkpoints, the start gets 100 / 4 + 5 = 30 s and each of the 3
    // checkpoints before the finish releases (100 - 30) / 3 = 23.33 s.
    initialTime = totalTime / float(goal_) + initialTimeOffset;
    timeStep = (totalTime - initialTime) / float(goal_ - 1);
  } else {
    // One checkpoint is the finish itself: the whole budget from the start.
    initialTime = totalTime;
    timeStep = 0.f;
  }
  // The part of the budget still held back. With 4 checkpoints it starts at 3 steps and loses one
  // per checkpoint, reaching 0 when only the finish is left. The clamp keeps it at 0 after the
  // finish too.
  timeModifier = timeStep * float(std::clamp(goal_ - 1 - currentValue_, 0, goal_ - 1));
  distanceToSpawnGoal = distanceStep - distanceOffset;

  distanceTrigger = SpawnInactive(checkpointTrigger);
  SetZ(distanceTrigger, distanceStep * float(currentValue_ + 1));
  trStartAndEndGoal = SpawnInactive(finishTrigger);
  // CheckpointReached shows the finish when the checkpoint before it is passed. With a single
  // checkpoint there is none before it, so the finish has to be placed and shown here.
  if (goal_ == 1) {
    isLastPoint = true;
    SetZ(trStartAndEndGoal, distanceStep);
    SetActive(trStartAndEndGoal, true);
  }
}

void Checkpoint::UpdateGameMode(float deltaTime) {
  TimedGameMode::UpdateGameMode(deltaTime);
  win_ = currentValue_ >= goal_;
  // Matters mostly for the first checkpoint, since CheckpointReached shows the later ones itself.
  // The last condition keeps the checkpoint object hidden once the finish is the target.
  if (!goalSpawned && RiderZ() > distanceToSpawnGoal && currentValue_ + 1 < goal_) {
    SetActive(distanceTrigger, true);
    goalSpawned = true;
  }
}

// Moves the target one step on, reusing the same checkpoint object each time. With 4 checkpoints
// 250 m apart, the first call moves it to 500 m and the third hides it and shows the finish at
// 1000 m. The fourth hides both and brings currentValue_ to 4, which the next update reads as the
// win.
void Checkpoint::CheckpointReached() {
  ++currentValue_;
  timeModifier = timeStep * float(std::clamp(goal_ - 1 - currentValue_, 0, goal_ - 1));
  distanceToSpawnGoal = distanceStep * float(currentValue_ + 1) - distanceOffset;
  // The next checkpoint shows at once; after the last one the finish does. A passed finish
  // shows nothing more.
  const bool checkpointNext = currentValue_ + 1 < goal_;
  SetActive(distanceTrigger, checkpointNext);
  SetActive(trStartAndEndGoal, currentValue_ + 1 == goal_);
  goalSpawned = false;
  isLastPoint = currentValue_ + 1 >= goal_;
  SetZ(checkpointNext ? distanceTrigger : trStartAndEndGoal, distanceStep * float(currentValue_ + 1));
  UpdateObjective(currentValue_);
}

// Prefers the real position of the trigger; without an object it falls back to the place where
// CheckpointReached would have put it.
float Checkpoint::TargetZ() const {
  const auto& target = isLastPoint ? trStartAndEndGoal : distanceTrigger;
  if (target) return target->transform().position().z;
  return distanceStep * float(currentValue_ + 1);
}

int Checkpoint::GetDistanceToGoal() const { return RoundToEvenInt(TargetZ() - RiderZ()); }

void Checkpoint::Destroy() {
  TimedGameMode::Destroy();
  checkpointSubscription_.Reset();
  DestroyObject(distanceTrigger);
  DestroyObject(trStartAndEndGoal);
}

// ------------------------------------------------------------------ Overtakes

Overtakes::Overtakes(const LevelData& level, const DifficultyData& difficulty, GameModeLinks links)
    : TimedGameMode(level, difficulty, std::move(links)) {
  if (links_.rider) {
    overtakeSubscriptions_ += links_.rider->OvertakeLeft().Subscribe([this] { OnOvertake(); });
    overtakeSubscriptions_ += links_.rider->OvertakeRight().Subscribe([this] { OnOvertake(); });
  }
}

// Only counts and announces; win_ follows in the next UpdateGameMode.
void Overtakes::OnOvertake() {
  ++currentValue_;
  UpdateObjective(currentValue_);
}

void Overtakes::UpdateGameMode(float deltaTime) {
  TimedGameMode::UpdateGameMode(deltaTime);
  win_ = currentValue_ >= goal_;
}

void Overtakes::Destroy() {
  TimedGameMode::Destroy();
  overtakeSubscriptions_.Clear();
}

// ------------------------------------------------------------------ ComboChain

ComboChain::ComboChain(const LevelData& level, const DifficultyData& difficulty,
                       std::weak_ptr<const ComboLogic> comboLogic, GameModeLinks links)
    : TimedGameMode(level, difficulty, std::move(links)), comboLogic_(std::move(comboLogic)) {}

void ComboChain::UpdateGameMode(float deltaTime) {
  TimedGameMode::UpdateGameMode(deltaTime);
  const int previous = currentValue_;
  // The combo logic belongs to the rider and may be gone. The last value then stays, and warned_
  // keeps the error from being logged every frame.
  if (auto combo = comboLogic_.lock()) {
    currentValue_ = combo->Multiplier();
  } else if (!warned_) {
    warned_ = true;
    engine::Log::Error("[GAME MODE] Combo chain without the rider's combo logic; the combo stays at {0}",
                       currentValue_);
  }
  // A drop is stored without an event, so a fall from 4 to 1 is silent and the next step from 1 to
  // 2 is announced again.
  if (currentValue_ > previous) UpdateObjective(currentValue_);
  win_ = currentValue_ >= goal_;
}

// ------------------------------------------------------------------ BonusCoin

void BonusCoin::UpdateCoin(float deltaTime) {
  engine::GameObject* target = graphics ? graphics.get() : gameObject();
  auto& t = target->transform();
  // Multiplying on the right spins the coin about its own up axis. Scaling by deltaTime makes the
  // speed independent of frame rate: 90 degrees per second over 0.02 s turns it 1.8 degrees.
  t.localRotation = t.localRotation * glm::angleAxis(glm::radians(rotationSpeed * deltaTime), glm::vec3(0.f, 1.f, 0.f));
}

void BonusCoin::OnTriggerEnter(engine::Collider& other) {
  // The event is static and shared by all coins, so a listener has to check whether the coin is
  // one of its own.
  if (other.gameObject()->CompareTag("Player")) CoinCollected.Raise(this, coinValue);
}

// ------------------------------------------------------------------ Bonus

Bonus::Bonus(const BonusLevelData& level, const DifficultyData& difficulty, TemplateSpawner coin, float roadSize,
             GameModeLinks links)
    : TimedGameMode(level, difficulty, std::move(links)),
      roadSize(roadSize),
      coinSpawner_(std::move(coin)),
      coinDensity_(level.coinDensity),
      coinValue_(level.coinValue) {
  // Written as a negation so that NaN is caught as well. An infinite density would make the
  // spacing 0, and the loop in GenerateCoins would never reach its end.
  if (!(coinDensity_ > 0.f) || !std::isfinite(coinDensity_)) {
    engine::Log::Error("[GAME MODE] Bonus level {0} has coin density {1}; it has no coins", level.levelID,
                       coinDensity_);
    coinDensity_ = 0.f;
  }
  // At a density of 0.5 the spacing is 2 m, so this first batch lays 100 coins from 52 m to 250 m.
  GenerateCoins(kRefillAhead, kBatchLength);
  coinSubscription_ =
      BonusCoin::CoinCollected.Subscribe([this](BonusCoin* c, int value) { OnCoinCollected(c, value); });
}

float Bonus::Random(float a, float b) {
  if (links_.random) return links_.random(a, b);
  return std::uniform_real_distribution<float>(a, b)(rng_);
}

// Takes the coin that has waited longest in the pool, passing over entries whose object was
// destroyed meanwhile, and makes a new one only when the pool has none. Returns null when no coin
// can be made. An object without a BonusCoin is destroyed, not leaked.
BonusCoin* Bonus::TakeCoin() {
  while (!coinsPool_.empty()) {
    engine::Ref<BonusCoin> coin = coinsPool_.front();
    coinsPool_.pop_front();
    if (coin) return coin.get();
  }
  engine::GameObject* go = coinSpawner_ ? coinSpawner_() : nullptr;
  BonusCoin* coin = go ? go->GetComponentInChildren<BonusCoin>(true) : nullptr;
  if (!coin) {
    if (go) engine::Destroy(go);
    if (coinSpawner_) engine::Log::Error("[GAME MODE] The bonus coin template is missing; no coin is placed");
    coinSpawner_ = nullptr;  // said once
    return nullptr;
  }
  ++coinsMade_;
  return coin;
}

// Lays coins one spacing apart, starting one spacing after startDistance, so a batch started at
// the last coin continues the row evenly. The window begins at the first coin, so even a very low
// density places at least one.
void Bonus::GenerateCoins(float startDistance, float generateDistance) {
  if (coinDensity_ <= 0.f) return;
  const float spacing = 1.f / (coinDensity_ + std::numeric_limits<float>::denorm_min());
  const float first = startDistance + spacing;
  const float end = first + generateDistance;
  for (int i = 0;; ++i) {
    // Computed from the index, not by repeated addition, so rounding errors do not build up along
    // the row.
    const float z = first + float(i) * spacing;
    if (!(z < end)) break;
    BonusCoin* coin = TakeCoin();
    if (!coin) return;
    coin->coinValue = coinValue_;
    const float x = Random(-roadSize / 2.f, roadSize / 2.f);
    coin->transform().SetPosition(glm::vec3(x, kCoinHeight, z));
    coin->gameObject()->SetActive(true);
    // Appending keeps activeCoins_ ordered by z, nearest first. UpdateGameMode relies on this when
    // it reads front() and back().
    activeCoins_.push_back(coin);
  }
}

void Bonus::Recycle(size_t index) {
  // Holds its own copy because the erase below removes the list's entry.
  engine::Ref<BonusCoin> coin = activeCoins_[index];
  activeCoins_.erase(activeCoins_.begin() + std::ptrdiff_t(index));
  if (!coin) return;
  coin->gameObject()->SetActive(false);
  coinsPool_.push_back(coin);
}

void Bonus::UpdateGameMode(float deltaTime) {
  TimedGameMode::UpdateGameMode(deltaTime);
  // Coins destroyed from outside (a scene unload) drop out of the lists.
  std::erase_if(activeCoins_, [](const engine::Ref<BonusCoin>& c) { return !c; });
  const float z = RiderZ();
  if (activeCoins_.empty()) {
    GenerateCoins(z, kBatchLength);  // everything ahead was collected
  } else if (activeCoins_.back()->transform().position().z - z < kRefillAhead) {
    // With the last coin at 250 m, the refill comes once the rider passes 200 m.
    GenerateCoins(activeCoins_.back()->transform().position().z, kBatchLength);
  }
  // The list can still be empty here, for example when the density is 0. Checking the front is
  // enough because it is the coin furthest back.
  if (!activeCoins_.empty() && z - activeCoins_.front()->transform().position().z > kRecycleBehind) Recycle(0);
  for (auto& coin : activeCoins_) coin->UpdateCoin(deltaTime);
}

void Bonus::OnCoinCollected(BonusCoin* coin, int value) {
  // A coin not on the road (already collected in this contact, or not ours) counts nothing.
  for (size_t i = 0; i < activeCoins_.size(); ++i) {
    if (activeCoins_[i].get() == coin) {
      currentValue_ += value;
      // The return must follow, since Recycle shortens the list being walked.
      Recycle(i);
      return;
    }
  }
}

void Bonus::Destroy() {
  TimedGameMode::Destroy();
  // Pooled coins are only inactive, not gone, so both lists have to be destroyed.
  for (auto* list : {&activeCoins_, &coinsPool_}) {
    for (auto& coin : *list)
      if (coin) engine::Destroy(coin->gameObject());
    list->clear();
  }
  coinSubscription_.Reset();
}

// ------------------------------------------------------------------ League

League::League(const LevelData& level, GameModeLinks links) : GameMode(level, std::move(links)) {
  const LeagueModeData& data = links_.league;
  // Both the conversion below and the score in UpdateGameMode divide by this amount.
  if (data.bonusDistanceAmount == 0) {
    engine::Log::Error("[GAME MODE] League distance amount is 0; the distance scores one point per metre");
    distanceCurrency_ = distanceAmount_ = 1.f;
  } else {
    distanceCurrency_ = float(data.bonusDistanceCurrency);
    distanceAmount_ = float(data.bonusDistanceAmount);
  }
  conversion = distanceCurrency_ / distanceAmount_;
  if (links_.rider) {
    subscriptions_ += links_.rider->VehicleCrash().Subscribe([this] { lose_ = true; });
    subscriptions_ +=
        links_.rider->OvertakeLeft().Subscribe([this] { overtakesScore += links_.league.overtakePoints; });
    subscriptions_ +=
        links_.rider->OvertakeRight().Subscribe([this] { overtakesScore += links_.league.overtakePoints; });
  }
  if (links_.race) {
    subscriptions_ += links_.race->PlayerResurrect().Subscribe([this] { lose_ = false; });
    subscriptions_ += links_.race->GameplayStatusChange().Subscribe([this](bool on) {
      if (on) FollowBooster();
    });
  }
  FollowBooster();
}

// Safe to call repeatedly: it does nothing while the current booster is already heard. Otherwise
// the old subscription is dropped first, so a replaced booster stops scoring. heardBooster_ is
// only compared, never dereferenced.
void League::FollowBooster() {
  engine::Event<>* booster = links_.rider ? links_.rider->BoosterOnActivate() : nullptr;
  if (booster == heardBooster_ && boosterSubscription_.Active()) return;
  boosterSubscription_.Reset();
  heardBooster_ = booster;
  if (booster) boosterSubscription_ = booster->Subscribe([this] { boostersScore += links_.league.boosterPoints; });
}

void League::UpdateGameMode(float deltaTime) {
  // Multiplying before dividing keeps whole results whole: 10 m at 7 points per 10 m gives 7,
  // while the float conversion lies just under 0.7 and would floor to 6.
  const double distance = std::floor(double(RiderZ()) * double(distanceCurrency_) / double(distanceAmount_));
  // The clamp keeps the conversion to int in range and leaves room for the bonus points.
  currentValue_ = int(std::clamp(distance, -1e9, 1e9)) + overtakesScore + boostersScore;
  UpdateObjective(currentValue_);
}

void League::Destroy() {
  subscriptions_.Clear();
  boosterSubscription_.Reset();
  heardBooster_ = nullptr;
}

}  // namespace game
