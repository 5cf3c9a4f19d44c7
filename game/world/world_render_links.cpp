#include "game/world/world_render_links.h"

#include "engine/core/color.h"
#include "engine/render/components.h"
#include "engine/render/mesh.h"
#include "game/world/world_links.h"

namespace game {

void ConnectWorldToRenderer() {
  WorldLinks& links = WorldLinks::Get();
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
