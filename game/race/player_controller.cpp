/*
 * Runs the player's rig, from installing the selected vehicle to counting what happens to it in a
 * race. Awake claims the single instance and gives the bike's physics its view of traffic and
 * rider; Init picks a usable vehicle and SelectActualVehicle puts in its model, tuning, booster
 * and sound. While the race runs, Update advances the combo logic and then looks for overtakes by
 * comparing this check's side hits with the last one's. Crashes and continues both go through
 * StopBlink and StartBlink, which share the renderer and canvas lists with the vehicle
 * installation. The ad phone arrives separately and rebuilds the renderer list when it is done.
 */
#include "game/race/player_controller.h"

#include <algorithm>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/components.h"
#include "engine/ui/rect_transform.h"
#include "game/core/game_config.h"
#include "game/core/manager_audio.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/booster.h"
#include "game/race/game_category.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/moto_sound_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/race/vehicle_references.h"
#include "game/world/manager_traffic.h"
#include "game/world/traffic_vehicle.h"
#include "sdk/inworld_ads.h"

namespace game {

namespace {

// Holds changingVehicle true for one scope. SelectActualVehicle leaves by several co_return paths,
// and the destructor clears the flag on each of them.
class ChangingGuard {
 public:
  ChangingGuard(PlayerController* owner) : owner_(owner) { owner->changingVehicle = true; }
  ~ChangingGuard() {
    if (owner_) owner_->changingVehicle = false;
  }
  // A copy's destructor would clear the flag while the first guard still holds it.
  ChangingGuard(const ChangingGuard&) = delete;
  ChangingGuard& operator=(const ChangingGuard&) = delete;

