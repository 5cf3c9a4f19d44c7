/*
 * Works out the road's environment order and border spacing, and where each environment's
 * lightmaps begin in one flat table. ChooseRoadEnvironments fills in the list, start index and
 * spacing; NextBorderZ turns spacing and indices into a z, and EnvironmentAt wraps a growing index
 * back into the list. The functions keep no state between calls.
 */
#include "game/world/environment_borders.h"

#include "engine/core/log.h"
#include "game/core/config/environment_config.h"

namespace game {

namespace EnvironmentBorders {

// With a spacing of 750 and a road started at index 2, current index 2 gives 750 and index 3 gives
// 1500.
float NextBorderZ(float changeDistance, int currentIndex, int initIndex) {
  return changeDistance * float(currentIndex + 1 - initIndex);
}

int LightmapCount(const EnvironmentConfig* config, const std::string& environmentId, const std::string& timeOfDay) {
  if (!config) return 0;
  const auto* data = config->Environments().Find(environmentId);
  if (!data) return 0;
  const auto* settings = data->FindTimeSettings(timeOfDay);
  return settings ? int(settings->lightmapTextures.size()) : 0;
}

std::vector<int> LightmapOffsets(const EnvironmentConfig* config, const std::vector<std::string>& environments,
                                 const std::string& timeOfDay) {
  std::vector<int> out;
  out.reserve(environments.size());
  int offset = 0;
  for (const auto& id : environments) {
    out.push_back(offset);
    // Counts of 2, 3 and 2 give offsets 0, 2 and 5; an environment without lightmaps adds 0 and
    // shares its offset with the next entry.
    offset += LightmapCount(config, id, timeOfDay);
  }
  return out;
}

bool ChooseRoadEnvironments(const std::vector<std::string>& environments, int levelLength, WorldRandom& random,
                            RoadEnvironments& out) {
  out = RoadEnvironments{};
  if (!environments.empty() && environments.front() == kAllEnvironments) {
    out.levelEnvironments.assign(environments.begin() + 1, environments.end());
    if (out.levelEnvironments.empty()) {
      engine::Log::Error(
          "[WORLD] The level's environment list holds \"all\" and nothing else: no environment to start in");
      return false;
    }
    out.initIndex = random.Range(0, int(out.levelEnvironments.size()));
    out.changeDistance = kAllEnvironmentsChangeDistance;
    return true;
  }
  if (environments.empty()) {
    engine::Log::Error("[WORLD] The level has no environments: no road can be built");
    return false;
  }
  out.levelEnvironments = environments;
  out.initIndex = 0;
  if (levelLength > 0) {
    // A length of 3000 over 4 environments puts a border every 750.
    out.changeDistance = float(double(levelLength) / double(environments.size()));
  } else {
    engine::Log::Warning("[WORLD] Level length {0} is not positive: the road keeps its first environment", levelLength);
    out.changeDistance = std::numeric_limits<float>::infinity();
  }
  return true;
}

const std::string& EnvironmentAt(const std::vector<std::string>& environments, int index) {
  static const std::string none;
  if (environments.empty()) return none;
  int n = int(environments.size());
  // In C++ % keeps the sign of the dividend, so n is added before the second %: index -1 in a list
  // of 3 becomes 2.
  return environments[size_t(((index % n) + n) % n)];
}

}  // namespace EnvironmentBorders

}  // namespace game
