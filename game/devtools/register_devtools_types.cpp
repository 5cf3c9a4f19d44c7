/*
 * Describes six developer-tool components to the engine's reflection, each under a string name
 * with the fields it exposes.
 */
#include "game/devtools/register_devtools_types.h"

#include "engine/core/reflect.h"
#include "game/devtools/chetos.h"
#include "game/devtools/dev_tools.h"
#include "game/devtools/ingame_log.h"
#include "game/devtools/overlays.h"

namespace game {

void RegisterDevToolsTypes() {
  using engine::Reflect;
  Reflect::Component<DevToolsSwitch>("DevToolsSwitch").Field("tools", &DevToolsSwitch::tools);
  Reflect::Component<Chetos>("Chetos").Field("currencyAmount", &Chetos::currencyAmount);
  Reflect::Component<UI_ZUV_IngameLog>("UI_ZUV_IngameLog").Field("customFilter", &UI_ZUV_IngameLog::customFilter);
  // A member pointer that no longer exists fails to compile, but the quoted name is plain text and
  // must be kept in step by hand.
  Reflect::Component<FPSDebug>("FPSDebug").Field("factor", &FPSDebug::factor);
  Reflect::Component<MemoryDebug>("MemoryDebug").Field("factor", &MemoryDebug::factor);
  Reflect::Component<TestStuff>("TestStuff")
      .Field("worldCamera", &TestStuff::worldCamera)
      .Field("propCullingDistance", &TestStuff::propCullingDistance);
}

}  // namespace game
