/*
 * Folds the state of all enabled keyboards and gamepads into one reading per poll, then turns it
 * into navigate, submit and cancel calls on the event system. The held direction, the next repeat
 * time and the last selection carry over between polls.
 */
#include "engine/ui/ui_navigation_input.h"

#include <cmath>

#include "engine/input/input.h"

namespace engine {

namespace {

struct Reading {
  MoveDirection dir = MoveDirection::None;
  bool tab = false, shift = false, submit = false, cancel = false;
};

// Checks in a fixed order, so up with right held gives Up.
MoveDirection HeldDirection(const InputDevice& d, const char* up, const char* down, const char* left,
                            const char* right) {
  if (d.IsPressed(up)) return MoveDirection::Up;
  if (d.IsPressed(down)) return MoveDirection::Down;
  if (d.IsPressed(left)) return MoveDirection::Left;
  if (d.IsPressed(right)) return MoveDirection::Right;
  return MoveDirection::None;
}

// The larger axis decides: (0.6, -0.7) gives Down. An exact tie counts as vertical.
MoveDirection StickDirection(const InputDevice& d) {
  const int stick = d.FindControl("leftStick");
  if (stick < 0) return MoveDirection::None;
  const glm::vec3 v = d.Read(stick);
  if (std::abs(v.x) < 0.5f && std::abs(v.y) < 0.5f) return MoveDirection::None;
  if (std::abs(v.x) > std::abs(v.y)) return v.x > 0.f ? MoveDirection::Right : MoveDirection::Left;
  return v.y > 0.f ? MoveDirection::Up : MoveDirection::Down;
}

Reading Read() {
  Reading r;
  for (const auto& device : Input::Devices()) {
    const InputDevice& d = *device;
    if (!d.enabled()) continue;
    MoveDirection dir = MoveDirection::None;
    if (d.kind() == DeviceKind::Keyboard) {
      dir = HeldDirection(d, "upArrow", "downArrow", "leftArrow", "rightArrow");
      r.tab = r.tab || d.WasPressedThisFrame("tab");
      r.shift = r.shift || d.IsPressed("leftShift") || d.IsPressed("rightShift");
      r.submit = r.submit || d.WasPressedThisFrame("enter") || d.WasPressedThisFrame("numpadEnter") ||
                 d.WasPressedThisFrame("space");
      r.cancel = r.cancel || d.WasPressedThisFrame("escape");
    } else if (d.kind() == DeviceKind::Gamepad) {
      dir = HeldDirection(d, "dpad/up", "dpad/down", "dpad/left", "dpad/right");
      if (dir == MoveDirection::None) dir = StickDirection(d);
      r.submit = r.submit || d.WasPressedThisFrame("buttonSouth");
      r.cancel = r.cancel || d.WasPressedThisFrame("buttonEast") || d.WasPressedThisFrame("select");
    }
    // The first device with a direction wins, while button presses from all devices are combined.
    if (r.dir == MoveDirection::None) r.dir = dir;
  }
  return r;
}

}  // namespace

// A direction held from 10.0 moves then, at about 10.45, and about every 0.12 after that. Repeats
// are timed from the current poll, so a slow frame causes one move, not a burst.
void UiNavigationInput::Poll(EventSystem& events, double now) {
  const Reading r = Read();
  if (r.dir == MoveDirection::None) {
    held_ = MoveDirection::None;
  } else if (r.dir != held_) {
    held_ = r.dir;
    nextRepeat_ = now + kRepeatDelay;
    events.ProcessNavigate(r.dir);
  } else if (now >= nextRepeat_) {
    nextRepeat_ = now + kRepeatInterval;
    events.ProcessNavigate(r.dir);
  }
  if (r.tab) {
    GameObject* before = events.currentSelectedGameObject();
    events.ProcessNavigate(r.shift ? MoveDirection::Up : MoveDirection::Down);
    // An unchanged selection means nothing lay that way vertically, so the horizontal neighbour is
    // tried.
    if (before && events.currentSelectedGameObject() == before)
      events.ProcessNavigate(r.shift ? MoveDirection::Left : MoveDirection::Right);
  }
  // Taken after navigation, so a move and a submit in the same poll don't press the newly selected
  // object.
  const bool settled = seen_.get() == events.currentSelectedGameObject();
  if (settled && r.submit) events.ProcessSubmit();
  if (settled && r.cancel) events.ProcessCancelAction();
  seen_ = events.currentSelectedGameObject();
}

}  // namespace engine
