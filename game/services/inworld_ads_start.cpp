/*
 * Decides whether the machine can carry in-world ads and, if so, wires the service to analytics,
 * the tap handler and a camera. The two subscriptions live in a function-local static, so they
 * last beyond any scene and a repeated start finds them active.
 */
#include "game/services/inworld_ads_start.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cctype>

#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/platform/prefs.h"
#include "engine/render/components.h"
#include "game/race/vehicle_effects.h"
#include "game/services/gadsme_events.h"
#include "game/services/inmersive_ads_input.h"
#include "sdk/inworld_ads.h"

namespace game {

namespace {

struct StartState {
  engine::Subscription impressions;
  engine::Subscription ready;
};

StartState& S() {
  static StartState s;
  return s;
}

std::string GpuName() {
  // glGetString needs a current context. The empty name returned without one passes the "adreno"
  // test, so memory alone then decides.
  if (!SDL_GL_GetCurrentContext()) return "";
  const GLubyte* s = glGetString(GL_RENDERER);
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

bool InworldAdsCapable(const std::string& gpuName, int memoryMB) {
  std::string lower = gpuName;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // 3072 MB gives exactly 3.0 and is refused, 3073 MB is accepted. The name is lower-cased above,
  // so "Adreno" matches too.
  return lower.find("adreno") == std::string::npos && float(memoryMB) / 1024.f > 3.0f;
}

bool StartInworldAds() { return StartInworldAds(GpuName(), engine::SystemInfo::MemoryMB()); }

bool StartInworldAds(const std::string& gpuName, int memoryMB) {
  if (!InworldAdsCapable(gpuName, memoryMB)) {
    engine::Log::Info("[GADSME] In-world ads stay off on this machine ({0} MB)", memoryMB);
    return false;
  }
  StartState& s = S();
  if (!s.impressions.Active())
    s.impressions = sdk::InworldAds::Impression().Subscribe([](const sdk::InworldImpression& impression) {
      GadsmeEvents::Send("gadsme_callback", GadsmeCallbackParams(impression));
    });
  if (!s.ready.Active()) s.ready = sdk::InworldAds::Ready().Subscribe([](bool) { SetInmersiveAdsCamera(); });
  if (!InmersiveAdsInput::Instance()) {
    engine::GameObject* go = engine::GameObject::Create("InmersiveAdsInput");
    go->AddComponent<InmersiveAdsInput>();
  }
  // Init comes after the subscriptions, so a ready or impression event raised from within it is
  // already heard.
  sdk::InworldAds::Init();
  return true;
}

void SetInmersiveAdsCamera(engine::Camera* camera) {
  // The main scene draws the rider with its world camera and has no separate player camera.
  if (VehicleEffects* effects = VehicleEffects::Instance(); !camera && effects)
    camera = effects->playerCamera ? effects->playerCamera.get() : effects->worldCamera.get();
  // Both receivers get the same camera. It can still be null when no rider camera was found, and
  // the tap handler then ignores input.
  sdk::InworldAds::SetCamera(camera);
  if (InmersiveAdsInput* input = InmersiveAdsInput::Instance()) input->cam = camera;
}

// The tap handler object is left alone; the next start subscribes afresh and reuses it if it still
// exists.
void ResetInworldAdsStart() {
  S().impressions.Reset();
  S().ready.Reset();
  sdk::InworldAds::Reset();
}

}  // namespace game
