#pragma once
// Input devices and their controls.
//
// A device is one thing the player presses, moves or tilts: the keyboard, the mouse, a game
// controller (a pad SDL knows the layout of), a joystick (any other HID pad, read by its raw
// button, stick and hat numbers), the touchscreen or an accelerometer. A device has a kind, a
// product name and the layouts it answers to in binding paths ("<Gamepad>", "<XInputController>",
// "<HID::Some Product Name>"...); layouts and control names are matched without regard to case.
//
// Controls. A device is a flat list of named controls, each holding up to three numbers:
//   button   0..1 (keys, pad buttons, triggers); "pressed" at 0.5 or more;
//   axis     -1..1 (a single stick axis);
//   stick    a 2-vector with the derived children x, y, left, right, up, down (left = max(0, -x)...);
//            setting a stick sets its children;
//   dpad     a 2-vector derived from its four button children up, down, left, right;
//            setting a child button recomputes the 2-vector;
//   vector3  a 3-vector with children x, y, z (the accelerometer's acceleration, in g);
//   vector2  an unbounded 2-vector (pointer positions and deltas, in pixels).
// Path names join parent and child with "/": "leftStick/left", "dpad/up", "touch0/position".
//
// Presses between frames. When a button goes down and up again between two input updates, the
// press is latched: the next update still sees the button held once, so a quick tap is never
// lost. Any button going down (value crossing 0.5 from below; a stick's directions are motion,
// not presses) is reported through the input system's press stream with its device
// (Input::ButtonPressed).
//
// A disabled device keeps its controls at rest and reads as zero (sensors are off until some
// code enables them). Devices are owned by the input system; hold their id, not a pointer.
#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

enum class DeviceKind { Keyboard, Mouse, Gamepad, Joystick, Touchscreen, Accelerometer };
const char* DeviceKindName(DeviceKind kind);

enum class ControlKind { Button, Axis, Stick, Dpad, Vector3, Vector2 };

struct InputControl {
  std::string name;  // full path inside the device, lower case ("leftstick/left")
  ControlKind kind = ControlKind::Button;
  int dims = 1;                              // 1, 2 or 3 numbers in `value`
  glm::vec3 value{0.f};                      // live value
  glm::vec3 sampled{0.f}, sampledPrev{0.f};  // values at the last two input updates
  bool latched = false;                      // went down since the last update (see above)
  int parent = -1;                           // stick or dpad this control derives from / feeds
  int firstChild = -1;                       // first of the derived children (sticks, dpads, 3-vectors)
  // A button-like control: keys, buttons, triggers, stick and dpad directions.
  bool IsButtonLike() const { return kind == ControlKind::Button; }
};

class InputDevice {
 public:
  InputDevice(int id, DeviceKind kind, std::string name);

  int id() const { return id_; }
  DeviceKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  bool enabled() const { return enabled_; }
  // Sets the enabled flag; disabling puts every control at rest.
  void SetEnabled(bool on);

  // Layouts (lower case, without angle brackets) this device answers to. The kind's own layout
  // ("keyboard", "gamepad"...) is always one of them.
  const std::vector<std::string>& layouts() const { return layouts_; }
  void AddLayout(std::string_view layout);
  bool MatchesLayout(std::string_view lowerLayout) const;

  // Building the control list (done once when the device is made).
  int AddButton(std::string_view name);
  int AddAxis(std::string_view name);
  int AddStick(std::string_view name);
  int AddDpad(std::string_view name);
  int AddVector3(std::string_view name);
  int AddVector2(std::string_view name);
  // A second name for an existing control ("button1" for a joystick's "trigger").
  void AddAlias(std::string_view alias, int index);

  // Index of a control by its path (case-insensitive), or -1.
  int FindControl(std::string_view path) const;
  const InputControl& control(int index) const { return controls_[static_cast<size_t>(index)]; }
  size_t controlCount() const { return controls_.size(); }

  // Writes a control's live value (clamped to its range) and updates the derived controls.
  // Ignored while the device is disabled. Unknown names are ignored (SetByName returns false).
  void Set(int index, glm::vec3 value);
  bool SetByName(std::string_view path, glm::vec3 value);

  // The value an action reads now: the live value, or 1 for a latched button.
  glm::vec3 Read(int index) const;

  // Device-level reads of the last input update.
  bool IsPressed(std::string_view path) const;
  bool WasPressedThisFrame(std::string_view path) const;
  bool WasReleasedThisFrame(std::string_view path) const;

  // Called by the input update: sampled := live, latches cleared, per-frame deltas zeroed.
  void Sample();
  void ClearLatches();
  // Marks a control whose value is zeroed after every update (mouse delta and scroll).
  void MarkPerFrame(int index) { perFrame_.push_back(index); }

 private:
  int Add(std::string_view name, ControlKind kind, int dims, int parent);
  void SetRaw(int index, glm::vec3 value);

  int id_;
  DeviceKind kind_;
  std::string name_;
  bool enabled_ = true;
  std::vector<std::string> layouts_;
  std::vector<InputControl> controls_;
  std::unordered_map<std::string, int> byName_;
  std::vector<int> perFrame_;
};

std::string ToLower(std::string_view text);

}  // namespace engine
