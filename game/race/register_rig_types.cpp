/*
 * Registers the race manager, the player rig and the parts they refer to, then installs the
 * vehicle check used by the progression record. Types with a registration function of their own
 * are added by calling it from here. The check is a lambda without captures, stored in the
 * services of ProgressionData, and it looks up the configuration anew on each call.
 */
#include "game/race/register_rig_types.h"

#include "engine/core/reflect.h"
#include "engine/render/particles.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/race/booster.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/race/moto_sound_controller.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/race/vehicle_references.h"

namespace game {

void RegisterRigTypes() {
  using engine::Reflect;
  // A plain struct, not a component. It comes before PlayerController, which lists a playerData
  // field further down.
  Reflect::Struct<PlayerData>("PlayerData")
      .Field("colliderCenter", &PlayerData::colliderCenter)
      .Field("colliderSize", &PlayerData::colliderSize)
      .Field("projectorPosition", &PlayerData::projectorPosition);
  // No fields are listed: the component serves as a mark on the checkpoint and finish triggers.
  Reflect::Component<DistanceTrigger>("DistanceTrigger");
  // These three calls add their own types. RegisterVehicleEffectsTypes, for one, registers
  // VehicleEffectsData and then VehicleEffects.
  RegisterBoosterTypes();
  RegisterVehicleEffectsTypes();
  RegisterMotoSoundTypes();
  Reflect::Component<GameCategoryEnabler>("GameCategoryEnabler")
      .Field("targetGameCategory", &GameCategoryEnabler::targetGameCategory);
  using M = ManagerGameplay;
  Reflect::Component<M>("ManagerGameplay")
      .Field("finishTriggerReference", &M::finishTriggerReference)
      .Field("checkpointTriggerReference", &M::checkpointTriggerReference)
      .Field("startGateReference", &M::startGateReference)
      .Field("initialCheckpointStageIndicatorReference", &M::initialCheckpointStageIndicatorReference)
      .Field("blackVeilReference", &M::blackVeilReference)
      .Field("bonusCoinReference", &M::bonusCoinReference)
      .Field("clipScreenChangeSfx", &M::clipScreenChangeSfx)
      .Field("worldCamera", &M::worldCamera);

  using V = VehicleReferences;
  // VehicleEffects copies the handlebar, the sparks and the wheels from this component whenever
  // the rider's model changes. A reference left empty in the data simply switches that effect off.
  Reflect::Component<V>("VehicleReferences")
      .Field("relativePosition", &V::relativePosition)
      .Field("riderSeat", &V::riderSeat)
      .Field("handlebarGraphics", &V::handlebarGraphics)
      .Field("leftSparks", &V::leftSparks)
      .Field("rightSparks", &V::rightSparks)
      .Field("phonePivot", &V::phonePivot)
      .Field("wheels", &V::wheels);
  using P = PlayerController;
  Reflect::Component<P>("PlayerController")
      .Field("playerData", &P::playerData)
      .Field("overtakeSpeedThreshold", &P::overtakeSpeedThreshold)
      .Field("overtakeSideDistance", &P::overtakeSideDistance)
      .Field("overtakeCooldown", &P::overtakeCooldown)
      .Field("invulnerableTimeAfterResurrect", &P::invulnerableTimeAfterResurrect)
      .Field("safetyCollider", &P::safetyCollider)
      .Field("projectionSource", &P::projectionSource)
      .Field("riderReference", &P::riderReference)
      .Field("clipOvertakeSfx", &P::clipOvertakeSfx)
      .Field("clipCrashSfx", &P::clipCrashSfx)
      .Field("gadsmePhoneReference", &P::gadsmePhoneReference);
  // Before the catalogue is loaded there is nothing to check against.
  ProgressionData::Services().checkAvailability = [](const std::string& id) {
    // With no configuration, or one not yet initialized, each id passes; afterwards
    // CheckAvailability decides. The pointer is tested first so that Initialized is not called on
    // null.
    return !(GameConfig::Instance() && GameConfig::Instance()->Initialized()) ||
           PlayerController::CheckAvailability(id);
  };
}

}  // namespace game
