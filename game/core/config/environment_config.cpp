/*
 * Indexes the authored environments by id and finds the settings for a time of day.
 */
#include "game/core/config/environment_config.h"

#include "engine/core/log.h"

namespace game {

const EnvironmentConfig::TimeSettings* EnvironmentConfig::EnvironmentData::FindTimeSettings(
    const std::string& timeOfDay) const {
  for (auto& t : timeSettings)
    if (t.timeOfDay == timeOfDay) return &t;
  return nullptr;
}

bool EnvironmentConfig::Rebuild() {
  // Filled apart from map_, so the early return cannot leave it half changed. Values are copied
  // in, so later edits to environments need another Rebuild.
  InsertionOrderedMap<EnvironmentData> rebuilt;
  for (auto& element : environments) {
    if (!rebuilt.TryAdd(element.environmentId, element.environmentData)) {
      engine::Log::Error(
          "[ENVIRONMENT] EnvironmentConfig{0}: environment id '{1}' appears twice; the environments were not rebuilt",
          address.empty() ? std::string() : " '" + address + "'", element.environmentId);
      return false;
    }
  }
  map_ = std::move(rebuilt);
  return true;
}

}  // namespace game
