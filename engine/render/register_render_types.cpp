// Registration of the render components and assets for loading from templates and content.
#include <fstream>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "engine/render/render_system.h"

namespace engine {

namespace {
// A missing key succeeds with an empty `out`. `width` must not be zero; with width 3, seven
// numbers fail because 7 % 3 is 1. On failure `out` may hold the numbers read so far.
bool ReadFloatArray(const Json& doc, const char* key, size_t width, std::vector<float>& out, std::string& error) {
  out.clear();
  if (!doc.contains(key)) return true;
  const Json& a = doc[key];
  if (!a.is_array() || a.size() % width != 0) {
    error = std::string("'") + key + "' must be an array of " + std::to_string(width) + "-number groups";
    return false;
  }
  for (auto& v : a) {
    auto number = JsonFloat(v);
    if (!number) {
      error = std::string("'") + key + "' holds something that is not a number (or one out of range)";
      return false;
    }
    out.push_back(*number);
  }
  return true;
}

// Builds a mesh from either form; when "parts" is present the raw arrays are not read. A failure
// returns null with `error` set, and the half-built mesh is dropped.
std::shared_ptr<Mesh> MeshFromJson(const Json& doc, std::string& error) {
  auto mesh = std::make_shared<Mesh>();
  if (doc.contains("parts")) {
    if (!doc["parts"].is_array()) {
      error = "'parts' must be an array";
      return nullptr;
    }
    for (auto& part : doc["parts"]) {
      std::string prim = part.value("primitive", "Cube");
      // Checked here because Mesh::Primitive would log an unknown name and go on with a cube
      // instead of failing the load.
      if (!Mesh::IsPrimitiveName(prim)) {
        error = "unknown primitive '" + prim + "'";
        return nullptr;
      }
      LoadContext ctx("mesh part");
      glm::vec3 pos(0.f), rot(0.f), scale(1.f);
      Color tint = Color::White();
      // ReadValue reports a bad value by throwing, while the caller of this function expects null
      // and a message, so LoadError is turned into one here.
      try {
        if (part.contains("position")) ReadValue(part["position"], pos, ctx);
        if (part.contains("rotation")) ReadValue(part["rotation"], rot, ctx);
        if (part.contains("scale")) ReadValue(part["scale"], scale, ctx);
        if (part.contains("color")) ReadValue(part["color"], tint, ctx);
      } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
      }
      // Points are scaled first, then rotated, then moved. With scale (2, 1, 1), no rotation and
      // position (0, 1, 0), the cube corner (0.5, 0.5, 0.5) lands on (1, 1.5, 0.5).
      glm::mat4 m =
          glm::translate(glm::mat4(1.f), pos) * glm::mat4_cast(EulerDegrees(rot)) * glm::scale(glm::mat4(1.f), scale);
      // The shared primitive is only read. It has no vertex colours, so Append starts from white
      // and the part's colour becomes the vertex colour.
      mesh->Append(*Mesh::Primitive(prim), m, glm::vec4(tint.r, tint.g, tint.b, tint.a));
    }
  } else {
    std::vector<float> p, n, c, uv, uv2;
    if (!ReadFloatArray(doc, "positions", 3, p, error) || !ReadFloatArray(doc, "normals", 3, n, error) ||
        !ReadFloatArray(doc, "colors", 4, c, error) || !ReadFloatArray(doc, "uv", 2, uv, error) ||
        !ReadFloatArray(doc, "uv2", 2, uv2, error))
      return nullptr;
    for (size_t i = 0; i + 2 < p.size(); i += 3) mesh->positions.emplace_back(p[i], p[i + 1], p[i + 2]);
    for (size_t i = 0; i + 2 < n.size(); i += 3) mesh->normals.emplace_back(n[i], n[i + 1], n[i + 2]);
    for (size_t i = 0; i + 3 < c.size(); i += 4) mesh->colors.emplace_back(c[i], c[i + 1], c[i + 2], c[i + 3]);
    for (size_t i = 0; i + 1 < uv.size(); i += 2) mesh->uv.emplace_back(uv[i], uv[i + 1]);
    for (size_t i = 0; i + 1 < uv2.size(); i += 2) mesh->uv2.emplace_back(uv2[i], uv2[i + 1]);
    if (doc.contains("indices") && doc["indices"].is_array())
      for (auto& v : doc["indices"]) {
        // Negative and fractional numbers are refused here; IsValid below compares the indices
        // with the vertex count.
        if (!v.is_number_unsigned()) {
          error = "'indices' must hold whole numbers";
          return nullptr;
        }
        mesh->indices.push_back(v.get<uint32_t>());
      }
    // Needs the indices, so it comes after them. Faces must wind clockwise seen from outside, or
    // the computed normals point inward.
    if (mesh->normals.empty()) mesh->RecalculateNormals();
  }
  // Both forms end here. An empty "parts" list or missing positions leaves no vertices and is
  // refused too.
  if (!mesh->IsValid()) {
    error = "the mesh's arrays do not agree (lengths or indices out of range)";
    return nullptr;
  }
  mesh->RecalculateBounds();
  return mesh;
}

// Sets one bit per named layer: layers 0 and 3 give 1 | 8 = 9, and an empty list gives 0. Repeated
// names change nothing. The code relies on ctx.Fail not returning, as a negative layer must not
// reach the shift.
uint32_t MaskFromNames(const Json& j, LoadContext& ctx) {
  uint32_t mask = 0;
  if (!j.is_array()) ctx.Fail("expected a list of layer names");
  for (auto& n : j) {
    if (!n.is_string()) ctx.Fail("expected a layer name");
    int l = Layers::NameToLayer(n.get<std::string>());
    if (l < 0) ctx.Fail("no layer named '" + n.get<std::string>() + "'");
    mask |= 1u << l;
  }
  return mask;
}
}  // namespace

