#pragma once
// What the road and the traffic read of the rest of the game, as small replaceable links.
//
// The road generator, the traffic manager and the traffic vehicles need the race's level and
// difficulty, whether the race runs and whether the rider has control, the configuration's
// environments, the content-pack check, the category switches on road pieces, the player's bike,
// the sun and the renderer. Those belong to other subsystems, so they are reached only through
// WorldLinks: the race manager (and the renderer, when present) fill the links at start-up, and
// tests fill them with fakes. Every link may be left empty; the default of each is written next
// to it and is always the safe one (no race data: no road and no traffic; no pack check: all
// content is on the device; no renderer: nothing is drawn).
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/physics.h"

namespace game {

struct LevelData;
struct DifficultyData;
class EnvironmentConfig;
class TrafficVehicle;

// A colour as four bytes (red, green, blue, alpha).
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const Color32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const Color32& o) const { return !(*this == o); }
  static constexpr Color32 White() { return {255, 255, 255, 255}; }
};

struct WorldLinks {
  // ManagerGameplay::CurrentLevelData / CurrentDifficultyData; null: no race chosen.
  std::function<const LevelData*()> currentLevelData;
  std::function<const DifficultyData*()> currentDifficultyData;
  // ManagerGameplay::CurrentTimeOfDay; empty when unset.
  std::function<std::string()> currentTimeOfDay;
  // PlayListName of ManagerGameplay::CurrentGameCategory; nullopt when there is no category.
  std::function<std::optional<std::string>()> currentGameCategoryName;
  // ManagerGameplay::GameplayEnabled; false when unset.
  std::function<bool()> gameplayEnabled;
  // GameplayInputController::PlayerInputEnabled; false when unset.
  std::function<bool()> playerInputEnabled;
  // GameConfig's environment configuration; unset: GameConfig::Instance()'s, when there is one.
  std::function<const EnvironmentConfig*()> environmentConfig;
  // GameConfig::CheckAndDownloadPacks: true once every pack holding one of the asset ids is on
  // the device. Unset: all content ships with the game (true).
  std::function<engine::Task<bool>(const std::vector<std::string>& assetIds)> checkAndDownloadPacks;
  // GameCategoryEnabler::Setup(category) on every category switch of a road piece (inactive ones
  // included); null category hides them all. Unset: nothing to switch.
  std::function<void(engine::GameObject& piece, const std::string* category)> setupCategoryEnablers;
  // The player's bike (its VehiclePhysics) on the collider's object or a parent: the bike's
  // object, or null. Unset: no collider is the bike.
  std::function<engine::GameObject*(const engine::Collider&)> playerVehicleOf;
  // ManagerAmbience::mainLight's forward direction; nullopt (or unset): no sun, everything lit.
  std::function<std::optional<glm::vec3>()> sunForward;
  // Renderer: the world boxes of every renderer below `root` (inactive included). Unset, or no
  // box: the vehicle is measured by its colliders.
  std::function<void(engine::GameObject& root, std::vector<engine::Aabb>& out)> rendererBounds;
  // Renderer: "_LightExposure" of every renderer of the vehicle. Unset: only kept on the vehicle.
  std::function<void(TrafficVehicle& vehicle, float exposure)> applyLightExposure;
  // Renderer: the colour the object's renderer draws its shared mesh in (its instance tint).
  // Unset: only recorded.
  std::function<void(engine::GameObject& mesh, Color32 colour)> paintMesh;
  // Renderer: readies a pooled vehicle's renderers (their list and their blocks) when the pool
  // takes it in, so shading and painting it on the road cost no allocation. Unset: nothing.
  std::function<void(TrafficVehicle& vehicle)> prepareVehicle;
  // Renderer: a road renderer's lightmap index and scale-offset. Unset: only recorded.
  std::function<void(engine::GameObject& renderer, int index, const glm::vec4& scaleOffset)> applyLightmap;

  // The one set of links the world reads.
  static WorldLinks& Get() {
    static WorldLinks links;
    return links;
  }

  // Helpers with the defaults applied.
  const LevelData* LevelDataOrNull() const { return currentLevelData ? currentLevelData() : nullptr; }
  const DifficultyData* DifficultyOrNull() const { return currentDifficultyData ? currentDifficultyData() : nullptr; }
  std::string TimeOfDay() const { return currentTimeOfDay ? currentTimeOfDay() : std::string(); }
  bool GameplayEnabled() const { return gameplayEnabled && gameplayEnabled(); }
  bool PlayerInputEnabled() const { return playerInputEnabled && playerInputEnabled(); }
  const EnvironmentConfig* Environments() const;
};

}  // namespace game
