/*
 * Describes the screen framework's types to the engine's registry, giving each its name, its base
 * where one is declared, and the fields that data can fill. The bases are registered before the
 * types that name them.
 */
#include "game/ui/register_ui_framework_types.h"

#include "engine/core/reflect.h"
#include "game/ui/ui_animation.h"
#include "game/ui/ui_catalog.h"
#include "game/ui/ui_screen.h"
#include "game/ui/ui_system.h"

namespace game {

void RegisterUiFrameworkTypes() {
  using engine::Reflect;
  using namespace UI;
  // The screen bases are registered as abstract: they supply shared fields to the screens derived
  // from them.
  Reflect::Abstract<BaseUIScreen>("BaseUIScreen")
      .Field("inAnimation", &BaseUIScreen::inAnimation)
      .Field("outAnimation", &BaseUIScreen::outAnimation)
      .Field("isPopUp", &BaseUIScreen::isPopUp)
      .Field("turnOffCameras", &BaseUIScreen::turnOffCameras);
  Reflect::Abstract<BaseUIScreenBack>("BaseUIScreenBack").Base<BaseUIScreen>();
  Reflect::Abstract<UIScreen<>>("UIScreen").Base<BaseUIScreen>();
  Reflect::Abstract<UIScreenBack<>>("UIScreenBack").Base<BaseUIScreenBack>();
  // "clips" goes through a reader of its own because an entry may be a clip object or the address
  // of a text asset.
  Reflect::Component<UIAnimation>("UIAnimation")
      .Custom("clips", &UIAnimation::ReadClips)
      .Field("defaultClip", &UIAnimation::defaultClip)
      .Field("playAutomatically", &UIAnimation::playAutomatically)
      .Field("useUnscaledTime", &UIAnimation::useUnscaledTime);
  Reflect::Component<UISystem>("UISystem")
      .Field("screensParent", &UISystem::screensParent)
      .Custom("offCameras", &UISystem::ReadOffCameras)
      .Field("uiCatalog", &UISystem::uiCatalog);
  Reflect::Asset<UICatalog>("UICatalog")
      .Field("typesKeys", &UICatalog::typesKeys)
      .Field("stringValues", &UICatalog::stringValues);
}

}  // namespace game
