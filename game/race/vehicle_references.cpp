/*
 * Places a vehicle model and seats its rider, using the model's root wherever the seat or the
 * whole VehicleReferences component is absent.
 */
#include "game/race/vehicle_references.h"

#include <exception>

#include "engine/core/content.h"
#include "engine/core/log.h"

namespace game {

engine::Transform& VehicleReferences::Seat() { return riderSeat ? riderSeat->transform() : transform(); }

engine::GameObject* InstallVehicleModel(engine::GameObject& model, const std::string& riderAddress) {
  auto* references = model.GetComponent<VehicleReferences>();
  model.transform().localPosition = references ? references->relativePosition : glm::vec3(0.f);
  if (riderAddress.empty()) return nullptr;
  engine::Transform& seat = references ? references->Seat() : model.transform();
  // The model is already placed by now, so a failed rider costs only a log entry and a null
  // result.
  try {
    return engine::Content::InstantiateNow(riderAddress, &seat);
  } catch (const std::exception& e) {
    engine::Log::Error("[PLAYER] No rider on '{0}': {1}", model.name, e.what());
    return nullptr;
  }
}

}  // namespace game
