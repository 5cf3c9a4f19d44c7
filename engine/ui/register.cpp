// Reflection of every UI component, so templates can declare them.
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"

namespace engine {

// The strings are the names templates use, so changing one breaks templates that hold the old
// name, while renaming only the C++ member does not. Enums come first, and base types and structs
// stand ahead of the components that build on them: Graphic before Image, ColorBlock and
// Navigation before Selectable.
void RegisterUiTypes() {
  // Each name is paired with its enumerator explicitly, so reordering the enum leaves the names
  // intact, but a new enumerator has no name until a pair is added.
  Reflect::Enum<Canvas::ScaleMode>("Canvas.ScaleMode",
                                   {{"ConstantPixelSize", Canvas::ScaleMode::ConstantPixelSize},
                                    {"ScaleWithScreenSize", Canvas::ScaleMode::ScaleWithScreenSize}});
  // Registered as "Image" although the C++ type is UiImage; the component below uses the same
  // short name.
  Reflect::Enum<UiImage::Type>("Image.Type", {{"Simple", UiImage::Type::Simple}, {"Filled", UiImage::Type::Filled}});
  Reflect::Enum<UiImage::FillMethod>("Image.FillMethod", {{"Horizontal", UiImage::FillMethod::Horizontal},
                                                          {"Vertical", UiImage::FillMethod::Vertical},
                                                          {"Radial90", UiImage::FillMethod::Radial90},
                                                          {"Radial180", UiImage::FillMethod::Radial180},
                                                          {"Radial360", UiImage::FillMethod::Radial360}});
  Reflect::Enum<Text::FontStyle>("Text.FontStyle",
                                 {{"Normal", Text::FontStyle::Normal}, {"Bold", Text::FontStyle::Bold}});
  Reflect::Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                           {"UpperCenter", TextAnchor::UpperCenter},
                                           {"UpperRight", TextAnchor::UpperRight},
                                           {"MiddleLeft", TextAnchor::MiddleLeft},
                                           {"MiddleCenter", TextAnchor::MiddleCenter},
                                           {"MiddleRight", TextAnchor::MiddleRight},
                                           {"LowerLeft", TextAnchor::LowerLeft},
                                           {"LowerCenter", TextAnchor::LowerCenter},
                                           {"LowerRight", TextAnchor::LowerRight}});
  // With None, ApplyTint and Update return before touching the graphic's tint.
  Reflect::Enum<Selectable::Transition>("Selectable.Transition", {{"None", Selectable::Transition::None},
                                                                  {"ColorTint", Selectable::Transition::ColorTint}});
  // None also takes the element out of other elements' searches and stops a press from selecting
  // it. Horizontal and Vertical search along one axis only, and Explicit follows the four
  // references in Navigation.
  Reflect::Enum<Navigation::Mode>("Navigation.Mode", {{"None", Navigation::Mode::None},
                                                      {"Horizontal", Navigation::Mode::Horizontal},
                                                      {"Vertical", Navigation::Mode::Vertical},
                                                      {"Automatic", Navigation::Mode::Automatic},
                                                      {"Explicit", Navigation::Mode::Explicit}});
  Reflect::Enum<Slider::Direction>("Slider.Direction", {{"LeftToRight", Slider::Direction::LeftToRight},
                                                        {"RightToLeft", Slider::Direction::RightToLeft},
                                                        {"BottomToTop", Slider::Direction::BottomToTop},
                                                        {"TopToBottom", Slider::Direction::TopToBottom}});
  // Unrestricted makes ScrollRect::Clamp return at once, so content can be moved clear of the
  // viewport.
  Reflect::Enum<ScrollRect::MovementType>(
      "ScrollRect.MovementType",
      {{"Unrestricted", ScrollRect::MovementType::Unrestricted}, {"Clamped", ScrollRect::MovementType::Clamped}});
  // Filters typed characters one at a time in InputField::Accepts; text set through SetText is not
  // filtered.
  Reflect::Enum<InputField::ContentType>("InputField.ContentType",
                                         {{"Standard", InputField::ContentType::Standard},
                                          {"IntegerNumber", InputField::ContentType::IntegerNumber},
                                          {"DecimalNumber", InputField::ContentType::DecimalNumber},
                                          {"Alphanumeric", InputField::ContentType::Alphanumeric}});
  using ET = EventTrigger::EventType;
  // EventTrigger::Run compares these values with each entry's eventID.
  Reflect::Enum<ET>("EventTrigger.EventType", {{"PointerEnter", ET::PointerEnter},
                                               {"PointerExit", ET::PointerExit},
                                               {"PointerDown", ET::PointerDown},
                                               {"PointerUp", ET::PointerUp},
                                               {"PointerClick", ET::PointerClick},
                                               {"BeginDrag", ET::BeginDrag},
                                               {"Drag", ET::Drag},
                                               {"EndDrag", ET::EndDrag}});

  // These five fields are the stored inputs of RectTransform::Place. Rectangles are derived from
  // them on request, so a value written here takes effect at the next query with no refresh call.
  Reflect::Component<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("anchoredPosition", &RectTransform::anchoredPosition);
  // The scale mode decides which fields count: scaleFactor is read only under ConstantPixelSize,
  // referenceResolution and matchWidthOrHeight only under ScaleWithScreenSize.
  Reflect::Component<Canvas>("Canvas")
      .Field("scaleMode", &Canvas::scaleMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("scaleFactor", &Canvas::scaleFactor)
      .Field("sortingOrder", &Canvas::sortingOrder);
  // GroupStateOf multiplies alpha as it stands, with no clamp, so a value above 1 brightens the
  // product for the subtree.
  Reflect::Component<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // No fields to register: ClipRectOf needs only the component's presence and enabled flag, and
  // takes the rectangle from the RectTransform on the same object.
  Reflect::Component<RectMask2D>("RectMask2D");

  // Image, RawImage and Text name this as their base, so color and raycastTarget are listed once.
  // The tint that Selectable writes at run time is not registered; it is a result of state, not a
  // setting.
  Reflect::Abstract<Graphic>("Graphic").Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
  Reflect::Component<UiImage>("Image")
      .Base<Graphic>()
      .Field("sprite", &UiImage::sprite)
      .Field("type", &UiImage::type)
      .Field("fillMethod", &UiImage::fillMethod)
      .Field("fillOrigin", &UiImage::fillOrigin)
      .Field("fillAmount", &UiImage::fillAmount)
      .Field("fillClockwise", &UiImage::fillClockwise)
      .Field("preserveAspect", &UiImage::preserveAspect);
  Reflect::Component<RawImage>("RawImage").Base<Graphic>().Field("uvRect", &RawImage::uvRect);
  // When an InputField points at this component, its Refresh overwrites the text field, so a text
  // given here lasts only until the input field is enabled.
  Reflect::Component<Text>("Text")
      .Base<Graphic>()
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("fontStyle", &Text::fontStyle)
      .Field("alignment", &Text::alignment)
      .Field("richText", &Text::richText)
      .Field("wrap", &Text::wrap)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("autoSize", &Text::autoSize)
      .Field("fontSizeMin", &Text::fontSizeMin)
      .Field("fontSizeMax", &Text::fontSizeMax);

  // A value held inside Selectable, not a component. colorMultiplier scales whichever state colour
  // is chosen, and a fadeDuration of 0 or less makes the tint switch at once.
  Reflect::Struct<ColorBlock>("ColorBlock")
      .Field("normalColor", &ColorBlock::normalColor)
      .Field("highlightedColor", &ColorBlock::highlightedColor)
      .Field("pressedColor", &ColorBlock::pressedColor)
      .Field("selectedColor", &ColorBlock::selectedColor)
      .Field("disabledColor", &ColorBlock::disabledColor)
      .Field("colorMultiplier", &ColorBlock::colorMultiplier)
      .Field("fadeDuration", &ColorBlock::fadeDuration);
  // The four references are read only in Explicit mode; the other modes ignore them.
  Reflect::Struct<Navigation>("Navigation")
      .Field("mode", &Navigation::mode)
      .Field("selectOnUp", &Navigation::selectOnUp)
      .Field("selectOnDown", &Navigation::selectOnDown)
      .Field("selectOnLeft", &Navigation::selectOnLeft)
      .Field("selectOnRight", &Navigation::selectOnRight);
  // targetGraphic may stay empty: Selectable::Target then takes the Graphic on the same object.
  // The hover, press and selection flags are live state and are not registered.
  Reflect::Component<Selectable>("Selectable")
      .Field("interactable", &Selectable::interactable)
      .Field("transition", &Selectable::transition)
      .Field("colors", &Selectable::colors)
      .Field("targetGraphic", &Selectable::targetGraphic)
      .Field("navigation", &Selectable::navigation);
  // Takes interactable, transition, colors, targetGraphic and navigation from the Selectable base
  // and adds only its event.
  Reflect::Component<Button>("Button").Base<Selectable>().Field("onClick", &Button::onClick);
  // The group holds no member list. Membership is set on the other side, by each Toggle's group
  // field.
  Reflect::Component<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  // isOn is registered as a plain member, so writing it bypasses Toggle::Set: no callback runs and
  // other toggles in the group stay as they are. The graphic catches up in OnEnable.
  Reflect::Component<Toggle>("Toggle")
      .Base<Selectable>()
      .Field("isOn", &Toggle::isOn)
      .Field("graphic", &Toggle::graphic)
      .Field("group", &Toggle::group)
      .Field("onValueChanged", &Toggle::onValueChanged);
  // value is also written directly, past the range check. Slider::OnEnable clamps it and places
  // the fill and handle, which makes the order of minValue, maxValue and value here unimportant.
  Reflect::Component<Slider>("Slider")
      .Base<Selectable>()
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("direction", &Slider::direction)
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("value", &Slider::value)
      .Field("onValueChanged", &Slider::onValueChanged);
  // Has no Selectable base, so it takes no part in navigation or tinting. An empty viewport means
  // the object's own rectangle; an empty content leaves nothing to scroll.
  Reflect::Component<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Field("onValueChanged", &ScrollRect::onValueChanged);
  // characterLimit and contentType act on typing only, so an initial text that breaks them is kept
  // as given. A limit of 0 or less means no limit.
  Reflect::Component<InputField>("InputField")
      .Base<Selectable>()
      .Field("text", &InputField::text)
      .Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("contentType", &InputField::contentType)
      .Field("onValueChanged", &InputField::onValueChanged)
      .Field("onEndEdit", &InputField::onEndEdit);
  // One pairing of an event type with a callback. Several entries may share a type; each of them
  // then runs.
  Reflect::Struct<EventTrigger::Entry>("EventTrigger.Entry")
      .Field("eventID", &EventTrigger::Entry::eventID)
      .Field("callback", &EventTrigger::Entry::callback);
  // The list order is the order in which matching callbacks run.
  Reflect::Component<EventTrigger>("EventTrigger").Field("triggers", &EventTrigger::triggers);
  // Settings only: the live selection, which Selectable reads through currentSelectedGameObject(),
  // is not among the fields.
  Reflect::Component<EventSystem>("EventSystem")
      .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject)
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
      .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
}

}  // namespace engine