// Ties the names used in JSON to C++ types and members. The strings are what content spells, so
// renaming one breaks the files that use it, while a member can be renamed without touching them.
void RegisterRenderTypes() {
  RegisterMaterialTypes();
  RegisterTextureLoaders();
  Reflect::Asset<Mesh>("Mesh");
  // MeshFromJson knows nothing of files, so this loader reads the text, parses it and names the
  // file in each error.
  Content::RegisterLoader("Mesh", [](const ResourceLocation& loc, std::string& error) -> std::shared_ptr<Asset> {
    std::ifstream in(Content::ResolvePath(loc.file), std::ios::binary);
    if (!in) {
      error = "cannot read '" + loc.file + "'";
      return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json doc;
    std::string parseError;
    if (!ParseJson(ss.str(), doc, &parseError)) {
      error = loc.file + ": " + parseError;
      return nullptr;
    }
    auto mesh = MeshFromJson(doc, error);
    if (!mesh) error = loc.file + ": " + error;
    return mesh;
  });

  Reflect::Enum<CameraClearFlags>("CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                       {"SolidColor", CameraClearFlags::SolidColor},
                                                       {"Depth", CameraClearFlags::Depth},
                                                       {"Nothing", CameraClearFlags::Nothing}});
  Reflect::Enum<LightType>(
      "LightType", {{"Directional", LightType::Directional}, {"Point", LightType::Point}, {"Spot", LightType::Spot}});
  Reflect::Enum<LightShadows>(
      "LightShadows", {{"None", LightShadows::None}, {"Hard", LightShadows::Hard}, {"Soft", LightShadows::Soft}});
  Reflect::Enum<ShadowQuality>(
      "ShadowQuality",
      {{"Disable", ShadowQuality::Disable}, {"HardOnly", ShadowQuality::HardOnly}, {"All", ShadowQuality::All}});

  Reflect::Abstract<Renderer>("Renderer")
      .Field("materials", &Renderer::materials)
      .Custom("material",
              [](Renderer& r, const Json& j, LoadContext& ctx) {
                // Goes through SetSharedMaterial, whereas "materials" above is bound straight to
                // the member.
                std::shared_ptr<Material> m;
                ReadValue(j, m, ctx);
                r.SetSharedMaterial(std::move(m));
              })
      .Field("lightmapIndex", &Renderer::lightmapIndex)
      .Field("lightmapScaleOffset", &Renderer::lightmapScaleOffset)
      .Field("castShadows", &Renderer::castShadows)
      .Field("receiveShadows", &Renderer::receiveShadows);
  Reflect::Component<MeshRenderer>("MeshRenderer").Base<Renderer>();
  Reflect::Component<MeshFilter>("MeshFilter")
      .Field("sharedMesh", &MeshFilter::sharedMesh)
      .Custom("mesh",
              [](MeshFilter& f, const Json& j, LoadContext& ctx) {
                // "mesh" is a second key for sharedMesh. It sets the shared asset and does not
                // call mesh(), which would make a copy for this renderer.
                std::shared_ptr<Mesh> m;
                ReadValue(j, m, ctx);
                f.sharedMesh = std::move(m);
              })
      .Custom("primitive", [](MeshFilter& f, const Json& j, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail("expected a primitive name");
        if (!Mesh::IsPrimitiveName(j.get<std::string>())) ctx.Fail("unknown primitive '" + j.get<std::string>() + "'");
        f.SetPrimitive(j.get<std::string>());
      });
  // "cullingMask" takes the mask itself and "cullingLayers" a list of layer names; both write the
  // same member, so a template needs only one of them.
  Reflect::Component<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Custom("cullingLayers",
              [](Camera& c, const Json& j, LoadContext& ctx) { c.cullingMask = MaskFromNames(j, ctx); })
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("layerCullSpherical", &Camera::layerCullSpherical)
      .Custom("layerCullDistances", [](Camera& c, const Json& j, LoadContext& ctx) {
        std::vector<float> d;
        ReadValue(j, d, ctx);
        // One distance per bit of the 32-bit layer mask; a shorter list is passed on with its own
        // length.
        if (d.size() > 32) ctx.Fail("at most 32 cull distances");
        c.SetLayerCullDistances(d.data(), d.size());
      });
  Reflect::Component<Light>("Light")
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("shadows", &Light::shadows);
  // The Renderer base brings in the keys registered for it above. `seed` counts only until the
  // first Play or Emit, so it has to be set before Awake runs with playOnAwake on.
  Reflect::Component<ParticleSystem>("ParticleSystem")
      .Base<Renderer>()
      .Field("startColor", &ParticleSystem::startColor)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("gravity", &ParticleSystem::gravity)
      .Field("fadeOut", &ParticleSystem::fadeOut)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("seed", &ParticleSystem::seed);
}

}  // namespace engine
