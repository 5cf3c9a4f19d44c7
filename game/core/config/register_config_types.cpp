/*
 * Describes the configuration types to the engine's loader, pairing each loadable member with a
 * text name. RegisterConfigTypes is the entry point: it runs the three local groups, then the two
 * booster functions, and finally registers GameConfig and the pack mapping itself. It has to run
 * before such content is loaded. The quoted names are separate from the C++ names, so a member can
 * be renamed freely while its text stays the same.
 */
#include "game/core/config/register_config_types.h"

#include "engine/core/content.h"
#include "engine/core/curve.h"
#include "engine/core/reflect.h"
#include "game/core/config/booster_visual_consultant.h"
#include "game/core/config/boosters_config.h"
#include "game/core/config/environment_config.h"
#include "game/core/config/garage_config.h"
#include "game/core/config/test_ab_config.h"
#include "game/core/config/zanthar.h"
#include "game/core/game_config.h"

namespace game {

namespace {

// Works outwards from the innermost records: physics and sound, then the vehicle data holding
// both, then the item, then the asset.
void RegisterGarageTypes() {
  using engine::Reflect;
  using P = GarageConfig::PhysicsData;
  // P is the VehicleTuning struct itself, not a copy made for the asset. A new tuning value needs
  // a line here as well as a member, or the field loader does not know it.
  Reflect::Struct<P>("GarageConfig.PhysicsData")
      .Field("mass", &P::mass)
      .Field("torqueCurve", &P::torqueCurve)
      .Field("minRPM", &P::minRPM)
      .Field("maxRPM", &P::maxRPM)
      .Field("minTorque", &P::minTorque)
      .Field("maxTorque", &P::maxTorque)
      .Field("rpmAtMaxPower", &P::rpmAtMaxPower)
      .Field("rpmAtMaxTorque", &P::rpmAtMaxTorque)
      .Field("brakeTorque", &P::brakeTorque)
      .Field("airDensity", &P::airDensity)
      .Field("frontalArea", &P::frontalArea)
      .Field("frictionCoefficient", &P::frictionCoefficient)
      .Field("wheelRadius", &P::wheelRadius)
      .Field("primaryDriveRatio", &P::primaryDriveRatio)
      .Field("gearRatios", &P::gearRatios)
      .Field("finalDriveRatio", &P::finalDriveRatio)
      .Field("timeToMaxLateralThrottle", &P::timeToMaxLateralThrottle)
      .Field("lateralSpeed", &P::lateralSpeed)
      .Field("lateralSpeedCurve", &P::lateralSpeedCurve);
  using S = GarageConfig::SoundData;
  // The two lists are registered independently but read as pairs: rpms[2] is the speed of
  // engineSfx[2]. Whoever edits one must edit the other at the same position.
  Reflect::Struct<S>("GarageConfig.SoundData").Field("engineSfx", &S::engineSfx).Field("rpms", &S::rpms);
  using D = GarageConfig::VehicleData;
  Reflect::Struct<D>("GarageConfig.VehicleData")
      .Field("gameplayPrefabRef", &D::gameplayPrefabRef)
      .Field("garagePrefabRef", &D::garagePrefabRef)
      .Field("physicsData", &D::physicsData)
      .Field("soundData", &D::soundData)
      .Field("spThumbnailRef", &D::spThumbnailRef);
  using I = GarageConfig::VehicleItem;
  // A new item starts with enabled set to true, so switching a vehicle off takes an explicit
  // false.
  Reflect::Struct<I>("GarageConfig.VehicleItem")
      .Field("vehicleID", &I::vehicleID)
      .Field("enabled", &I::enabled)
      .Field("vehicleData", &I::vehicleData);
  // The pivot scale belongs to the asset, so one value serves the whole garage rather than a
  // single vehicle.
  Reflect::Asset<GarageConfig>("GarageConfig")
      .Field("vehicles", &GarageConfig::vehicles)
      .Field("garageScenarioPivotScale", &GarageConfig::garageScenarioPivotScale);
}

// Follows the nesting from the inside out, as the garage group does: lightmaps sit in time
// settings, these in the environment data, and that in a list element.
void RegisterEnvironmentTypes() {
  using engine::Reflect;
  using L = EnvironmentConfig::LightmapTextures;
  Reflect::Struct<L>("EnvironmentConfig.LightmapTextures")
      .Field("lightmap", &L::lightmap)
      .Field("shadowmask", &L::shadowmask);
  using T = EnvironmentConfig::TimeSettings;
  // FindTimeSettings compares timeOfDay exactly, so settings authored as "Night" are not found
  // under "night".
  Reflect::Struct<T>("EnvironmentConfig.TimeSettings")
      .Field("timeOfDay", &T::timeOfDay)
      .Field("lightColor", &T::lightColor)
      .Field("lightIntensity", &T::lightIntensity)
      .Field("domeMaterialReference", &T::domeMaterialReference)
      .Field("skyboxMaterialReference", &T::skyboxMaterialReference)
      .Field("ambientIntensity", &T::ambientIntensity)
      .Field("reflectionCubemapReference", &T::reflectionCubemapReference)
      .Field("fogColor", &T::fogColor)
      .Field("lutTexture", &T::lutTexture)
      .Field("projectorTexture", &T::projectorTexture)
      .Field("lightmapTextures", &T::lightmapTextures);
  using D = EnvironmentConfig::EnvironmentData;
  Reflect::Struct<D>("EnvironmentConfig.EnvironmentData")
      .Field("startingTracks", &D::startingTracks)
      .Field("standardTracks", &D::standardTracks)
      .Field("transitionTracks", &D::transitionTracks)
      .Field("timeSettings", &D::timeSettings);
  using E = EnvironmentConfig::EnvironmentElement;
  // The id stands beside the data, not within it, and Rebuild uses it as the map key. Two elements
  // with one id make the whole rebuild fail, not just the second element.
  Reflect::Struct<E>("EnvironmentConfig.EnvironmentElement")
      .Field("environmentId", &E::environmentId)
      .Field("environmentData", &E::environmentData);
  // Only the authored list is registered. The map behind Environments() is derived from it in
  // OnEnable, so it has no field here.
  Reflect::Asset<EnvironmentConfig>("EnvironmentConfig").Field("environments", &EnvironmentConfig::environments);
}

void RegisterBalanceTypes() {
  using engine::Reflect;
  // The balance data assets carry no JSON fields: they are read from CSV folders.
  Reflect::Asset<Zanthar>("Zanthar");
  // The baseline and both variants are registered as types of their own, with Zanthar as their
  // base.
  Reflect::Asset<Baseline>("Baseline").Base<Zanthar>();
  Reflect::Asset<Variant1>("Variant1").Base<Zanthar>();
  Reflect::Asset<Variant2>("Variant2").Base<Zanthar>();
  // The loader is attached by name, so this text must stay the same as the one Zanthar is
  // registered under above.
  engine::Content::RegisterLoader("Zanthar", LoadZantharFolder);

  Reflect::Asset<TestAbConfig>("TestAbConfig")
      .Field("baseDataAddress", &TestAbConfig::baseDataAddress)
      .Field("testABEnabled", &TestAbConfig::testABEnabled)
      .Field("testABVariantSources", &TestAbConfig::testABVariantSources);
  using A = AdapterConfig::AdapterInfo;
  // AdapterInfo is the element record of the adapters list registered next.
  Reflect::Struct<A>("AdapterConfig.AdapterInfo").Field("name", &A::name).Field("url", &A::url);
  Reflect::Asset<AdapterConfig>("AdapterConfig").Field("adapters", &AdapterConfig::adapters);
}

}  // namespace

void RegisterConfigTypes() {
  RegisterBalanceTypes();
  RegisterGarageTypes();
  RegisterEnvironmentTypes();
  // The booster types are registered from their own source files because their custom readers,
  // ReadBoosters and ReadEntries, sit in unnamed namespaces and cannot be named here.
  RegisterBoosterConfigTypes();
  RegisterBoosterVisualTypes();
  // GameConfig is registered as a component, unlike the configuration assets around it.
  engine::Reflect::Component<GameConfig>("GameConfig")
      .Field("testABConfig", &GameConfig::testABConfig)
      .Field("zantharData", &GameConfig::zantharData)
      .Field("garageConfig", &GameConfig::garageConfig)
      .Field("boosterConfigReference", &GameConfig::boosterConfigReference)
      .Field("environmentConfig", &GameConfig::environmentConfig)
      .Field("packMapping", &GameConfig::packMapping);
  engine::Reflect::Asset<AddressablesPackMapping>("AddressablesPackMapping")
      .Field("guids", &AddressablesPackMapping::guids)
      .Field("packs", &AddressablesPackMapping::packs);
}

}  // namespace game
