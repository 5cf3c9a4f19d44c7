#include "game/services/register_services_types.h"

#include "engine/core/reflect.h"
#include "game/services/manager_analytics.h"

namespace game {

void RegisterServicesTypes() {
  using engine::Reflect;
  Reflect::Component<ManagerAnalytics>("ManagerAnalytics").Base<ManagerBase>();
}

}  // namespace game
