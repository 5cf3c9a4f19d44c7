#pragma once
// Materials, per-renderer property blocks and the global shader state.
//
// A Material names one of the built-in shaders and carries its values: the main colour
// ("_Color"), the main texture ("_MainTex"), the emission colour ("_EmissionColor"), and any
// other named float, colour or texture. Shaders (the name decides how a surface is lit):
//   "Lit"          sun (direct, scaled by the renderer's "_LightExposure") + ambient, or the
//                  baked lightmap with its shadow mask when the renderer has a lightmap index;
//                  vertex colours x colour x texture; emission; fog; projectors; fade cut-out.
//   "Emissive"     "Lit" whose emission is not fogged (lamps, neon, tail lights).
//   "Transparent"  "Lit", alpha-blended, drawn after opaque surfaces, far to near, no depth write.
//   "Unlit"        colour x texture x vertex colour, fogged; "UnlitTransparent" blended.
//   "Skybox"       the scene's sky: "_Tex" cube map when set, else the vertical gradient of
//                  "_SkyColor", "_HorizonColor", "_GroundColor"; drawn behind everything.
//   "Dome"         an inside-out sphere around the camera: the same gradient, or "_MainTex"
//                  wrapped around it; never fogged, never writes depth.
// An unknown shader name is a load error at the field; set in code it logs and draws as "Lit".
//
// Shader level of detail: "Lit", "Emissive" and "Transparent" are level 300, "Unlit", "Skybox"
// and "Dome" 100. When Shader::globalMaximumLOD is below a shader's level, the shader falls
// back: the lit shaders to their simple form (level 150: sun + ambient + lightmap, without
// projectors and fade cut-out), and below 150 to "Unlit".
//
// A MaterialPropertyBlock overrides values for one renderer without touching the shared
// material ("_Color", "_LightExposure" and "_MainTex" are read per renderer; other values of a
// block are kept for game code). Global values ("_LUT", "_ProjTex", ...) and keywords ("LUT",
// "PROJECTORS", "FADE_CUTOUT") are set through Shader and read by every draw.
//
// JSON form (catalog type "Material", a data asset): {"type": "Material", "fields": {"shader":
// "Lit", "color": "#hex", "mainTexture": "texture address", "emission": "#hex", "floats":
// {"_Glossiness": 0.2}, "colors": {"_SkyColor": "#hex"}, "textures": {"_Tex": ...},
// "cubemap": "cube map address", "renderQueue": 3000, "keywords": ["..."]}}.
#include <glm/glm.hpp>

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/color.h"
#include "engine/render/texture.h"

namespace engine {

enum class ShaderKind { Lit, Emissive, Transparent, Unlit, UnlitTransparent, Skybox, Dome };

// The built-in shader of that name; false when there is none.
bool ShaderFromName(const std::string& name, ShaderKind& out);
const char* ShaderName(ShaderKind kind);
int ShaderLod(ShaderKind kind);

class Material : public DataAsset {
 public:
  Material() = default;
  explicit Material(ShaderKind s, const Color& c = Color::White()) : shader(s), color(c) {}
  // A copy with its own values (the renderer's `material()` instance).
  std::shared_ptr<Material> Clone() const;

  ShaderKind shader = ShaderKind::Lit;
  Color color = Color::White();
  std::shared_ptr<Texture> mainTexture;
  Color emission = Color::Black();
  std::shared_ptr<Cubemap> cubemap;
  int renderQueue = -1;  // -1: the shader's queue (1000 sky, 2000 opaque, 3000 transparent)
  std::map<std::string, float> floats;
  std::map<std::string, Color> colors;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::vector<std::string> keywords;
  std::string name;

  int RenderQueue() const;
  bool IsTransparent() const { return shader == ShaderKind::Transparent || shader == ShaderKind::UnlitTransparent; }
  // The shader actually used under the current global maximum level of detail.
  ShaderKind EffectiveShader(bool* simple = nullptr) const;

  // Named access; "_Color", "_MainTex" and "_EmissionColor" map to the fields above.
  void SetFloat(const std::string& n, float v) { floats[n] = v; }
  float GetFloat(const std::string& n, float fallback = 0.f) const;
  void SetColor(const std::string& n, const Color& c);
  Color GetColor(const std::string& n) const;
  void SetTexture(const std::string& n, std::shared_ptr<Texture> t);
  std::shared_ptr<Texture> GetTexture(const std::string& n) const;
  bool HasProperty(const std::string& n) const;
  void EnableKeyword(const std::string& k);
  void DisableKeyword(const std::string& k);
  bool IsKeywordEnabled(const std::string& k) const;
};

class MaterialPropertyBlock {
 public:
  void SetFloat(const std::string& n, float v) { floats_[n] = v; }
  void SetColor(const std::string& n, const Color& c) { colors_[n] = c; }
  void SetVector(const std::string& n, const glm::vec4& v) { vectors_[n] = v; }
  void SetTexture(const std::string& n, std::shared_ptr<Texture> t) { textures_[n] = std::move(t); }
  bool HasFloat(const std::string& n) const { return floats_.count(n) != 0; }
  bool HasColor(const std::string& n) const { return colors_.count(n) != 0; }
  float GetFloat(const std::string& n, float fallback = 0.f) const;
  Color GetColor(const std::string& n, const Color& fallback = Color::White()) const;
  glm::vec4 GetVector(const std::string& n, const glm::vec4& fallback = glm::vec4(0.f)) const;
  std::shared_ptr<Texture> GetTexture(const std::string& n) const;
  bool isEmpty() const { return floats_.empty() && colors_.empty() && vectors_.empty() && textures_.empty(); }
  void Clear();

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
  std::map<std::string, glm::vec4> vectors_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
};

// Global shader state: keywords and named values every draw reads. Property ids are small
// stable numbers for names (the same name always gives the same id within a run).
class Shader {
 public:
  static int PropertyToID(const std::string& name);
  static const std::string& IdToName(int id);

  static void EnableKeyword(const std::string& k);
  static void DisableKeyword(const std::string& k);
  static bool IsKeywordEnabled(const std::string& k);

  static void SetGlobalFloat(const std::string& n, float v);
  static void SetGlobalFloat(int id, float v) { SetGlobalFloat(IdToName(id), v); }
  static void SetGlobalVector(const std::string& n, const glm::vec4& v);
  static void SetGlobalVector(int id, const glm::vec4& v) { SetGlobalVector(IdToName(id), v); }
  static void SetGlobalMatrix(const std::string& n, const glm::mat4& m);
  static void SetGlobalMatrix(int id, const glm::mat4& m) { SetGlobalMatrix(IdToName(id), m); }
  static void SetGlobalTexture(const std::string& n, std::shared_ptr<Texture> t);
  static void SetGlobalTexture(int id, std::shared_ptr<Texture> t) { SetGlobalTexture(IdToName(id), std::move(t)); }

  static float GetGlobalFloat(const std::string& n, float fallback = 0.f);
  static glm::vec4 GetGlobalVector(const std::string& n, const glm::vec4& fallback = glm::vec4(0.f));
  static glm::mat4 GetGlobalMatrix(const std::string& n, const glm::mat4& fallback = glm::mat4(1.f));
  static std::shared_ptr<Texture> GetGlobalTexture(const std::string& n);

  // The highest shader level drawn at full detail (see above); unlimited by default.
  static inline int globalMaximumLOD = INT_MAX;

  // Back to no keywords and no values (tests, shutdown).
  static void ResetGlobals();
};

void RegisterMaterialTypes();

}  // namespace engine
