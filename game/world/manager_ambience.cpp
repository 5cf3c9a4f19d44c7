/*
 * Turns the road's environments and the time of day into global render settings, shader globals
 * and a lightmap table. ResetAmbience loads what a whole road needs ahead of time; Update then
 * watches the player's z and switches looks, through ApplyPreparedLook when the loads are ready
 * and through the coroutine SetTimeOfDay when they are not. Both paths go through the same small
 * Apply steps, so a change to a step reaches both. Two counters, resetGeneration_ and
 * lookGeneration_, let a coroutine notice after an await that newer work has replaced it. Loaded
 * assets are held by handles that must be released by hand, which is why most of the bookkeeping
 * here is about who holds which handle.
 */
#include "game/world/manager_ambience.h"

#include <fstream>
#include <sstream>

#include "engine/core/json_text.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/render/components.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "game/core/task_tools.h"
#include "game/world/world_generator.h"
#include "game/world/world_links.h"

namespace game {

namespace {

template <class T>
void KeepRelease(std::vector<std::function<void()>>& out, engine::AsyncHandle<std::shared_ptr<T>> handle) {
  // The closure keeps its own copy of the handle and hides the asset type, so material, cubemap
  // and texture loads can share one list of releases. It is mutable because a captured copy would
  // otherwise be const.
  out.push_back([handle]() mutable {
    if (handle.IsValid()) handle.Release();
  });
}

// Global names set while riding, built once (a name past the short-string size would take a heap
// block on every call).
const std::string& ProjectorMatrixName() {
  static const std::string name = "_ProjectorMatrix";
  return name;
}
const std::string& ProjectorForwardName() {
  static const std::string name = "_ProjectorForward";
  return name;
}

template <class T>
void ReleaseIfValid(engine::AsyncHandle<T>& handle) {
  // A look that names no asset for a slot leaves that handle unstarted, so the test is needed
  // before releasing.
  if (handle.IsValid()) handle.Release();
}

// Whether `handle`, started for `ref`, did not give its asset; `failure` takes the first such.
template <class T, class Ref>
void NoteFailure(const engine::AsyncHandle<T>& handle, const Ref& ref, std::string& failure) {
  // A reference without a key is not a failure, since nothing was asked for. An earlier message is
  // kept: if the dome and the LUT both fail, the dome is noted first and its message stays.
  if (!ref.RuntimeKeyIsValid() || handle.Status() == engine::AsyncStatus::Succeeded || !failure.empty()) return;
  failure = ref.Key() + ": " + (handle.Error().empty() ? std::string("not loaded") : handle.Error());
}

// Clamping keeps filtering at a lightmap's edge from picking up texels of the opposite edge, and
// doing without mipmaps keeps unrelated patches of the atlas from blending together at a distance.
void PrepareLightmap(const std::shared_ptr<engine::Texture>& t) {
  if (!t) return;
  t->clamp = true;
  t->mipmaps = false;
}

}  // namespace

// ------------------------------------------------------------------ life cycle

void ManagerAmbience::Awake() {
  if (instance_ && instance_ != this) {
    // Start, Update, LateUpdate and OnDestroy test this flag and return at once. Without it,
    // destroying the second component would switch off the shader keywords that the first one
    // relies on.
    duplicate_ = true;
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
  engine::Ref<ManagerAmbience> self(this);
  // The closure sits in a shared link, so it holds a Ref and tests it on each call instead of
  // keeping a bare this. Without a main light the caller gets nullopt and has to cope without a
  // direction.
  WorldLinks::Get().sunForward = [self]() -> std::optional<glm::vec3> {
    if (!self || !self->mainLight) return std::nullopt;
    return self->mainLight->transform().forward();
  };
}

void ManagerAmbience::Start() {
  if (duplicate_) return;
  blackTexture_ = engine::Texture::Black();
  // The neutral LUT goes in first so that EnableLUT below has something to bind while the
  // configured default is still loading.
  defaultLut_ = engine::RenderSystem::NeutralLut();
  if (defaultLutTexture.RuntimeKeyIsValid() && engine::Content::Find(defaultLutTexture.Key())) {
    defaultLutHandle_ = engine::Content::LoadAssetAsync<engine::Texture>(defaultLutTexture.Key());
    engine::Ref<ManagerAmbience> self(this);
    defaultLutHandle_.OnCompleted([self] {
      if (!self || self->defaultLutHandle_.Status() != engine::AsyncStatus::Succeeded) return;
      self->defaultLut_ = self->defaultLutHandle_.Result();
      // Rebinds just when no settings have supplied a LUT yet; otherwise the loaded default is
      // stored for later and the current LUT stays on screen.
      if (!self->currentLut_) self->RestoreLut();
    });
  }
  EnableLUT();
  // Props are not drawn beyond propCullingDistance; other layers use the camera's far plane.
  const int prop = engine::Layers::NameToLayer("Prop");
  // The distance array has one slot for each of 32 layers, so the layer number must lie in 0 to 31
  // before it is used as an index. With Prop at layer 8, slot 8 takes propCullingDistance and the
  // other 31 stay at 0.
  if (worldCamera && prop >= 0 && prop < 32) {
    std::array<float, 32> distances{};
    distances[size_t(prop)] = propCullingDistance;
    worldCamera->SetLayerCullDistances(distances);
  } else if (prop < 0) {
    engine::Log::Warning("[AMBIENCE] There is no layer \"Prop\"; props are not culled by distance");
  }
}

void ManagerAmbience::OnDestroy() {
  if (duplicate_) return;
  // Keywords and global textures are shared shader state that outlives this component, so they are
  // switched off by hand.
  DisableProjectors();
  DisableLUT();
  for (auto& [id, handles] : lightmapHandles_)
    for (auto& h : handles)
      if (h.IsValid()) h.Release();
  lightmapHandles_.clear();
  for (auto& release : timeOfDayReleases_) release();
  timeOfDayReleases_.clear();
  // roadLooks_ holds bare pointers into looks_, so it is emptied before the looks themselves are
  // destroyed.
  roadLooks_.clear();
  for (auto& [id, look] : looks_) look->Release();
  looks_.clear();
  if (defaultLutHandle_.IsValid()) defaultLutHandle_.Release();
  if (instance_ == this) {
    instance_ = nullptr;
    WorldLinks::Get().sunForward = nullptr;
  }
}

// ------------------------------------------------------------------ bake record

void ManagerAmbience::ReadBake() {
  if (bakeRead_) return;
  // Set before the file is opened, so a missing or broken record is reported once and not read
  // again; BakeFor then returns the defaults for any time of day.
  bakeRead_ = true;
  std::ifstream in(engine::Content::ResolvePath(bakeFile));
  if (!in) {
    engine::Log::Warning("[AMBIENCE] No bake record at {0}; the sun keeps its scene direction", bakeFile);
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc;
  std::string error;
  if (!engine::ParseJson(text.str(), doc, &error) || !doc.is_object() || !doc.contains("times") ||
      !doc["times"].is_object()) {
    engine::Log::Warning("[AMBIENCE] The bake record {0} does not parse: {1}", bakeFile, error);
    return;
  }
  for (auto& [time, rec] : doc["times"].items()) {
    if (!rec.is_object()) continue;
    AmbienceBake b;
    // Each value falls back on its own: a record that gives just fogEndDistance 400 keeps the
    // default fog start of 60 and the default ambient colour. A missing rotation reads as an empty
    // array and fails the size test.
    auto rot = rec.value("sunRotation", nlohmann::json::array());
    if (rot.is_array() && rot.size() == 3 && rot[0].is_number() && rot[1].is_number() && rot[2].is_number())
      b.sunRotation = {rot[0].get<float>(), rot[1].get<float>(), rot[2].get<float>()};
    // Text that is not a valid hex colour leaves the default in place.
    if (rec.contains("ambientColor") && rec["ambientColor"].is_string())
      b.ambientColor = engine::Color::FromHex(rec["ambientColor"].get<std::string>()).value_or(b.ambientColor);
    if (rec.contains("fogStartDistance") && rec["fogStartDistance"].is_number())
      b.fogStartDistance = rec["fogStartDistance"].get<float>();
    if (rec.contains("fogEndDistance") && rec["fogEndDistance"].is_number())
      b.fogEndDistance = rec["fogEndDistance"].get<float>();
    bake_[time] = b;
  }
}

AmbienceBake ManagerAmbience::BakeFor(const std::string& timeOfDay) const {
  // The file is read on the first request, hence the cast away from const. Code that looks into
  // bake_ directly must call this first, or it finds the map empty.
  const_cast<ManagerAmbience*>(this)->ReadBake();
  auto it = bake_.find(timeOfDay);
  return it == bake_.end() ? AmbienceBake{} : it->second;
}

// ------------------------------------------------------------------ reset

std::optional<AmbienceRoad> ManagerAmbience::Road() const {
  // A set roadSource has the last word: when it returns nullopt there is no road, and the
  // generator is not asked.
  if (roadSource) return roadSource();
  const WorldGenerator* road = WorldGenerator::Instance();
  if (!road) return std::nullopt;
  return AmbienceRoad{road->LevelEnvironments(), road->InitEnvironmentIndex(), road->ChangeEnvironmentDistance()};
}

// Drops an environment's handles and its cached table entries together. The id must not be a
// reference to a key of either map, because the first erase would destroy it before the second one
// uses it; ResetAmbience passes copies.
void ManagerAmbience::ReleaseEnvironment(const std::string& id) {
  if (auto it = lightmapHandles_.find(id); it != lightmapHandles_.end()) {
    for (auto& h : it->second)
      if (h.IsValid()) h.Release();
    lightmapHandles_.erase(it);
  }
  environmentLightmapDatas_.erase(id);
}

engine::Task<void> ManagerAmbience::ResetAmbience() {
  co_await engine::Await::OwnedBy(this).OrReturn();
  // This reset's token. Other code can run during each co_await below, so the token is compared
  // again before anything shared is written.
  const int generation = ++resetGeneration_;
  roadLooks_.clear();  // borders load their look until this reset has prepared the road's
  const std::optional<AmbienceRoad> road = Road();
  currentEnvironments_ = road ? road->environments : std::vector<std::string>{};
  const int n = int(currentEnvironments_.size());
  int start = road ? road->initEnvironmentIndex : 0;
  // Brings any index into the list: with 3 environments, 7 becomes 1 and -1 becomes 2. An empty
  // list skips this, as % 0 is undefined.
  if (n > 0) start = ((start % n) + n) % n;
  // Both indices start equal, which puts the first border exactly one spacing from the origin.
  initEnvironmentIndex_ = currentEnvironmentIndex_ = start;
  // Without a road the spacing is 0, but the list is empty too, and ApplyBorderCrossing returns on
  // that before it uses the spacing.
  changeEnvironmentDistance_ = road ? road->changeEnvironmentDistance : 0.f;
  // A local copy, so one value serves the whole reset even if the race's time of day changes while
  // loads are pending.
  const std::string timeOfDay = WorldLinks::Get().TimeOfDay();

  // Stale caches: all on a new time of day, else the environments that left the race.
  std::vector<std::string> stale;
  // Ids are collected first and released afterwards, because ReleaseEnvironment erases from the
  // very maps these loops walk.
  for (auto& [id, entries] : environmentLightmapDatas_) {
    bool inRace = false;
    for (auto& e : currentEnvironments_) inRace = inRace || e == id;
    if (!hasLastTimeOfDay_ || lastTimeOfDay_ != timeOfDay || !inRace) stale.push_back(id);
  }
  for (auto& [id, handles] : lightmapHandles_)
    if (!environmentLightmapDatas_.count(id)) stale.push_back(id);
  for (auto& id : stale) ReleaseEnvironment(id);

  std::vector<engine::LightmapData> table;
  const EnvironmentConfig* config = WorldLinks::Get().Environments();
  for (const std::string& id : currentEnvironments_) {
    // Also serves repeats within one road: for A, B, A the first A is cached below and the second
    // is copied from here. With 2 and 3 lightmaps the table gets 2 + 3 + 2 entries, matching the
    // offsets 0, 2 and 5 from LightmapOffsets.
    if (auto it = environmentLightmapDatas_.find(id); it != environmentLightmapDatas_.end()) {
      table.insert(table.end(), it->second.begin(), it->second.end());
      continue;
    }
    const EnvironmentConfig::EnvironmentData* env = config ? config->Environments().Find(id) : nullptr;
    const EnvironmentConfig::TimeSettings* ts = env ? env->FindTimeSettings(timeOfDay) : nullptr;
    // Adds no entries, in step with LightmapCount, which returns 0 for the same cases.
    if (!ts || ts->lightmapTextures.empty()) continue;
    std::vector<engine::LightmapData> entries;
    std::vector<engine::AsyncHandle<std::shared_ptr<engine::Texture>>> handles;
    bool stopped = false;
    for (const auto& pair : ts->lightmapTextures) {
      engine::LightmapData entry;
      // Pass 0 loads the lightmap and pass 1 the shadow mask; a reference without a key leaves its
      // slot of the entry unset.
      for (int k = 0; k < 2 && !stopped; ++k) {
        const TextureRef& ref = k == 0 ? pair.lightmap : pair.shadowmask;
        if (!ref.RuntimeKeyIsValid()) continue;
        auto h = engine::Content::LoadAssetAsync<engine::Texture>(ref.Key());
        ++lightmapLoads_;
        // Stored before the await, so the cleanup below also covers the load that was pending when
        // a newer reset began.
        handles.push_back(h);
        co_await h.AsTask();
        if (generation != resetGeneration_) stopped = true;
        if (h.Status() == engine::AsyncStatus::Succeeded) {
          PrepareLightmap(h.Result());
          (k == 0 ? entry.lightmapColor : entry.shadowMask) = h.Result();
        }
      }
      if (stopped) break;
      // The entry goes in even if a texture failed to load. Leaving it out would shift the entries
      // after it away from the offsets, which count configured pairs and not successful loads.
      entries.push_back(entry);
      table.push_back(entry);
    }
    if (stopped || environmentLightmapDatas_.count(id)) {
      // A newer reset owns the table (or cached this environment meanwhile): keep nothing.
      for (auto& h : handles)
        if (h.IsValid()) h.Release();
      if (stopped) co_return;
      continue;
    }
    // The two maps are filled together, so cached entries have the handles that hold their
    // textures.
    environmentLightmapDatas_[id] = entries;
    lightmapHandles_[id] = std::move(handles);
  }
  if (generation != resetGeneration_) co_return;
  // The table is replaced in one step once its loads are finished, so renderers see either the
  // previous road's table or the complete new one. Pointers obtained from GetLightmapDataFromIndex
  // do not survive this line.
  flattenedLightmapDatas_ = std::move(table);
  engine::LightmapSettings::lightmaps = flattenedLightmapDatas_;

  // Every environment's look, all loads at once; the previous road's looks stay until the start
  // look is applied.
  std::map<std::string, std::unique_ptr<PreparedLook>> looks;
  for (const std::string& id : currentEnvironments_) {
    // A repeated environment shares one look; roadLooks_ later points to it from each of its
    // positions.
    if (looks.count(id)) continue;
    const EnvironmentConfig::EnvironmentData* env = config ? config->Environments().Find(id) : nullptr;
    const EnvironmentConfig::TimeSettings* ts = env ? env->FindTimeSettings(timeOfDay) : nullptr;
    if (!ts) continue;
    auto look = std::make_unique<PreparedLook>();
    look->settings = *ts;
    look->bake = BakeFor(ts->timeOfDay);
    // Must follow the BakeFor call above, which fills bake_ on first use.
    look->baked = bake_.count(ts->timeOfDay) > 0;
    const EnvironmentConfig::TimeSettings& s = look->settings;
    // Nothing is awaited in this loop: the loads are started side by side, and the next loop waits
    // for them, so the wait is closer to the slowest load than to their sum.
    if (s.domeMaterialReference.RuntimeKeyIsValid())
      look->dome = engine::Content::LoadAssetAsync<engine::Material>(s.domeMaterialReference.Key());
    if (s.skyboxMaterialReference.RuntimeKeyIsValid())
      look->skybox = engine::Content::LoadAssetAsync<engine::Material>(s.skyboxMaterialReference.Key());
    if (s.reflectionCubemapReference.RuntimeKeyIsValid())
      look->cubemap = engine::Content::LoadAssetAsync<engine::Cubemap>(s.reflectionCubemapReference.Key());
    if (s.lutTexture.RuntimeKeyIsValid())
      look->lut = engine::Content::LoadAssetAsync<engine::Texture>(s.lutTexture.Key());
    if (s.projectorTexture.RuntimeKeyIsValid())
      look->projector = engine::Content::LoadAssetAsync<engine::Texture>(s.projectorTexture.Key());
    looks[id] = std::move(look);
  }
  // PreparedLook has no destructor of its own that calls Release, so clearing the map is not
  // enough; Release has to come first.
  auto dropLooks = [](std::map<std::string, std::unique_ptr<PreparedLook>>& list) {
    for (auto& [id, look] : list) look->Release();
    list.clear();
  };
  for (auto& [id, look] : looks) {
    // Handles that were never started (nothing named) complete at once.
    co_await look->dome.AsTask();
    co_await look->skybox.AsTask();
    co_await look->cubemap.AsTask();
    co_await look->lut.AsTask();
    co_await look->projector.AsTask();
    // The looks are still in a local map here, so giving up leaves the members to the newer reset.
    if (generation != resetGeneration_) {
      dropLooks(looks);
      co_return;
    }
    const EnvironmentConfig::TimeSettings& s = look->settings;
    // A failed asset does not end the reset. The look is kept with its message, and SetTimeOfDay
    // loads it again when its stretch of road is reached.
    NoteFailure(look->dome, s.domeMaterialReference, look->failure);
    NoteFailure(look->skybox, s.skyboxMaterialReference, look->failure);
    NoteFailure(look->cubemap, s.reflectionCubemapReference, look->failure);
    NoteFailure(look->lut, s.lutTexture, look->failure);
    NoteFailure(look->projector, s.projectorTexture, look->failure);
  }
  std::map<std::string, std::unique_ptr<PreparedLook>> previous = std::move(looks_);
  looks_ = std::move(looks);
  // One pointer per road position, null where the environment has no settings. The pointers stay
  // good while looks_ is unchanged, because the looks live on the heap behind unique_ptr. There is
  // no await between replacing looks_ and setting this list, so Update cannot see one without the
  // other.
  std::vector<const PreparedLook*> roadLooks;
  roadLooks.reserve(currentEnvironments_.size());
  for (const std::string& id : currentEnvironments_) {
    auto it = looks_.find(id);
    roadLooks.push_back(it == looks_.end() ? nullptr : it->second.get());
  }
  roadLooks_ = std::move(roadLooks);

  // Uses the current index and not the initial one, since Update may have crossed a border while
  // the loads ran. On a road of 3 started at index 2, one crossing makes the index 3, which wraps
  // to 0.
  const int startIndex = n > 0 ? currentEnvironmentIndex_ % n : 0;
  const PreparedLook* startLook = n > 0 ? roadLooks_[size_t(startIndex)] : nullptr;
  if (startLook && startLook->failure.empty()) {
    ApplyPreparedLook(*startLook);
  } else if (startLook) {
    engine::Log::Warning("[AMBIENCE] The look of '{0}' at {1} did not load ({2}); loading it again",
                         currentEnvironments_[size_t(startIndex)], timeOfDay, startLook->failure);
    // Awaited, so that whoever awaits the reset gets control back after this attempt has ended.
    co_await SetTimeOfDay(startIndex, timeOfDay);
  }
  // Comes before the token test on purpose: this coroutine alone holds the previous looks now, and
  // returning first would leave their loads unreleased.
  dropLooks(previous);
  if (generation != resetGeneration_) co_return;
  lastTimeOfDay_ = timeOfDay;
  hasLastTimeOfDay_ = true;
}

void ManagerAmbience::PreparedLook::Release() {
  ReleaseIfValid(dome);
  ReleaseIfValid(skybox);
  ReleaseIfValid(cubemap);
  ReleaseIfValid(lut);
  ReleaseIfValid(projector);
}

const engine::LightmapData* ManagerAmbience::GetLightmapDataFromIndex(int index) const {
  // An index outside the table gives null, which callers must expect. A returned pointer is valid
  // until the next reset replaces the table.
  if (index < 0 || index >= int(flattenedLightmapDatas_.size())) return nullptr;
  return &flattenedLightmapDatas_[size_t(index)];
}

// ------------------------------------------------------------------ time of day

engine::Task<void> ManagerAmbience::SetTimeOfDay(int environmentIndex, std::string timeOfDay) {
  // The index must already be wrapped; one outside the list changes nothing. The time of day is
  // taken by value because a coroutine can outlive the caller's string.
  if (environmentIndex < 0 || environmentIndex >= int(currentEnvironments_.size())) co_return;
  const EnvironmentConfig* config = WorldLinks::Get().Environments();
  const EnvironmentConfig::EnvironmentData* env =
      config ? config->Environments().Find(currentEnvironments_[size_t(environmentIndex)]) : nullptr;
  const EnvironmentConfig::TimeSettings* ts = env ? env->FindTimeSettings(timeOfDay) : nullptr;
  if (!ts) co_return;
  // Copied into this coroutine's frame so that the reference passed on stays valid across the
  // await.
  const EnvironmentConfig::TimeSettings copy = *ts;
  co_await SetTimeOfDay(copy);
}

// Applies a look piece by piece: the light changes at once, then each named asset is loaded,
// awaited and applied before the next one starts. A slow load therefore shows a mix of the old and
// new looks for a while. After each await the call checks whether it has been overtaken and, if
// so, releases its own loads and leaves.
engine::Task<void> ManagerAmbience::SetTimeOfDay(const EnvironmentConfig::TimeSettings& timeSettings) {
  co_await engine::Await::OwnedBy(this).OrReturn();
  const EnvironmentConfig::TimeSettings settings = timeSettings;  // the caller's copy may go
  // ApplyPreparedLook raises the same counter, so a prepared look overtakes a call that is still
  // loading.
  const int generation = ++lookGeneration_;
  struct Applying {
    engine::Ref<ManagerAmbience> owner;
    // Lowers the count on whichever exit is taken, including the early co_return after an
    // overtaken load. The Ref covers a component that is destroyed before this frame is.
    ~Applying() {
      if (owner) --owner->applying_;
    }
  } applyingScope{this};
  ++applying_;
  std::vector<std::function<void()>> mine;  // this call's loads, kept once applied
  auto stale = [&] { return generation != lookGeneration_; };
  // Touches this call's loads and nothing else; those in timeOfDayReleases_ belong to the look
  // applied before and stay held.
  auto dropMine = [&] {
    for (auto& release : mine) release();
    mine.clear();
  };

  const AmbienceBake bake = BakeFor(settings.timeOfDay);
  ApplyLight(settings, bake, bake_.count(settings.timeOfDay) > 0);
  if (settings.domeMaterialReference.RuntimeKeyIsValid()) {
    auto h = engine::Content::LoadAssetAsync<engine::Material>(settings.domeMaterialReference.Key());
    KeepRelease(mine, h);
    co_await h.AsTask();
    if (stale()) {
      dropMine();
      co_return;
    }
    // A named material that failed to load sets null, whereas settings that name no dome skip this
    // block and keep the previous one. The skybox and the reflection cubemap follow the same rule.
    ApplyDome(h.Status() == engine::AsyncStatus::Succeeded ? h.Result() : nullptr);
  }
  if (settings.skyboxMaterialReference.RuntimeKeyIsValid()) {
    auto h = engine::Content::LoadAssetAsync<engine::Material>(settings.skyboxMaterialReference.Key());
    KeepRelease(mine, h);
    co_await h.AsTask();
    if (stale()) {
      dropMine();
      co_return;
    }
    engine::RenderSettings::skybox = h.Status() == engine::AsyncStatus::Succeeded ? h.Result() : nullptr;
  }
  ApplyAmbient(settings, bake);
  if (settings.reflectionCubemapReference.RuntimeKeyIsValid()) {
    auto h = engine::Content::LoadAssetAsync<engine::Cubemap>(settings.reflectionCubemapReference.Key());
    KeepRelease(mine, h);
    co_await h.AsTask();
    if (stale()) {
      dropMine();
      co_return;
    }
    engine::RenderSettings::customReflection = h.Status() == engine::AsyncStatus::Succeeded ? h.Result() : nullptr;
  }
  ApplyFog(settings, bake);
  if (settings.lutTexture.RuntimeKeyIsValid()) {
    auto h = engine::Content::LoadAssetAsync<engine::Texture>(settings.lutTexture.Key());
    KeepRelease(mine, h);
    co_await h.AsTask();
    if (stale()) {
      dropMine();
      co_return;
    }
    // Unlike the materials, a failed LUT leaves the current one bound.
    if (h.Status() == engine::AsyncStatus::Succeeded) SetCurrentLut(h.Result());
  }
  if (settings.projectorTexture.RuntimeKeyIsValid()) {
    auto h = engine::Content::LoadAssetAsync<engine::Texture>(settings.projectorTexture.Key());
    KeepRelease(mine, h);
    co_await h.AsTask();
    if (stale()) {
      dropMine();
      co_return;
    }
    ApplyProjector(h.Status() == engine::AsyncStatus::Succeeded ? h.Result() : nullptr);
  } else {
    // Projectors differ from the other assets: settings without a projector texture switch them
    // off instead of keeping the last one.
    ApplyProjector(nullptr);
  }
  // The new look is in place: only now let the previous one's assets go.
  for (auto& release : timeOfDayReleases_) release();
  timeOfDayReleases_ = std::move(mine);
}

// The same steps as SetTimeOfDay, at once, from what the reset loaded: no load, no copy.
void ManagerAmbience::ApplyPreparedLook(const PreparedLook& look) {
  ++lookGeneration_;  // an application still loading is overtaken
  // Callers pass looks whose failure text is empty, so each asset named here has finished loading
  // and its result can be read without a status test.
  const EnvironmentConfig::TimeSettings& settings = look.settings;
  ApplyLight(settings, look.bake, look.baked);
  if (settings.domeMaterialReference.RuntimeKeyIsValid()) ApplyDome(look.dome.Result());
  if (settings.skyboxMaterialReference.RuntimeKeyIsValid()) engine::RenderSettings::skybox = look.skybox.Result();
  ApplyAmbient(settings, look.bake);
  if (settings.reflectionCubemapReference.RuntimeKeyIsValid())
    engine::RenderSettings::customReflection = look.cubemap.Result();
  ApplyFog(settings, look.bake);
  if (settings.lutTexture.RuntimeKeyIsValid() && look.lut.Result()) SetCurrentLut(look.lut.Result());
  ApplyProjector(settings.projectorTexture.RuntimeKeyIsValid() ? look.projector.Result() : nullptr);
  // A look applied while loading held its own loads: they go now that this one is in place.
  for (auto& release : timeOfDayReleases_) release();
  // Cleared so the next look does not release these a second time. The prepared look's own handles
  // are not added here: they stay in looks_ and are released with it.
  timeOfDayReleases_.clear();
}

void ManagerAmbience::ApplyLight(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake,
                                 bool baked) {
  if (!mainLight) return;
  mainLight->color = settings.lightColor;
  mainLight->intensity = settings.lightIntensity;
  // Without a bake record the sun keeps the direction it has, while ApplyAmbient and ApplyFog do
  // use the default bake values in that case.
  if (baked) mainLight->transform().localRotation = engine::EulerDegrees(bake.sunRotation);
}

void ManagerAmbience::ApplyDome(const std::shared_ptr<engine::Material>& material) {
  if (domeRenderer) domeRenderer->SetSharedMaterial(material);
}

void ManagerAmbience::ApplyAmbient(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake) {
  engine::RenderSettings::ambientLight = bake.ambientColor;
  engine::RenderSettings::ambientIntensity = settings.ambientIntensity;
}

void ManagerAmbience::ApplyFog(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake) {
  // Fog is on after any look is applied, since the settings have no say in it here. Without a bake
  // record it runs from 60 to 600.
  engine::RenderSettings::fog = true;
  engine::RenderSettings::fogColor = settings.fogColor;
  engine::RenderSettings::fogStartDistance = bake.fogStartDistance;
  engine::RenderSettings::fogEndDistance = bake.fogEndDistance;
}

void ManagerAmbience::ApplyProjector(const std::shared_ptr<engine::Texture>& projector) {
  if (projector) {
    // Clamped so the projected image does not repeat outside its own frame.
    projector->clamp = true;
    EnableProjectors(projector);
  } else {
    DisableProjectors();
  }
}

// ------------------------------------------------------------------ LUT and globals

void ManagerAmbience::SetTemporaryLut(const std::shared_ptr<engine::Texture>& newLut) {
  // currentLut_ is left alone, and that is what lets RestoreLut undo this. Null is ignored.
  if (newLut) engine::Shader::SetGlobalTexture("_LUT", newLut);
}

void ManagerAmbience::RestoreLut() {
  engine::Shader::SetGlobalTexture("_LUT", currentLut_ ? currentLut_ : defaultLut_);
}

// Records the LUT as well as binding it, so it also replaces a temporary one and becomes what
// RestoreLut returns to. With null, the previous LUT stays.
void ManagerAmbience::SetCurrentLut(const std::shared_ptr<engine::Texture>& newLut) {
  if (!newLut) return;
  currentLut_ = newLut;
  engine::Shader::SetGlobalTexture("_LUT", newLut);
}

void ManagerAmbience::EnableLUT() {
  engine::Shader::EnableKeyword("LUT");
  RestoreLut();
}

// Leaves currentLut_ and the bound texture as they are, so EnableLUT brings the same grading back.
void ManagerAmbience::DisableLUT() { engine::Shader::DisableKeyword("LUT"); }

void ManagerAmbience::EnableProjectors(const std::shared_ptr<engine::Texture>& projectorTexture) {
  // Doubles as the switch for LateUpdate, which updates the projector's matrix while this is set.
  projectorTexture_ = projectorTexture;
  engine::Shader::EnableKeyword("PROJECTORS");
  engine::Shader::SetGlobalTexture("_ProjTex", projectorTexture);
}

void ManagerAmbience::DisableProjectors() {
  projectorTexture_.reset();
  engine::Shader::DisableKeyword("PROJECTORS");
  // Resets the matrix and texture along with the keyword, so nothing of the last projector stays
  // in the globals. LateUpdate stops writing the matrix once projectorTexture_ is empty, so the
  // identity remains.
  engine::Shader::SetGlobalMatrix(ProjectorMatrixName(), glm::mat4(1.f));
  // blackTexture_ is filled in Start, so a call made before that fetches the black texture
  // directly.
  engine::Shader::SetGlobalTexture("_ProjTex", blackTexture_ ? blackTexture_ : engine::Texture::Black());
}

void ManagerAmbience::EnableFadeCutout() {
  engine::Shader::EnableKeyword("FADE_CUTOUT");
  // fadePercentage is read at this moment; a later change to the field shows after another call.
  engine::Shader::SetGlobalFloat("_FadePercentage", fadePercentage);
}

void ManagerAmbience::DisableFadeCutout() {
  engine::Shader::DisableKeyword("FADE_CUTOUT");
  engine::Shader::SetGlobalFloat("_FadePercentage", 0.f);
}

// ------------------------------------------------------------------ frame

void ManagerAmbience::Update() {
  if (duplicate_) return;
  ApplyBorderCrossing();
}

void ManagerAmbience::ApplyBorderCrossing() {
  if (!player || !WorldLinks::Get().GameplayEnabled() || currentEnvironments_.empty()) return;
  // The index is left unwrapped because the border formula needs it to keep growing. With a
  // spacing of 750 and a start at index 1, the borders come at 750, 1500 and 2250. An infinite
  // spacing gives an infinite border, which is not crossed.
  const float border = changeEnvironmentDistance_ * float(currentEnvironmentIndex_ + 1 - initEnvironmentIndex_);
  // A player exactly on the border has not crossed it. A jump to z 1600 with borders at 750 and
  // 1500 takes two frames to catch up.
  if (player->transform().position().z <= border) return;
  currentEnvironmentIndex_ += 1;
  const int n = int(currentEnvironments_.size());
  const int index = currentEnvironmentIndex_ % n;
  // The list is empty while a reset is still preparing looks, so the sizes differ and the crossing
  // falls through to the loading path below.
  if (roadLooks_.size() == size_t(n)) {
    const PreparedLook* look = roadLooks_[size_t(index)];
    if (!look) return;  // no settings at this time of day: the look stays
    if (look->failure.empty()) {
      ApplyPreparedLook(*look);
      return;
    }
    engine::Log::Warning(
        "[AMBIENCE] The look of '{0}' at {1} did not load at the reset ({2}); loading it at the border",
        currentEnvironments_[size_t(index)], look->settings.timeOfDay, look->failure);
  }
  // Started without waiting, because a frame update cannot await it. If another look is applied
  // before it finishes, its token is out of date and it drops its loads.
  TaskTools::Forget(SetTimeOfDay(index, WorldLinks::Get().TimeOfDay()));
}

void ManagerAmbience::LateUpdate() {
  if (duplicate_ || !projectorTexture_ || !projectionSource) return;
  // The product is applied from right to left: a world position first goes into the source
  // camera's space and then through its projection.
  engine::Shader::SetGlobalMatrix(
      ProjectorMatrixName(), projectionSource->GetGPUProjectionMatrix(false) * projectionSource->worldToCameraMatrix());
  // The fourth component is 0 because this is a direction, which translation must not affect.
  engine::Shader::SetGlobalVector(ProjectorForwardName(), glm::vec4(projectionSource->transform().forward(), 0.f));
}

// ------------------------------------------------------------------ registration

void RegisterAmbienceTypes() {
  using engine::Reflect;
  using A = ManagerAmbience;
  // roadSource is left out because it is a callback, set from code and not a plain value.
  Reflect::Component<A>("ManagerAmbience")
      .Field("mainLight", &A::mainLight)
      .Field("player", &A::player)
      .Field("domeRenderer", &A::domeRenderer)
      .Field("projectionSource", &A::projectionSource)
      .Field("worldCamera", &A::worldCamera)
      .Field("defaultLutTexture", &A::defaultLutTexture)
      .Field("propCullingDistance", &A::propCullingDistance)
      .Field("fadePercentage", &A::fadePercentage)
      .Field("bakeFile", &A::bakeFile);
}

}  // namespace game
