/*
 * Installs two callbacks that link the vehicle catalogue with the progression record, each
 * answering with an empty list or null while the object it asks is not there.
 */
#include "game/core/core_services.h"

#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"

namespace game {

void ConnectCoreServices() {
  ProgressionData::Services().catalogVehicles = [] {
    std::vector<ProgressionData::CatalogVehicle> out;
    // Until Init has finished, the vehicle database is not built, so the caller gets no entries.
    if (!GameConfig::Instance() || !GameConfig::Instance()->Initialized()) return out;
    for (const auto& [id, info] : GameConfig::Instance()->GetVehicleDatabase().vehicles())
      out.push_back({id, info.levelUnlock});
    return out;
  };
  VehicleDatabase::SetProgressionSource([]() -> const ProgressionData* {
    ManagerSave* save = ManagerSave::Instance();
    if (!save) return nullptr;
    return save->GetData<ProgressionData>().get();
  });
}

}  // namespace game
