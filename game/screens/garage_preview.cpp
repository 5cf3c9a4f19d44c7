/*
 * Stages one vehicle model at a time in front of a camera that draws into a texture. A request is
 * served from the cheapest source at hand: the model already made, then the loaded template, then
 * a full load that may first fetch an asset pack. Both caches are keyed by vehicle id and last
 * until Exit or destruction. Because a load can wait while the player browses on, a shared counter
 * is raised by new choices and by Exit, and a load that wakes up to a different number drops its
 * result.
 */
#include "game/screens/garage_preview.h"

#include <glm/gtc/quaternion.hpp>

#include <exception>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/race/vehicle_references.h"
#include "game/screens/garage_rules.h"
#include "game/world/world_links.h"

namespace game {

namespace {
// Null until the configuration is initialised, so callers handle a catalogue that is not ready the
// same way as an unknown vehicle.
const VehicleDatabase* Catalogue() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? &c->GetVehicleDatabase() : nullptr;
}

// Each object carries its own layer, so setting only the root would leave the child parts on their
// old one.
void SetLayerRecursively(engine::GameObject& go, int layer) {
  go.layer = layer;
  engine::Transform& t = go.transform();
  for (size_t i = 0; i < t.childCount(); ++i) SetLayerRecursively(*t.GetChild(i)->gameObject(), layer);
}

// ManagerAmbience::SetTimeOfDay(garage lighting) / ResetAmbience, once the ambience manager exists.
void SetGarageAmbience() {}
void ResetAmbience() {}
}  // namespace

void GarageScenario::Awake() {
  layer_ = engine::Layers::NameToLayer("Player");
  // A negative result means the name is unknown; layer 0 is used then, so the models still get a
  // valid index.
  if (layer_ < 0) layer_ = 0;
}

// Covers a scenario that is destroyed without Exit. After an Exit the map is empty and the texture
// gone, so nothing is released twice.
void GarageScenario::OnDestroy() {
  for (auto& [id, handle] : vehicleHandles_)
    if (handle.IsValid()) handle.Release();
  vehicleHandles_.clear();
  ReleaseTexture();
}

engine::GameObject* GarageScenario::Model(const std::string& motoId) const {
  auto it = vehicleInstances_.find(motoId);
  return it == vehicleInstances_.end() ? nullptr : it->second.get();
}

std::shared_ptr<engine::RenderTexture> GarageScenario::Init() {
  if (const VehicleDatabase* db = Catalogue(); db && motoPivot)
    motoPivot->transform().localScale = db->GarageScenarioPivotScale();
  // Must run while the member still holds the old texture, since ReleaseTexture compares the
  // camera's target with it.
  ReleaseTexture();
  bikeRenderTexture_ =
      std::make_shared<engine::RenderTexture>(kTextureWidth, kTextureHeight, 16, engine::RenderTextureFormat::ARGB32);
  bikeRenderTexture_->name = "GarageBikeRenderTexture";
  if (cam) cam->targetTexture = bikeRenderTexture_;
  SetGarageAmbience();
  return bikeRenderTexture_;
}

void GarageScenario::ReleaseTexture() {
  // Only this scenario's own texture is detached; a target set by someone else stays.
  if (cam && cam->targetTexture == bikeRenderTexture_) cam->targetTexture.reset();
  bikeRenderTexture_.reset();
}

void GarageScenario::TurnOnCamera() {
  if (cam && !cam->enabled()) cam->SetEnabled(true);
  if (!enabled()) SetEnabled(true);
}

void GarageScenario::TurnOffCamera() {
  if (cam && cam->enabled()) cam->SetEnabled(false);
  if (enabled()) SetEnabled(false);
}

void GarageScenario::ActivateOnly(const std::string& motoId) {
  for (auto& [id, model] : vehicleInstances_)
    if (model) model->SetActive(id == motoId);
}

engine::GameObject* GarageScenario::Instantiate(const std::string& motoId) {
  const VehicleDatabase* db = Catalogue();
  const VehicleInfo* info = db ? db->TryGet(motoId) : nullptr;
  if (!info || !motoPivot) return nullptr;
  engine::GameObject* model = nullptr;
  try {
    model = engine::Content::InstantiateNow(info->garagePrefabRef.Key(), &motoPivot->transform());
  } catch (const std::exception& e) {
    engine::Log::Error("[GARAGE] Failed to load vehicle prefab for moto ID: {0} ({1})", motoId, e.what());
    return nullptr;
  }
  if (!model) return nullptr;
  // The rider goes on before the layer is set, so that the recursive walk reaches the rider's
  // objects too.
  InstallVehicleModel(*model, riderReference.RuntimeKeyIsValid() ? riderReference.Key() : "");
  model->transform().localPosition = glm::vec3(0.f);
  SetLayerRecursively(*model, layer_);
  vehicleInstances_[motoId] = engine::Ref<engine::GameObject>(model);
  return model;
}

