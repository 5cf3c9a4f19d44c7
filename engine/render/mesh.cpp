/*
 * Builds the named primitive meshes and does the vertex work behind Mesh. Vert grows the position,
 * normal and uv arrays together, Tri adds indices wound to face a given direction, and the shape
 * builders combine the two. CreatePrimitive runs one builder on a fresh mesh and then sets the
 * bounds; Primitive keeps one such mesh per name. RecalculateNormals, SetColor and Append bump the
 * version themselves, while RecalculateBounds and the builders do not.
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/render/gpu.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;

// Appends a triangle (a, b, c) of the vertices just added, flipped if needed so that it faces
// along `outward`.
void Tri(Mesh& m, uint32_t a, uint32_t b, uint32_t c, const glm::vec3& outward) {
  // Only the sign of the dot product counts, so `outward` need not have unit length.
  glm::vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
  if (glm::dot(n, outward) < 0.f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t Vert(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uv.push_back(uv);
  return uint32_t(m.positions.size() - 1);
}

// A flat quad from corner `o` along edges `u` and `v`, facing `n`.
void Face(Mesh& m, glm::vec3 o, glm::vec3 u, glm::vec3 v, glm::vec3 n) {
  uint32_t a = Vert(m, o, n, {0, 0}), b = Vert(m, o + u, n, {1, 0}), c = Vert(m, o + u + v, n, {1, 1}),
           d = Vert(m, o + v, n, {0, 1});
  Tri(m, a, b, c, n);
  Tri(m, a, c, d, n);
}

void MakeCube(Mesh& m) {
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    glm::vec3 n = axes[i], u = axes[(i + 1) % 3], v = axes[(i + 2) % 3];
    // u x v equals n for each cyclic axis triple, so this face keeps its order and Tri flips the
    // opposite one below. Faces share no vertices, 24 in all, which keeps the edges hard.
    Face(m, 0.5f * n - 0.5f * u - 0.5f * v, u, v, n);
    Face(m, -0.5f * n - 0.5f * u - 0.5f * v, u, v, -n);
  }
}

// Rings run from the top pole down, each with segments + 1 vertices: the last repeats the first
// position so that u can reach 1 at the seam. The 10 x 16 sphere has 11 * 17 = 187 vertices.
// Indices count from zero, so the mesh must be empty.
void MakeSphere(Mesh& m, int rings, int segments, bool inside) {
  for (int r = 0; r <= rings; ++r) {
    float phi = kPi * float(r) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      float th = 2.f * kPi * float(s) / float(segments);
      glm::vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      Vert(m, 0.5f * n, inside ? -n : n, {float(s) / float(segments), 1.f - float(r) / float(rings)});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments + 1), d = c + 1;
      glm::vec3 mid =
          glm::normalize(m.positions[a] + m.positions[d] + m.positions[b] + m.positions[c] + glm::vec3(1e-6f));
      glm::vec3 out = inside ? -mid : mid;
      // At a pole a quad has two corners in one point: a and b in the first ring, c and d in the
      // last. The triangle that would have no area is left out.
      if (r != 0) Tri(m, a, b, c, out);
      if (r != rings - 1) Tri(m, b, d, c, out);
    }
}

// A ring-based solid of revolution around y: radius at the bottom and the top, height h.
void MakeRevolved(Mesh& m, float rBottom, float rTop, float y0, float y1, int segments) {
  for (int s = 0; s <= segments; ++s) {
    float th = 2.f * kPi * float(s) / float(segments);
    glm::vec3 dir(std::cos(th), 0.f, std::sin(th));
    // The normal leans up as the solid narrows: the cone gives (0.5 - 0) / 1 = 0.5, the cylinder
    // 0. y0 and y1 must differ.
    float slope = (rBottom - rTop) / (y1 - y0);
    glm::vec3 n = glm::normalize(dir + glm::vec3(0, slope, 0));
    Vert(m, dir * rBottom + glm::vec3(0, y0, 0), n, {float(s) / float(segments), 0});
    Vert(m, dir * rTop + glm::vec3(0, y1, 0), n, {float(s) / float(segments), 1});
  }
  for (int s = 0; s < segments; ++s) {
    // Vertices come in pairs, bottom at even and top at odd indices, counted from zero, so the
    // side must be built first, on an empty mesh.
    uint32_t a = uint32_t(2 * s), b = a + 1, c = a + 2, d = a + 3;
    glm::vec3 out = glm::normalize(m.positions[a] + m.positions[c]);
    out.y = 0.f;
    Tri(m, a, b, c, out);
    if (rTop > 0.f) Tri(m, b, d, c, out);
  }
  // Caps get their own rim vertices because their flat normal differs from the side's.
  auto cap = [&](float y, float r, glm::vec3 n) {
    if (r <= 0.f) return;
    uint32_t centre = Vert(m, {0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = uint32_t(m.positions.size());
    for (int s = 0; s <= segments; ++s) {
      float th = 2.f * kPi * float(s) / float(segments);
      Vert(m, {r * std::cos(th), y, r * std::sin(th)}, n, {0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th)});
    }
    for (int s = 0; s < segments; ++s) Tri(m, centre, first + uint32_t(s), first + uint32_t(s) + 1, n);
  };
  cap(y0, rBottom, {0, -1, 0});
  cap(y1, rTop, {0, 1, 0});
}

const char* const kPrimitiveNames[] = {"Cube", "Plane", "Quad", "Cylinder", "Sphere", "Cone", "Dome"};
}  // namespace

Mesh::~Mesh() { detail::ReleaseMeshGpu(gpu); }

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds_ = {};
    return;
  }
  bounds_ = {positions[0], positions[0]};
  for (auto& p : positions) bounds_.Encapsulate(p);
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), glm::vec3(0.f));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    // Out-of-range indices are skipped, as MeshFromJson calls this before IsValid has checked
    // them.
    if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
    // The cross product's length is twice the triangle's area, so large triangles weigh more in
    // the normals of shared vertices.
    glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) n = glm::length(n) > 0.f ? glm::normalize(n) : glm::vec3(0, 1, 0);
  MarkChanged();
}

void Mesh::SetColor(const Color& c) {
  colors.assign(positions.size(), glm::vec4(c.r, c.g, c.b, c.a));
  MarkChanged();
}

// Optional arrays are either empty or exactly as long as positions. A mesh without vertices fails;
// one with vertices and no indices passes.
bool Mesh::IsValid() const {
  size_t n = positions.size();
  if (n == 0 || indices.size() % 3 != 0) return false;
  if (!normals.empty() && normals.size() != n) return false;
  if (!colors.empty() && colors.size() != n) return false;
  if (!uv.empty() && uv.size() != n) return false;
  if (!uv2.empty() && uv2.size() != n) return false;
  for (uint32_t i : indices)
    if (i >= n) return false;
  return true;
}

// Version and GPU handles are not copied: with shared handles, both destructors would release the
// same objects.
std::shared_ptr<Mesh> Mesh::Clone() const {
  auto m = std::make_shared<Mesh>();
  m->positions = positions;
  m->normals = normals;
  m->colors = colors;
  m->uv = uv;
  m->uv2 = uv2;
  m->indices = indices;
  m->bounds_ = bounds_;
  return m;
}

// `o` must be another mesh, since its arrays are read while this one's grow, and `m` must be
// invertible for the normals.
void Mesh::Append(const Mesh& o, const glm::mat4& m, const glm::vec4& tint) {
  uint32_t base = uint32_t(positions.size());
  size_t n = o.positions.size();
  bool hadColors = !colors.empty() || base == 0;
  if (!hadColors) colors.assign(base, glm::vec4(1.f));
  // The inverse transpose keeps normals square to the surface under uneven scale: with scale (2,
  // 1, 1), (1, 1, 0) becomes (0.5, 1, 0) before normalizing.
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  // A mirroring transform turns the winding inside out; flip it back.
  bool mirrored = glm::determinant(glm::mat3(m)) < 0.f;
  for (size_t i = 0; i < n; ++i) {
    positions.push_back(glm::vec3(m * glm::vec4(o.positions[i], 1.f)));
    normals.push_back(o.normals.size() == n ? glm::normalize(nm * o.normals[i]) : glm::vec3(0, 1, 0));
    colors.push_back((o.colors.size() == n ? o.colors[i] : glm::vec4(1.f)) * tint);
    uv.push_back(o.uv.size() == n ? o.uv[i] : glm::vec2(0.f));
    if (!uv2.empty() || !o.uv2.empty()) {
      if (uv2.size() < base) uv2.resize(base, glm::vec2(0.f));
      uv2.push_back(o.uv2.size() == n ? o.uv2[i] : (o.uv.size() == n ? o.uv[i] : glm::vec2(0.f)));
    }
  }
  if (uv.size() < positions.size()) uv.resize(positions.size(), glm::vec2(0.f));
  for (size_t i = 0; i + 2 < o.indices.size(); i += 3) {
    uint32_t a = base + o.indices[i], b = base + o.indices[i + 1], c = base + o.indices[i + 2];
    if (mirrored) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
  RecalculateBounds();
  MarkChanged();
}

bool Mesh::IsPrimitiveName(const std::string& name) {
  for (const char* n : kPrimitiveNames)
    if (name == n) return true;
  return false;
}

std::shared_ptr<Mesh> Mesh::CreatePrimitive(const std::string& name) {
  auto m = std::make_shared<Mesh>();
  if (name == "Plane") {
    Face(*m, {-5, 0, -5}, {0, 0, 10}, {10, 0, 0}, {0, 1, 0});
  } else if (name == "Quad") {
    Face(*m, {-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  } else if (name == "Cylinder") {
    MakeRevolved(*m, 0.5f, 0.5f, -1.f, 1.f, 10);
  } else if (name == "Cone") {
    MakeRevolved(*m, 0.5f, 0.f, 0.f, 1.f, 8);
  } else if (name == "Sphere") {
    MakeSphere(*m, 10, 16, false);
  } else if (name == "Dome") {
    MakeSphere(*m, 12, 24, true);
  } else {
    if (name != "Cube") Log::Error("[RENDER] Unknown mesh primitive '{0}'; using a cube", name);
    MakeCube(*m);
  }
  m->RecalculateBounds();
  return m;
}

std::shared_ptr<Mesh> Mesh::Primitive(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Mesh>>* cache = new std::map<std::string, std::shared_ptr<Mesh>>();
  std::string key = IsPrimitiveName(name) ? name : "Cube";
  auto& slot = (*cache)[key];
  // CreatePrimitive gets the requested name, not the key, so that it logs an unknown one while
  // filling the slot; once the slot is filled, the branch below logs it.
  if (!slot)
    slot = CreatePrimitive(name);
  else if (key != name)
    Log::Error("[RENDER] Unknown mesh primitive '{0}'; using a cube", name);
  return slot;
}

}  // namespace engine
