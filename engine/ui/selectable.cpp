/*
 * Implements the interactive UI elements on top of Selectable, which turns pointer, selection and
 * group state into one visual state and fades a graphic's tint towards that state's colour.
 * Derived elements call the Selectable versions of the handlers they override where the base state
 * must stay right. User actions go through setters that store the value, refresh the visuals and
 * then invoke the callback; the WithoutNotify variants skip the last step. Fields can also be
 * written directly, so the OnEnable methods bring the visuals back in line with them.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"

namespace engine {

// ------------------------------------------------------------------ selectable

namespace {
Color Mul(const Color& c, float k) {
  // Caps each channel at 1, so a multiplier of 2 turns 0.4 into 0.8 but 0.7 into 1.
  return Color(std::min(c.r * k, 1.f), std::min(c.g * k, 1.f), std::min(c.b * k, 1.f), std::min(c.a * k, 1.f));
}
Color Lerp(const Color& a, const Color& b, float t) {
  return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}
}  // namespace

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

Selectable::State Selectable::CurrentState() const {
  // The order of these tests is the priority: disabled hides all else, and a selected element
  // under the pointer shows its selected colour, not the highlighted one.
  if (!IsInteractable()) return State::Disabled;
  if (pressed_) return State::Pressed;
  if (selected_) return State::Selected;
  if (hovered_) return State::Highlighted;
  return State::Normal;
}

Graphic* Selectable::Target() const {
  if (targetGraphic) return targetGraphic.get();
  return GetComponent<Graphic>();
}

void Selectable::ApplyTint(bool instant) {
  Graphic* g = Target();
  if (!g || transition != Transition::ColorTint) return;
  const State s = CurrentState();
  Color c;
  switch (s) {
    case State::Normal:
      c = colors.normalColor;
      break;
    case State::Highlighted:
      c = colors.highlightedColor;
      break;
    case State::Pressed:
      c = colors.pressedColor;
      break;
    case State::Selected:
      c = colors.selectedColor;
      break;
    case State::Disabled:
      c = colors.disabledColor;
      break;
  }
  c = Mul(c, colors.colorMultiplier);
  // An instant change marks the fade as finished by setting fadeTime_ to the full duration, so
  // Update leaves the tint alone.
  if (instant || colors.fadeDuration <= 0.f) {
    g->tint = c;
    fadeTo_ = c;
    fadeTime_ = colors.fadeDuration;
  } else if (c != fadeTo_) {
    // Starts from the tint on show, not from the old target, so a fade interrupted halfway does
    // not jump. An unchanged target never gets here, and a running fade carries on instead of
    // restarting.
    fadeFrom_ = g->tint;
    fadeTo_ = c;
    fadeTime_ = 0.f;
  }
  shownState_ = s;
}

void Selectable::Awake() { ApplyTint(true); }

void Selectable::OnEnable() {
  // The selection may have moved while this element was disabled, so the flag is read afresh
  // instead of trusted.
  if (EventSystem* es = EventSystem::current()) selected_ = es->currentSelectedGameObject() == gameObject();
  ApplyTint(true);
}

void Selectable::OnDisable() {
  // The matching release or exit may not arrive while disabled, so both flags are dropped;
  // otherwise the element could come back looking pressed. selected_ can stay, since OnEnable
  // reads it again.
  pressed_ = false;
  hovered_ = false;
  if (Graphic* g = Target(); g && transition == Transition::ColorTint) g->tint = Color::White();
}

void Selectable::Update() {
  // Interactable flags (own, groups) can change without an event: follow them here.
  if (CurrentState() != shownState_) ApplyTint(false);
  Graphic* g = Target();
  if (!g || transition != Transition::ColorTint || fadeTime_ >= colors.fadeDuration) return;
  fadeTime_ += Time::unscaledDeltaTime();
  // Halfway through a fade of 0.2 s, fadeTime_ is 0.1 and t is 0.5. The cap at 1 makes a long
  // frame land on the target colour instead of past it.
  const float t = colors.fadeDuration > 0.f ? std::min(fadeTime_ / colors.fadeDuration, 1.f) : 1.f;
  g->tint = Lerp(fadeFrom_, fadeTo_, t);
}

void Selectable::OnPointerEnter(PointerEventData&) {
  hovered_ = true;
  ApplyTint(false);
}
void Selectable::OnPointerExit(PointerEventData&) {
  hovered_ = false;
  ApplyTint(false);
}
void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  if (IsInteractable() && navigation.mode != Navigation::Mode::None) {
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
  }
  // Set even when the element is not interactable; CurrentState tests for that first, so such a
  // press doesn't show.
  pressed_ = true;
  ApplyTint(false);
}
void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  pressed_ = false;
  ApplyTint(false);
}
void Selectable::OnSelect(BaseEventData&) {
  selected_ = true;
  ApplyTint(false);
}
void Selectable::OnDeselect(BaseEventData&) {
  selected_ = false;
  ApplyTint(false);
}

void Selectable::Select() {
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

std::vector<Selectable*> Selectable::AllSelectables() {
  std::vector<Selectable*> out;
  AllSelectables(out);
  return out;
}

void Selectable::AllSelectables(std::vector<Selectable*>& out) {
  World::FindObjectsOfType(out);
  std::erase_if(out, [](Selectable* s) {
    // FindSelectable relies on this filter: it dereferences each candidate's RectTransform without
    // a test of its own.
    return !s->GetComponent<RectTransform>() || s->navigation.mode == Navigation::Mode::None || !s->IsInteractable();
  });
}

namespace {
// The list a navigation move searches, kept between moves (they come from a held stick, frame
// after frame) and sized when the program starts, so even the first move of a race allocates
// nothing.
std::vector<Selectable*>& NavigationCandidates() {
  // Allocated once and never freed, so no destructor runs on it at exit.
  static std::vector<Selectable*>* list = [] {
    auto* v = new std::vector<Selectable*>();
    v->reserve(256);
    return v;
  }();
  return *list;
}
// The initialiser exists for its side effect: the comma expression calls NavigationCandidates() at
// program start and then yields true.
[[maybe_unused]] const bool kCandidatesMade = (NavigationCandidates(), true);
}  // namespace

Selectable* Selectable::FindSelectable(MoveDirection dir) const {
  const Navigation::Mode m = navigation.mode;
  if (m == Navigation::Mode::None || dir == MoveDirection::None) return nullptr;
  if (m == Navigation::Mode::Explicit) {
    const Ref<Selectable>* r = dir == MoveDirection::Up     ? &navigation.selectOnUp
                               : dir == MoveDirection::Down ? &navigation.selectOnDown
                               : dir == MoveDirection::Left ? &navigation.selectOnLeft
                                                            : &navigation.selectOnRight;
    Selectable* s = r->get();
    // Explicit mode ends here either way: an empty or non-interactable reference means no move,
    // not a search by position.
    return s && s->IsInteractable() ? s : nullptr;
  }
  const bool horizontalMove = dir == MoveDirection::Left || dir == MoveDirection::Right;
  if (m == Navigation::Mode::Horizontal && !horizontalMove) return nullptr;
  if (m == Navigation::Mode::Vertical && horizontalMove) return nullptr;
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return nullptr;
  // Screen space has y down.
  const glm::vec2 d = dir == MoveDirection::Up     ? glm::vec2(0, -1)
                      : dir == MoveDirection::Down ? glm::vec2(0, 1)
                      : dir == MoveDirection::Left ? glm::vec2(-1, 0)
                                                   : glm::vec2(1, 0);
  const UiRect mine = rt->ScreenRect();
  // Start from the edge of this rectangle in the direction of travel.
  const glm::vec2 from = mine.center() + d * (glm::abs(d.x) * mine.width() + glm::abs(d.y) * mine.height()) * 0.5f;
  Selectable* best = nullptr;
  float bestScore = -1e30f;
  std::vector<Selectable*>& candidates = NavigationCandidates();
  AllSelectables(candidates);
  for (Selectable* s : candidates) {
    if (s == this) continue;
    const glm::vec2 v = s->GetComponent<RectTransform>()->ScreenRect().center() - from;
    const float dot = glm::dot(d, v);
    // Drops what lies behind or level with the starting edge. It also rules out a zero v, which
    // the division below could not take.
    if (dot <= 0.f) continue;
    // This equals the cosine of the angle divided by the distance, so near and straight ahead both
    // help. Of two centres 100 pixels away, one dead ahead scores 100 / 10000 = 0.01, one at 60
    // ahead and 80 aside 60 / 10000 = 0.006. On a tie the earlier candidate stays.
    const float score = dot / glm::dot(v, v);
    if (score > bestScore) {
      bestScore = score;
      best = s;
    }
  }
  return best;
}

void Selectable::OnMove(AxisEventData& e) {
  if (Selectable* next = FindSelectable(e.moveDir)) {
    // The event is marked used only when there is somewhere to go.
    e.Use();
    next->Select();
  }
}

// ------------------------------------------------------------------ button

void Button::Press() {
  // Clicks and submits both come through here, so this one test covers the two of them.
  if (!IsInteractable()) return;
  onClick.Invoke("onClick");
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

// ------------------------------------------------------------------ toggle

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  // Finds members by searching the world for toggles that refer to this group. There is no list to
  // keep in step when toggles come and go, but each call costs a full search.
  for (Toggle* t : World::FindObjectsOfType<Toggle>())
    if (t->group.get() == this) out.push_back(t);
  return out;
}

bool ToggleGroup::AnyTogglesOn() const {
  for (Toggle* t : Toggles())
    if (t->isOn) return true;
  return false;
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  ShowGraphic();
}

void Toggle::Set(bool on, bool notify) {
  if (on == isOn) return;
  ToggleGroup* g = group.get();
  // Applies to notifying changes only: SetIsOnWithoutNotify(false) can leave the group with none
  // on. If A is on and B is off, clicking A finds no other toggle on and returns, so A stays on.
  if (!on && g && !g->allowSwitchOff && notify) {
    // The last one on in a group that must keep one stays on.
    bool other = false;
    for (Toggle* t : g->Toggles())
      if (t != this && t->isOn) other = true;
    if (!other) return;
  }
  isOn = on;
  ShowGraphic();
  if (on && g) {
    for (Toggle* t : g->Toggles())
      if (t != this && t->isOn) {
        // Written directly instead of through Set, so the rule about keeping one on is not applied
        // to the toggles being replaced. Their callbacks run before this toggle's own, and isOn is
        // already true here by then.
        t->isOn = false;
        t->ShowGraphic();
        if (notify) t->onValueChanged.Invoke(false, "onValueChanged");
      }
  }
  if (notify) onValueChanged.Invoke(isOn, "onValueChanged");
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  Set(!isOn, true);
}

void Toggle::OnSubmit(BaseEventData&) {
  if (IsInteractable()) Set(!isOn, true);
}

// ------------------------------------------------------------------ slider

float Slider::Clamp(float v) const {
  // minValue may be larger than maxValue; std::clamp needs its bounds in order. A NaN or infinite
  // input becomes the lower bound.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0.f;
  // Works for a reversed range too: minValue 10, maxValue 0 and value 7.5 give -2.5 / -10 = 0.25.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.f, 1.f)); }

void Slider::Set(float v, bool notify) {
  v = Clamp(v);
  if (v == value) {
    // The value is the same, but the range or direction may have been changed directly, so the
    // fill and handle are placed again. No callback runs.
    UpdateVisuals();
    return;
  }
  value = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value, "onValueChanged");
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  const int axis = Horizontal() ? 0 : 1;
  if (RectTransform* f = fillRect.get()) {
    // Fill and handle are moved through their anchors, as fractions of their parent, so they
    // follow when the track is resized. At n = 0.25 the fill spans 0..0.25 along the axis, or
    // 0.75..1 when reversed.
    glm::vec2 mn(0.f), mx(1.f);
    if (Reversed())
      mn[axis] = 1.f - n;
    else
      mx[axis] = n;
    f->anchorMin = mn;
    f->anchorMax = mx;
  }
  if (RectTransform* h = handleRect.get()) {
    glm::vec2 mn(0.f), mx(1.f);
    const float at = Reversed() ? 1.f - n : n;
    // Both anchors meet at one point on the slider's axis, so the handle's length there comes from
    // its sizeDelta alone; across the axis it is anchored to the full track.
    mn[axis] = mx[axis] = at;
    h->anchorMin = mn;
    h->anchorMax = mx;
  }
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Assigned directly, so correcting a value that is out of range on enable invokes no callback.
  value = Clamp(value);
  UpdateVisuals();
}

void Slider::SetFromPointer(glm::vec2 screen) {
  // Along the fill's parent (the track) when there is one, else the slider itself.
  const RectTransform* track = fillRect ? fillRect->parentRect() : nullptr;
  if (!track) track = GetComponent<RectTransform>();
  if (!track) return;
  // On a horizontal track from 100 to 300, a pointer at 150 gives n = 0.25, or 0.75 when reversed.
  // A track of zero length gives 0 in place of a division by zero, and positions past the ends are
  // clamped.
  const UiRect r = track->ScreenRect();
  float n;
  if (Horizontal())
    n = r.width() > 0.f ? (screen.x - r.xMin) / r.width() : 0.f;
  else
    n = r.height() > 0.f ? (r.yMax - screen.y) / r.height() : 0.f;  // y down on screen
  n = std::clamp(n, 0.f, 1.f);
  if (Reversed()) n = 1.f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  // Tested here as well because the base handler records the press even on a disabled element, and
  // the value must not change then.
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  Selectable::OnPointerDown(e);
  SetFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  SetFromPointer(e.position);
}

void Slider::OnMove(AxisEventData& e) {
  if (!IsInteractable()) {
    Selectable::OnMove(e);
    return;
  }
  const bool h = Horizontal();
  int step = 0;
  if (h && e.moveDir == MoveDirection::Left)
    step = -1;
  else if (h && e.moveDir == MoveDirection::Right)
    step = 1;
  else if (!h && e.moveDir == MoveDirection::Down)
    step = -1;
  else if (!h && e.moveDir == MoveDirection::Up)
    step = 1;
  // A move across the slider's axis goes to normal navigation, so the selection can still leave
  // the slider.
  if (step == 0) {
    Selectable::OnMove(e);
    return;
  }
  if (Reversed()) step = -step;
  // The sign of the range is kept, so a step towards the far end nears maxValue even when it is
  // the smaller bound. A step is a tenth of the range, for whole numbers rounded and at least 1:
  // 0..20 steps by 2, 0..3 by 1.
  const float range = maxValue - minValue;
  const float amount =
      wholeNumbers ? std::max(1.f, std::round(std::abs(range) * 0.1f)) * (range < 0.f ? -1.f : 1.f) : range * 0.1f;
  SetValue(value + amount * float(step));
  // Marked used even when the value was already at its end, so pushing against the end is still
  // consumed here.
  e.Use();
}

// ------------------------------------------------------------------ scroll rect

RectTransform* ScrollRect::View() const {
  if (viewport) return viewport.get();
  return GetComponent<RectTransform>();
}

glm::vec2 ScrollRect::normalizedPosition() const {
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return {0.f, 0.f};
  const UiRect cr = c->CanvasRect(), vr = v->CanvasRect();
  glm::vec2 n;
  const float hx = cr.width() - vr.width(), hy = cr.height() - vr.height();
  // 0 lines up the left or bottom edges, 1 the right or top ones. Content 300 wide in a view 100
  // wide has 200 to scroll; with its left edge 50 left of the view's, x is 50 / 200 = 0.25.
  // Content that fits reports 0.
  n.x = hx > 0.f ? (vr.xMin - cr.xMin) / hx : 0.f;
  n.y = hy > 0.f ? (vr.yMin - cr.yMin) / hy : 0.f;
  return glm::clamp(n, glm::vec2(0.f), glm::vec2(1.f));
}

void ScrollRect::SetNormalizedPosition(glm::vec2 n) {
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return;
  n = glm::clamp(n, glm::vec2(0.f), glm::vec2(1.f));
  const UiRect cr = c->CanvasRect(), vr = v->CanvasRect();
  glm::vec2 delta(0.f);
  const float hx = cr.width() - vr.width(), hy = cr.height() - vr.height();
  // The inverse of normalizedPosition: n.x = 0.25 with 200 to scroll puts the content's left edge
  // 50 left of the view's, and delta is what is missing to get there.
  if (horizontal && hx > 0.f) delta.x = (vr.xMin - n.x * hx) - cr.xMin;
  if (vertical && hy > 0.f) delta.y = (vr.yMin - n.y * hy) - cr.yMin;
  MoveBy(delta);
}

void ScrollRect::MoveBy(glm::vec2 canvasDelta, bool notify) {
  RectTransform* c = content.get();
  if (!c) return;
  if (!horizontal) canvasDelta.x = 0.f;
  if (!vertical) canvasDelta.y = 0.f;
  if (canvasDelta == glm::vec2(0.f)) {
    // A move of zero still clamps, which pulls the content back after a resize; no callback is
    // sent for it.
    Clamp();
    return;
  }
  // Canvas units to the content's parent frame.
  const RectTransform* parent = c->parentRect();
  glm::vec2 k(1.f);
  if (parent) {
    const RectTransform::Placement p = parent->Place();
    // anchoredPosition is in the parent's units, so a canvas distance is divided by the parent's
    // accumulated scale: 30 canvas units under scale 2 add 15. An axis scaled to zero is skipped.
    k = p.scale;
  }
  const glm::vec2 before = c->anchoredPosition;
  for (int i = 0; i < 2; ++i)
    if (k[i] != 0.f) c->anchoredPosition[i] += canvasDelta[i] / k[i];
  Clamp();
  // Compared after clamping, so a push against the edge that is fully undone reports nothing.
  if (notify && c->anchoredPosition != before) onValueChanged.Invoke("onValueChanged");
}

void ScrollRect::Clamp() {
  if (movementType != MovementType::Clamped) return;
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return;
  const UiRect cr = c->CanvasRect(), vr = v->CanvasRect();
  // fix is the canvas distance back to a legal position. With a view 0..100, content at 10..310
  // leaves a gap on the left and gets -10; content at -250..50 leaves one on the right and gets
  // +50.
  glm::vec2 fix(0.f);
  // Content smaller than the viewport stays at its top-left; larger content covers it.
  if (cr.width() <= vr.width())
    fix.x = vr.xMin - cr.xMin;
  else if (cr.xMin > vr.xMin)
    fix.x = vr.xMin - cr.xMin;
  else if (cr.xMax < vr.xMax)
    fix.x = vr.xMax - cr.xMax;
  // y points up, so short content is aligned by yMax to sit at the top.
  if (cr.height() <= vr.height())
    fix.y = vr.yMax - cr.yMax;
  else if (cr.yMin > vr.yMin)
    fix.y = vr.yMin - cr.yMin;
  else if (cr.yMax < vr.yMax)
    fix.y = vr.yMax - cr.yMax;
  if (!horizontal) fix.x = 0.f;
  if (!vertical) fix.y = 0.f;
  if (fix == glm::vec2(0.f)) return;
  const RectTransform* parent = c->parentRect();
  glm::vec2 k(1.f);
  if (parent) k = parent->Place().scale;
  for (int i = 0; i < 2; ++i)
    if (k[i] != 0.f) c->anchoredPosition[i] += fix[i] / k[i];
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !content) return;
  // From where the press began, so the threshold's distance is not lost.
  dragStartPointer_ = e.pressPosition;
  dragStartContent_ = content->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !content) return;
  RectTransform* v = View();
  const float k = v ? v->Place().canvasScale : 1.f;
  // Screen pixels (y down) to canvas units (y up).
  const glm::vec2 total = (e.position - dragStartPointer_) / (k > 0.f ? k : 1.f) * glm::vec2(1.f, -1.f);
  const glm::vec2 before = content->anchoredPosition;
  // Each event goes back to the starting position and applies the whole distance since the press.
  // What clamping cut off is thus not lost, and the content returns to its place when the pointer
  // does.
  content->anchoredPosition = dragStartContent_;
  // Notification is off because MoveBy would compare with the start of the drag; the test below
  // compares with the previous event.
  MoveBy(total, false);
  if (content->anchoredPosition != before) onValueChanged.Invoke("onValueChanged");
}

void ScrollRect::OnEndDrag(PointerEventData&) {}

void ScrollRect::OnScroll(PointerEventData& e) {
  // Wheel up (positive y) shows what is above: content moves down.
  glm::vec2 d = e.scrollDelta * scrollSensitivity;
  // On a list that scrolls only vertically, a purely sideways wheel delta is used as a vertical
  // one: (3, 0) acts as (3, 3), and MoveBy then drops the x part.
  if (vertical && !horizontal && d.y == 0.f) d.y = d.x;
  MoveBy({-d.x, -d.y});
}

// ------------------------------------------------------------------ input field

bool InputField::Accepts(uint32_t cp) const {
  // Control characters, line feed, tab and DEL among them, are refused for every content type.
  if (cp < 0x20 || cp == 0x7F) return false;
  switch (contentType) {
    case ContentType::Standard:
      return true;
    case ContentType::IntegerNumber:
      // The minus sign is accepted only while text is empty, so it can only be typed as the first
      // character.
      return (cp >= '0' && cp <= '9') || (cp == '-' && text.empty());
    case ContentType::DecimalNumber:
      return (cp >= '0' && cp <= '9') || (cp == '-' && text.empty()) ||
             (cp == '.' && text.find('.') == std::string::npos);
    case ContentType::Alphanumeric:
      return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
  return false;
}

static size_t CodepointCount(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    // NextCodepoint advances i past the bytes it read, which is what ends this loop. Counting code
    // points makes a two-byte letter use up one place of characterLimit.
    NextCodepoint(s, i);
    ++n;
  }
  return n;
}

void InputField::Refresh() {
  if (Text* t = textComponent.get()) t->text = text;
  // The placeholder shows only while the text is empty.
  if (Graphic* p = placeholder.get()) p->SetEnabled(text.empty());
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  Refresh();
}

void InputField::SetTextWithoutNotify(const std::string& t) {
  text = t;
  Refresh();
}

void InputField::SetText(const std::string& t) {
  // Setting the same text invokes nothing, so a callback that writes the current text back does
  // not loop.
  if (t == text) return;
  SetTextWithoutNotify(t);
  onValueChanged.Invoke(text, "onValueChanged");
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  Select();
  editing_ = true;
}

void InputField::DeactivateInputField() {
  // Makes onEndEdit run once per edit: a submit ends the edit, and the deselect that may follow
  // finds editing_ already false.
  if (!editing_) return;
  editing_ = false;
  onEndEdit.Invoke(text, "onEndEdit");
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  ActivateInputField();
}

void InputField::OnSubmit(BaseEventData&) {
  if (editing_)
    DeactivateInputField();
  else
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
  // Runs before the base handler, so onEndEdit callbacks are invoked while selected_ is still set.
  DeactivateInputField();
  Selectable::OnDeselect(e);
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!editing_ || !IsInteractable()) return;
  std::string next = text;
  size_t count = CodepointCount(next);
  for (size_t i = 0; i < utf8.size();) {
    const size_t b = i;
    const uint32_t cp = NextCodepoint(utf8, i);
    if (characterLimit > 0 && count >= size_t(characterLimit)) break;
    std::string saved = text;
    text = next;  // Accepts looks at what is typed so far
    const bool ok = Accepts(cp);
    // text must be put back before SetText, which compares against it to decide whether anything
    // changed.
    text = saved;
    // A refused character is skipped and the rest goes on, whereas reaching the limit ends the
    // loop. Entering "1.2.3" into an empty decimal field drops the second point and gives "1.23".
    if (!ok) continue;
    next.append(utf8, b, i - b);
    ++count;
  }
  // One call for the whole input, so a paste of many characters invokes onValueChanged once.
  SetText(next);
}

void InputField::OnBackspace() {
  if (!editing_ || !IsInteractable() || text.empty()) return;
  // UTF-8 continuation bytes have 10 as their top bits; stepping back over them removes a whole
  // character. For "é", bytes C3 A9, cut goes from 1 to 0.
  size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  SetText(text.substr(0, cut));
}

// ------------------------------------------------------------------ event trigger

void EventTrigger::Run(EventType type, const PointerEventData& e) {
  // The count is fixed up front, so entries added by a callback wait for the next event; the
  // second test in the loop covers callbacks that shorten the list.
  const auto copy = triggers.size();
  for (size_t i = 0; i < copy && i < triggers.size(); ++i)
    if (triggers[i].eventID == type) triggers[i].callback.Invoke(e, "EventTrigger");
}

}  // namespace engine
