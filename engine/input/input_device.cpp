/*
 * Holds a device's controls in one flat list, where a stick, dpad or 3-vector is followed directly
 * by its children and a name map leads to the indices. Set is the entry for writes: it clamps the
 * value, redirects or derives between parent and child, and leaves storing and press detection to
 * SetRaw. Reads come in two forms: Read gives the live value with latches applied, while the
 * by-path queries compare the snapshots that Sample took. An update has to call Sample before
 * ClearLatches, or a tap that ended between updates would be dropped unseen.
 */
#include "engine/input/input_device.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace detail {
void RaiseButtonPressed(const InputDevice* device);  // input.cpp
}

std::string ToLower(std::string_view text) {
  std::string s(text);
  // std::tolower is undefined for negative values, so each char goes through unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* DeviceKindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Keyboard:
      return "Keyboard";
    case DeviceKind::Mouse:
      return "Mouse";
    case DeviceKind::Gamepad:
      return "Gamepad";
    case DeviceKind::Joystick:
      return "Joystick";
    case DeviceKind::Touchscreen:
      return "Touchscreen";
    case DeviceKind::Accelerometer:
      return "Accelerometer";
  }
  return "Unknown";
}

InputDevice::InputDevice(int id, DeviceKind kind, std::string name) : id_(id), kind_(kind), name_(std::move(name)) {
  AddLayout(DeviceKindName(kind));
}

void InputDevice::AddLayout(std::string_view layout) {
  std::string l = ToLower(layout);
  // MatchesLayout compares exactly, so the text is lowered first; a layout already present is not
  // added twice.
  if (!MatchesLayout(l)) layouts_.push_back(std::move(l));
}

bool InputDevice::MatchesLayout(std::string_view lowerLayout) const {
  return std::find(layouts_.begin(), layouts_.end(), lowerLayout) != layouts_.end();
}

void InputDevice::SetEnabled(bool on) {
  if (enabled_ == on) return;
  if (!on) {
    // The snapshots are left alone, so a button that was held shows as released at the next
    // Sample.
    for (auto& c : controls_) {
      c.value = glm::vec3(0.f);
      c.latched = false;
    }
  }
  enabled_ = on;
}

int InputDevice::Add(std::string_view name, ControlKind kind, int dims, int parent) {
  InputControl c;
  c.name = ToLower(name);
  c.kind = kind;
  c.dims = dims;
  c.parent = parent;
  int index = static_cast<int>(controls_.size());
  // Filled in before c is moved from. A repeated name makes the map point to the newer control,
  // while the older one stays reachable by index.
  byName_[c.name] = index;
  controls_.push_back(std::move(c));
  return index;
}

int InputDevice::AddButton(std::string_view name) { return Add(name, ControlKind::Button, 1, -1); }
int InputDevice::AddAxis(std::string_view name) { return Add(name, ControlKind::Axis, 1, -1); }
int InputDevice::AddVector2(std::string_view name) { return Add(name, ControlKind::Vector2, 2, -1); }

void InputDevice::AddAlias(std::string_view alias, int index) { byName_[ToLower(alias)] = index; }

int InputDevice::AddStick(std::string_view name) {
  int s = Add(name, ControlKind::Stick, 2, -1);
  std::string base(name);
  // Must be set before the children are added, since the list size is then the index of the first
  // one. Set relies on the order that follows: x, y, left, right, up, down at offsets 0 to 5.
  controls_[static_cast<size_t>(s)].firstChild = static_cast<int>(controls_.size());
  Add(base + "/x", ControlKind::Axis, 1, s);
  Add(base + "/y", ControlKind::Axis, 1, s);
  for (const char* dir : {"/left", "/right", "/up", "/down"}) Add(base + dir, ControlKind::Button, 1, s);
  return s;
}

