/*
 * Turns raw global settings into values the renderer can use directly, and restores the defaults.
 * The Effective getters correct a value as it is read and leave the stored field alone, so an odd
 * setting stays visible to whoever set it. Both Reset methods repeat the header's initial values,
 * so a changed default must be edited in both places.
 */
#include "engine/render/render_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_system.h"

namespace engine {

Light* RenderSettings::ActiveSun() {
  if (Light* s = sun.get(); s && s->isActiveAndEnabled()) return s;
  for (Light* l : RenderSystem::lights())
    if (l->type == LightType::Directional) return l;
  return nullptr;
}

void RenderSettings::Reset() {
  ambientLight = {0.42f, 0.46f, 0.55f, 1.f};
  ambientIntensity = 1.f;
  fog = true;
  fogColor = {0.7f, 0.78f, 0.86f, 1.f};
  fogMode = FogMode::Linear;
  fogDensity = 0.01f;
  fogStartDistance = 60.f;
  fogEndDistance = 600.f;
  skybox.reset();
  customReflection.reset();
  reflectionIntensity = 1.f;
  sun.reset();
  LightmapSettings::lightmaps.clear();
}

int QualitySettings::EffectiveSamples() {
  if (antiAliasing >= 8) return 8;
  if (antiAliasing >= 4) return 4;
  if (antiAliasing >= 2) return 2;
  return 0;
}

float QualitySettings::EffectiveRenderScale() {
  float s = renderScale;
  // std::clamp would let NaN through, because comparisons with it are false.
  if (!std::isfinite(s)) return 1.f;
  return std::clamp(s, 0.25f, 2.f);
}

double QualitySettings::FrameWait(double frameSeconds) {
  if (targetFrameRate <= 0) return 0.0;
  double budget = 1.0 / double(targetFrameRate);
  return frameSeconds < budget ? budget - frameSeconds : 0.0;
}

void QualitySettings::Reset() {
  targetFrameRate = -1;
  antiAliasing = 0;
  globalTextureMipmapLimit = 0;
  shadows = ShadowQuality::All;
  lodBias = 1.f;
  renderScale = 1.f;
}

}  // namespace engine