 private:
  engine::Ref<PlayerController> owner_;
};

// Walks up the parent chain starting with t itself, so a transform counts as under itself. A null
// t gives false.
bool IsUnder(const engine::Transform* t, const engine::Transform* root) {
  for (; t; t = t->parent())
    if (t == root) return true;
  return false;
}

// A configuration that is absent or not yet initialised gives null, which callers handle like an
// unknown id.
const VehicleInfo* FindVehicle(const std::string& id) {
  GameConfig* config = GameConfig::Instance();
  if (!config || !config->Initialized()) return nullptr;
  return config->GetVehicleDatabase().TryGet(id);
}

}  // namespace

void PlayerController::Awake() {
  if (instance_ && instance_ != this) {
    // Start and OnDestroy test this flag, so a second rig neither subscribes to anything nor tears
    // down what the first one set up.
    duplicate_ = true;
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
  playerCollider_ = gameObject()->GetComponent<engine::BoxCollider>();
  if (playerCollider_) {
    playerCollider_->center = playerData.colliderCenter;
    playerCollider_->size = playerData.colliderSize;
  } else {
    engine::Log::Error("[PLAYER] The rig has no box collider; it cannot touch anything");
  }
  if (projectionSource) projectionSource->transform().localPosition = playerData.projectorPosition;
  physics_ = gameObject()->GetComponent<VehiclePhysics>();
  inputController_ = gameObject()->GetComponent<GameplayInputController>();

  // Two rays of at most 6 hits give at most 12 vehicles, so these reservations cover a whole check
  // and the frame's work needs no allocation.
  lastOvertakes_.reserve(kMaxTracked);
  allVehicles_.reserve(kMaxTracked);
  currentOvertakes_.reserve(kMaxTracked);
  overtakeHits_.reserve(kOvertakeHits);

  // What the bike reads of the traffic and of the rider.
  auto& links = VehiclePhysics::links;
  // The links are static and look up the current instances at each call instead of capturing this,
  // so they stay usable when the rider or the traffic manager is replaced. Without a traffic
  // manager the road counts as 4 lanes of 2.85.
  links.laneWidth = [] { return ManagerTraffic::Instance() ? ManagerTraffic::Instance()->laneWidth : 2.85f; };
  links.laneCount = [] { return ManagerTraffic::Instance() ? ManagerTraffic::Instance()->laneCount : 4; };
  links.playerColliderWidth = [] {
    auto* rider = instance_;
    return rider && rider->PlayerCollider() ? rider->PlayerCollider()->size.x : 0.f;
  };
  links.isInvulnerable = [] { return instance_ && instance_->IsInvulnerable(); };
  // The collider may sit on a child of the vehicle, hence the search through the parents.
  links.isTrafficVehicle = [](const engine::Collider& c) {
    return c.gameObject() && c.gameObject()->GetComponentInParent<TrafficVehicle>() != nullptr;
  };
}

void PlayerController::Start() {
  if (duplicate_) return;
  EnsureComboLogic();
  // The width comes from the traffic manager, so this waits for Start, after Awake has run. Only x
  // changes; height and length stay as the scene set them.
  if (safetyCollider && ManagerTraffic::Instance()) safetyCollider->size.x = ManagerTraffic::Instance()->laneWidth;
  if (physics_) crashSubscription_ = physics_->VehicleCrash.Subscribe([this] { OnVehicleCrash(); });
  UpdateSafetyCollider();
}

void PlayerController::OnDestroy() {
  if (duplicate_) return;
  crashSubscription_.Reset();
  // Drops the race subscription and also passes null to the combo logic, which is shared and could
  // outlive the rider.
  ConnectRace(nullptr, false);
  StopCoroutine(invulnerableCo_);
  invulnerableCo_ = engine::kNoRoutine;
  if (vehicleHandle_.IsValid()) vehicleHandle_.Release();
  gadsmeReadySubscription_.Reset();
  if (gadsmePhoneHandle_.IsValid()) gadsmePhoneHandle_.Release();
  if (instance_ == this) instance_ = nullptr;
}

// The running state is passed in because the subscription only reports later changes; a race
// already under way would otherwise look stopped until its next change.
void PlayerController::ConnectRace(RaceEvents* race, bool running) {
  raceStatusSubscription_.Reset();
  race_ = race;
  raceRunning_ = race && running;
  if (race)
    raceStatusSubscription_ = race->GameplayStatusChange().Subscribe([this](bool on) {
      raceRunning_ = on;
      raceStatusChanged.Raise(on);
    });
  // Combo logic made after this call gets race_ through its constructor in EnsureComboLogic, so
  // the two may happen in either order.
  if (comboLogic) comboLogic->ConnectRace(race);
}

ComboLogic& PlayerController::EnsureComboLogic() {
  if (!comboLogic) comboLogic = std::make_shared<ComboLogic>(this, overtakeCooldown, race_);
  return *comboLogic;
}

// The interface returns a reference, so a rig without physics needs a real event to hand out:
// noCrash_, which nothing here raises.
engine::Event<>& PlayerController::VehicleCrash() { return physics_ ? physics_->VehicleCrash : noCrash_; }

glm::vec3 PlayerController::Position() const { return gameObject()->transform().position(); }

// Without race data the result is 0. Blink's loop then never runs and the invulnerability ends in
// the same pass that began it.
float PlayerController::InvulnerableTimeAfterCrash() const {
  const RaceData* data = RaceServices::Get().Data();
  return data ? float(data->ActionPhase().ghostModeDuration) : 0.f;
}

// ------------------------------------------------------------------ vehicle

bool PlayerController::CheckAvailability(const std::string& motoId) {
  const VehicleInfo* info = FindVehicle(motoId);
  // The garage model's key stands for the whole vehicle here: its packs are the ones checked,
  // while the gameplay model's key is not looked at.
  if (!info || !info->garagePrefabRef.RuntimeKeyIsValid()) return false;
  const std::vector<std::string> missing = GameConfig::CheckPacks({info->garagePrefabRef.Key()});
  if (missing.empty()) return true;
  std::string names;
  for (const std::string& pack : missing) names += (names.empty() ? "" : ", ") + pack;
  engine::Log::Warning("[ASSET PACK] Required asset packs for vehicle '" + motoId + "' are not downloaded: " + names);
  return false;
}

void PlayerController::SetColliderForCategory() {
  if (!playerCollider_) return;
  const GameCategory* category = race_ ? race_->CurrentGameCategory() : nullptr;
  const bool bonus = category && category->IsBonus();
  // Both sizes are computed from playerData, not from the current size, so repeated calls do not
  // keep doubling. With the defaults, 0.6 x 1.2 x 2 becomes 1.2 x 2.4 x 4.
  playerCollider_->size = bonus ? playerData.colliderSize * 2.f : playerData.colliderSize;
}

engine::Task<void> PlayerController::Init() {
  SetColliderForCategory();
  progressionData = RaceServices::Get().Progression();
  if (!progressionData) {
    engine::Log::Error("[PLAYER] There is no progression record; no vehicle is installed");
    co_return;
  }
  const std::string selected = progressionData->SelectedVehicleID();
  if (!CheckAvailability(selected)) {
    if (selected.empty())
      engine::Log::Warning("[PLAYER] The save selects no vehicle; the first owned one is tried instead");
    else
      engine::Log::Error("[ASSET PACK] Required asset packs for selected vehicle: " + selected + " are not downloaded");
    // The fallback is written into the progression record because SelectActualVehicle reads the
    // selected id from there again.
    progressionData->SetSelectedVehicleID(progressionData->GetDefaultOwnedVehicleID());
    if (!CheckAvailability(progressionData->SelectedVehicleID()))
      engine::Log::Error("[PLAYER] The fallback vehicle '{0}' is not available either",
                         progressionData->SelectedVehicleID());
  }
  co_await SelectActualVehicle();
}

// The initial speed is passed only when race data exists; otherwise an empty optional goes to
// Apply instead of a made-up speed.
void PlayerController::ApplyPhysics(const std::string& vehicleId) {
  const VehicleInfo* info = FindVehicle(vehicleId);
  const RaceData* data = RaceServices::Get().Data();
  if (!info || !physics_) return;
  VehiclePhysics::Apply(&info->physicsData, physics_.get(), info->Torque(),
                        data ? std::optional<float>(float(data->ActionPhase().initialSpeed)) : std::nullopt);
}

engine::Task<void> PlayerController::SelectActualVehicle() {
  co_await engine::Await::OwnedBy(this).OrReturn();
  // A call made while another is waiting for its model returns at once, so two installations never
  // interleave.
  if (changingVehicle) co_return;
  ChangingGuard guard(this);
  if (!progressionData) progressionData = RaceServices::Get().Progression();
  if (!progressionData) co_return;
  const std::string id = progressionData->SelectedVehicleID();
  const VehicleInfo* info = FindVehicle(id);
  if (!info) {
    engine::Log::Error("[PLAYER] Vehicle '{0}' is not in the catalogue; nothing is installed", id);
    co_return;
  }
  // The same vehicle only gets its tuning applied again; model, booster, sound and renderer lists
  // stay as they are.
  if (id == currentVehicleID) {
    ApplyPhysics(id);
    co_return;
  }
  if (vehicleHandle_.IsValid()) vehicleHandle_.Release();  // destroys the model
  // These references and lists all belong to the released model and must be emptied before the
  // wait below, during which the blink may walk the lists.
  playerGraphics_.reset();
  riderGraphics_.reset();
  gadsmePhoneInstance_.reset();
  playerRenderers_.clear();
  playerHUDs_.clear();
  if (info->gameplayPrefabRef.RuntimeKeyIsValid()) {
    const std::string key = info->gameplayPrefabRef.Key();
    vehicleHandle_ = engine::Content::InstantiateAsync(key, &transform());
    co_await vehicleHandle_.AsTask();
    if (auto model = vehicleHandle_.Result(); model && vehicleHandle_.Status() == engine::AsyncStatus::Succeeded) {
      playerGraphics_ = model.get();
      riderGraphics_ = InstallVehicleModel(*model, riderReference.RuntimeKeyIsValid() ? riderReference.Key() : "");
      WatchForGadsmePhone();
      // Needed even though CheckGadsmePhone rebuilds the list too: that may happen much later, or
      // not at all for a model without a phone pivot.
      RebuildRenderers();
      std::vector<engine::Canvas*> canvases;
      model->GetComponentsInChildren<engine::Canvas>(canvases, true);
      for (auto* c : canvases) playerHUDs_.emplace_back(c);
      // Listeners can already use the new graphics, renderers and canvases, but physics tuning,
      // booster, engine sound and currentVehicleID are still the old vehicle's at this point.
      PlayerVehicleChanged.Raise(model.get());
    } else {
      engine::Log::Error("[PLAYER] The model of '{0}' did not load: {1}", id, vehicleHandle_.Error());
    }
  }
  // The tuning goes in before the reset, so the vehicle is reset with its new values. This part
  // also runs for a vehicle that has no gameplay model.
  ApplyPhysics(id);
  if (physics_) physics_->ResetVehicle();
  InstallBooster(info->powerUp);
  ApplyEngineSound(*info);
  currentVehicleID = id;
}

// ------------------------------------------------------------------ frame

void PlayerController::Update() {
  if (raceRunning_) RiderStep(engine::Time::deltaTime());
}

void PlayerController::RiderStep(float deltaTime) {
  // The combo logic advances first, so overtakes raised by the check come after its update for
  // this frame.
  EnsureComboLogic().Update(deltaTime);
  OvertakeCheck();
}

bool PlayerController::Contains(const std::vector<engine::Ref<TrafficVehicle>>& set, const TrafficVehicle* v) {
  for (const auto& r : set)
    if (r.get() == v) return true;
  return false;
}

// A vehicle taken out of use or hidden also disappears from the rays; this test keeps that from
// counting as an overtake.
bool PlayerController::OnRoad(const TrafficVehicle* v) { return v && v->inUse && v->gameObject()->activeInHierarchy(); }

// Sorts one side's hits into two sets: allVehicles_ takes a vehicle at any distance along the ray,
// currentOvertakes_ only one that is close. With the default 0.75, a hit at 0.5 enters both and a
// hit at 3 enters only the first.
void PlayerController::CastSide(const glm::vec3& origin, const glm::vec3& direction) {
  int n = engine::Physics::RaycastAll(origin, direction, kOvertakeRayLength, engine::Physics::kAllLayers,
                                      engine::QueryTriggerInteraction::Collide, overtakeHits_, kOvertakeHits);
  for (int i = 0; i < n; ++i) {
    const engine::RaycastHit& hit = overtakeHits_[size_t(i)];
    if (!hit.collider || !hit.collider->gameObject()) continue;
    TrafficVehicle* vehicle = hit.collider->gameObject()->GetComponentInParent<TrafficVehicle>();
    if (!vehicle) continue;
    // One vehicle can be hit through several colliders, so duplicates are dropped; the size limit
    // keeps the vector within its reserved capacity.
    if (!Contains(allVehicles_, vehicle) && allVehicles_.size() < size_t(kMaxTracked))
      allVehicles_.emplace_back(vehicle);
    if (hit.distance <= overtakeSideDistance && !Contains(currentOvertakes_, vehicle) &&
        currentOvertakes_.size() < size_t(kMaxTracked))
      currentOvertakes_.emplace_back(vehicle);
  }
}

void PlayerController::OvertakeCheck() {
  // Returns before the sets are cleared, so the vehicles alongside are remembered until the bike
  // is fast enough again.
  if (!physics_ || physics_->SpeedKmh() < overtakeSpeedThreshold) return;
  allVehicles_.clear();
  currentOvertakes_.clear();
  const glm::vec3 me = transform().position();
  const glm::vec3 origin = me + glm::vec3(0.f, 1.f, 0.f);
  CastSide(origin, glm::vec3(-1.f, 0.f, 0.f));
  CastSide(origin, glm::vec3(1.f, 0.f, 0.f));
  for (const auto& ref : lastOvertakes_) {
    TrafficVehicle* vehicle = ref.get();
    // A vehicle that merely moved sideways, say from 0.5 to 3, is still seen by a ray and is
    // skipped. It then drops out of the set below, since it is no longer close.
    if (!OnRoad(vehicle) || Contains(allVehicles_, vehicle)) continue;
    const glm::vec3 p = vehicle->transform().position();
    // Travel is towards positive z. With the rig at z 100, a vehicle at 98 is behind and counts;
    // one at 102 has pulled ahead and does not.
    if (p.z >= me.z) continue;
    if (p.x < me.x)
      overtakeLeft.Raise();
    else
      overtakeRight.Raise();
    ++overtakesDone;
    PlayRigSound(clipOvertakeSfx);
  }
  lastOvertakes_.assign(currentOvertakes_.begin(), currentOvertakes_.end());
}

void PlayerController::OnTriggerEnter(engine::Collider& other) {
  // Only the touched object itself is searched for the marker, not its parents, so the marker must
  // sit beside the trigger collider.
  if (!other.gameObject() || !other.gameObject()->GetComponent<DistanceTrigger>()) return;
  ++checkpointCount;
  onCheckpointReached.Raise();
}

// ------------------------------------------------------------------ crash, blink, invulnerability

void PlayerController::PlayRigSound(const AudioClipRef& clip) {
  ManagerAudio* audio = ManagerAudio::Instance();
  // A clip without a key or without content is skipped silently, so a missing sound never disturbs
  // the crash or overtake handling.
  if (audio && clip.RuntimeKeyIsValid() && engine::Content::Find(clip.Key())) audio->PlaySound(clip);
}

void PlayerController::OnVehicleCrash() {
  ++crashCount;
  onCrash.Raise();
  PlayRigSound(clipCrashSfx);
  if (physics_) physics_->ResetPhysics();
  // The old blink has to stop first; left running, it would reach its end during the new one and
  // cut the protection short.
  StopBlink();
  StartBlink(InvulnerableTimeAfterCrash());
}

// Unlike a crash, a continue leaves the physics alone and takes its duration from the rig's own
// tuning.
void PlayerController::Resurrect() {
  ++continueCount;
  StopBlink();
  StartBlink(invulnerableTimeAfterResurrect);
}

// A stopped coroutine never reaches its closing lines, so the blink's share is cleared here.
// Visibility is not restored: a new blink does that at its end, and ResetPlayer calls
// SetAllVisible itself.
void PlayerController::StopBlink() {
  if (invulnerableCo_ != engine::kNoRoutine) {
    StopCoroutine(invulnerableCo_);
    invulnerableCo_ = engine::kNoRoutine;
  }
  ResetInvulnerability();
}

void PlayerController::StartBlink(float duration) {
  // An inactive or disabled rig gets no blink and therefore no blink invulnerability either.
  if (!isActiveAndEnabled()) return;
  invulnerableCo_ = StartCoroutine(Blink(duration));
}

engine::Coroutine PlayerController::Blink(float duration) {
  blinkInvulnerable_ = true;
  UpdateSafetyCollider();
  float timer = 0.f;
  float blinkTimer = 0.f;
  while (timer < duration) {
    // While the race is stopped neither timer moves, but the rider stays invulnerable. After a
    // crash, the full duration is thus still left when the race resumes.
    if (raceRunning_) {
      const float dt = engine::Time::deltaTime();
      timer += dt;
      blinkTimer += dt;
      if (blinkTimer >= kBlinkStep) {
        // The remainder is dropped, so a step lasts a whole number of frames: at 0.1 s per frame
        // the toggle comes at 0.3 s, not 0.25 s.
        blinkTimer = 0.f;
        for (auto& r : playerRenderers_)
          if (r) r->SetEnabled(!r->enabled());
        for (auto& c : playerHUDs_)
          if (c) c->SetEnabled(!c->enabled());
      }
    }
    co_yield nullptr;
  }
  // An odd number of toggles would leave the bike hidden, so everything is switched on explicitly.
  SetAllVisible();
  blinkInvulnerable_ = false;
  UpdateSafetyCollider();
}

void PlayerController::SetAllVisible() {
  for (auto& r : playerRenderers_)
    if (r) r->SetEnabled(true);
  for (auto& c : playerHUDs_)
    if (c) c->SetEnabled(true);
}

void PlayerController::SetInvulnerable(bool isInvulnerable) {
  // Each start needs its own end: two overlapping starts give 2, and after one end the count is 1
  // and the rider is still protected.
  invulnerabilityCounter_ += isInvulnerable ? 1 : -1;
  if (invulnerabilityCounter_ < 0) {
    engine::Log::Warning("[PLAYER] Invulnerability ended more often than it began; kept at 0");
    invulnerabilityCounter_ = 0;
  }
  UpdateSafetyCollider();
}

void PlayerController::ResetInvulnerability() {
  blinkInvulnerable_ = false;
  UpdateSafetyCollider();
}

// Has to run after a change to either share, because the collider's state is derived from both and
// stored nowhere else.
void PlayerController::UpdateSafetyCollider() {
  if (safetyCollider) safetyCollider->SetEnabled(!IsInvulnerable());
}

engine::Event<>* PlayerController::BoosterOnActivate() { return booster_ ? &booster_->OnActivate : nullptr; }

void PlayerController::ApplyEngineSound(const VehicleInfo& info) {
  auto* sound = gameObject()->GetComponent<MotoSoundController>();
  if (!sound) return;
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  for (const auto& ref : info.soundData.engineSfx) {
    std::shared_ptr<engine::AudioClip> clip;
    if (ref.RuntimeKeyIsValid() && engine::Content::Find(ref.Key()))
      clip = engine::Content::LoadNow<engine::AudioClip>(ref.Key());
    // A clip that cannot be found is still added as null, so each position keeps matching its
    // entry in rpms.
    clips.push_back(clip);
  }
  sound->SetVehicleSound(std::move(clips), info.soundData.rpms);
}

void PlayerController::InstallBooster(const std::string& powerUp) {
  const GameConfig* config = GameConfig::Instance();
  const BoostersConfig* boosters = config ? config->GetBoostersConfig() : nullptr;
  const BoosterData* data = boosters ? boosters->TryGetBooster(powerUp) : nullptr;
  if (!data && !powerUp.empty())
    engine::Log::Warning("[PLAYER] No booster matches '{0}'; the vehicle rides without one", powerUp);
  // Called even when nothing matched: the null record is what removes the previous vehicle's
  // booster.
  InstallBooster(data);
}

void PlayerController::InstallBooster(const BoosterData* data) {
  if (Booster* old = booster_.get()) {
    old->ResetBooster();
    old->SetEnabled(false);  // hears nothing more before it goes at the end of the frame
    engine::World::Destroy(old->gameObject());
  }
  // The old object still exists until the frame ends, so the reference is cleared now to keep
  // booster() from returning it.
  booster_.reset();
  if (!data) return;
  engine::GameObject* go = engine::GameObject::Create(data->GetBoosterType(), &transform());
  Booster* b = AddBoosterFor(*go, *data);
  if (!b) {
    engine::World::Destroy(go);
    return;
  }
  // booster_ is set only after Attach, so booster() still gives null to anything that asks during
  // it.
  b->Attach(this);
  booster_ = b;
}

void PlayerController::ResetPlayer() {
  if (booster_) booster_->ResetBooster();
  if (physics_) physics_->ResetVehicle();
  StopBlink();
  // Set straight to 0 instead of counted down, so starts that never got their end do not carry
  // over into the next run.
  invulnerabilityCounter_ = 0;
  UpdateSafetyCollider();
  SetAllVisible();
  SetColliderForCategory();
  crashCount = continueCount = checkpointCount = overtakesDone = boosterActivationCount = 0;
  // Vehicles alongside before the reset would otherwise be compared with the new position and
  // could count as overtaken.
  lastOvertakes_.clear();
}

// ------------------------------------------------------------------ the ad phone

void PlayerController::WatchForGadsmePhone() {
  auto* refs = playerGraphics_ ? playerGraphics_->GetComponent<VehicleReferences>() : nullptr;
  if (!refs || !refs->phonePivot) return;
  // Drops a wait left by an earlier model, so a vehicle change does not add a second subscription.
  gadsmeReadySubscription_.Reset();
  if (sdk::InworldAds::IsInitialized())
    TaskTools::Forget(CheckGadsmePhone());
  else
    gadsmeReadySubscription_ =
        sdk::InworldAds::Ready().Subscribe([this](bool) { TaskTools::Forget(CheckGadsmePhone()); });
}

engine::Task<void> PlayerController::CheckGadsmePhone() {
  co_await engine::Await::OwnedBy(this).OrReturn();
  // Remembers the model this call started with; after the load it is compared with
  // playerGraphics_, so a phone is never mounted on a model that has since been replaced.
  engine::Ref<engine::GameObject> model = playerGraphics_;
  auto* refs = model ? model->GetComponent<VehicleReferences>() : nullptr;
  try {
    if (refs && refs->phonePivot && !gadsmePhoneInstance_) {
      // The template handle is kept across vehicle changes, so later models skip the load. A
      // failed load releases it, which lets the next call try again.
      if (!gadsmePhoneHandle_.IsValid() && gadsmePhoneReference.RuntimeKeyIsValid()) {
        gadsmePhoneHandle_ = engine::Content::LoadTemplateAsync(gadsmePhoneReference.Key());
        co_await gadsmePhoneHandle_.AsTask();
        if (gadsmePhoneHandle_.Status() != engine::AsyncStatus::Succeeded) {
          engine::Log::Error("[PLAYER] The ad phone did not load: {0}", gadsmePhoneHandle_.Error());
          gadsmePhoneHandle_.Release();
        }
      }
      // The model may have changed while the template loaded.
      refs = model ? model->GetComponent<VehicleReferences>() : nullptr;
      if (gadsmePhoneHandle_.IsValid() && model && model == playerGraphics_ && refs && refs->phonePivot) {
        engine::GameObject* phone =
            engine::Content::InstantiateNow(gadsmePhoneReference.Key(), &refs->phonePivot->transform());
        // Zero offset and identity rotation leave the phone's placement entirely to the vehicle's
        // pivot.
        phone->transform().localPosition = glm::vec3(0.f);
        phone->transform().localRotation = glm::quat(1.f, 0.f, 0.f, 0.f);
        gadsmePhoneInstance_ = phone;
      }
    }
  } catch (const std::exception& e) {
    engine::Log::Error("[PLAYER] The ad phone could not be placed: {0}", e.what());
  }
  // Also runs when no phone was placed, but only for the model still in use; a replaced model's
  // successor builds its own list.
  if (model && model == playerGraphics_) RebuildRenderers();
}

void PlayerController::RebuildRenderers() {
  // The list starts over from the model, so a renderer added through AddRenderer stays only if it
  // is found under the model.
  playerRenderers_.clear();
  if (!playerGraphics_) return;
  std::vector<engine::Renderer*> renderers;
  playerGraphics_->GetComponentsInChildren<engine::Renderer>(renderers, true);
  engine::GameObject* phone = gadsmePhoneInstance_.get();
  for (auto* r : renderers) {
    // The phone's hidden placements stay out until the phone shows them.
    if (phone && !r->gameObject()->activeInHierarchy() && IsUnder(&r->transform(), &phone->transform())) continue;
    playerRenderers_.emplace_back(r);
  }
}

void PlayerController::AddRenderer(engine::Renderer* renderer) {
  if (!renderer) return;
  // A renderer listed twice would be toggled twice in each blink step and so never appear to
  // blink.
  for (auto& r : playerRenderers_)
    if (r.get() == renderer) return;
  playerRenderers_.emplace_back(renderer);
}

void PlayerController::RemoveRenderer(engine::Renderer* renderer) {
  // The enabled state is left as it is: a renderer removed in the middle of a blink can be in its
  // hidden phase, and SetAllVisible no longer reaches it.
  std::erase_if(playerRenderers_, [renderer](const engine::Ref<engine::Renderer>& r) { return r.get() == renderer; });
}

void PlayerController::AddPlayerHUD(engine::Canvas* canvas) {
  if (!canvas) return;
  // Same rule as for renderers: a duplicate entry would cancel its own toggle.
  for (auto& c : playerHUDs_)
    if (c.get() == canvas) return;
  playerHUDs_.emplace_back(canvas);
}

void PlayerController::RemovePlayerHUD(engine::Canvas* canvas) {
  std::erase_if(playerHUDs_, [canvas](const engine::Ref<engine::Canvas>& c) { return c.get() == canvas; });
}

}  // namespace game
