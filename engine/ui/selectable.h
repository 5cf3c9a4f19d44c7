#pragma once
// Controls: the selectable base, button, toggle, slider, scroll rect, input field and the
// event trigger that binds raw pointer gestures to handlers by name.
//
// A Selectable is interactable when its own flag is on, it is active and enabled, and every
// canvas group above it is interactable. Its state is Disabled (not interactable), Pressed
// (left press on it in progress), Selected (the event system's selected object), Highlighted
// (a pointer is over it) or Normal, in that priority. With the ColorTint transition its target
// graphic is tinted with that state's colour times colorMultiplier, fading over fadeDuration
// of unscaled time (0: at once). Only the left mouse button or a touch presses a control.
// A press selects the control (when its navigation mode is not None).
//
// Navigation: Automatic picks, among the other interactable selectables on screen, the one in
// the direction asked whose centre scores best (dot / squared distance, as the common UI
// toolkits do); Explicit uses selectOnUp/Down/Left/Right; None never moves. Horizontal and
// Vertical restrict Automatic to their axis.
//
// Button: onClick runs on a click (release over the button it was pressed on), and on Submit
// while it is selected; nothing happens while it is not interactable, also for a release
// that began while it was.
// Toggle: a click flips isOn (a toggle in a group with allowSwitchOff false cannot switch
// itself off; switching one on switches the others of its group off); the graphic shows iff
// on; onValueChanged runs on every change except SetIsOnWithoutNotify.
// Slider: value in [minValue, maxValue] (rounded with wholeNumbers); press and drag set it from
// the pointer's position along the slider's rectangle; left/right (or up/down for a vertical
// one) navigation steps by a tenth of the range; fillRect's anchors follow the normalised
// value; onValueChanged runs on change.
// ScrollRect: dragging moves content (clamped inside the viewport unless movementType is
// Unrestricted); the wheel scrolls by scrollSensitivity; normalizedPosition 0..1 per axis.
// InputField: a click selects it and starts editing; typed text (UiInput::TextInput) is
// appended up to characterLimit (0: none) and filtered by contentType; Submit or deselection
// ends the edit (onEndEdit); textComponent shows the text (or placeholder when empty).
// EventTrigger: a list of {event, calls}: the calls run with the PointerEventData when that
// event reaches the object (handlers taking a PointerEventData get it, others nothing).
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/handlers.h"

namespace engine {

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
  Color pressedColor{0.784f, 0.784f, 0.784f, 1.f};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1.f};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
  float colorMultiplier = 1.f;
  float fadeDuration = 0.1f;
};

struct Navigation {
  enum class Mode { None, Horizontal, Vertical, Automatic, Explicit };
  Mode mode = Mode::Automatic;
  Ref<class Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
 public:
  enum class Transition { None, ColorTint };
  enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // defaults to the Graphic on the same object
  Navigation navigation;

  bool IsInteractable() const;
  void SetInteractable(bool on) { interactable = on; }
  State CurrentState() const;
  bool IsPressed() const { return pressed_; }
  bool IsHighlighted() const { return hovered_; }
  void Select();
  Selectable* FindSelectable(MoveDirection dir) const;
  static std::vector<Selectable*> AllSelectables();
  // The same into `out` (cleared first, its capacity kept).
  static void AllSelectables(std::vector<Selectable*>& out);

  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnMove(AxisEventData& e) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void ApplyTint(bool instant);
  Graphic* Target() const;

  bool pressed_ = false;
  bool hovered_ = false;
  bool selected_ = false;
  State shownState_ = State::Normal;
  Color fadeFrom_ = Color::White(), fadeTo_ = Color::White();
  float fadeTime_ = 0.f;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  UiEvent<> onClick;
  // Runs onClick when interactable (what a click does).
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
};

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  std::vector<class Toggle*> Toggles() const;
  bool AnyTogglesOn() const;
};

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  bool isOn = true;
  Ref<Graphic> graphic;
  Ref<ToggleGroup> group;
  UiEvent<bool> onValueChanged;

  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;

 protected:
  void OnEnable() override;
  void Set(bool on, bool notify);
  void ShowGraphic();
};

class Slider : public Selectable, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  float minValue = 0.f;
  float maxValue = 1.f;
  bool wholeNumbers = false;
  float value = 0.f;
  UiEvent<float> onValueChanged;

  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float n);
  // Places fillRect and handleRect for the current value.
  void UpdateVisuals();

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnMove(AxisEventData& e) override;

 protected:
  void OnEnable() override;
  void Set(float v, bool notify);
  void SetFromPointer(glm::vec2 screen);
  float Clamp(float v) const;
  bool Horizontal() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft; }
  bool Reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
};

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted, Clamped };
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // defaults to this object's rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  float scrollSensitivity = 30.f;
  UiEvent<> onValueChanged;

  // 0..1 per axis: x 0 = content's left edge at the viewport's left, y 0 = bottom at bottom.
  glm::vec2 normalizedPosition() const;
  void SetNormalizedPosition(glm::vec2 n);

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

 private:
  RectTransform* View() const;
  void MoveBy(glm::vec2 canvasDelta, bool notify = true);
  void Clamp();
  glm::vec2 dragStartPointer_{0.f};
  glm::vec2 dragStartContent_{0.f};
};

class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ITextInputHandler {
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric };
  std::string text;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  UiEvent<std::string> onValueChanged;
  UiEvent<std::string> onEndEdit;

  bool isFocused() const { return editing_; }
  void SetText(const std::string& t);
  void SetTextWithoutNotify(const std::string& t);
  void ActivateInputField();
  void DeactivateInputField();

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnTextInput(const std::string& utf8) override;
  void OnBackspace() override;

 protected:
  void OnEnable() override;
  void Refresh();
  bool Accepts(uint32_t cp) const;
  bool editing_ = false;
};

class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
 public:
  enum class EventType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };
  struct Entry {
    EventType eventID = EventType::PointerDown;
    UiEvent<const PointerEventData&> callback;
  };
  std::vector<Entry> triggers;

  void OnPointerEnter(PointerEventData& e) override { Run(EventType::PointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Run(EventType::PointerExit, e); }
  void OnPointerDown(PointerEventData& e) override { Run(EventType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Run(EventType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Run(EventType::PointerClick, e); }
  void OnBeginDrag(PointerEventData& e) override { Run(EventType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Run(EventType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Run(EventType::EndDrag, e); }

 private:
  void Run(EventType type, const PointerEventData& e);
};

}  // namespace engine
