#include "game/services/register_services_types.h"

#include "engine/core/reflect.h"
#include "game/services/manager_analytics.h"
#include "game/services/manager_social.h"

namespace game {

void RegisterServicesTypes() {
  using engine::Reflect;
  Reflect::Component<ManagerAnalytics>("ManagerAnalytics").Base<ManagerBase>();
  Reflect::Component<ManagerSocial>("ManagerSocial").Base<ManagerBase>();
  ConnectSocialServices();
}

}  // namespace game
