/*
 * Binds the shared widgets and small screens to the names under which the engine's registry knows
 * them. Each entry pairs a string with a pointer to a member, for a field or for a handler method.
 * RegisterCommonScreenTypes runs the widget group, then the screen group, and finally connects the
 * race to its screens, which is a change to RaceServices and not to the registry.
 */
#include "game/screens/register_common_screen_types.h"

#include "engine/core/reflect.h"
#include "engine/ui/handlers.h"
#include "game/screens/race_screens.h"
#include "game/screens/small_screens.h"
#include "game/screens/soft_currency_view.h"
#include "game/screens/ui_booster.h"
#include "game/screens/ui_button_blop.h"
#include "game/screens/ui_gradient.h"
#include "game/screens/ui_keyboard.h"

namespace game {

namespace {

// The strings are independent of the C++ identifiers. Renaming a member leaves its registered name
// as it was, and changing a string breaks the templates that use the old one.
void RegisterWidgets() {
  using engine::Reflect;
  // The gradient is described from the inside out: the two key types, then Gradient with its key
  // lists, then the UIGradient component that has a gradient field.
  Reflect::Struct<GradientColorKey>("GradientColorKey")
      .Field("color", &GradientColorKey::color)
      .Field("time", &GradientColorKey::time);
  Reflect::Struct<GradientAlphaKey>("GradientAlphaKey")
      .Field("alpha", &GradientAlphaKey::alpha)
      .Field("time", &GradientAlphaKey::time);
  Reflect::Struct<Gradient>("Gradient")
      .Field("colorKeys", &Gradient::colorKeys)
      .Field("alphaKeys", &Gradient::alphaKeys);
  // Graphic is declared as the base, so only the fields that UIGradient adds are listed.
  Reflect::Component<UIGradient>("UIGradient")
      .Base<engine::Graphic>()
      .Field("gradient", &UIGradient::gradient)
      .Field("fill", &UIGradient::fill);
  Reflect::Component<UICancelCalls>("UICancelCalls").Field("onCancel", &UICancelCalls::onCancel);
  Reflect::Component<UIButtonBlop>("UIButtonBlop")
      .Field("tweenTarget", &UIButtonBlop::tweenTarget)
      .Field("targetScaleValue", &UIButtonBlop::targetScaleValue);
  // Names UIButtonBlop as its base instead of repeating tweenTarget and targetScaleValue. A field
  // added to the base class therefore belongs in the entry above, once.
  Reflect::Component<UIIdleAnimButtonBlop>("UIIdleAnimButtonBlop")
      .Base<UIButtonBlop>()
      .Field("minMaxScale", &UIIdleAnimButtonBlop::minMaxScale)
      .Field("timeScalingUp", &UIIdleAnimButtonBlop::timeScalingUp)
      .Field("scalingUpEasing", &UIIdleAnimButtonBlop::scalingUpEasing)
      .Field("timeScalingDown", &UIIdleAnimButtonBlop::timeScalingDown)
      .Field("scalingDownEasing", &UIIdleAnimButtonBlop::scalingDownEasing);
  Reflect::Component<SoftCurrencyView>("SoftCurrencyView")
      .Field("txt", &SoftCurrencyView::txt)
      .Field("btnGoToStore", &SoftCurrencyView::btnGoToStore)
      .Field("plusIcon", &SoftCurrencyView::plusIcon)
      .Field("moneyIncreasing", &SoftCurrencyView::moneyIncreasing)
      .Field("moneyDecreasing", &SoftCurrencyView::moneyDecreasing)
      .Field("animationTime", &SoftCurrencyView::animationTime)
      .Field("easing", &SoftCurrencyView::easing)
      .Field("storeOffered", &SoftCurrencyView::storeOffered);
  // The gauge itself has no field for the booster it displays; that comes through the static
  // UIBooster::FindBooster, which ConnectRiderBooster sets.
  Reflect::Component<UIBooster>("UIBooster")
      .Field("slider", &UIBooster::slider)
      .Field("buttonFillBooster", &UIBooster::buttonFillBooster)
      .Field("rtBoosterIcon", &UIBooster::rtBoosterIcon)
      .Field("imgBoosterInner", &UIBooster::imgBoosterInner)
      .Field("imgBoosterGlow", &UIBooster::imgBoosterGlow)
      .Field("imgBoosterOuterGlow", &UIBooster::imgBoosterOuterGlow)
      .Field("ps", &UIBooster::ps)
      .Field("glowImages", &UIBooster::glowImages)
      .Field("boosterReadyAnimation", &UIBooster::boosterReadyAnimation)
      .Field("boosterReadyClipLength", &UIBooster::boosterReadyClipLength);
  // A component of its own, not derived from UIBooster in the registry, so the ps fields of the
  // two are separate and each has to be registered.
  Reflect::Component<UIBoosterDecorator>("UIBoosterDecorator")
      .Field("visualConsultant", &UIBoosterDecorator::visualConsultant)
      .Field("iconContext", &UIBoosterDecorator::iconContext)
      .Field("gradientPrimaryTargets", &UIBoosterDecorator::gradientPrimaryTargets)
      .Field("gradientSecondaryTargets", &UIBoosterDecorator::gradientSecondaryTargets)
      .Field("auxiliarColorTargets", &UIBoosterDecorator::auxiliarColorTargets)
      .Field("iconTargets", &UIBoosterDecorator::iconTargets)
      .Field("txtName", &UIBoosterDecorator::txtName)
      .Field("ps", &UIBoosterDecorator::ps);
}

void RegisterSmallScreens() {
  using engine::UiHandlers;
  using UI::RegisterScreen;
  // The second template argument is the screen's base and fixes what an opener passes to
  // SetScreen. It has to agree with the class and with the calls that open it.
  RegisterScreen<UIStore, UI::UIScreenBack<>>("UIStore").Field("txtSCVideoReward", &UIStore::txtSCVideoReward);
  // C++ gives a pointer to an inherited method the type of the base that declares it, so naming
  // UIStore keeps the target class explicit wherever the method is declared.
  UiHandlers::Register<UIStore>("AddSC", &UIStore::AddSC);
  UiHandlers::Register<UIStore>("Button_Back", &UIStore::Button_Back);
  RegisterScreen<UIRateUs, UI::UIScreenBack<>>("UIRateUs");
  UiHandlers::Register<UIRateUs>("Button_Accept", &UIRateUs::Button_Accept);
  UiHandlers::Register<UIRateUs>("Button_Cancel", &UIRateUs::Button_Cancel);
  RegisterScreen<UIAdFailed, UI::UIScreenBack<>>("UIAdFailed");
  UiHandlers::Register<UIAdFailed>("Button_Close", &UIAdFailed::Button_Close);
  // One parameter plus the back action make the two BackAction arguments that
  // NavigatorRaceScreens::DownloadFailed passes. Changing this base means changing that call too.
  RegisterScreen<UIDownloadFailed, UI::UIScreenBackOneParam<UI::BackAction>>("UIDownloadFailed");
  UiHandlers::Register<UIDownloadFailed>("Btn_Retry", &UIDownloadFailed::Btn_Retry);
  // Takes no parameters and has no back action, matching the bare SetScreen<UILoading>() in
  // NavigatorRaceScreens::Loading.
  RegisterScreen<UILoading, UI::UIScreen<>>("UILoading")
      .Field("sliderCircleBarIn", &UILoading::sliderCircleBarIn)
      .Field("sliderCircleBarOut", &UILoading::sliderCircleBarOut)
      .Field("progressFill", &UILoading::progressFill)
      .Field("animationInTime", &UILoading::animationInTime)
      .Field("animationOutTime", &UILoading::animationOutTime)
      .Field("easingIn", &UILoading::easingIn)
      .Field("easingOut", &UILoading::easingOut);
  // Registered as a plain component and not through RegisterScreen, unlike the loading screen
  // above.
  engine::Reflect::Component<UIInitLoading>("UIInitLoading")
      .Field("loadingIndicatorFill", &UIInitLoading::loadingIndicatorFill);
}

}  // namespace

void RegisterCommonScreenTypes() {
  RegisterWidgets();
  RegisterSmallScreens();
  // Keeps a screens object that was put into RaceServices earlier, so a replacement can be
  // installed before this call.
  ConnectRaceScreens();
}

}  // namespace game
