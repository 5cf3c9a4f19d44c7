/*
 * Hands the game's types to the engine's reflection registry under string names, then fills the
 * function slots through which the screens and the race reach the ads, analytics and social
 * managers. RegisterGameTypes runs the whole sequence: layer names, type registrations, then the
 * links. The lambdas stored here look up their manager's Instance() when they are called, not when
 * they are stored, so the links can be connected before the managers exist. A call that finds no
 * manager does nothing, answers false or runs its completion, depending on what the caller waits
 * for.
 */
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
#include "game/core/task_tools.h"
#include "game/devtools/register_devtools_types.h"
#include "game/race/manager_gameplay.h"
#include "game/race/race_analytics.h"
#include "game/race/register_input_types.h"
#include "game/race/register_marker_types.h"
#include "game/race/register_race_types.h"
#include "game/race/register_rig_types.h"
#include "game/screens/end_of_race_screens.h"
#include "game/screens/pack_screen_links.h"
#include "game/screens/register_common_screen_types.h"
#include "game/screens/register_garage_screen_types.h"
#include "game/screens/register_menu_screen_types.h"
#include "game/screens/register_race_screen_types.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/small_screens.h"
#include "game/screens/ui_coppa.h"
#include "game/services/manager_ads.h"
#include "game/services/manager_analytics.h"
#include "game/services/manager_social.h"
#include "game/services/pack_analytics.h"
#include "game/services/register_services_types.h"
#include "game/ui/register_ui_framework_types.h"
#include "game/ui/ui_system.h"
#include "game/world/register_world_types.h"
#include "game/world/world_render_links.h"

