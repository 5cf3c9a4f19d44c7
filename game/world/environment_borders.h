#pragma once
// The rules the road and the lighting share: where environment borders lie, which environments a
// level's road passes, and where each environment's lightmaps start in the global lightmap table.
//
// Borders: the next border lies at z = changeDistance * (current + 1 - init), so borders sit at
// whole multiples of changeDistance from the origin, whatever environment the road started in.
// Environments: a level list whose first entry is "all" makes the rest a pool: the road starts
// in a random one of them and changes every 1000 m; any other list is walked in order with
// borders every levelLength / count metres. Either way the road cycles (index mod count).
// Lightmap offsets: walk the level's environments in order from 0; each environment's pieces
// use the running offset, which then grows by the number of lightmaps of that environment's first
// time settings whose timeOfDay matches exactly (0 when none matches or the environment is not
// configured). A repeated environment therefore gets one offset per appearance.
#include <limits>
#include <string>
#include <vector>

#include "game/world/world_random.h"

namespace game {

class EnvironmentConfig;

namespace EnvironmentBorders {

inline constexpr float kAllEnvironmentsChangeDistance = 1000.f;
inline constexpr const char* kAllEnvironments = "all";

// z of the next border.
float NextBorderZ(float changeDistance, int currentIndex, int initIndex);

// Lightmaps of `environmentId` at `timeOfDay` (0 when unmatched or unconfigured, or no config).
int LightmapCount(const EnvironmentConfig* config, const std::string& environmentId, const std::string& timeOfDay);

// The offset of every entry of `environments` (same length), by the rule above.
std::vector<int> LightmapOffsets(const EnvironmentConfig* config, const std::vector<std::string>& environments,
                                 const std::string& timeOfDay);

struct RoadEnvironments {
  std::vector<std::string> levelEnvironments;
  int initIndex = 0;
  float changeDistance = std::numeric_limits<float>::infinity();
};

// Chooses the road's environments for a level. False (logged) when the list leaves no
// environment to start in (empty, or "all" alone). A level length that is not positive gives a
// road without borders (logged as a warning).
bool ChooseRoadEnvironments(const std::vector<std::string>& environments, int levelLength, WorldRandom& random,
                            RoadEnvironments& out);

// The environment of road index `index` (wrapped into the list); empty for an empty list.
const std::string& EnvironmentAt(const std::vector<std::string>& environments, int index);

}  // namespace EnvironmentBorders

}  // namespace game
