/*
 * Binds the menu screens, their helper components and their button handlers to registry names.
 * RegisterMenuScreenTypes runs five groups: tabs, main menu, settings, popups and tutorial. Within
 * a group a type is registered with its fields first and its handlers follow. The functions keep
 * no data of their own; their whole effect is on the engine's registries.
 */
#include "game/screens/register_menu_screen_types.h"

#include "engine/core/reflect.h"
#include "engine/ui/handlers.h"
#include "game/screens/category_tabs.h"
#include "game/screens/progress_popups.h"
#include "game/screens/ui_booster.h"
#include "game/screens/ui_main_menu.h"
#include "game/screens/ui_settings.h"
#include "game/screens/ui_tutorial.h"

namespace game {

namespace {
// The local aliases such as T only shorten the member pointers; the registered names are the
// strings. A new serialized field needs its own line here to be known to the registry.
void RegisterTabs() {
  using engine::Reflect;
  Reflect::Struct<GraphicConfig>("GraphicConfig")
      .Field("graphic", &GraphicConfig::graphic)
      .Field("noSelectedColor", &GraphicConfig::noSelectedColor)
      .Field("selectedColor", &GraphicConfig::selectedColor);
  // Registered before the tab component, which has one entry field for each of its three tabs.
  Reflect::Struct<GameCategoryTabEntry>("GameCategoryTabEntry")
      .Field("button", &GameCategoryTabEntry::button)
      .Field("selectedObjects", &GameCategoryTabEntry::selectedObjects)
      .Field("objectsToChangeColor", &GameCategoryTabEntry::objectsToChangeColor);
  using T = GameCategoryTab;
  // Elite and league each have a lock object, lock icon, icon, text and warning message. Career
  // has only its entry, so there is no lock field to set for it.
  Reflect::Component<T>("GameCategoryTab")
      .Field("eliteTabEntry", &T::eliteTabEntry)
      .Field("leagueTabEntry", &T::leagueTabEntry)
      .Field("careerTabEntry", &T::careerTabEntry)
      .Field("goLockEliteMode", &T::goLockEliteMode)
      .Field("lockEliteIcon", &T::lockEliteIcon)
      .Field("eliteIcon", &T::eliteIcon)
      .Field("eliteModeText", &T::eliteModeText)
      .Field("goLockLeagueMode", &T::goLockLeagueMode)
      .Field("lockLeagueIcon", &T::lockLeagueIcon)
      .Field("leagueIcon", &T::leagueIcon)
      .Field("leagueModeText", &T::leagueModeText)
      .Field("lockAnimDuration", &T::lockAnimDuration)
      .Field("iconScaleAnimDuration", &T::iconScaleAnimDuration)
      .Field("cgTabInfoEliteMode", &T::cgTabInfoEliteMode)
      .Field("txtEliteWarningMessage", &T::txtEliteWarningMessage)
      .Field("cgTabInfoLeagueMode", &T::cgTabInfoLeagueMode)
      .Field("txtLeagueWarningMessage", &T::txtLeagueWarningMessage);
  // No class is named in the call, so it comes from the type of the method pointer. A method
  // declared only in a base class would carry the base's type.
  engine::UiHandlers::Register("Button_SelectPlaylist_CareerMode", &T::Button_SelectPlaylist_CareerMode);
  engine::UiHandlers::Register("Button_SelectPlaylist_EliteMode", &T::Button_SelectPlaylist_EliteMode);
  engine::UiHandlers::Register("Button_SelectPlaylist_LeagueMode", &T::Button_SelectPlaylist_LeagueMode);
}

void RegisterMainMenu() {
  using M = UIMainMenu;
  // Opened without parameters, as NavigatorRaceScreens::MainMenu does.
  UI::RegisterScreen<M, UI::UIScreen<>>("UIMainMenu")
      .Field("uiBooster", &M::uiBooster)
      .Field("boosterDecorator", &M::boosterDecorator)
      .Field("playlistTab", &M::playlistTab)
      .Field("playlistTabBG", &M::playlistTabBG)
      .Field("garageButton", &M::garageButton)
      .Field("imgMoto", &M::imgMoto)
      .Field("txtMotoName", &M::txtMotoName)
      .Field("txtTopSpeed", &M::txtTopSpeed)
      .Field("txtStage", &M::txtStage)
      .Field("musicClip", &M::musicClip);
  engine::UiHandlers::Register("Button_Play", &M::Button_Play);
  engine::UiHandlers::Register("Button_GoToGarage", &M::Button_GoToGarage);
  engine::UiHandlers::Register("Button_Settings", &M::Button_Settings);
  // Handler names repeat across classes: Button_GoToGarage is registered here and for
  // UIUnlockMotorbike, and Button_Back for both the store and the settings. A name alone does not
  // identify one method.
  engine::UiHandlers::Register("Button_GoToStore", &M::Button_GoToStore);

  using L = UIGameModeLocked;
  // Opening the locked pop-up takes one UIGameModeLockedEntry, so the caller supplies the entry to
  // show.
  UI::RegisterScreen<L, UI::UIScreenOneParam<UIGameModeLockedEntry>>("UIGameModeLocked")
      .Field("btnBack", &L::btnBack)
      .Field("btnContinue", &L::btnContinue)
      .Field("txtTitle", &L::txtTitle)
      .Field("txtDescription", &L::txtDescription);
  // The only handler registered by name for this pop-up; btnContinue is available as a field
  // instead.
  engine::UiHandlers::Register("Back", &L::Back);
}

void RegisterSettings() {
  using engine::Reflect;
  // The switch is a component in its own right, so its two end positions and its animation time
  // are set on each instance and not on the settings screen.
  Reflect::Component<ToggleSlide>("ToggleSlide")
      .Field("value", &ToggleSlide::value)
      .Field("truePosition", &ToggleSlide::truePosition)
      .Field("falsePosition", &ToggleSlide::falsePosition)
      .Field("animationTime", &ToggleSlide::animationTime)
      .Field("trMobileElement", &ToggleSlide::trMobileElement)
      .Field("image", &ToggleSlide::image);
  using S = UISettings;
  // Has a back action but no other parameter, so whoever opens the settings decides where leaving
  // them leads.
  UI::RegisterScreen<S, UI::UIScreenBack<>>("UISettings")
      .Field("toggleSound", &S::toggleSound)
      .Field("toggleMusic", &S::toggleMusic)
      .Field("toggleVibration", &S::toggleVibration)
      .Field("btnLowGraphics", &S::btnLowGraphics)
      .Field("btnHighGraphics", &S::btnHighGraphics)
      .Field("rtGraphicSelectionElement", &S::rtGraphicSelectionElement)
      .Field("btnSetMPH", &S::btnSetMPH)
      .Field("btnSetKMH", &S::btnSetKMH)
      .Field("rtUnitsSelectionElement", &S::rtUnitsSelectionElement)
      .Field("btnSetTiltControl", &S::btnSetTiltControl)
      .Field("btnSetButtonsControl", &S::btnSetButtonsControl)
      .Field("rtControlSelectionElement", &S::rtControlSelectionElement)
      .Field("btnSetControlButtons", &S::btnSetControlButtons)
      .Field("btnSetControlGyroscope", &S::btnSetControlGyroscope)
      .Field("txtDeviceId", &S::txtDeviceId)
      .Field("btnSign", &S::btnSign);
  // Sound, music and vibration have one value-changed handler each, while graphics, units and
  // controls below have one handler for each choice.
  engine::UiHandlers::Register("Button_SoundToggleValueChanged", &S::Button_SoundToggleValueChanged);
  engine::UiHandlers::Register("Button_MusicToggleValueChanged", &S::Button_MusicToggleValueChanged);
  engine::UiHandlers::Register("Button_VibrationToggleValueChanged", &S::Button_VibrationToggleValueChanged);
  engine::UiHandlers::Register("Button_SetLowGraphics", &S::Button_SetLowGraphics);
  // The spelling Hight is part of the registered name. Correct it only together with the templates
  // that refer to it.
  engine::UiHandlers::Register("Button_SetHightGraphics", &S::Button_SetHightGraphics);
  engine::UiHandlers::Register("Button_SetUnitMPH", &S::Button_SetUnitMPH);
  engine::UiHandlers::Register("Button_SetUnitKMH", &S::Button_SetUnitKMH);
  engine::UiHandlers::Register("Button_SwitchControlToButtons", &S::Button_SwitchControlToButtons);
  engine::UiHandlers::Register("Button_SwitchControlToGyroscope", &S::Button_SwitchControlToGyroscope);
  engine::UiHandlers::Register("Button_Back", &S::Button_Back);
}

void RegisterPopups() {
  using P = UIProgressPopup;
  // A screen of its own and also the base of the two popups registered after it, so a field added
  // here concerns all three.
  UI::RegisterScreen<P, UI::UIScreen<>>("UIProgressPopup")
      .Field("sliderMoto", &P::sliderMoto)
      .Field("sliderBar", &P::sliderBar)
      .Field("txtCurrentStepOutline", &P::txtCurrentStepOutline)
      .Field("txtCurrentStepInline", &P::txtCurrentStepInline)
      .Field("txtMotoName", &P::txtMotoName)
      .Field("imgBgMoto", &P::imgBgMoto)
      .Field("imgFgMoto", &P::imgFgMoto)
      .Field("cgMoto", &P::cgMoto)
      .Field("glowImgs", &P::glowImgs)
      .Field("animationTime", &P::animationTime)
      .Field("fadeInTime", &P::fadeInTime)
      .Field("fadeOutTime", &P::fadeOutTime)
      .Field("scaleTextTime", &P::scaleTextTime)
      .Field("ferEndDelay", &P::ferEndDelay);
  engine::UiHandlers::Register("SliderAnimations", &P::SliderAnimations);
  // Passing P as the base spares repeating the slider, text and timing fields. This popup adds no
  // field of its own.
  UI::RegisterScreen<UINextMotorbike, P>("UINextMotorbike");
  // Adds only the thumbnails. UIUnlockMap below has a field of the same name but a different base,
  // so a change to one does not reach the other.
  UI::RegisterScreen<UINextMap, P>("UINextMap").Field("mapUnlockThumbnails", &UINextMap::mapUnlockThumbnails);

  using UM = UIUnlockMap;
  // The map is given by an int and the motorbike below by a string, each followed by a bool. An
  // int and a bool convert to each other silently in C++, so check the argument order where this
  // screen is opened.
  UI::RegisterScreen<UM, UI::UIScreenTwoParam<int, bool>>("UIUnlockMap")
      .Field("imgMoto", &UM::imgMoto)
      .Field("mapUnlockThumbnails", &UM::mapUnlockThumbnails)
      .Field("txtName", &UM::txtName);
  engine::UiHandlers::Register("Button_GoMenu", &UM::Button_GoMenu);
  using UB = UIUnlockMotorbike;
  UI::RegisterScreen<UB, UI::UIScreenTwoParam<std::string, bool>>("UIUnlockMotorbike")
      .Field("imgMoto", &UB::imgMoto)
      .Field("txtName", &UB::txtName);
  engine::UiHandlers::Register("Button_GoToGarage", &UB::Button_GoToGarage);
}

void RegisterTutorial() {
  using C = UIFTUESelectControl;
  // Each control has its own text and selected-object field, and the tilt arrow and phone are
  // separate transforms.
  UI::RegisterScreen<C, UI::UIScreen<>>("UIFTUESelectControl")
      .Field("txtGyro", &C::txtGyro)
      .Field("txtTouch", &C::txtTouch)
      .Field("goSelectedGyro", &C::goSelectedGyro)
      .Field("goSelectedTouch", &C::goSelectedTouch)
      .Field("rtTiltArrow", &C::rtTiltArrow)
      .Field("rtMobile", &C::rtMobile);
  // Choosing a control and continuing are separate handlers. The registered name says Giro while
  // the fields say Gyro, so copy the string exactly.
  engine::UiHandlers::Register("Button_SetGiroAsControl", &C::Button_SetGiroAsControl);
  engine::UiHandlers::Register("Button_SetTouchAsControl", &C::Button_SetTouchAsControl);
  engine::UiHandlers::Register("Button_Continue", &C::Button_Continue);
  using A = UIFTUEAccelerate;
  UI::RegisterScreen<A, UI::UIScreen<>>("UIFTUEAccelerate").Field("rtButtonPress", &A::rtButtonPress);
  // Registered in the same way as the button handlers; nothing in this call depends on the prefix
  // of the name.
  engine::UiHandlers::Register("EventPointerEnter_PressAcceleration", &A::EventPointerEnter_PressAcceleration);
  using B = UIFTUEBooster;
  // Registers no fields, only the screen and its two handlers, so a template has nothing to set on
  // it through this entry.
  UI::RegisterScreen<B, UI::UIScreen<>>("UIFTUEBooster");
  engine::UiHandlers::Register("Button_PressBooster", &B::Button_PressBooster);
  engine::UiHandlers::Register("Back", &B::Back);
}
}  // namespace

// Each new menu group needs a call here, because the group functions are local to this source
// file.
void RegisterMenuScreenTypes() {
  RegisterTabs();
  RegisterMainMenu();
  RegisterSettings();
  RegisterPopups();
  RegisterTutorial();
}

}  // namespace game
