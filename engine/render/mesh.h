#pragma once
// Meshes: triangle lists with positions, normals, vertex colours and two uv sets.
//
// A Mesh is an asset shared by every renderer that draws it. Vertices are arrays of the same
// length (colours, uv and uv2 may be empty: white, zero and "uv again" stand in); indices name
// vertices in groups of three. Front faces wind clockwise when seen from outside (the usual
// left-handed convention): cross(b - a, c - a) points away from the surface. Bounds are the
// local box of the positions, recomputed by RecalculateBounds (the primitives and the JSON
// loader do it; code that edits vertices calls it, or at least MarkChanged for colours).
//
// Every edit must end with MarkChanged(): it bumps `version`, which is how the GPU copy knows to
// upload again. A MeshFilter hands out a per-renderer copy on first `mesh()` access (so painting
// one car never repaints the others) and the shared asset through `sharedMesh`.
//
// Primitives are made by name, with unit size centred on the origin: "Cube", "Plane" (10 x 10
// in x/z, facing up, like the usual editor plane), "Quad" (1 x 1 in x/y, facing -z, toward an
// unrotated camera), "Cylinder" (diameter 1, height 2), "Sphere" (diameter 1), "Cone"
// (diameter 1, height 1, base at y 0) and "Dome" (a sphere seen from inside). Primitive(name)
// returns one shared instance per name; an unknown name logs an error and gives the cube.
//
// JSON form (catalog type "Mesh"): {"positions": [x,y,z,...], "normals": [...], "colors":
// [r,g,b,a,...], "uv": [...], "uv2": [...], "indices": [...]} or a composite of primitives:
// {"parts": [{"primitive": "Cube", "position": [..], "rotation": [euler], "scale": [..],
// "color": "#hex"}]} merged into one mesh (a model's static parts in one draw).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/bounds.h"
#include "engine/core/color.h"

namespace engine {

class Mesh : public Asset {
 public:
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec4> colors;  // vertex colours; empty: white
  std::vector<glm::vec2> uv;
  std::vector<glm::vec2> uv2;  // lightmap coordinates; empty: uv
  std::vector<uint32_t> indices;

  const Bounds& bounds() const { return bounds_; }
  void RecalculateBounds();
  void RecalculateNormals();
  // Sets every vertex colour.
  void SetColor(const Color& c);
  // Call after any edit: the GPU copy uploads again on its next draw.
  void MarkChanged() { ++version; }
  size_t vertexCount() const { return positions.size(); }
  // True when every array has a usable length and every index is in range.
  bool IsValid() const;

  // A deep copy (a new asset without address).
  std::shared_ptr<Mesh> Clone() const;
  // Appends `other` moved by `m`, each vertex tinted by `tint`.
  void Append(const Mesh& other, const glm::mat4& m, const glm::vec4& tint = glm::vec4(1.f));

  // The shared primitive of that name (see above).
  static std::shared_ptr<Mesh> Primitive(const std::string& name);
  // A new primitive mesh (not shared).
  static std::shared_ptr<Mesh> CreatePrimitive(const std::string& name);
  static bool IsPrimitiveName(const std::string& name);

  uint64_t version = 1;
  // The GPU copy (owned by the GL backend; zero in headless runs).
  struct Gpu {
    uint32_t vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    uint64_t context = 0;
  };
  mutable Gpu gpu;
  ~Mesh() override;

 private:
  Bounds bounds_;
};

}  // namespace engine
