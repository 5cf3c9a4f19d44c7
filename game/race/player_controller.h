#pragma once
// The player's rig: the selected vehicle's model and tuning, overtakes, checkpoints, crashes.
//
// PlayerController sits on the rig object of the main scene, next to the bike's physics and the
// input controller. It installs the selected vehicle (model, physics, engine sound), detects
// overtakes with two side rays, counts checkpoint contacts, handles crashes with a blinking
// invulnerable phase, and keeps the run counters the end-of-race screens read.
//
// The race: the rider knows the race only through the RaceEvents the race manager hands it
// (ConnectRace, done on the manager's first frame). It tracks whether the race runs from the
// GameplayStatusChange it hears, asks the race's category whether it is a bonus race (the rig's
// box is then doubled, at Init and ResetPlayer), and hands the same race to its combo logic. It
// never stops the race itself: a crash raises onCrash, which the manager answers by stopping the
// race. A rider that is connected again drops the earlier race's subscriptions first.
//
// Overtakes (every frame while the race runs and the bike goes at least overtakeSpeedThreshold
// km/h; below it the sets are frozen): two rays from 1 m above the rig, to world left and right,
// 15 m long, triggers included, the nearest 6 hits each. A traffic vehicle hit within
// overtakeSideDistance is alongside. A vehicle that was alongside in the previous check, that no
// ray sees any more at any distance, that is still on the road and behind the rig, is overtaken:
// OvertakeLeft when it is to the left of the rig, else OvertakeRight, and overtakesDone + 1. It
// leaves the set in that check, so it is counted once. The sets are vectors with fixed capacity
// and the hit buffer is reused: the check allocates nothing.
//
// Invulnerability has two independent shares: the blink after a crash or a continue (one at a
// time: a new one replaces the running one), and a nesting count for the boosters
// (SetInvulnerable). IsInvulnerable is either share; the safety collider (the lane-wide box
// the traffic's front check sees) is on exactly while the rider is vulnerable. A crash or a
// continue replaces only the blink, so a ghost booster stays protected across it; the count never
// goes below 0. ResetPlayer ends both.
//
// A crash (the bike's VehicleCrash), in this order: crashCount + 1, onCrash (the race stops),
// the bike's physics reset, then a fresh blink of ActionPhaseConfig::ghostModeDuration.
//
// The blink counts scaled game time only while the race runs and toggles every renderer and
// canvas of the rig every 0.25 s; at its end all are visible again.
//
// Colliders: the rig's own box (PlayerCollider, a trigger, tag "Player") raises the crash,
// checkpoint and coin contacts; the safety box sits on a child object, so every contact is heard
// once.
//
// The booster: every vehicle installs the booster its catalogue entry names (VehicleInfo::powerUp,
// matched in BoostersConfig) as a child object of the rig; a vehicle whose id matches none rides
// without one. On a vehicle change the old booster is ended and destroyed before the new one is
// made, so nothing of it keeps charging or showing. ResetPlayer resets the booster first, so its
// end runs while its share of the invulnerability is still counted.
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/physics/physics.h"
#include "game/core/config/content_refs.h"
#include "game/race/combo_logic.h"
#include "game/race/game_mode.h"

namespace engine {
class Renderer;
class Canvas;
}  // namespace engine

namespace game {

class ProgressionData;
class VehiclePhysics;
class GameplayInputController;
class TrafficVehicle;
class Booster;
class BoosterData;
class VehicleInfo;

// The rig's collider and projector placement.
struct PlayerData {
  glm::vec3 colliderCenter{0.f, 0.6f, 0.f};
  glm::vec3 colliderSize{0.6f, 1.2f, 2.f};
  glm::vec3 projectorPosition{0.f, 0.712f, 1.65f};
};

// Marks a checkpoint or finish trigger.
class DistanceTrigger : public engine::Component {};

class PlayerController : public engine::Component, public RiderEvents {
 public:
  static PlayerController* Instance() { return instance_; }

