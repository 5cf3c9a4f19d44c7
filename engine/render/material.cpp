/*
 * Maps shader kinds to their name, detail level and queue, resolves a material's named values, and
 * holds the global shader state. One constant table answers every per-kind question, from name
 * lookup to the names registered for reflection. A material's named setters and getters send a few
 * reserved names to plain fields and the rest to maps, while a property block keeps its own
 * separate maps. Global values, keywords and property ids live in one lazily created object
 * reached through G(); only the detail limit sits outside it, as a static member of Shader.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace engine {

namespace {
struct ShaderEntry {
  const char* name;
  ShaderKind kind;
  int lod;
  int queue;
};
// A new shader kind needs a row here, or Entry() treats it as "Lit". The third column is the level
// compared with the global maximum, the fourth the queue used when a material sets none.
constexpr ShaderEntry kShaders[] = {
    {"Lit", ShaderKind::Lit, 300, 2000},
    {"Emissive", ShaderKind::Emissive, 300, 2000},
    {"Transparent", ShaderKind::Transparent, 300, 3000},
    {"Unlit", ShaderKind::Unlit, 100, 2000},
    {"UnlitTransparent", ShaderKind::UnlitTransparent, 100, 3000},
    {"Skybox", ShaderKind::Skybox, 100, 1000},
    {"Dome", ShaderKind::Dome, 100, 1000},
};
// Falls back to the first row, so the returned reference is valid for any value; "Lit" must
// therefore stay first.
const ShaderEntry& Entry(ShaderKind k) {
  for (auto& e : kShaders)
    if (e.kind == k) return e;
  return kShaders[0];
}

struct Globals {
  std::set<std::string> keywords;
  std::unordered_map<std::string, float> floats;
  std::unordered_map<std::string, glm::vec4> vectors;
  std::unordered_map<std::string, glm::mat4> matrices;
  std::unordered_map<std::string, std::shared_ptr<Texture>> textures;
  // An id is an index into idNames, and ids is the reverse map; both must grow together.
  std::vector<std::string> idNames;
  std::unordered_map<std::string, int> ids;
};
// Created on first use and never deleted, so it can still be used while other statics are being
// destroyed at exit. The textures it holds are let go only when replaced or by ResetGlobals().
Globals& G() {
  static Globals* g = new Globals();
  return *g;
}
}  // namespace

// The match is exact, including case, and out is left untouched when it fails.
bool ShaderFromName(const std::string& name, ShaderKind& out) {
  for (auto& e : kShaders)
    if (name == e.name) {
      out = e.kind;
      return true;
    }
  return false;
}
const char* ShaderName(ShaderKind k) { return Entry(k).name; }
int ShaderLod(ShaderKind k) { return Entry(k).lod; }

// The maps and keywords are copied, but textures and the cube map are shared with the source
// through their pointers. Fields are copied by hand, so a field added to Material must be added
// here too or clones get its default.
std::shared_ptr<Material> Material::Clone() const {
  auto m = std::make_shared<Material>(shader, color);
  m->mainTexture = mainTexture;
  m->emission = emission;
  m->cubemap = cubemap;
  m->renderQueue = renderQueue;
  m->floats = floats;
  m->colors = colors;
  m->textures = textures;
  m->keywords = keywords;
  m->name = name + " (Instance)";
  return m;
}

// Any value from 0 up overrides the shader's queue, 0 included.
int Material::RenderQueue() const { return renderQueue >= 0 ? renderQueue : Entry(shader).queue; }

// With a maximum of 200, "Lit" (300) stays "Lit" with simple set to true; with 120 it becomes
// "Unlit", and "Transparent" becomes "UnlitTransparent". With 50, "Unlit" (100) is still returned
// unchanged.
ShaderKind Material::EffectiveShader(bool* simple) const {
  if (simple) *simple = false;
  int max = Shader::globalMaximumLOD;
  if (ShaderLod(shader) <= max) return shader;
  bool lit = shader == ShaderKind::Lit || shader == ShaderKind::Emissive || shader == ShaderKind::Transparent;
  if (lit && max >= 150) {
    if (simple) *simple = true;
    return shader;
  }
  // Must come before the general lit case, which also covers "Transparent" and would lose the
  // blending.
  if (shader == ShaderKind::Transparent) return ShaderKind::UnlitTransparent;
  if (lit) return ShaderKind::Unlit;
  return shader;  // the unlit shaders have nothing cheaper
}

float Material::GetFloat(const std::string& n, float fallback) const {
  auto it = floats.find(n);
  return it == floats.end() ? fallback : it->second;
}
void Material::SetColor(const std::string& n, const Color& c) {
  if (n == "_Color")
    color = c;
  else if (n == "_EmissionColor")
    emission = c;
  else
    colors[n] = c;
}
Color Material::GetColor(const std::string& n) const {
  if (n == "_Color") return color;
  if (n == "_EmissionColor") return emission;
  auto it = colors.find(n);
  // An unset colour reads as black here, whereas a property block returns the caller's fallback,
  // white by default.
  return it == colors.end() ? Color::Black() : it->second;
}
void Material::SetTexture(const std::string& n, std::shared_ptr<Texture> t) {
  if (n == "_MainTex")
    mainTexture = std::move(t);
  else
    textures[n] = std::move(t);
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& n) const {
  if (n == "_MainTex") return mainTexture;
  auto it = textures.find(n);
  return it == textures.end() ? nullptr : it->second;
}
// The reserved names count as present even when no main texture is set; for the others, a stored
// null texture counts too.
bool Material::HasProperty(const std::string& n) const {
  return n == "_Color" || n == "_MainTex" || n == "_EmissionColor" || n == "_LightExposure" || floats.count(n) ||
         colors.count(n) || textures.count(n);
}
void Material::EnableKeyword(const std::string& k) {
  if (!IsKeywordEnabled(k)) keywords.push_back(k);
}
void Material::DisableKeyword(const std::string& k) {
  // Erases every copy, since the public list can be filled without EnableKeyword's duplicate
  // check.
  keywords.erase(std::remove(keywords.begin(), keywords.end(), k), keywords.end());
}
bool Material::IsKeywordEnabled(const std::string& k) const {
  return std::find(keywords.begin(), keywords.end(), k) != keywords.end();
}

float MaterialPropertyBlock::GetFloat(const std::string& n, float fallback) const {
  auto it = floats_.find(n);
  return it == floats_.end() ? fallback : it->second;
}
Color MaterialPropertyBlock::GetColor(const std::string& n, const Color& fallback) const {
  auto it = colors_.find(n);
  return it == colors_.end() ? fallback : it->second;
}
glm::vec4 MaterialPropertyBlock::GetVector(const std::string& n, const glm::vec4& fallback) const {
  auto it = vectors_.find(n);
  return it == vectors_.end() ? fallback : it->second;
}
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(const std::string& n) const {
  auto it = textures_.find(n);
  return it == textures_.end() ? nullptr : it->second;
}
void MaterialPropertyBlock::Clear() {
  floats_.clear();
  colors_.clear();
  vectors_.clear();
  textures_.clear();
}

int Shader::PropertyToID(const std::string& name) {
  auto& g = G();
  auto it = g.ids.find(name);
  if (it != g.ids.end()) return it->second;
  // The id is the size before the push: the first name gets 0, the second 1.
  int id = int(g.idNames.size());
  g.idNames.push_back(name);
  g.ids[name] = id;
  return id;
}
// The reference points into a growing vector, so don't hold it across a PropertyToID() call that
// may add a name.
const std::string& Shader::IdToName(int id) {
  static const std::string none;
  auto& g = G();
  if (id < 0 || size_t(id) >= g.idNames.size()) {
    Log::Error("[RENDER] Unknown shader property id {0}", id);
    return none;
  }
  return g.idNames[size_t(id)];
}

// Keywords form a set, not a count: one disable undoes any number of enables. They are separate
// from a material's own keywords.
void Shader::EnableKeyword(const std::string& k) { G().keywords.insert(k); }
void Shader::DisableKeyword(const std::string& k) { G().keywords.erase(k); }
bool Shader::IsKeywordEnabled(const std::string& k) { return G().keywords.count(k) != 0; }
void Shader::SetGlobalFloat(const std::string& n, float v) { G().floats[n] = v; }
void Shader::SetGlobalVector(const std::string& n, const glm::vec4& v) { G().vectors[n] = v; }
void Shader::SetGlobalMatrix(const std::string& n, const glm::mat4& m) { G().matrices[n] = m; }
void Shader::SetGlobalTexture(const std::string& n, std::shared_ptr<Texture> t) { G().textures[n] = std::move(t); }
float Shader::GetGlobalFloat(const std::string& n, float fallback) {
  auto it = G().floats.find(n);
  return it == G().floats.end() ? fallback : it->second;
}
glm::vec4 Shader::GetGlobalVector(const std::string& n, const glm::vec4& fallback) {
  auto it = G().vectors.find(n);
  return it == G().vectors.end() ? fallback : it->second;
}
glm::mat4 Shader::GetGlobalMatrix(const std::string& n, const glm::mat4& fallback) {
  auto it = G().matrices.find(n);
  return it == G().matrices.end() ? fallback : it->second;
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(const std::string& n) {
  auto it = G().textures.find(n);
  return it == G().textures.end() ? nullptr : it->second;
}
// Property ids are kept on purpose: callers may hold them, and renumbering would make an old id
// name another property.
void Shader::ResetGlobals() {
  auto& g = G();
  g.keywords.clear();
  g.floats.clear();
  g.vectors.clear();
  g.matrices.clear();
  g.textures.clear();
  globalMaximumLOD = INT_MAX;
}

void RegisterMaterialTypes() {
  std::vector<std::pair<std::string, ShaderKind>> names;
  // Built from the same table as ShaderFromName(), so the reflected names and the lookup can't
  // drift apart.
  for (auto& e : kShaders) names.emplace_back(e.name, e.kind);
  Reflect::Enum<ShaderKind>("Shader", names);
  Reflect::Asset<Texture>("Texture");
  Reflect::Asset<Cubemap>("Cubemap");
  Reflect::Asset<Material>("Material")
      .Field("shader", &Material::shader)
      .Field("color", &Material::color)
      .Field("mainTexture", &Material::mainTexture)
      .Field("emission", &Material::emission)
      .Field("cubemap", &Material::cubemap)
      .Field("renderQueue", &Material::renderQueue)
      .Field("floats", &Material::floats)
      .Field("colors", &Material::colors)
      .Field("textures", &Material::textures)
      .Field("keywords", &Material::keywords)
      .Field("name", &Material::name);
}

}  // namespace engine
