#include "game/world/world_render_links.h"

#include <unordered_map>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/components.h"
#include "engine/render/mesh.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"

namespace game {

namespace {

// Each traffic vehicle's renderers, found once: the pool's vehicles live as long as the scene,
// so after the first frames the shade step only looks them up.
struct ShadeRenderers {
  engine::Ref<TrafficVehicle> vehicle;
  std::vector<engine::Ref<engine::Renderer>> renderers;
};

ShadeRenderers& RenderersOf(TrafficVehicle& vehicle) {
  static std::unordered_map<const TrafficVehicle*, ShadeRenderers> cache;
  ShadeRenderers& entry = cache[&vehicle];
  if (entry.vehicle.get() != &vehicle) {  // new, or an earlier vehicle at the same address
    entry.vehicle = &vehicle;
    entry.renderers.clear();
    std::vector<engine::MeshRenderer*> found;
    vehicle.gameObject()->GetComponentsInChildren(found, true);
    for (auto* r : found) entry.renderers.emplace_back(r);
  }
  return entry;
}

}  // namespace

void ConnectWorldToRenderer() {
  WorldLinks& links = WorldLinks::Get();
  // One block, reused: copying it into a renderer's own block reuses that block's entry.
  links.applyLightExposure = [](TrafficVehicle& vehicle, float exposure) {
    static engine::MaterialPropertyBlock block;
    block.SetFloat("_LightExposure", exposure);
    for (auto& r : RenderersOf(vehicle).renderers)
      if (r) r->SetPropertyBlock(block);
  };
  links.applyLightmap = [](engine::GameObject& go, int index, const glm::vec4& scaleOffset) {
    if (auto* r = go.GetComponent<engine::MeshRenderer>()) {
      r->lightmapIndex = index;
      r->lightmapScaleOffset = scaleOffset;
    }
  };
  links.paintMesh = [](engine::GameObject& go, Color32 c) {
    if (auto* f = go.GetComponent<engine::MeshFilter>())
      if (f->sharedMesh) f->mesh()->SetColor(engine::Color(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f));
  };
  links.rendererBounds = [](engine::GameObject& root, std::vector<engine::Aabb>& out) {
    std::vector<engine::MeshRenderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    for (auto* r : renderers) {
      engine::Bounds b = r->bounds();
      if (b.size() == glm::vec3(0.f)) continue;
      out.push_back(b);
    }
  };
}

}  // namespace game