  static constexpr int kOvertakeHits = 6;
  static constexpr float kOvertakeRayLength = 15.f;
  static constexpr float kBlinkStep = 0.25f;
  static constexpr int kMaxTracked = 2 * kOvertakeHits;

  // ------------------------------------------------------------------ tuning (scene)
  PlayerData playerData;
  float overtakeSpeedThreshold = 100.f;
  float overtakeSideDistance = 0.75f;
  float overtakeCooldown = 5.f;
  float invulnerableTimeAfterResurrect = 5.f;
  engine::Ref<engine::BoxCollider> safetyCollider;
  engine::Ref<engine::GameObject> projectionSource;
  // The rider seated on every vehicle model (InstallVehicleModel).
  PrefabRef riderReference;
  AudioClipRef clipOvertakeSfx;
  AudioClipRef clipCrashSfx;
  // The in-world ad phone, mounted under a vehicle's phone pivot once the in-world ads are up.
  PrefabRef gadsmePhoneReference;

  // ------------------------------------------------------------------ state
  ProgressionData* progressionData = nullptr;
  std::shared_ptr<ComboLogic> comboLogic;
  std::string currentVehicleID;
  bool changingVehicle = false;

  int crashCount = 0;
  int continueCount = 0;
  int checkpointCount = 0;
  int overtakesDone = 0;
  int boosterActivationCount = 0;

  engine::Event<> overtakeLeft;
  engine::Event<> overtakeRight;
  engine::Event<> onCheckpointReached;
  engine::Event<engine::GameObject*> PlayerVehicleChanged;
  // The connected race's GameplayStatusChange, raised after RaceRunning has the new value.
  engine::Event<bool> raceStatusChanged;
  // A crash, raised once it is counted and before the bike is reset and the blink starts; the
  // race manager stops the race on it.
  engine::Event<> onCrash;

  // ------------------------------------------------------------------ reading
  engine::BoxCollider* PlayerCollider() const { return playerCollider_.get(); }
  engine::GameObject* PlayerGraphics() const { return playerGraphics_.get(); }
  // The rider on the current model (null without one).
  engine::GameObject* RiderGraphics() const { return riderGraphics_.get(); }
  // The ad phone on the current model (null without one).
  engine::GameObject* GadsmePhoneInstance() const { return gadsmePhoneInstance_.get(); }
  VehiclePhysics* Physics() const { return physics_.get(); }
  bool IsInvulnerable() const { return blinkInvulnerable_ || invulnerabilityCounter_ > 0; }
  int InvulnerabilityCounter() const { return invulnerabilityCounter_; }
  bool Blinking() const { return engine::Routines::IsRunning(invulnerableCo_); }
  const std::vector<engine::Ref<engine::Renderer>>& PlayerRenderers() const { return playerRenderers_; }
  const std::vector<engine::Ref<engine::Canvas>>& PlayerHUDs() const { return playerHUDs_; }
  // ActionPhaseConfig::ghostModeDuration (seconds), read at each crash.
  float InvulnerableTimeAfterCrash() const;
  // The vehicles alongside after the last check.
  size_t AlongsideCount() const { return lastOvertakes_.size(); }
  // The current vehicle's booster; null while it has none.
  Booster* booster() const { return booster_.get(); }
  // The race runs, as the last GameplayStatusChange of the connected race said (false without one).
  bool RaceRunning() const { return raceRunning_; }

  // ------------------------------------------------------------------ RiderEvents
  engine::Event<>& OvertakeLeft() override { return overtakeLeft; }
  engine::Event<>& OvertakeRight() override { return overtakeRight; }
  engine::Event<>& OnCheckpointReached() override { return onCheckpointReached; }
  engine::Event<>& VehicleCrash() override;
  glm::vec3 Position() const override;
  engine::Event<>* BoosterOnActivate() override;

