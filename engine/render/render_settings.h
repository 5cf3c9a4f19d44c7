#pragma once
// Scene-wide look, the global lightmap table and the graphics quality knobs.
//
// RenderSettings: the ambient light (colour x intensity, added to every lit surface that has no
// lightmap), fog (linear between fogStartDistance and fogEndDistance, or exponential with
// fogDensity; surfaces blend toward fogColor with distance from the camera), the skybox
// material (shader "Skybox"; none: the camera's background colour), the reflection cube map
// (custom reflection: glossy surfaces mix it in by their "_Glossiness"; none: the sky's
// colours), and the sun (else the first enabled directional light).
//
// LightmapSettings: the table of baked lightmaps. Entry k is what a renderer with lightmapIndex
// k samples: `lightmapColor` (the baked indirect and ambient light, replacing the ambient term;
// stored at half scale, so mid grey 128 is light 1 and white is light 2) and `shadowMask` (red channel: 1 where the sun
// reaches, 0 in baked shade; it scales the sun's direct light). An entry may lack either texture: no colour means "use
// the ambient term", no mask means "fully sunlit". An index outside the table draws without a lightmap.
//
// QualitySettings: read by the renderer every frame.
//   targetFrameRate           frames per second the frame loop aims for; -1: no cap (vsync).
//   antiAliasing              multisample count of the scene image (0/1 off, 2, 4, 8; other
//                             values round down to one of those).
//   globalTextureMipmapLimit  top mipmap levels skipped for all textures (0 full size).
//   shadows                   Disable: shadow masks are ignored (everything sunlit); HardOnly
//                             and All: masks and the baked shade apply.
//   lodBias                   multiplies every per-layer cull distance (low detail < 1 drops
//                             props sooner).
//   renderScale               the scene image's size relative to the screen (0.25..2),
//                             scaled back up by the final pass.
// The shader level of detail is Shader::globalMaximumLOD.
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/render/components.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace engine {

enum class FogMode { Linear, Exponential, ExponentialSquared };

class RenderSettings {
 public:
  static inline Color ambientLight{0.42f, 0.46f, 0.55f, 1.f};
  static inline float ambientIntensity = 1.f;
  static inline bool fog = true;
  static inline Color fogColor{0.7f, 0.78f, 0.86f, 1.f};
  static inline FogMode fogMode = FogMode::Linear;
  static inline float fogDensity = 0.01f;
  static inline float fogStartDistance = 60.f;
  static inline float fogEndDistance = 600.f;
  static inline std::shared_ptr<Material> skybox;
  static inline std::shared_ptr<Cubemap> customReflection;
  static inline float reflectionIntensity = 1.f;
  static inline Ref<Light> sun;

  // The sun the renderer uses (see above); null when there is none.
  static Light* ActiveSun();
  // Back to the defaults above (tests, scene changes).
  static void Reset();
};

struct LightmapData {
  std::shared_ptr<Texture> lightmapColor;
  std::shared_ptr<Texture> shadowMask;
};

class LightmapSettings {
 public:
  static inline std::vector<LightmapData> lightmaps;
  // The entry a renderer's index selects, or null for none.
  static const LightmapData* Get(int index) {
    return index >= 0 && size_t(index) < lightmaps.size() ? &lightmaps[size_t(index)] : nullptr;
  }
};

enum class ShadowQuality { Disable, HardOnly, All };

class QualitySettings {
 public:
  static inline int targetFrameRate = -1;
  static inline int antiAliasing = 0;
  static inline int globalTextureMipmapLimit = 0;
  static inline ShadowQuality shadows = ShadowQuality::All;
  static inline float lodBias = 1.f;
  static inline float renderScale = 1.f;

  // The multisample count actually used (0, 2, 4 or 8).
  static int EffectiveSamples();
  static float EffectiveRenderScale();
  // Seconds the frame loop should wait after a frame that took `frameSeconds` to meet the
  // target frame rate (0 without a cap).
  static double FrameWait(double frameSeconds);
  static void Reset();
};

}  // namespace engine