namespace game {

namespace {
// Each string is the name the registry knows a type or field by, and the member pointer beside it
// ties that name to the C++ member. Renaming a member in C++ needs the pointer changed here, while
// changing a string changes the registered name itself.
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
  // The registered name is dotted although the C++ type stands directly in the game's namespace,
  // so a lookup by name needs the full dotted form.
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

// The race's and the screens' links to the analytics manager and the in-app review, each
// answering "absent" while its manager does not exist.
void ConnectServiceLinks() {
  // The parameters are taken by value, so LogEvent gets the address of this call's own copy: it
  // can alter them without touching the sender's, and the address is good only until the call
  // returns.
  AnalyticsLink::Get().send = [](std::string_view name, AnalyticsParams params) {
    if (ManagerAnalytics* analytics = ManagerAnalytics::Instance()) analytics->LogEvent(name, &params);
  };
  AnalyticsLink::Get().exists = [] { return ManagerAnalytics::Instance() != nullptr; };
  ScreenServices& screens = ScreenServices::Get();
  screens.showLeaderboard = [] {
    if (ManagerSocial* social = ManagerSocial::Instance()) social->ShowLeaderboard();
  };
  // Without a ManagerSocial the completion runs at once, so a flow that continues from it does not
  // stall. An empty completion is tested first, because calling an empty std::function throws.
  screens.showInAppReview = [](std::function<void()> completion) {
    if (ManagerSocial* social = ManagerSocial::Instance())
      social->ShowInAppReview(std::move(completion));
    else if (completion)
      completion();
  };
  screens.gamesServicesExists = [] { return ManagerSocial::Instance() != nullptr; };
}

// The screens and the race reach the ads manager while it exists; its ad-failed pop-up is a
// screen; its paid values go to analytics as "admob_callback".
void ConnectAds() {
  ScreenAds& ads = ScreenAds::Get();
  // Turns a call on the manager into a parameterless function that fetches the instance on every
  // use and drops the call when there is none. The inner lambda is copied into the result, so
  // nothing refers back to this function's locals after it returns.
  auto with = [](auto call) {
    return [call] {
      if (ManagerAds* m = ManagerAds::Instance()) call(*m);
    };
  };
  ads.exists = [] { return ManagerAds::Instance() != nullptr; };
  ads.loadBanner = with([](ManagerAds& m) { m.LoadBanner(); });
  ads.showBanner = with([](ManagerAds& m) { m.ShowBanner(); });
  ads.hideBanner = with([](ManagerAds& m) { m.HideBanner(); });
  ads.loadInterstitial = with([](ManagerAds& m) { m.LoadInterstitial(); });
  ads.loadRewardedVideo = with([](ManagerAds& m) { m.LoadRewardedVideo(); });
  // Closing is reported even when no manager exists to show an ad, so the caller's next step,
  // passed as onClosed, still happens.
  ads.showInterstitial = [](std::function<void()> onClosed) {
    if (ManagerAds* m = ManagerAds::Instance())
      m->ShowInterstitial(std::move(onClosed));
    else if (onClosed)
      onClosed();
  };
  // Unlike showInterstitial, a missing manager runs neither callback: the && stops before they are
  // moved and the answer is false, so the caller has to act on the returned value.
  ads.showRewarded = [](std::function<void()> onRewarded, std::function<void()> onAdFailed) {
    ManagerAds* m = ManagerAds::Instance();
    return m && m->ShowRewardedVideoWithIttFallbackOrAdFailed(std::move(onRewarded), std::move(onAdFailed));
  };
  // With no UISystem the pop-up is skipped and `back` is not run from here.
  ManagerAds::links.openAdFailed = [](std::function<void()> back) {
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIAdFailed>(std::move(back)));
  };
  // Subscribes in two steps: first to the three configuration events, then, as each of those
  // fires, to the paid event it hands over. The returned set holds just the three configuration
  // subscriptions. With no manager it comes back empty, and a manager made later is not heard
  // unless this is called again.
  ManagerGameplay::adsLinks.subscribePaid = [](GameplayAdsLinks::OnPaid onPaid) {
    engine::SubscriptionSet set;
    ManagerAds* m = ManagerAds::Instance();
    if (!m) return set;
    // Captures onPaid by value, because it runs after subscribePaid has returned. One handler
    // serves the banner, interstitial and rewarded formats, since the ad type travels inside the
    // paid value.
    auto hear = [onPaid](ManagerAds::PaidEvent& paid) {
      // The ad's own event: the subscription lives as long as the ad does.
      auto token = std::make_shared<engine::Subscription>();
      *token = paid.Subscribe([onPaid, token](const ManagerAds::PaidValue& p) {
        onPaid(p.adType, p.value.valueMicros, p.value.currencyCode);
      });
    };
    set += m->OnBannerConfiguration.Subscribe(hear);
    set += m->OnInterstitialConfiguration.Subscribe(hear);
    set += m->onRewardedConfiguration.Subscribe(hear);
    return set;
  };
  ManagerGameplay::adsLinks.logAdmobCallback = [](const AdPaidRecord& r) {
    ManagerAnalytics* analytics = ManagerAnalytics::Instance();
    if (!analytics) return;
    // An empty string becomes a default AnalyticsValue instead of an empty text, and its key is
    // still inserted. So a record with an empty level_id sends the same eight keys as a full one.
    auto text = [](const std::string& s) { return s.empty() ? AnalyticsValue{} : AnalyticsValue{s}; };
    AnalyticsParams p;
    p.InsertOrAssign("adType", text(r.adType));
    p.InsertOrAssign("current_screen", text(r.current_screen));
    p.InsertOrAssign("game_mode", text(r.game_mode));
    p.InsertOrAssign("level_id", text(r.level_id));
    p.InsertOrAssign("level_difficulty", text(r.level_difficulty));
    p.InsertOrAssign("objective", text(r.objective));
    p.InsertOrAssign("valueMicros", AnalyticsValue{r.valueMicros});
    p.InsertOrAssign("currencyCode", text(r.currencyCode));
    analytics->LogEvent("admob_callback", std::move(p));
  };
}

// Binds names to fixed layer numbers 8 to 12. Code or data that uses a layer by number depends on
// these pairs, so a number moved here has to move there too.
void NameLayers() {
  engine::Layers::SetName(8, "Prop");
  engine::Layers::SetName(9, "Player");
  engine::Layers::SetName(10, "InmersiveAds");
  engine::Layers::SetName(11, "Traffic");
  engine::Layers::SetName(12, "Road");
}
}  // namespace

// Types go in before the links are connected. ConnectServiceLinks and ConnectAds assign their
// slots, so whatever a slot held before is replaced, not added to.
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
  ConnectServiceLinks();
  ConnectPackProgressToLoadingScreen();
  ConnectPackAnalytics();
  ConnectAds();
}

}  // namespace game
