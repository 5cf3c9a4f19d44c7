#pragma once
// The UI event system: pointer and touch input, ray casts, selection and navigation.
//
// Input arrives through UiInput (the frame loop feeds it from SDL, tests by script), in screen
// pixels with y down. Pointer ids: the mouse is -1 (left button), -2 (right), -3 (middle); touch
// fingers are 0, 1, ... Each pointer has a PointerEventData that follows it from press to
// release. The current EventSystem (the most recently enabled one) turns input into calls on
// the handler interfaces that components implement:
//
//   enter/exit  the objects under the pointer (and their parents) as it moves: the mouse on
//               every move, a touch from its press to its release (it exits on release);
//   down        the nearest object at or above the hit that handles it; if none does, the
//               nearest click handler is still "pressed";
//   up          goes to the pressed object; click follows when the pointer is released over
//               the same click handler it was pressed on, unless a drag took the press;
//   drag        once the pointer moves pixelDragThreshold pixels from the press with a drag
//               handler under the press: begin-drag, then drag on every move, end-drag on
//               release; when the drag handler is another object than the pressed one (a
//               button inside a scroll view), the press gets its up at once and never clicks;
//   scroll      the nearest scroll handler under the pointer.
// Keys and gamepads: the current EventSystem polls every keyboard and gamepad once a frame for
// navigate, submit and cancel (ui_navigation_input.h).
// Selection: one selected object at a time (SetSelectedGameObject raises deselect on the old
// and select on the new). A press on something that is not the selected selectable clears the
// selection. Navigate raises move on the selected object (Selectables pick their neighbour);
// Submit and Cancel go to the selected object. Text input goes to the selected input field.
//
// Ray casts (UiRaycast) walk every active root canvas in sortingOrder (ties: creation order),
// each tree in sibling order, a parent before its children, and return the last-drawn graphic
// with raycastTarget under the point, inside every RectMask2D above it, whose canvas groups
// block ray casts. "Is the pointer over UI" is such a hit at the pointer's last position.
//
// Handlers may create, destroy, activate or deactivate objects: the system holds weak
// references, so a destroyed object simply stops receiving. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/frame_pool.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace engine {

class UiNavigationInput;

enum class PointerButton { Left, Right, Middle };
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
enum class MoveDirection { Left, Up, Right, Down, None };

struct BaseEventData {
  bool used = false;
  void Use() { used = true; }
};

struct PointerEventData : BaseEventData {
  int pointerId = -1;
  PointerButton button = PointerButton::Left;
  glm::vec2 position{0.f}, delta{0.f}, pressPosition{0.f}, scrollDelta{0.f};
  Ref<GameObject> pointerEnter;           // deepest object under the pointer that got enter
  Ref<GameObject> pointerPress;           // the object that took the press (or click handler)
  Ref<GameObject> rawPointerPress;        // the object hit at the press
  Ref<GameObject> pointerDrag;            // the drag handler under the press
  Ref<GameObject> pointerCurrentRaycast;  // the object hit now
  Ref<GameObject> pointerPressRaycast;    // the object hit at the press
  std::vector<Ref<GameObject>> hovered;   // every object that got enter and no exit yet
  bool eligibleForClick = false;
  bool dragging = false;
  bool pressed = false;
  int clickCount = 0;
};

struct AxisEventData : BaseEventData {
  MoveDirection moveDir = MoveDirection::None;
};

struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData&) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData&) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData&) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData&) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData&) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData&) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData&) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData&) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData&) = 0;
};
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData&) = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData&) = 0;
};
struct IMoveHandler {
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData&) = 0;
};
struct ISubmitHandler {
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit(BaseEventData&) = 0;
};
struct ICancelHandler {
  virtual ~ICancelHandler() = default;
  virtual void OnCancel(BaseEventData&) = 0;
};
// Text typed while the object is selected (input fields).
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnBackspace() = 0;
};

