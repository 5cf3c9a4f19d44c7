#include "game/register_types.h"

#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "game/core/config/register_config_types.h"
#include "game/core/core_services.h"
#include "game/core/game_config.h"
#include "game/core/internet_connection_utility.h"
#include "game/core/manager_audio.h"
#include "game/core/manager_initialization.h"
#include "game/core/manager_quality.h"
#include "game/core/manager_save.h"
#include "game/devtools/register_devtools_types.h"
#include "game/race/register_input_types.h"
#include "game/race/register_marker_types.h"
#include "game/race/register_race_types.h"
#include "game/race/register_rig_types.h"
#include "game/screens/end_of_race_screens.h"
#include "game/screens/register_common_screen_types.h"
#include "game/screens/register_garage_screen_types.h"
#include "game/screens/register_menu_screen_types.h"
#include "game/screens/register_race_screen_types.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_coppa.h"
#include "game/services/manager_social.h"
#include "game/services/register_services_types.h"
#include "game/ui/register_ui_framework_types.h"
#include "game/world/register_world_types.h"
#include "game/world/world_render_links.h"

namespace game {

namespace {
void RegisterCoreTypes() {
  using engine::Reflect;
  Reflect::Abstract<ManagerBase>("ManagerBase").Field("managerEnabled", &ManagerBase::managerEnabled);
  Reflect::Abstract<AgeGateScreen>("AgeGateScreen");
  Reflect::Abstract<ConsentLauncher>("ConsentLauncher");
  Reflect::Component<ManagerInitialization>("ManagerInitialization")
      .Field("cmpLauncher", &ManagerInitialization::cmpLauncher)
      .Field("uiCoppa", &ManagerInitialization::uiCoppa)
      .Field("preCoppaManagers", &ManagerInitialization::preCoppaManagers)
      .Field("postCoppaManagers", &ManagerInitialization::postCoppaManagers);
  Reflect::Component<EntryPoint>("EntryPoint").Field("managerInitialization", &EntryPoint::managerInitialization);
  RegisterConfigTypes();
  RegisterInternetConnectionUtilityTypes();
  RegisterSaveTypes();
  Reflect::Enum<engine::ShadowQuality>("ShadowQuality", {{"Disable", engine::ShadowQuality::Disable},
                                                         {"HardOnly", engine::ShadowQuality::HardOnly},
                                                         {"All", engine::ShadowQuality::All}});
  Reflect::Struct<QualityLevelProperties>("QualitySetup.QualityLevelProperties")
      .Field("name", &QualityLevelProperties::name)
      .Field("targetFrameRate", &QualityLevelProperties::targetFrameRate)
      .Field("antialiasing", &QualityLevelProperties::antialiasing)
      .Field("globalMipmapLimit", &QualityLevelProperties::globalMipmapLimit)
      .Field("shadowQuality", &QualityLevelProperties::shadowQuality)
      .Field("lodBias", &QualityLevelProperties::lodBias)
      .Field("globalShaderLOD", &QualityLevelProperties::globalShaderLOD)
      .Field("screenScale", &QualityLevelProperties::screenScale);
  Reflect::Struct<QualitySetup>("QualitySetup")
      .Field("defaultLevel", &QualitySetup::defaultLevel)
      .Field("qualityLevels", &QualitySetup::qualityLevels);
  Reflect::Component<ManagerQuality>("ManagerQuality").Field("qualitySetup", &ManagerQuality::qualitySetup);
  RegisterAudioManagerTypes();
}

// The screens reach the games services through their links; without the manager the review
// leads straight back and the leaderboard does nothing.
void ConnectScreensToGamesServices() {
  ScreenServices& links = ScreenServices::Get();
  links.showLeaderboard = [] {
    if (ManagerSocial* social = ManagerSocial::Instance()) social->ShowLeaderboard();
  };
  links.showInAppReview = [](std::function<void()> completion) {
    if (ManagerSocial* social = ManagerSocial::Instance())
      social->ShowInAppReview(std::move(completion));
    else if (completion)
      completion();
  };
}

void NameLayers() {
  engine::Layers::SetName(8, "Prop");
  engine::Layers::SetName(9, "Player");
  engine::Layers::SetName(10, "InmersiveAds");
  engine::Layers::SetName(11, "Traffic");
  engine::Layers::SetName(12, "Road");
}
}  // namespace

void RegisterGameTypes() {
  NameLayers();
  RegisterCoreTypes();
  RegisterCoppaTypes();
  RegisterUiFrameworkTypes();
  RegisterInputTypes();
  RegisterRaceTypes();
  RegisterWorldTypes();
  RegisterRigTypes();
  game::RegisterMarkerTypes();
  game::RegisterCommonScreenTypes();
  RegisterRaceScreenTypes();
  RegisterEndOfRaceTypes();
  RegisterServicesTypes();
  RegisterDevToolsTypes();

  RegisterMenuScreenTypes();
  game::RegisterGarageScreenTypes();
  ConnectCoreServices();
  ConnectWorldToRenderer();
  ConnectScreensToGamesServices();
}

}  // namespace game