int InputDevice::AddDpad(std::string_view name) {
  int d = Add(name, ControlKind::Dpad, 2, -1);
  std::string base(name);
  controls_[static_cast<size_t>(d)].firstChild = static_cast<int>(controls_.size());
  for (const char* dir : {"/left", "/right", "/up", "/down"}) Add(base + dir, ControlKind::Button, 1, d);
  return d;
}

int InputDevice::AddVector3(std::string_view name) {
  int v = Add(name, ControlKind::Vector3, 3, -1);
  std::string base(name);
  controls_[static_cast<size_t>(v)].firstChild = static_cast<int>(controls_.size());
  for (const char* axis : {"/x", "/y", "/z"}) Add(base + axis, ControlKind::Axis, 1, v);
  return v;
}

int InputDevice::FindControl(std::string_view path) const {
  auto it = byName_.find(ToLower(path));
  return it == byName_.end() ? -1 : it->second;
}

// Stores a value without clamping, propagation or a range check, so callers pass a valid index.
// Only a crossing counts as a press: 0.3 to 0.6 latches a button, 0.6 to 0.9 does not.
void InputDevice::SetRaw(int index, glm::vec3 v) {
  InputControl& c = controls_[static_cast<size_t>(index)];
  bool wasDown = c.value.x >= 0.5f;
  c.value = v;
  if (c.IsButtonLike() && !wasDown && v.x >= 0.5f) {
    c.latched = true;
    // Stick directions are derived from the stick's motion, not pressed.
    bool stickDirection = c.parent >= 0 && controls_[static_cast<size_t>(c.parent)].kind == ControlKind::Stick;
    if (!stickDirection) detail::RaiseButtonPressed(this);
  }
}

void InputDevice::Set(int index, glm::vec3 v) {
  // Also drops the -1 that FindControl returns for an unknown path.
  if (!enabled_ || index < 0 || index >= static_cast<int>(controls_.size())) return;
  InputControl& c = controls_[static_cast<size_t>(index)];
  switch (c.kind) {
    case ControlKind::Button:
      v = glm::vec3(std::clamp(v.x, 0.f, 1.f), 0.f, 0.f);
      break;
    case ControlKind::Axis:
      v = glm::vec3(std::clamp(v.x, -1.f, 1.f), 0.f, 0.f);
      break;
    case ControlKind::Stick:
    case ControlKind::Dpad:
      v = glm::vec3(std::clamp(v.x, -1.f, 1.f), std::clamp(v.y, -1.f, 1.f), 0.f);
      break;
    case ControlKind::Vector2:
      v.z = 0.f;
      break;
    case ControlKind::Vector3:
      break;
  }
  // A dpad child button feeds its parent; a stick or a dpad set as a whole feeds its children;
  // a stick's axis child is written through its parent.
  if (c.parent >= 0) {
    InputControl& p = controls_[static_cast<size_t>(c.parent)];
    if (p.kind == ControlKind::Stick && c.kind == ControlKind::Axis) {
      glm::vec3 pv = p.value;
      (c.name.back() == 'x' ? pv.x : pv.y) = v.x;
      // Goes back through Set on the parent, which has no parent itself, so the whole stick is
      // clamped and its children rewritten. With the stick at (0.2, 0), writing -0.7 to x gives
      // (-0.7, 0), left 0.7 and right 0.
      Set(c.parent, pv);
      return;
    }
    if (p.kind == ControlKind::Vector3) {
      glm::vec3 pv = p.value;
      // Children are stored in x, y, z order, so the offset from the first child is the component.
      pv[index - p.firstChild] = v.x;
      Set(c.parent, pv);
      return;
    }
    if (p.kind == ControlKind::Stick) return;  // stick directions are derived only
    if (p.kind == ControlKind::Dpad) {
      SetRaw(index, v);
      int f = p.firstChild;  // left, right, up, down
      auto b = [&](int k) { return controls_[static_cast<size_t>(f + k)].value.x; };
      // Assigned directly instead of through Set, which would write the children back from the
      // vector. With left and right both held the vector is 0, and that would release them both.
      p.value = glm::vec3(b(1) - b(0), b(2) - b(3), 0.f);
      return;
    }
  }
  SetRaw(index, v);
  if (c.firstChild >= 0) {
    int f = c.firstChild;
    if (c.kind == ControlKind::Stick) {
      SetRaw(f + 0, glm::vec3(v.x, 0, 0));
      SetRaw(f + 1, glm::vec3(v.y, 0, 0));
      SetRaw(f + 2, glm::vec3(std::max(0.f, -v.x), 0, 0));
      SetRaw(f + 3, glm::vec3(std::max(0.f, v.x), 0, 0));
      SetRaw(f + 4, glm::vec3(std::max(0.f, v.y), 0, 0));
      SetRaw(f + 5, glm::vec3(std::max(0.f, -v.y), 0, 0));
    } else if (c.kind == ControlKind::Dpad) {
      // A dpad set as a whole turns its directions fully on or off: (-1, 0.4) presses left only,
      // and exactly 0.5 presses nothing.
      SetRaw(f + 0, glm::vec3(v.x < -0.5f ? 1.f : 0.f, 0, 0));
      SetRaw(f + 1, glm::vec3(v.x > 0.5f ? 1.f : 0.f, 0, 0));
      SetRaw(f + 2, glm::vec3(v.y > 0.5f ? 1.f : 0.f, 0, 0));
      SetRaw(f + 3, glm::vec3(v.y < -0.5f ? 1.f : 0.f, 0, 0));
    } else if (c.kind == ControlKind::Vector3) {
      for (int k = 0; k < 3; ++k) SetRaw(f + k, glm::vec3(v[k], 0, 0));
    }
  }
}