engine::Task<void> GarageScenario::Show(std::string motoId, LoadCallback onLoadSuccess, LoadCallback onLoadFailure,
                                        bool force) {
  co_await engine::Await::OwnedBy(this).OrReturn();
  TurnOnCamera();
  // Capturing by reference holds across the waits because parameters and locals live in the
  // coroutine frame. motoId is a by-value parameter for the same reason: the caller's string may
  // be gone by then.
  auto succeed = [&](engine::GameObject* model) {
    if (model) {
      // The identity rotation, w first: it drops the turns that Rotate has added up.
      model->transform().localRotation = glm::quat(1.f, 0.f, 0.f, 0.f);
      ActivateOnly(motoId);
    }
    if (onLoadSuccess) onLoadSuccess(motoId);
  };

  if (currentMotoId_ == motoId && !force) {
    if (engine::GameObject* model = Model(motoId)) {
      succeed(model);
      co_return;
    }
    // Its first load is still running: that load reports. (Without one, load it again below.)
    if (loadingMotoId_ == motoId) co_return;
  }

  // Hidden before any loading starts, so the previous vehicle does not stay on stage under the new
  // choice. On the first request the current id is empty and nothing is found.
  if (engine::GameObject* current = Model(currentMotoId_)) current->SetActive(false);

  if (engine::GameObject* model = Model(motoId); model && !force) {
    // Raised although nothing is loaded here, to cancel a load still under way. For example, B
    // loads as generation 1 and the player returns to cached A: the counter becomes 2, and B finds
    // 2 instead of 1 and is dropped.
    ++counter_;
    loadingMotoId_.clear();
    currentMotoId_ = motoId;
    succeed(model);
    co_return;
  }
  // A template without a model is possible because the handle is stored before the model is made;
  // if that step failed, this retries it without loading again.
  if (auto it = vehicleHandles_.find(motoId); it != vehicleHandles_.end() && it->second.IsValid() && !force) {
    ++counter_;
    loadingMotoId_.clear();
    currentMotoId_ = motoId;
    engine::GameObject* model = Instantiate(motoId);
    if (model)
      succeed(model);
    else if (onLoadFailure)
      onLoadFailure(motoId);
    co_return;
  }

  const VehicleDatabase* db = Catalogue();
  const VehicleInfo* info = db ? db->TryGet(motoId) : nullptr;
  if (!info) {
    engine::Log::Error("Vehicle ID '{0}' not found in GarageConfig. Cannot show in garage.", motoId);
    TurnOffCamera();
    co_return;
  }
  // A new generation before anything waits or stops, so no earlier load can still match.
  const int generation = ++counter_;
  currentMotoId_ = motoId;
  if (!info->garagePrefabRef.RuntimeKeyIsValid()) {
    engine::Log::Error("[GARAGE] Vehicle '{0}' has no garage model", motoId);
    loadingMotoId_.clear();
    if (onLoadFailure) onLoadFailure(motoId);
    co_return;
  }
  loadingMotoId_ = motoId;
  // Copied here so that nothing after the waits depends on the catalogue entry.
  const std::string key = info->garagePrefabRef.Key();

  bool packsReady = true;
  if (auto& check = WorldLinks::Get().checkAndDownloadPacks) {
    const engine::ResourceLocation* location = engine::Content::Find(key);
    // The pack check is given the content entry's guid when there is one, otherwise the address
    // itself.
    std::vector<std::string> assets{location && !location->guid.empty() ? location->guid : key};
    packsReady = co_await check(assets);
  }
  // A newer request or Exit came in during the wait. loadingMotoId_ is left alone, since it now
  // describes that newer state.
  if (counter_ != generation) co_return;
  if (!packsReady) {
    engine::Log::Error("[ASSET PACK] Failed to download required asset pack for vehicle: {0}", motoId);
    loadingMotoId_.clear();
    if (onLoadFailure) onLoadFailure(motoId);
    co_return;
  }

  engine::AsyncHandle<bool> handle = engine::Content::LoadTemplateAsync(key);
  co_await engine::Await::Completion(handle.AsTask());
  // This handle was never put in the cache, so no one else would release it.
  if (counter_ != generation) {
    if (handle.IsValid()) handle.Release();
    co_return;
  }
  loadingMotoId_.clear();
  if (handle.Status() != engine::AsyncStatus::Succeeded) {
    engine::Log::Error("[GARAGE] Failed to load vehicle prefab for moto ID: {0}", motoId);
    if (handle.IsValid()) handle.Release();
    if (onLoadFailure) onLoadFailure(motoId);
    co_return;
  }
  // A forced reload gives up the old handle only once the new one has succeeded, so a failed
  // reload leaves the cached template in place.
  if (auto it = vehicleHandles_.find(motoId); it != vehicleHandles_.end() && it->second.IsValid()) it->second.Release();
  vehicleHandles_[motoId] = handle;
  // A model that already exists is kept even after a forced reload; a new one is made only when
  // there is none.
  engine::GameObject* model = Model(motoId);
  if (!model) model = Instantiate(motoId);
  if (!model) {
    if (onLoadFailure) onLoadFailure(motoId);
    co_return;
  }
  succeed(model);
}

float GarageScenario::ConversionFunction() const { return PreviewDegreesPerPixel(engine::Canvas::ScreenSize().x); }

void GarageScenario::Rotate(float deltaX) {
  engine::GameObject* model = Model(currentMotoId_);
  if (!model) return;
  const float degrees = ConversionFunction() * deltaX;
  engine::Transform& t = model->transform();
  // Multiplying on the right turns the model about its own axis. On a screen 1000 wide a pixel is
  // 0.45 degrees, so a deltaX of -100 turns it by -45 degrees.
  t.localRotation = t.localRotation * glm::angleAxis(glm::radians(degrees), glm::vec3(0.f, 1.f, 0.f));
}

void GarageScenario::Exit() {
  // Raised first, so that a load still waiting cannot put a model or template into the caches
  // emptied below.
  ++counter_;
  loadingMotoId_.clear();
  // Models go before the templates they were made from.
  for (auto& [id, model] : vehicleInstances_)
    if (model) engine::World::Destroy(model.get());
  vehicleInstances_.clear();
  for (auto& [id, handle] : vehicleHandles_)
    if (handle.IsValid()) handle.Release();
  vehicleHandles_.clear();
  currentMotoId_.clear();
  TurnOffCamera();
  ReleaseTexture();
  ResetAmbience();
}

}  // namespace game
