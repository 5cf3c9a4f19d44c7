/*
 * Flattens the active canvas trees into a draw-ordered list, hit-tests points against it from the
 * back, and turns pointer, navigation and text input into handler calls. UiInput records mouse and
 * touch state and forwards to the current EventSystem, whose Process functions cast a ray, update
 * that pointer's stored data and execute handlers. The stored data outlives each call, so a move
 * or release is judged against what the press left there. Handlers may destroy objects, so much of
 * the code holds a Ref across a call and reads it again afterwards.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/ui/ui_navigation_input.h"

namespace engine {

// ------------------------------------------------------------------ tree walk

namespace {

// Appends `go` before its children, so later entries draw over earlier ones. The group and clip
// state is passed by value: changes made here reach the children but not the siblings. An inactive
// object, or one without a RectTransform, drops its whole subtree.
void Walk(GameObject* go, GroupState group, bool clipped, UiRect clip, int depth, std::vector<UiElement>& out) {
  if (!go || !go->activeSelf() || go->IsPendingDestroy()) return;
  RectTransform* rt = go->GetComponent<RectTransform>();
  if (!rt) return;
  for (const auto& c : go->components()) {
    auto* g = dynamic_cast<CanvasGroup*>(c.get());
    if (!g || !g->IsAlive() || !g->enabled()) continue;
    // The reset comes before this group's own values are combined. An inherited alpha of 0.5 and
    // an own alpha of 0.8 give 0.4; with ignoreParentGroups the 0.5 is dropped first.
    if (g->ignoreParentGroups) group = GroupState{};
    group.alpha *= g->alpha;
    group.interactable = group.interactable && g->interactable;
    group.blocksRaycasts = group.blocksRaycasts && g->blocksRaycasts;
  }
  UiElement e;
  e.go = go;
  e.rt = rt;
  // The first live, enabled Graphic in component order represents the object. Objects without one
  // are listed too, but Hits rejects them.
  for (const auto& c : go->components())
    if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->IsAlive() && g->enabled()) {
      e.graphic = g;
      break;
    }
  e.screen = rt->ScreenRect();
  e.pixelScale = rt->PixelScale();
  e.group = group;
  e.clipped = clipped;
  e.clip = clip;
  e.depth = depth;
  out.push_back(e);
  // Applied after the element is stored, so a mask clips its descendants and not its own graphic.
  // Nested masks narrow the area: x from 0 to 100 inside x from 50 to 200 leaves 50 to 100. The
  // outermost mask is taken as it is, because `clip` holds nothing useful while `clipped` is
  // false.
  if (RectMask2D* mask = go->GetComponent<RectMask2D>(); mask && mask->enabled()) {
    clip = clipped ? clip.Intersect(e.screen) : e.screen;
    clipped = true;
  }
  Transform& t = go->transform();
  for (size_t i = 0; i < t.childCount(); ++i) Walk(t.GetChild(i)->gameObject(), group, clipped, clip, depth + 1, out);
}

}  // namespace

std::vector<UiElement> UiTree::Collect() {
  std::vector<UiElement> out;
  Collect(out);
  return out;
}

void UiTree::Collect(std::vector<UiElement>& out) {
  out.clear();
  // Kept from call to call; the walk below never collects again.
  static std::vector<Canvas*> roots;
  roots.clear();
  for (Canvas* c : Canvas::All())
    if (c->IsAlive() && c->isActiveAndEnabled() && c->isRootCanvas() && c->GetComponent<RectTransform>())
      roots.push_back(c);
  // A total order (sorting order, then creation), so an unstable sort gives the one result.
  std::sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
    // Roots with orders 0, 5, 0 and instance ids 12, 3, 7 are walked as 7, 12, 3, so the canvas
    // with order 5 ends up on top.
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->gameObject()->InstanceId() < b->gameObject()->InstanceId();
  });
  for (Canvas* c : roots) Walk(c->gameObject(), GroupState{}, false, UiRect{}, 0, out);
}

namespace {
// The flag and clip tests come first, so the graphic's own HitTest runs only for points that are
// inside the masks above it.
bool Hits(const UiElement& e, glm::vec2 screen) {
  if (!e.graphic || !e.graphic->raycastTarget || !e.group.blocksRaycasts) return false;
  if (e.clipped && !e.clip.Contains(screen)) return false;
  return e.graphic->HitTest(screen, e);
}
// The walk's buffer for ray casts, kept from call to call (the hover test runs every frame).
std::vector<UiElement>& RaycastElements() {
  // Both ray casts share this buffer and each one refills it, so a reference to an element does
  // not outlive the next cast. Results therefore leave as object and graphic pointers.
  static std::vector<UiElement> elements;
  return elements;
}
}  // namespace

std::vector<UiRaycastHit> UiRaycast::RaycastAll(glm::vec2 screen) {
  std::vector<UiRaycastHit> hits;
  std::vector<UiElement>& all = RaycastElements();
  UiTree::Collect(all);
  // Walks backwards from the element drawn last. The test happens before the decrement, so the
  // body sees size - 1 down to 0 and an empty list is skipped.
  for (size_t i = all.size(); i-- > 0;)
    if (Hits(all[i], screen)) hits.push_back({all[i].go, all[i].graphic});
  return hits;
}

GameObject* UiRaycast::Raycast(glm::vec2 screen) {
  std::vector<UiElement>& all = RaycastElements();
  UiTree::Collect(all);
  for (size_t i = all.size(); i-- > 0;)
    if (Hits(all[i], screen)) return all[i].go;
  return nullptr;
}

// ------------------------------------------------------------------ event system

namespace {
// Event systems in the order they were enabled, the last being the current one. The references are
// weak, so destroyed systems read as null until they are erased.
std::vector<Ref<EventSystem>>& Systems() {
  static std::vector<Ref<EventSystem>> systems;
  return systems;
}
}  // namespace

EventSystem* EventSystem::current() {
  auto& s = Systems();
  std::erase_if(s, [](const Ref<EventSystem>& r) { return !r; });
  return s.empty() ? nullptr : s.back().get();
}

// Removes its own entry before appending, so there are no duplicates and enabling again moves a
// system to the end: A, B becomes B, A when A is disabled and enabled.
void EventSystem::OnEnable() {
  auto& s = Systems();
  std::erase_if(s, [this](const Ref<EventSystem>& r) { return !r || r.get() == this; });
  s.emplace_back(this);
}

// Pointers are released while this system is still listed, so exit, up and end-drag handlers can
// still find it. Removing it then makes the system enabled before it current.
void EventSystem::OnDisable() {
  ReleaseAllPointers();
  std::erase_if(Systems(), [this](const Ref<EventSystem>& r) { return !r || r.get() == this; });
}

// A selection made before Start wins over firstSelectedGameObject.
void EventSystem::Start() {
  if (!selected_ && firstSelectedGameObject) SetSelectedGameObject(firstSelectedGameObject.get());
}

void EventSystem::Update() {
  // Only the current system polls, otherwise two enabled systems would each act on the same key
  // press.
  if (current() == this) {
    if (!navigation_) navigation_ = std::make_shared<UiNavigationInput>();
    navigation_->Poll(*this, Time::realtimeSinceStartup());
  }
  // Elements that move under a resting mouse still get enter and exit.
  auto it = pointers_.find(UiInput::kMouse);
  // Looked up with find, so refreshing the hover does not create a mouse pointer that has had no
  // input.
  if (it != pointers_.end()) UpdateHover(it->second, UiRaycast::Raycast(it->second.position));
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
  // Select and deselect handlers run inside this function; a nested change from one of them is
  // refused, so the outer change finishes with its own target.
  if (selecting_) {
    Log::Warning("[UI] SetSelectedGameObject called while a selection is being changed; ignored");
    return;
  }
  if (go == selected_.get()) return;
  selecting_ = true;
  BaseEventData data;
  Ref<GameObject> old = selected_;
  // The old object still counts as selected during OnDeselect, while the new one is already
  // selected when OnSelect runs.
  if (old) Execute<IDeselectHandler>(old.get(), [&](IDeselectHandler& h) { h.OnDeselect(data); });
  selected_ = go;
  if (go) Execute<ISelectHandler>(go, [&](ISelectHandler& h) { h.OnSelect(data); });
  selecting_ = false;
}

// Id and button are set only when the entry is created; a finger counts as the left button.
// References into a std::map stay valid when other pointers are added, so callers can keep `p`
// across handler calls.
PointerEventData& EventSystem::Pointer(int id) {
  auto [it, inserted] = pointers_.try_emplace(id);
  if (inserted) {
    it->second.pointerId = id;
    it->second.button = id == UiInput::kMouseRight    ? PointerButton::Right
                        : id == UiInput::kMouseMiddle ? PointerButton::Middle
                                                      : PointerButton::Left;
  }
  return it->second;
}

bool EventSystem::IsPointerOverGameObject(int id) const {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return false;
  if (id >= 0 && !it->second.pressed) return false;  // a lifted finger is nowhere
  // Casts again instead of using the stored hit, so UI that appeared or went away since the last
  // event is taken into account.
  return UiRaycast::Raycast(it->second.position) != nullptr;
}

// Compares the old and new chains of the hit object and its ancestors, and raises events only for
// the differences. Going from Label in Button in Panel to Icon in Panel exits Label and Button and
// enters Icon; Panel hears nothing. Exits come before enters, deepest object first.
void EventSystem::UpdateHover(PointerEventData& p, GameObject* over) {
  // Nothing moved under the pointer (the usual frame): the same chain is hovered already.
  if (over == p.pointerEnter.get()) {
    // The same hit object is not enough, since it may have been reparented. Each ancestor is
    // compared, and the final length check catches a chain that became shorter.
    size_t k = 0;
    bool same = true;
    for (Transform* t = over ? &over->transform() : nullptr; t && same; t = t->parent(), ++k)
      same = k < p.hovered.size() && p.hovered[k].get() == t->gameObject();
    if (same && k == p.hovered.size()) return;
  }
  std::vector<GameObject*> chain;
  for (Transform* t = over ? &over->transform() : nullptr; t; t = t->parent()) chain.push_back(t->gameObject());
  // The pointer gets its new state before any handler runs, and the loops below use local copies,
  // so a handler that changes the hover again cannot disturb the iteration.
  std::vector<Ref<GameObject>> old = p.hovered;
  std::vector<Ref<GameObject>> now(chain.begin(), chain.end());
  p.hovered = now;
  p.pointerEnter = over;
  auto contains = [](const std::vector<Ref<GameObject>>& v, GameObject* g) {
    return std::any_of(v.begin(), v.end(), [g](const Ref<GameObject>& r) { return r.get() == g; });
  };
  for (const Ref<GameObject>& h : old)
    if (h && !contains(now, h.get()))
      Execute<IPointerExitHandler>(h.get(), [&](IPointerExitHandler& x) { x.OnPointerExit(p); });
  for (const Ref<GameObject>& h : now)
    if (h && !contains(old, h.get()))
      Execute<IPointerEnterHandler>(h.get(), [&](IPointerEnterHandler& x) { x.OnPointerEnter(p); });
}

void EventSystem::ProcessDown(int id, glm::vec2 pos) {
  PointerEventData& p = Pointer(id);
  if (p.pressed) ReleasePointer(p, nullptr, true);  // a lost release: finish the old press first
  p.used = false;
  p.delta = {0.f, 0.f};
  p.position = pos;
  p.pressPosition = pos;
  p.scrollDelta = {0.f, 0.f};
  GameObject* over = UiRaycast::Raycast(pos);
  // The handlers called below may destroy the hit object. The Ref then turns null, which is why
  // `over` is reloaded from it after each round of calls.
  Ref<GameObject> overRef(over);
  p.pointerCurrentRaycast = over;
  p.pointerPressRaycast = over;
  p.eligibleForClick = true;
  p.dragging = false;
  p.pressed = true;
  p.clickCount = 1;

  // Compares the nearest select handler above the hit, so pressing a label inside the selected
  // button keeps the selection. This step only clears; selecting something new is left to
  // handlers.
  if (HandlerObject<ISelectHandler>(over) != selected_.get()) SetSelectedGameObject(nullptr);
  // A finger starts hovering at its press. The mouse hover is kept up by ProcessMove and Update.
  if (id >= 0) UpdateHover(p, overRef.get());

  over = overRef.get();
  GameObject* pressed =
      ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
  over = overRef.get();
  if (!pressed) pressed = HandlerObject<IPointerClickHandler>(over);
  p.pointerPress = pressed;
  p.rawPointerPress = over;
  p.pointerDrag = HandlerObject<IDragHandler>(over);
}

void EventSystem::ProcessMove(int id, glm::vec2 pos) {
  PointerEventData& p = Pointer(id);
  p.used = false;
  // Must be computed before the stored position is overwritten, or the delta would be zero.
  p.delta = pos - p.position;
  p.position = pos;
  GameObject* over = UiRaycast::Raycast(pos);
  p.pointerCurrentRaycast = over;
  // Right and middle button pointers never hover, so one mouse movement does not raise enter and
  // exit several times.
  if (id == UiInput::kMouse || (id >= 0 && p.pressed)) UpdateHover(p, over);
  if (!p.pressed) return;
  // Distance is measured from the press, so slow movement adds up. With a threshold of 10, an
  // offset of (6, 8) has length 10 and starts the drag; that same move then also raises OnDrag.
  if (p.pointerDrag && !p.dragging && glm::length(pos - p.pressPosition) >= float(pixelDragThreshold)) {
    Execute<IBeginDragHandler>(p.pointerDrag.get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
    p.dragging = true;
    // Another object owns the drag, so the pressed one gets its up now and loses the click. When
    // both are the same object the press is kept, and a release over it can still click.
    if (p.pointerPress.get() != p.pointerDrag.get()) {
      Execute<IPointerUpHandler>(p.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
      p.eligibleForClick = false;
      p.pointerPress = nullptr;
      p.rawPointerPress = nullptr;
    }
  }
  if (p.dragging && p.pointerDrag) Execute<IDragHandler>(p.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(p); });
}

// Ends a press for releases, cancels and lost releases alike, in the order up, click, end-drag,
// hover. `pressed` is cleared first, so a nested release from a handler returns at once.
void EventSystem::ReleasePointer(PointerEventData& p, GameObject* over, bool cancelled) {
  if (!p.pressed) return;
  p.pressed = false;
  Ref<GameObject> overRef(over);
  Ref<GameObject> press = p.pointerPress;
  Execute<IPointerUpHandler>(press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
  GameObject* clickHandler = HandlerObject<IPointerClickHandler>(overRef.get());
  // A click needs the pressed object alive and still the nearest click handler at the release
  // point. Releasing over a button's child label clicks the button; releasing over its neighbour
  // does not.
  if (!cancelled && press && press.get() == clickHandler && p.eligibleForClick)
    Execute<IPointerClickHandler>(press.get(), [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
  p.eligibleForClick = false;
  p.pointerPress = nullptr;
  p.rawPointerPress = nullptr;
  Ref<GameObject> drag = p.pointerDrag;
  // A drag handler whose threshold was never reached got no begin-drag, so it gets no end-drag.
  if (drag && p.dragging) Execute<IEndDragHandler>(drag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(p); });
  p.dragging = false;
  p.pointerDrag = nullptr;
  if (p.pointerId >= 0)
    UpdateHover(p, nullptr);
  else if (p.pointerId == UiInput::kMouse)
    UpdateHover(p, overRef.get());
}

// Without a matching press this still updates position, delta and current hit, but raises no
// handlers.
void EventSystem::ProcessUp(int id, glm::vec2 pos) {
  PointerEventData& p = Pointer(id);
  p.used = false;
  p.delta = pos - p.position;
  p.position = pos;
  GameObject* over = UiRaycast::Raycast(pos);
  p.pointerCurrentRaycast = over;
  ReleasePointer(p, over, false);
}

void EventSystem::ProcessCancel(int id) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  ReleasePointer(it->second, nullptr, true);
  // ReleasePointer returns early for a pointer that is not pressed, so the hover is cleared here
  // too. If it is already empty, this does nothing.
  if (id >= 0) UpdateHover(it->second, nullptr);
}

// Treated as cancels, so nothing clicks. The entries stay in the map with their last positions;
// only press, drag and hover end.
void EventSystem::ReleaseAllPointers() {
  for (auto& [id, p] : pointers_) {
    ReleasePointer(p, nullptr, true);
    UpdateHover(p, nullptr);
  }
}

void EventSystem::ProcessScroll(glm::vec2 pos, glm::vec2 delta) {
  PointerEventData& p = Pointer(UiInput::kMouse);
  p.used = false;
  p.position = pos;
  p.scrollDelta = delta;
  GameObject* over = UiRaycast::Raycast(pos);
  ExecuteHierarchy<IScrollHandler>(over, [&](IScrollHandler& h) { h.OnScroll(p); });
  // The scroll amount is valid only while the handlers run, so later events of this pointer do not
  // carry it.
  p.scrollDelta = {0.f, 0.f};
}

void EventSystem::ProcessNavigate(MoveDirection dir) {
  if (!sendNavigationEvents || dir == MoveDirection::None) return;
  GameObject* sel = selected_.get();
  // With no active selection, the first direction only selects the starting object; the next one
  // moves from it.
  if (!sel || !sel->activeInHierarchy()) {
    if (firstSelectedGameObject && firstSelectedGameObject->activeInHierarchy())
      SetSelectedGameObject(firstSelectedGameObject.get());
    return;
  }
  AxisEventData data;
  data.moveDir = dir;
  Execute<IMoveHandler>(sel, [&](IMoveHandler& h) { h.OnMove(data); });
}

// Unlike ProcessNavigate this has no fallback: with nothing selected, Execute finds no handlers
// and the submit is dropped.
void EventSystem::ProcessSubmit() {
  if (!sendNavigationEvents) return;
  BaseEventData data;
  Execute<ISubmitHandler>(selected_.get(), [&](ISubmitHandler& h) { h.OnSubmit(data); });
}

void EventSystem::ProcessCancelAction() {
  if (!sendNavigationEvents) return;
  BaseEventData data;
  Execute<ICancelHandler>(selected_.get(), [&](ICancelHandler& h) { h.OnCancel(data); });
}

// Not tied to sendNavigationEvents, so typing still works when navigation is switched off.
void EventSystem::ProcessText(const std::string& utf8) {
  Execute<ITextInputHandler>(selected_.get(), [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::ProcessBackspace() {
  Execute<ITextInputHandler>(selected_.get(), [&](ITextInputHandler& h) { h.OnBackspace(); });
}

// ------------------------------------------------------------------ input facade

namespace {
// Kept apart from any EventSystem, so mouse and touch queries also work when none is enabled.
struct InputState {
  glm::vec2 mouse{0.f};
  std::vector<UiInput::TouchInfo> touches;
};
InputState& State() {
  static InputState s;
  return s;
}
bool IsMouse(int id) { return id == UiInput::kMouse || id == UiInput::kMouseRight || id == UiInput::kMouseMiddle; }
int MouseId(PointerButton b) {
  return b == PointerButton::Right    ? UiInput::kMouseRight
         : b == PointerButton::Middle ? UiInput::kMouseMiddle
                                      : UiInput::kMouse;
}
}  // namespace

void UiInput::PointerDown(int id, glm::vec2 pos) {
  // Valid ids are -3 to -1 for mouse buttons and 0 upwards for fingers.
  if (id < kMouseMiddle) {
    Log::Warning("[UI] pointer id {0} is neither a mouse button nor a finger; ignored", id);
    return;
  }
  auto& s = State();
  if (IsMouse(id)) {
    s.mouse = pos;
  } else {
    // A finger whose end never arrived may still be listed; dropping it keeps one entry per finger
    // and puts the new touch last.
    std::erase_if(s.touches, [id](const TouchInfo& t) { return t.fingerId == id; });
    s.touches.push_back({id, TouchPhase::Began, pos, {0.f, 0.f}});
  }
  if (EventSystem* es = EventSystem::current()) es->ProcessDown(id, pos);
}

void UiInput::PointerMove(int id, glm::vec2 pos) {
  if (IsMouse(id)) {
    MouseMove(pos);
    return;
  }
  auto& s = State();
  for (TouchInfo& t : s.touches)
    if (t.fingerId == id) {
      t.deltaPosition = pos - t.position;
      t.position = pos;
      t.phase = TouchPhase::Moved;
    }
  if (EventSystem* es = EventSystem::current()) es->ProcessMove(id, pos);
}

void UiInput::PointerUp(int id, glm::vec2 pos) {
  auto& s = State();
  if (IsMouse(id))
    s.mouse = pos;
  else
    std::erase_if(s.touches, [id](const TouchInfo& t) { return t.fingerId == id; });
  if (EventSystem* es = EventSystem::current()) es->ProcessUp(id, pos);
}

void UiInput::PointerCancel(int id) {
  std::erase_if(State().touches, [id](const TouchInfo& t) { return t.fingerId == id; });
  if (EventSystem* es = EventSystem::current()) es->ProcessCancel(id);
}

void UiInput::MouseMove(glm::vec2 pos) {
  State().mouse = pos;
  EventSystem* es = EventSystem::current();
  if (!es) return;
  // Handlers may destroy the event system during a move, so it is checked before each further
  // pointer, and the pointer is looked up afresh. The right and middle pointers follow only while
  // pressed.
  Ref<EventSystem> keep(es);
  es->ProcessMove(kMouse, pos);
  for (int id : {kMouseRight, kMouseMiddle}) {
    if (!keep) return;
    auto it = keep->pointers().find(id);
    if (it != keep->pointers().end() && it->second.pressed) keep->ProcessMove(id, pos);
  }
}

void UiInput::MouseDown(PointerButton b, glm::vec2 pos) { PointerDown(MouseId(b), pos); }
void UiInput::MouseUp(PointerButton b, glm::vec2 pos) { PointerUp(MouseId(b), pos); }

void UiInput::Scroll(glm::vec2 pos, glm::vec2 delta) {
  State().mouse = pos;
  if (EventSystem* es = EventSystem::current()) es->ProcessScroll(pos, delta);
}

void UiInput::Touch(int fingerId, TouchPhase phase, glm::vec2 pos) {
  // Negative ids belong to the mouse; passing -1 on would act as the left button.
  if (fingerId < 0) {
    Log::Warning("[UI] touch finger id {0} is negative; ignored", fingerId);
    return;
  }
  switch (phase) {
    case TouchPhase::Began:
      PointerDown(fingerId, pos);
      break;
    case TouchPhase::Moved:
      PointerMove(fingerId, pos);
      break;
    case TouchPhase::Stationary:
      break;
    case TouchPhase::Ended:
      PointerUp(fingerId, pos);
      break;
    case TouchPhase::Canceled:
      PointerCancel(fingerId);
      break;
  }
}

void UiInput::Navigate(MoveDirection dir) {
  if (EventSystem* es = EventSystem::current()) es->ProcessNavigate(dir);
}
void UiInput::Submit() {
  if (EventSystem* es = EventSystem::current()) es->ProcessSubmit();
}
void UiInput::Cancel() {
  if (EventSystem* es = EventSystem::current()) es->ProcessCancelAction();
}
void UiInput::TextInput(const std::string& utf8) {
  if (EventSystem* es = EventSystem::current()) es->ProcessText(utf8);
}
void UiInput::Backspace() {
  if (EventSystem* es = EventSystem::current()) es->ProcessBackspace();
}

int UiInput::TouchCount() { return int(State().touches.size()); }
UiInput::TouchInfo UiInput::GetTouch(int i) {
  auto& t = State().touches;
  // An index out of range gives a default touch, which looks like finger 0 just begun at the
  // origin, so check TouchCount first.
  if (i < 0 || size_t(i) >= t.size()) return {};
  return t[size_t(i)];
}
glm::vec2 UiInput::MousePosition() { return State().mouse; }

// Without an event system the recorded positions are tested instead; a finger that is not down
// gives false.
bool UiInput::IsPointerOverUI(int id) {
  if (EventSystem* es = EventSystem::current()) return es->IsPointerOverGameObject(id);
  if (IsMouse(id)) return UiRaycast::Raycast(State().mouse) != nullptr;
  for (const TouchInfo& t : State().touches)
    if (t.fingerId == id) return UiRaycast::Raycast(t.position) != nullptr;
  return false;
}

// Began or Moved lasts until this call. Lifted and cancelled fingers have already left the list,
// so GetTouch does not report those phases.
void UiInput::EndFrame() {
  for (TouchInfo& t : State().touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {0.f, 0.f};
  }
}

// Clears only the recorded input; pointers held by an EventSystem are ended by ReleaseAllPointers.
void UiInput::Reset() { State() = InputState{}; }

}  // namespace engine
