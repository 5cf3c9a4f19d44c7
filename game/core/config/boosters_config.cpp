/*
 * Turns a typed JSON list into booster objects of the right derived class and finds one by a
 * vehicle's text. ReadBoosters looks up the "type" in Kinds, makes the object, fills it through
 * the type information and appends it; TryGetBooster later scans that list.
 * RegisterBoosterConfigTypes must run before a load, because a kind without type information
 * fails. A new kind needs an entry in Kinds, a registered record and its own GetBoosterType.
 */
#include "game/core/config/boosters_config.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace game {

namespace {
// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char can hold. Folding goes byte by byte.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Both functions must name the same class: ReadFields writes into the object that make creates,
// guided by what info returns.
struct Kind {
  std::function<std::shared_ptr<BoosterData>()> make;
  const engine::TypeInfo* (*info)();
};

// Keys are matched exactly here, unlike in TryGetBooster: "boosternitro" as a JSON type fails the
// load. The type information is fetched by a call at use, so building this table early does not
// freeze a result from before registration.
const std::map<std::string, Kind>& Kinds() {
  static const std::map<std::string, Kind> kinds = {
      {"BoosterNitro",
       {[] { return std::make_shared<BoosterNitroData>(); }, [] { return engine::Reflect::Of<BoosterNitroData>(); }}},
      {"BoosterBulletTime",
       {[] { return std::make_shared<BoosterBulletTimeData>(); },
        [] { return engine::Reflect::Of<BoosterBulletTimeData>(); }}},
      {"BoosterGhostMode",
       {[] { return std::make_shared<BoosterGhostModeData>(); },
        [] { return engine::Reflect::Of<BoosterGhostModeData>(); }}},
  };
  return kinds;
}

void ReadBoosters(BoostersConfig& config, const engine::Json& j, engine::LoadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected an array of boosters");
  config.boosters.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    const engine::Json& e = j[i];
    ctx.PushIndex(i);
    // Nothing is stored for a null, so list positions can differ from JSON indices: for [null,
    // nitro] the nitro lands at position 0. The path index must still be popped before continuing.
    if (e.is_null()) {
      engine::Log::Warning("[BOOSTERS] {0}: booster {1} is empty and is skipped", ctx.file(), i);
      ctx.PopField();
      continue;
    }
    // The order matters: the value must be an object before its members are asked for, and "type"
    // must exist before it is read.
    if (!e.is_object() || !e.contains("type") || !e["type"].is_string())
      ctx.Fail(
          "a booster is {\"type\": \"BoosterNitro\" | \"BoosterBulletTime\" | \"BoosterGhostMode\", \"fields\": "
          "{...}}");
    // Without this check a misspelt "fields" would go unnoticed and the booster would keep its
    // default values.
    for (auto it = e.begin(); it != e.end(); ++it)
      if (it.key() != "type" && it.key() != "fields") ctx.Fail("unknown booster member '" + it.key() + "'");
    std::string type = e["type"].get<std::string>();
    auto kind = Kinds().find(type);
    // The lines below dereference kind, so they rely on Fail not returning.
    if (kind == Kinds().end()) ctx.Fail("unknown booster type '" + type + "'");
    auto booster = kind->second.make();
    const engine::TypeInfo* info = kind->second.info();
    if (!info) ctx.Fail("booster type '" + type + "' is not registered");
    // "fields" is optional; without it the booster keeps its class defaults, such as a lifeTime of
    // 7.5.
    if (e.contains("fields")) {
      if (!e["fields"].is_object()) ctx.Fail("booster \"fields\" must be an object");
      // Casting to void* with dynamic_cast yields the address of the complete derived object,
      // which is what the derived class's type information describes. It works because BoosterData
      // has virtual functions.
      engine::Reflect::ReadFields(*info, dynamic_cast<void*>(booster.get()), e["fields"], ctx);
    }
    config.boosters.push_back(std::move(booster));
    ctx.PopField();
  }
}
}  // namespace

// The key must lie inside the id, not the reverse: "Nitro" finds nothing, since "nitro" does not
// contain "boosternitro". The returned pointer is owned by boosters and lasts only as long as that
// element.
const BoosterData* BoostersConfig::TryGetBooster(const std::string& id) const {
  if (id.empty()) return nullptr;
  std::string lowerId = Lower(id);
  for (auto& b : boosters)
    if (b && lowerId.find(Lower(b->GetBoosterType())) != std::string::npos) return b.get();
  return nullptr;
}

void RegisterBoosterConfigTypes() {
  using engine::Reflect;
  // The quoted names are what the loader knows the members by, so changing one changes the data
  // format even if the member keeps its name.
  Reflect::Struct<BoosterData>("BoosterData")
      .Field("prefab", &BoosterData::prefab)
      .Field("distanceToRecoverEnergy", &BoosterData::distanceToRecoverEnergy)
      .Field("energyRecoveredByDistance", &BoosterData::energyRecoveredByDistance)
      .Field("lifeTime", &BoosterData::lifeTime)
      .Field("boosterGainAfterOvertake", &BoosterData::boosterGainAfterOvertake)
      .Field("clipFillBooster", &BoosterData::clipFillBooster)
      .Field("clipBoosterActivation", &BoosterData::clipBoosterActivation)
      .Field("clipBoosterDeactivation", &BoosterData::clipBoosterDeactivation)
      .Field("customLutTexture", &BoosterData::customLutTexture);
  Reflect::Struct<BoosterNitroData>("BoosterNitroData")
      .Base<BoosterData>()
      .Field("boosterMultiplier", &BoosterNitroData::boosterMultiplier)
      .Field("riderLateralMovementMultiplier", &BoosterNitroData::riderLateralMovementMultiplier)
      .Field("extraFovIncrease", &BoosterNitroData::extraFovIncrease)
      .Field("fovBoostDuration", &BoosterNitroData::fovBoostDuration)
      .Field("fovCooldownDuration", &BoosterNitroData::fovCooldownDuration)
      .Field("fovCancelDuration", &BoosterNitroData::fovCancelDuration)
      .Field("nitroSpeedParticles", &BoosterNitroData::nitroSpeedParticles);
  Reflect::Struct<BoosterBulletTimeData>("BoosterBulletTimeData")
      .Base<BoosterData>()
      .Field("generalTimeMod", &BoosterBulletTimeData::generalTimeMod)
      .Field("riderTimeModee", &BoosterBulletTimeData::riderTimeModee)
      .Field("riderLateralMovementMultiplier", &BoosterBulletTimeData::riderLateralMovementMultiplier)
      .Field("pitchModifier", &BoosterBulletTimeData::pitchModifier)
      .Field("volumeModifier", &BoosterBulletTimeData::volumeModifier)
      .Field("bulletTimeParticles", &BoosterBulletTimeData::bulletTimeParticles);
  Reflect::Struct<BoosterGhostModeData>("BoosterGhostModeData")
      .Base<BoosterData>()
      .Field("ghostModeParticles", &BoosterGhostModeData::ghostModeParticles)
      .Field("ghostModeMaterial", &BoosterGhostModeData::ghostModeMaterial);
  // BoosterData is abstract, so list elements cannot be created from the declared type alone;
  // ReadBoosters picks the class.
  Reflect::Asset<BoostersConfig>("BoostersConfig").Custom("boosters", ReadBoosters);
}

}  // namespace game