bool InputDevice::SetByName(std::string_view path, glm::vec3 value) {
  int i = FindControl(path);
  if (i < 0) return false;
  Set(i, value);
  return true;
}

glm::vec3 InputDevice::Read(int index) const {
  const InputControl& c = controls_[static_cast<size_t>(index)];
  if (!enabled_) return glm::vec3(0.f);
  // Covers a button that went down and is already up again; one still held returns its real value,
  // such as 0.8 for a trigger.
  if (c.latched && c.value.x < 0.5f) return glm::vec3(1.f, 0.f, 0.f);
  return c.value;
}

bool InputDevice::IsPressed(std::string_view path) const {
  int i = FindControl(path);
  // Only the first component is tested, so a control resting at -0.8 does not count as pressed.
  return i >= 0 && controls_[static_cast<size_t>(i)].sampled.x >= 0.5f;
}

bool InputDevice::WasPressedThisFrame(std::string_view path) const {
  int i = FindControl(path);
  if (i < 0) return false;
  auto& c = controls_[static_cast<size_t>(i)];
  return c.sampled.x >= 0.5f && c.sampledPrev.x < 0.5f;
}

bool InputDevice::WasReleasedThisFrame(std::string_view path) const {
  int i = FindControl(path);
  if (i < 0) return false;
  auto& c = controls_[static_cast<size_t>(i)];
  return c.sampled.x < 0.5f && c.sampledPrev.x >= 0.5f;
}

void InputDevice::Sample() {
  for (int i = 0; i < static_cast<int>(controls_.size()); ++i) {
    auto& c = controls_[static_cast<size_t>(i)];
    c.sampledPrev = c.sampled;
    // Read applies the latch: a key tapped between updates is sampled as 1 here, and as 0 at the
    // following update once the latch is cleared, giving one press and one release.
    c.sampled = Read(i);
  }
}

void InputDevice::ClearLatches() {
  for (auto& c : controls_) c.latched = false;
  // Written straight to the value, so it also works on a disabled device and raises no press.
  for (int i : perFrame_) controls_[static_cast<size_t>(i)].value = glm::vec3(0.f);
}

}  // namespace engine
