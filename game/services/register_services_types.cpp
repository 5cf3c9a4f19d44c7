/*
 * Makes the service managers and related components known to the engine's reflection registry,
 * then wires the managers to one another. The wiring only stores functions in static links; each
 * looks its manager up when called, so no manager has to exist yet when this runs.
 */
#include "game/services/register_services_types.h"

#include "engine/core/reflect.h"
#include "game/core/manager_quality.h"
#include "game/services/cmp_launcher.h"
#include "game/services/gadsme_phone_controller.h"
#include "game/services/inmersive_ads_input.h"
#include "game/services/manager_ads.h"
#include "game/services/manager_analytics.h"
#include "game/services/manager_social.h"
#include "sdk/games_services_views.h"
#include "sdk/inworld_ads.h"

namespace game {

void RegisterServicesTypes() {
  using engine::Reflect;
  Reflect::Component<ManagerAnalytics>("ManagerAnalytics").Base<ManagerBase>();
  Reflect::Component<ManagerSocial>("ManagerSocial").Base<ManagerBase>();
  RegisterAdsManagerTypes();
  sdk::RegisterInworldAdsTypes();
  // The quoted names identify the fields in the registry, separately from the C++ members, so
  // renaming a member does not by itself change them.
  Reflect::Component<GadsmePhoneController>("GadsmePhoneController")
      .Field("priorityPlacements", &GadsmePhoneController::priorityPlacements)
      .Field("waitingTimeout", &GadsmePhoneController::waitingTimeout);
  Reflect::Component<InmersiveAdsInput>("InmersiveAdsInput");
  RegisterConsentLauncherTypes();
  sdk::RegisterGamesServicesViewTypes();
  ConnectSocialServices();
  // The analytics' performance figures come from the quality manager while it exists.
  auto& links = ManagerAnalytics::links;
  // The fallbacks match those listed in Links: -2 for the three frame rates, -1 for the rest. An
  // absent quality manager therefore reads the same as an unset link.
  links.fps = [] { return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetFPS() : -2.f; };
  links.gpuFps = [] { return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetGpuFPS() : -2.f; };
  links.cpuFps = [] { return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetCpuFPS() : -2.f; };
  links.temperatureLevel = [] {
    return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetTemperatureLevel() : -1.f;
  };
  links.performanceBottleneck = [] {
    return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetPerformanceBottleneck() : -1;
  };
  links.warningLevel = [] { return ManagerQuality::Instance() ? ManagerQuality::Instance()->GetWarningLevel() : -1; };
}

}  // namespace game
