#pragma once
// GarageScenario: the garage's 3D stage. A camera looks at a pivot on which the browsed
// vehicle's garage model stands, with its rider seated on it (InstallVehicleModel), and draws
// only the "Player" layer into a render texture that the garage screen shows.
//
// Life: closed (no texture, camera and component off, caches empty) -> Init (a fresh 1024 x 512
// texture "GarageBikeRenderTexture" with a 16-bit depth buffer, the camera's target) -> Show
// loads or reuses models -> Exit (every model destroyed, every template released, the texture
// released) -> closed. Each visit starts from empty caches; within a visit switching back to a
// vehicle already seen only re-activates its model.
//
// Show(id, onLoadSuccess, onLoadFailure, force) runs exactly one of the callbacks for the
// request that is still the latest when it completes:
//   - the same vehicle again, not forced: its rotation is reset and success is reported; while
//     its first load is still running, nothing is done (that load reports);
//   - a cached model: re-activated; a cached template: instantiated; else the vehicle's asset
//     pack is made available and its garage template loaded by address, then instantiated;
//   - a vehicle the catalogue does not have: an error, the camera off, no callback;
//   - a vehicle with no garage template, a pack that cannot be had or a template that does not
//     load: an error and onLoadFailure (a retry passes force).
// Every request takes a new generation number before it waits on anything; a load that
// completes under an older number is dropped silently (its template released), so a slow load
// never shows over a newer choice, also after an Exit and a new visit. At most one model is
// active: the one of currentMotoId.
//
// Rotate(deltaX) turns the shown model about its own vertical axis by PreviewDegreesPerPixel
// (the UI's screen width) x deltaX; the garage passes previous x - new x, so a drag to the right
// turns by a negative angle. Turns accumulate until the model is shown again.
//
// The garage's time-of-day lighting belongs to the ambience manager, which is not built: Init
// and Exit call hooks that do nothing, and the preview is lit by the scene's sun and ambient.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/content_refs.h"

namespace engine {
class Camera;
class RenderTexture;
}  // namespace engine

namespace game {

class GarageScenario : public engine::Component {
 public:
  using LoadCallback = std::function<void(const std::string& motoId)>;

  static constexpr int kTextureWidth = 1024;
  static constexpr int kTextureHeight = 512;

  // Authored.
  engine::Ref<engine::GameObject> motoPivot;
  engine::Ref<engine::Camera> cam;
  // The rider seated on every garage model.
  PrefabRef riderReference;

  // Garage entry: a fresh texture for the camera (the old one released); returns it.
  std::shared_ptr<engine::RenderTexture> Init();
  engine::Task<void> Show(std::string motoId, LoadCallback onLoadSuccess, LoadCallback onLoadFailure,
                          bool force = false);
  void Rotate(float deltaX);
  float ConversionFunction() const;
  void Exit();
  void TurnOnCamera();
  void TurnOffCamera();

  // Reading (the garage and tests).
  const std::string& CurrentMotoId() const { return currentMotoId_; }
  int Counter() const { return counter_; }
  const std::shared_ptr<engine::RenderTexture>& BikeRenderTexture() const { return bikeRenderTexture_; }
  // The model of a vehicle loaded during this visit; null when there is none.
  engine::GameObject* Model(const std::string& motoId) const;
  size_t CachedModelCount() const { return vehicleInstances_.size(); }
  size_t CachedTemplateCount() const { return vehicleHandles_.size(); }
  // The vehicle whose load is under way for the latest request; empty when none is.
  const std::string& LoadingMotoId() const { return loadingMotoId_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Instantiates the cached template of `motoId` under the pivot, on the "Player" layer, with
  // its rider; null (logged) when it cannot be made.
  engine::GameObject* Instantiate(const std::string& motoId);
  void ActivateOnly(const std::string& motoId);
  void ReleaseTexture();

  std::string currentMotoId_;
  std::string loadingMotoId_;
  std::map<std::string, engine::AsyncHandle<bool>> vehicleHandles_;
  std::map<std::string, engine::Ref<engine::GameObject>> vehicleInstances_;
  int counter_ = -1;
  int layer_ = 0;
  std::shared_ptr<engine::RenderTexture> bikeRenderTexture_;
};

}  // namespace game
