#pragma once
// The input system: the devices that are plugged in, the once-per-frame input update and the
// intake of SDL's events.
//
// Devices. Input owns every device (input_device.h) and gives each a new id when it is added;
// ids are never reused. In window mode StartSdlDevices adds the keyboard and the mouse, opens
// SDL's game-controller, joystick and sensor subsystems and then follows SDL's hot-plug events:
// a pad SDL has a mapping for becomes a Gamepad (with "XInputController" or "DualShockGamepad"
// as extra layouts when SDL knows it as one of those), any other joystick becomes a Joystick
// with the extra layout "HID::<product name>", and an accelerometer sensor becomes an
// Accelerometer, disabled until enabled. The touchscreen appears with the first finger. Headless
// runs and tests never open SDL devices: they add scripted devices (scripted_device.h).
//
// The frame. The caller feeds SDL events through HandleSdlEvent as they arrive and calls
// BeginFrame once per frame before the game's Update. BeginFrame samples every device and then
// updates every enabled action (input_action.h); between two BeginFrames, reads of actions and
// of devices' pressed-this-frame state return what that update saw.
//
// The press stream. ButtonPressed is raised, with the device, whenever a button-like control of
// an enabled device goes down, at the moment the change arrives (inside HandleSdlEvent or a
// scripted press), on the main thread.
//
// Everything here belongs to the main thread.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/input/input_device.h"

namespace engine {

class InputActionAsset;

class Input {
 public:
  // Adds a device; the returned pointer stays valid until the device is removed.
  static InputDevice* AddDevice(DeviceKind kind, const std::string& name);
  static void RemoveDevice(int deviceId);
  static InputDevice* FindDevice(int deviceId);
  static const std::vector<std::unique_ptr<InputDevice>>& Devices();
  // Raised after a device was added, and before one is removed.
  static Event<InputDevice*>& DeviceAdded();
  static Event<InputDevice*>& DeviceRemoved();
  // Grows on every add and remove (bindings re-resolve their controls when it changes).
  static uint64_t DeviceGeneration();

  // The most recently added device of a kind that is still present, or null.
  static InputDevice* Current(DeviceKind kind);
  static InputDevice* CurrentAccelerometer() { return Current(DeviceKind::Accelerometer); }
  static void EnableDevice(InputDevice* device);
  static void DisableDevice(InputDevice* device);

  // Any button-like control of any device going down (see above).
  static Event<const InputDevice*>& ButtonPressed();

  // The input update (see above): once per frame, before Update.
  static void BeginFrame();
  static uint64_t UpdateCount();

  // Window mode only: opens SDL's controller, joystick and sensor subsystems and adds the
  // keyboard and the mouse. Returns false (logged) when SDL refuses; the keyboard and mouse work
  // anyway. StopSdlDevices closes everything it opened; both may be called repeatedly.
  static bool StartSdlDevices();
  static void StopSdlDevices();
  // Keys, mouse, touch, controller and joystick events, hot-plug, sensor updates. Others are
  // ignored. Events for devices that were never added (headless) are ignored too.
  static void HandleSdlEvent(const SDL_Event& event);
  // The name of a keyboard key as binding paths spell it ("w", "space", "upArrow"), or empty.
  static const char* KeyName(SDL_Scancode scancode);

  // Removes every device and forgets all state (tests, shutdown).
  static void Reset();

  // Action assets register themselves so BeginFrame can update them.
  static void RegisterAsset(InputActionAsset* asset);
  static void UnregisterAsset(InputActionAsset* asset);
};

}  // namespace engine