  // ------------------------------------------------------------------ operations
  // Rides in `race` from now on (null: no race); `running` is that race's status now. Replaces
  // the earlier race and its subscriptions, the combo logic's included.
  void ConnectRace(RaceEvents* race, bool running);
  engine::Task<void> Init();
  engine::Task<void> SelectActualVehicle();
  // The vehicle is in the catalogue and has a garage model to show.
  static bool CheckAvailability(const std::string& motoId);
  void ResetPlayer();
  void Resurrect();
  // Nests the boosters' invulnerability (never below 0).
  void SetInvulnerable(bool isInvulnerable);
  // Ends the blink's share: not blinking-invulnerable, safety collider per the booster share.
  void ResetInvulnerability();
  // Ends and destroys the current booster and installs the one `powerUp` names (none when the
  // configuration has no match).
  void InstallBooster(const std::string& powerUp);
  // The same with the booster record itself (null: none).
  void InstallBooster(const BoosterData* data);
  // Places the ad phone under the current model's phone pivot (loading its template once) and
  // rebuilds the renderer list; bound to the in-world ads' ready event (whose value it ignores).
  engine::Task<void> CheckGadsmePhone();
  void AddRenderer(engine::Renderer* renderer);
  void RemoveRenderer(engine::Renderer* renderer);
  void AddPlayerHUD(engine::Canvas* canvas);
  void RemovePlayerHUD(engine::Canvas* canvas);
  // The combo logic, made on first use.
  ComboLogic& EnsureComboLogic();

  // The frame's work while the race runs (Update calls it with the scaled frame time).
  void RiderStep(float deltaTime);
  void OvertakeCheck();

  void OnTriggerEnter(engine::Collider& other) override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline PlayerController* instance_ = nullptr;

  void OnVehicleCrash();
  // The overtake and crash sounds, through the audio manager when there is one.
  static void PlayRigSound(const AudioClipRef& clip);
  void StartBlink(float duration);
  void StopBlink();
  engine::Coroutine Blink(float duration);
  void SetAllVisible();
  // The renderer list := every renderer under the model, less those of hidden objects on the phone.
  void RebuildRenderers();
  // A model with a phone pivot gets the phone now (in-world ads up) or when they report ready.
  void WatchForGadsmePhone();
  void SetColliderForCategory();
  void UpdateSafetyCollider();
  void ApplyPhysics(const std::string& vehicleId);
  // Hands the vehicle's engine recordings to the rig's engine sound (when it has one).
  void ApplyEngineSound(const VehicleInfo& info);
  void CastSide(const glm::vec3& origin, const glm::vec3& direction);
  static bool Contains(const std::vector<engine::Ref<TrafficVehicle>>& set, const TrafficVehicle* v);
  static bool OnRoad(const TrafficVehicle* v);

  engine::Ref<engine::BoxCollider> playerCollider_;
  engine::Ref<VehiclePhysics> physics_;
  engine::Ref<GameplayInputController> inputController_;
  engine::Ref<engine::GameObject> playerGraphics_;
  engine::Ref<engine::GameObject> riderGraphics_;
  engine::Ref<Booster> booster_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> vehicleHandle_;
  std::vector<engine::Ref<engine::Renderer>> playerRenderers_;
  std::vector<engine::Ref<engine::Canvas>> playerHUDs_;
  engine::AsyncHandle<bool> gadsmePhoneHandle_;
  engine::Ref<engine::GameObject> gadsmePhoneInstance_;
  engine::Subscription gadsmeReadySubscription_;

  std::vector<engine::Ref<TrafficVehicle>> lastOvertakes_;
  std::vector<engine::Ref<TrafficVehicle>> allVehicles_;
  std::vector<engine::Ref<TrafficVehicle>> currentOvertakes_;
  std::vector<engine::RaycastHit> overtakeHits_;

  bool blinkInvulnerable_ = false;
  int invulnerabilityCounter_ = 0;
  engine::RoutineId invulnerableCo_ = engine::kNoRoutine;
  engine::Subscription crashSubscription_;
  RaceEvents* race_ = nullptr;
  bool raceRunning_ = false;
  engine::Subscription raceStatusSubscription_;
  engine::Event<> noCrash_;
  bool duplicate_ = false;
};

}  // namespace game
