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
    static std::vector<engine::MeshRenderer*> found;
    found.clear();
    vehicle.gameObject()->GetComponentsInChildren(found, true);
    for (auto* r : found) entry.renderers.emplace_back(r);
  }
  return entry;
}

const std::string& LightExposureName() {
  static const std::string name = "_LightExposure";
  return name;
}
const std::string& ColorName() {
  static const std::string name = "_Color";
  return name;
}

}  // namespace

void ConnectWorldToRenderer() {
  WorldLinks& links = WorldLinks::Get();
  // Set in each renderer's own block: a value set again reuses its entry.
  links.applyLightExposure = [](TrafficVehicle& vehicle, float exposure) {
    for (auto& r : RenderersOf(vehicle).renderers)
      if (r) r->EditPropertyBlock().SetFloat(LightExposureName(), exposure);
  };
  // The block's entries are made here, at the values the renderers draw with already: the
  // material's exposure, and white (no tint) on the painted parts.
  links.prepareVehicle = [](TrafficVehicle& vehicle) {
    for (auto& r : RenderersOf(vehicle).renderers) {
      if (!r) continue;
      engine::MaterialPropertyBlock& block = r->EditPropertyBlock();
      if (!block.HasFloat(LightExposureName())) {
        const auto& material = r->sharedMaterial();
        block.SetFloat(LightExposureName(), material ? material->GetFloat(LightExposureName(), 1.f) : 1.f);
      }
    }
    for (auto& m : vehicle.meshesToPaint)
      if (auto* r = m ? m->GetComponent<engine::MeshRenderer>() : nullptr)
        if (!r->EditPropertyBlock().HasColor(ColorName()))
          r->EditPropertyBlock().SetColor(ColorName(), engine::Color::White());
  };
  links.applyLightmap = [](engine::GameObject& go, int index, const glm::vec4& scaleOffset) {
    if (auto* r = go.GetComponent<engine::MeshRenderer>()) {
      r->lightmapIndex = index;
      r->lightmapScaleOffset = scaleOffset;
    }
  };
  // The shared mesh in a per-instance colour: no copy of the mesh, and the painted cars of one
  // model still draw as one batch. The painted meshes are white, so the tint is the paint.
  links.paintMesh = [](engine::GameObject& go, Color32 c) {
    if (auto* r = go.GetComponent<engine::MeshRenderer>())
      r->EditPropertyBlock().SetColor(ColorName(), engine::Color(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f));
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