// Every enabled component of `go` that implements H, in component order. The list's storage
// comes from the frame pool: events sent every frame (a stick's navigation) allocate nothing.
template <class H>
std::vector<H*, PoolAllocator<H*>> HandlersOn(GameObject* go) {
  std::vector<H*, PoolAllocator<H*>> out;
  if (!go || !go->IsAlive() || !go->activeInHierarchy()) return out;
  for (const auto& c : go->components())
    if (auto* h = dynamic_cast<H*>(c.get()); h && c->IsAlive() && c->enabled()) out.push_back(h);
  return out;
}
// Whether `go` has an enabled component that implements H.
template <class H>
bool HasHandler(GameObject* go) {
  if (!go || !go->IsAlive() || !go->activeInHierarchy()) return false;
  for (const auto& c : go->components())
    if (dynamic_cast<H*>(c.get()) && c->IsAlive() && c->enabled()) return true;
  return false;
}
// The nearest object at or above `go` with a handler H; null when none.
template <class H>
GameObject* HandlerObject(GameObject* go) {
  for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
    if (HasHandler<H>(t->gameObject())) return t->gameObject();
  return nullptr;
}
// Calls `f` on every H on `go`; returns whether there was one.
template <class H, class F>
bool Execute(GameObject* go, F&& f) {
  Ref<GameObject> keep(go);
  auto handlers = HandlersOn<H>(go);
  std::vector<Ref<Component>, PoolAllocator<Ref<Component>>> refs;
  for (H* h : handlers) refs.emplace_back(dynamic_cast<Component*>(h));
  for (size_t i = 0; i < handlers.size(); ++i)
    if (refs[i]) f(*handlers[i]);
  return !handlers.empty();
}
// Execute on the nearest handler object at or above `go`; returns that object.
template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* go, F&& f) {
  GameObject* target = HandlerObject<H>(go);
  if (target) Execute<H>(target, f);
  return target;
}

// The walk of the UI trees in draw order.
class UiTree {
 public:
  // Every active element of every active root canvas, in draw order.
  static std::vector<UiElement> Collect();
  // The same into `out` (cleared first), reusing its storage.
  static void Collect(std::vector<UiElement>& out);
};

struct UiRaycastHit {
  GameObject* go = nullptr;
  Graphic* graphic = nullptr;
};

class UiRaycast {
 public:
  // All hits at a screen point, topmost first.
  static std::vector<UiRaycastHit> RaycastAll(glm::vec2 screen);
  // The topmost hit's object, or null.
  static GameObject* Raycast(glm::vec2 screen);
};

class EventSystem : public Component {
 public:
  Ref<GameObject> firstSelectedGameObject;
  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;

  static EventSystem* current();

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* go);
  // Is the pointer's last position over a UI graphic that blocks ray casts?
  bool IsPointerOverGameObject(int pointerId = -1) const;
  // The data of a pointer (created on first use).
  PointerEventData& Pointer(int pointerId);
  const std::map<int, PointerEventData>& pointers() const { return pointers_; }

  // Input (UiInput forwards here).
  void ProcessDown(int pointerId, glm::vec2 pos);
  void ProcessMove(int pointerId, glm::vec2 pos);
  void ProcessUp(int pointerId, glm::vec2 pos);
  void ProcessCancel(int pointerId);
  void ProcessScroll(glm::vec2 pos, glm::vec2 delta);
  void ProcessNavigate(MoveDirection dir);
  void ProcessSubmit();
  void ProcessCancelAction();
  void ProcessText(const std::string& utf8);
  void ProcessBackspace();
  // Forgets every pointer, with exits and end-drags for what they were doing.
  void ReleaseAllPointers();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

 private:
  void UpdateHover(PointerEventData& p, GameObject* over);
  void ReleasePointer(PointerEventData& p, GameObject* over, bool cancelled);
  Ref<GameObject> selected_;
  bool selecting_ = false;
  std::map<int, PointerEventData> pointers_;
  // The keyboards' and gamepads' navigation, polled every frame (ui_navigation_input.h).
  std::shared_ptr<UiNavigationInput> navigation_;
};

// Pointer and action input for the UI (screen pixels, y down).
class UiInput {
 public:
  static constexpr int kMouse = -1;
  static constexpr int kMouseRight = -2;
  static constexpr int kMouseMiddle = -3;

  static void PointerDown(int pointerId, glm::vec2 pos);
  static void PointerMove(int pointerId, glm::vec2 pos);
  static void PointerUp(int pointerId, glm::vec2 pos);
  static void PointerCancel(int pointerId);
  // The mouse: a move moves every mouse button's pointer.
  static void MouseMove(glm::vec2 pos);
  static void MouseDown(PointerButton button, glm::vec2 pos);
  static void MouseUp(PointerButton button, glm::vec2 pos);
  static void Scroll(glm::vec2 pos, glm::vec2 delta);
  // A touch by phase: Began = down, Moved = move, Stationary = nothing, Ended = up,
  // Canceled = cancel (no click).
  static void Touch(int fingerId, TouchPhase phase, glm::vec2 pos);
  static void Navigate(MoveDirection dir);
  static void Submit();
  static void Cancel();
  static void TextInput(const std::string& utf8);
  static void Backspace();

  struct TouchInfo {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.f}, deltaPosition{0.f};
  };
  // Touches down now, in the order they began.
  static int TouchCount();
  static TouchInfo GetTouch(int index);
  static glm::vec2 MousePosition();
  static bool IsPointerOverUI(int pointerId = kMouse);
  // Marks every touch Stationary (the frame loop calls it once a frame, after Update).
  static void EndFrame();
  // Forgets all touches and the mouse position (tests).
  static void Reset();
};

}  // namespace engine
