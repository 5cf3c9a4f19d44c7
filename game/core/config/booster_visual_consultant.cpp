/*
 * Reads booster looks from JSON and serves them by type key. ReadEntries fills entries, BuildCache
 * copies them into cache_, and TryGetVisualData copies one out to the caller. Because the cache
 * holds copies, a later change to entries stays unseen until BuildCache runs again.
 */
#include "game/core/config/booster_visual_consultant.h"

#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace game {

// The reference points into this object, so it must not outlive it.
const engine::SpriteRef& BoosterVisualData::GetSprite(BoosterIconContext context) const {
  switch (context) {
    case BoosterIconContext::Pause:
      return spritePause;
    case BoosterIconContext::ActionPhase:
      return spriteActionPhase;
    case BoosterIconContext::Thumbnail:
      return spriteThumbnail;
    case BoosterIconContext::Garage:
    default:
      return spriteGarage;
  }
}

void BoosterVisualConsultant::BuildCache() const {
  // Filling a local map and swapping it in at the end drops keys that are no longer listed, which
  // adding to cache_ would keep.
  std::map<std::string, BoosterVisualData> cache;
  for (auto& e : entries)
    if (e) cache[e->boosterType] = *e;
  cache_ = std::move(cache);
  cacheBuilt_ = true;
}

// Leaves data untouched on a miss, so callers must test the result. The first call may write the
// mutable cache although the method is const.
bool BoosterVisualConsultant::TryGetVisualData(const std::string& boosterType, BoosterVisualData& data) const {
  if (!cacheBuilt_) BuildCache();
  auto it = cache_.find(boosterType);
  if (it == cache_.end()) return false;
  data = it->second;
  return true;
}

namespace {
void ReadEntries(BoosterVisualConsultant& c, const engine::Json& j, engine::LoadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected an array of booster visual entries");
  c.entries.clear();
  const engine::TypeInfo* info = engine::Reflect::Of<BoosterVisualData>();
  for (size_t i = 0; i < j.size(); ++i) {
    // Tested before PushIndex, so this early continue needs no PopField.
    if (j[i].is_null()) {
      engine::Log::Warning("[BOOSTERS] {0}: booster visual entry {1} is empty and is skipped", ctx.file(), i);
      // The null keeps positions in entries equal to the JSON indices.
      c.entries.push_back(nullptr);
      continue;
    }
    ctx.PushIndex(i);
    if (!j[i].is_object()) ctx.Fail("expected an object of BoosterVisualEntry");
    auto entry = std::make_shared<BoosterVisualData>();
    engine::Reflect::ReadFields(*info, entry.get(), j[i], ctx);
    c.entries.push_back(std::move(entry));
    ctx.PopField();
  }
}
}  // namespace

void RegisterBoosterVisualTypes() {
  using engine::Reflect;
  using E = BoosterVisualData;
  Reflect::Struct<E>("BoosterVisualEntry")
      .Field("boosterType", &E::boosterType)
      .Field("boosterName", &E::boosterName)
      .Field("colorA", &E::colorA)
      .Field("colorB", &E::colorB)
      .Field("colorAux", &E::colorAux)
      .Field("spritePause", &E::spritePause)
      .Field("spriteGarage", &E::spriteGarage)
      .Field("spriteActionPhase", &E::spriteActionPhase)
      .Field("spriteThumbnail", &E::spriteThumbnail)
      .Field("spriteAtlasPs", &E::spriteAtlasPs);
  Reflect::Enum<BoosterIconContext>("BoosterIconContext", {{"Garage", BoosterIconContext::Garage},
                                                           {"Pause", BoosterIconContext::Pause},
                                                           {"ActionPhase", BoosterIconContext::ActionPhase},
                                                           {"Thumbnail", BoosterIconContext::Thumbnail}});
  // ReadEntries gets the whole JSON value, since it allocates each entry itself and accepts nulls.
  Reflect::Asset<BoosterVisualConsultant>("BoosterVisualConsultant").Custom("entries", ReadEntries);
}

}  // namespace game
