#pragma once
// Scripted devices: input driven from code, for headless runs and tests.
//
// A ScriptedDevice adds an ordinary device of any kind to the input system (the same controls
// as the real one, see input.h) and writes its controls by path. It behaves exactly like a
// device fed by SDL: presses reach the press stream at once, actions see the new state at the
// next input update (Input::BeginFrame), a quick press and release before that update still
// counts as one press, and a scripted accelerometer is disabled until someone enables it (a
// write to a disabled device is ignored, as a sensor that is off reports nothing).
//
// The object is a light handle (the device's id); copying it is fine. Writing to a device that
// was removed, or to a control the device does not have, logs a warning and does nothing.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "engine/input/input_device.h"

namespace engine {

class ScriptedDevice {
 public:
  // Adds a device; `extraLayouts` are further layouts it answers to ("XInputController").
  static ScriptedDevice Add(DeviceKind kind, const std::string& name = "",
                            const std::vector<std::string>& extraLayouts = {});
  static ScriptedDevice Keyboard() { return Add(DeviceKind::Keyboard, "Scripted keyboard"); }
  static ScriptedDevice Mouse() { return Add(DeviceKind::Mouse, "Scripted mouse"); }
  static ScriptedDevice Gamepad(const std::vector<std::string>& extraLayouts = {}) {
    return Add(DeviceKind::Gamepad, "Scripted gamepad", extraLayouts);
  }
  // A joystick that answers to "<HID::product>" paths.
  static ScriptedDevice HidJoystick(const std::string& product) {
    return Add(DeviceKind::Joystick, product, {"HID::" + product});
  }
  static ScriptedDevice Touchscreen() { return Add(DeviceKind::Touchscreen, "Scripted touchscreen"); }
  static ScriptedDevice Accelerometer() { return Add(DeviceKind::Accelerometer, "Scripted accelerometer"); }

  ScriptedDevice() = default;
  explicit ScriptedDevice(int deviceId) : id_(deviceId) {}
  int id() const { return id_; }
  // The device, or null once removed.
  InputDevice* device() const;

  void Press(const std::string& path) { Set(path, 1.f); }
  void Release(const std::string& path) { Set(path, 0.f); }
  // Buttons and axes.
  void Set(const std::string& path, float value) { SetVector3(path, glm::vec3(value, 0.f, 0.f)); }
  // Sticks, dpads, pointer positions.
  void SetVector(const std::string& path, glm::vec2 value) { SetVector3(path, glm::vec3(value, 0.f)); }
  void SetVector3(const std::string& path, glm::vec3 value);
  // A finger in slot 0..9: down at `position` (pixels), moved while down, up.
  void Touch(int slot, glm::vec2 position, bool down);

  void Remove();

 private:
  int id_ = 0;
};

}  // namespace engine
