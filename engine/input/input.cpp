/*
 * Turns SDL events into control values on a list of input devices and feeds these to the
 * registered action assets. HandleSdlEvent writes to the devices between frames; BeginFrame then
 * samples them, updates the assets and clears the latches, in that order. One static State owns
 * the devices and the open SDL handles, and its maps lead from SDL's ids to device ids. Adding or
 * removing a device raises an event and moves a generation counter on. Pads plugged in later are
 * opened only between StartSdlDevices and StopSdlDevices.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/input/input_action.h"

namespace engine {

namespace {

// One open SDL pad. Just one of the two handles is set, by the function that opened it, and
// ClosePad closes that one. The device is kept by id, since it may be removed on its own.
struct SdlPad {
  int deviceId = 0;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  // Last raw value of each axis, by SDL axis number. SDL reports one axis per event, but a stick
  // needs both halves.
  float axes[6] = {0, 0, 0, 0, 0, 0};
};

struct State {
  // Held by pointer so that a device stays at its address when the list grows.
  std::vector<std::unique_ptr<InputDevice>> devices;
  // Not owned: an asset must be unregistered before it is destroyed, as BeginFrame calls through
  // these pointers.
  std::vector<InputActionAsset*> assets;
  std::vector<InputActionAsset*> walk;  // BeginFrame's copy of `assets`, reused every frame
  // Not set back by Reset, so an old id cannot find a newer device.
  int nextId = 1;
  uint64_t generation = 1;  // never goes back: bindings compare against it
  uint64_t updates = 0;
  bool sdlStarted = false;
  uint32_t sdlSubsystems = 0;
  std::map<SDL_JoystickID, SdlPad> controllers;  // by SDL instance id
  std::map<SDL_JoystickID, SdlPad> joysticks;
  std::map<SDL_SensorID, std::pair<int, SDL_Sensor*>> sensors;
  std::map<SDL_FingerID, int> fingers;  // finger -> touch slot
};

State& S() {
  static State s;
  return s;
}

Event<InputDevice*>& AddedEvent() {
  static Event<InputDevice*> e;
  return e;
}
Event<InputDevice*>& RemovedEvent() {
  static Event<InputDevice*> e;
  return e;
}
Event<const InputDevice*>& PressedEvent() {
  static Event<const InputDevice*> e;
  return e;
}

constexpr int kTouchSlots = 10;
constexpr int kJoystickButtons = 32;

// Gives a new device its controls. The event code writes to them by name, so a name changed here
// must also change in HandleSdlEvent, HandleFinger, ControllerButtonName or KeyName.
void BuildControls(InputDevice& d) {
  switch (d.kind()) {
    case DeviceKind::Keyboard:
      for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        // KeyName is the one list of keys; a scancode it gives no name gets no control.
        const char* n = Input::KeyName(static_cast<SDL_Scancode>(sc));
        if (n && *n) d.AddButton(n);
      }
      break;
    case DeviceKind::Mouse: {
      for (const char* b : {"leftButton", "rightButton", "middleButton", "backButton", "forwardButton"}) d.AddButton(b);
      d.AddVector2("position");
      // delta and scroll add up the events of a frame, unlike position, which is overwritten.
      d.MarkPerFrame(d.AddVector2("delta"));
      d.MarkPerFrame(d.AddVector2("scroll"));
      break;
    }
    case DeviceKind::Gamepad:
      for (const char* b : {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder",
                            "leftTrigger", "rightTrigger", "start", "select", "leftStickPress", "rightStickPress"})
        d.AddButton(b);
      d.AddStick("leftStick");
      d.AddStick("rightStick");
      d.AddDpad("dpad");
      break;
    case DeviceKind::Joystick: {
      int trigger = d.AddButton("trigger");
      d.AddAlias("button1", trigger);
      for (int i = 2; i <= kJoystickButtons; ++i) d.AddButton("button" + std::to_string(i));
      d.AddStick("stick");
      d.AddDpad("hat");
      break;
    }
    case DeviceKind::Touchscreen:
      for (int i = 0; i < kTouchSlots; ++i) {
        std::string t = "touch" + std::to_string(i);
        d.AddButton(t + "/press");
        d.AddVector2(t + "/position");
      }
      // The short names follow slot 0, not the finger that has been down longest: when the finger
      // in slot 0 lifts, one in slot 1 stays there.
      d.AddAlias("press", d.FindControl("touch0/press"));
      d.AddAlias("position", d.FindControl("touch0/position"));
      d.AddAlias("primaryTouch/press", d.FindControl("touch0/press"));
      d.AddAlias("primaryTouch/position", d.FindControl("touch0/position"));
      break;
    case DeviceKind::Accelerometer:
      d.AddVector3("acceleration");
      d.SetEnabled(false);  // sensors report only once enabled
      break;
  }
}

// SDL's stick range to -1..1 with a radial dead zone (rest noise reads as 0, the rim as 1).
glm::vec2 StickValue(float rawX, float rawY) {
  glm::vec2 v(rawX / 32767.f, -rawY / 32767.f);  // SDL's y grows downwards
  float m = glm::length(v);
  constexpr float kMin = 0.125f, kMax = 0.925f;
  // The dead zone is measured on the length of the vector, not per axis, so the direction is kept.
  // A push of 0.525 to the right gives (0.525 - 0.125) / 0.8 = 0.5.
  if (m < kMin) return glm::vec2(0.f);
  float scaled = std::min(1.f, (m - kMin) / (kMax - kMin));
  // m is at least 0.125 here, so the division is defined; a corner push longer than 1 also ends up
  // at length 1.
  return v * (scaled / m);
}

// Null stands for a button with no control here, and the caller skips it. The directional pad is
// written one direction at a time, through the children of dpad.
const char* ControllerButtonName(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "buttonSouth";
    case SDL_CONTROLLER_BUTTON_B:
      return "buttonEast";
    case SDL_CONTROLLER_BUTTON_X:
      return "buttonWest";
    case SDL_CONTROLLER_BUTTON_Y:
      return "buttonNorth";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "select";
    case SDL_CONTROLLER_BUTTON_START:
      return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return "leftStickPress";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return "rightStickPress";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "leftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "rightShoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "dpad/up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "dpad/down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "dpad/left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "dpad/right";
    default:
      return nullptr;
  }
}

// joystickIndex is only the pad's current place in SDL's device list. Everything after the open is
// keyed by the instance id, which stays with the pad while it is connected.
void OpenController(int joystickIndex) {
  auto& s = S();
  SDL_GameController* gc = SDL_GameControllerOpen(joystickIndex);
  if (!gc) {
    Log::Warning("[INPUT] could not open game controller {0}: {1}", joystickIndex, SDL_GetError());
    return;
  }
  SDL_JoystickID iid = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  if (s.controllers.count(iid)) {
    // SDL counts opens of the same pad, so this gives back the second one and leaves the first
    // handle working.
    SDL_GameControllerClose(gc);  // already open (SDL reports pads present at start-up again)
    return;
  }
  const char* name = SDL_GameControllerName(gc);
  InputDevice* d = Input::AddDevice(DeviceKind::Gamepad, name ? name : "Game controller");
  switch (SDL_GameControllerGetType(gc)) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
      d->AddLayout("XInputController");
      break;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
      d->AddLayout("DualShockGamepad");
      break;
    default:
      break;
  }
  SdlPad pad;
  pad.deviceId = d->id();
  pad.controller = gc;
  s.controllers[iid] = pad;
  Log::Info("[INPUT] game controller connected: {0}", d->name());
}

// SDL also announces game controllers as joysticks, and without the first check such a pad would
// become two devices.
void OpenJoystick(int joystickIndex) {
  auto& s = S();
  if (SDL_IsGameController(joystickIndex)) return;  // handled as a game controller
  SDL_Joystick* js = SDL_JoystickOpen(joystickIndex);
  if (!js) {
    Log::Warning("[INPUT] could not open joystick {0}: {1}", joystickIndex, SDL_GetError());
    return;
  }
  SDL_JoystickID iid = SDL_JoystickInstanceID(js);
  if (s.joysticks.count(iid)) {
    SDL_JoystickClose(js);
    return;
  }
  const char* name = SDL_JoystickName(js);
  std::string product = name ? name : "Joystick";
  InputDevice* d = Input::AddDevice(DeviceKind::Joystick, product);
  d->AddLayout("HID::" + product);
  SdlPad pad;
  pad.deviceId = d->id();
  pad.joystick = js;
  s.joysticks[iid] = pad;
  Log::Info("[INPUT] joystick connected: {0}", product);
}

// An unknown id is ignored, which matters since SDL reports the removal of a game controller as a
// joystick removal too. iid is taken by value because StopSdlDevices passes the key of the entry
// erased here.
void ClosePad(std::map<SDL_JoystickID, SdlPad>& pads, SDL_JoystickID iid) {
  auto it = pads.find(iid);
  if (it == pads.end()) return;
  if (it->second.controller) SDL_GameControllerClose(it->second.controller);
  if (it->second.joystick) SDL_JoystickClose(it->second.joystick);
  // Copied before the erase makes the iterator invalid. The entry goes before the device, so
  // nothing run by the removal event can reach the closed handle through the map.
  int id = it->second.deviceId;
  pads.erase(it);
  Input::RemoveDevice(id);
}

// padOut is written just when the pad is known, so a returned device means it is set. Null may
// also mean that the device was removed while the pad stayed open.
InputDevice* PadDevice(std::map<SDL_JoystickID, SdlPad>& pads, SDL_JoystickID iid, SdlPad** padOut = nullptr) {
  auto it = pads.find(iid);
  if (it == pads.end()) return nullptr;
  if (padOut) *padOut = &it->second;
  return Input::FindDevice(it->second.deviceId);
}

InputDevice* TouchDevice() {
  if (InputDevice* d = Input::Current(DeviceKind::Touchscreen)) return d;
  return Input::AddDevice(DeviceKind::Touchscreen, "Touchscreen");
}

// A finger keeps one slot from down to up. Motion has both flags false and counts as pressed;
// motion or up from a finger without a slot, such as the eleventh, is dropped.
void HandleFinger(const SDL_TouchFingerEvent& f, bool down, bool up) {
  auto& s = S();
  InputDevice* d = TouchDevice();
  int slot = -1;
  auto it = s.fingers.find(f.fingerId);
  if (it != s.fingers.end()) {
    slot = it->second;
  } else if (down) {
    // Takes the lowest free slot: with fingers in 0 and 1, lifting the first lets the next finger
    // have 0 while the other stays in 1.
    for (int i = 0; i < kTouchSlots && slot < 0; ++i) {
      bool used = false;
      for (auto& [fid, sl] : s.fingers) used = used || sl == i;
      if (!used) slot = i;
    }
    if (slot < 0) return;  // more fingers than slots
    s.fingers[f.fingerId] = slot;
  } else {
    return;
  }
  // Touch coordinates are 0..1 over the window; positions are in window pixels.
  float w = 1.f, h = 1.f;
  // Without a window, or with an empty one, the factors stay 1 and positions remain in 0..1.
  if (SDL_Window* win = SDL_GetWindowFromID(f.windowID)) {
    int iw = 0, ih = 0;
    SDL_GetWindowSize(win, &iw, &ih);
    if (iw > 0 && ih > 0) {
      w = static_cast<float>(iw);
      h = static_cast<float>(ih);
    }
  }
  std::string t = "touch" + std::to_string(slot);
  // Position goes before press, so the slot's old position is already replaced when the press is
  // written.
  d->SetByName(t + "/position", glm::vec3(f.x * w, f.y * h, 0.f));
  d->SetByName(t + "/press", glm::vec3(up ? 0.f : 1.f, 0, 0));
  if (up) s.fingers.erase(f.fingerId);
}

}  // namespace

namespace detail {
void RaiseButtonPressed(const InputDevice* device) { PressedEvent().Raise(device); }
}  // namespace detail

// The controls are built and the generation is moved on before the event, so handlers get a
// complete device that is already in the list.
InputDevice* Input::AddDevice(DeviceKind kind, const std::string& name) {
  auto& s = S();
  auto d = std::make_unique<InputDevice>(s.nextId++, kind, name);
  BuildControls(*d);
  InputDevice* raw = d.get();
  s.devices.push_back(std::move(d));
  ++s.generation;
  AddedEvent().Raise(raw);
  return raw;
}

void Input::RemoveDevice(int deviceId) {
  auto& s = S();
  auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](auto& d) { return d->id() == deviceId; });
  if (it == s.devices.end()) return;
  // Raised while the device is still listed and alive, so handlers can read it; the erase below
  // destroys it.
  RemovedEvent().Raise(it->get());
  // The handler may have changed the list: find the device again.
  it = std::find_if(s.devices.begin(), s.devices.end(), [&](auto& d) { return d->id() == deviceId; });
  if (it == s.devices.end()) return;
  s.devices.erase(it);
  ++s.generation;
}

InputDevice* Input::FindDevice(int deviceId) {
  for (auto& d : S().devices)
    if (d->id() == deviceId) return d.get();
  return nullptr;
}

const std::vector<std::unique_ptr<InputDevice>>& Input::Devices() { return S().devices; }
Event<InputDevice*>& Input::DeviceAdded() { return AddedEvent(); }
Event<InputDevice*>& Input::DeviceRemoved() { return RemovedEvent(); }
// Goes up by one on every add and remove. A changed value means that saved device pointers may be
// stale.
uint64_t Input::DeviceGeneration() { return S().generation; }

InputDevice* Input::Current(DeviceKind kind) {
  auto& devices = S().devices;
  // Searched from the back, so the device added last wins; when it is removed, the one before it
  // takes over.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    if ((*it)->kind() == kind) return it->get();
  return nullptr;
}

void Input::EnableDevice(InputDevice* device) {
  if (!device) return;
  device->SetEnabled(true);
}

void Input::DisableDevice(InputDevice* device) {
  if (device) device->SetEnabled(false);
}

Event<const InputDevice*>& Input::ButtonPressed() { return PressedEvent(); }

// All devices are sampled before the first asset updates, and latches are cleared after the last,
// so one asset cannot use up input before another has seen it. Must not be called from an action's
// handler, since it would refill the list being walked.
void Input::BeginFrame() {
  auto& s = S();
  ++s.updates;
  for (auto& d : s.devices) d->Sample();
  // An action's handler may create or destroy an asset: walk a copy, skip the ones gone.
  s.walk.assign(s.assets.begin(), s.assets.end());
  for (auto* a : s.walk) {
    // Compares the pointer and does not follow it, as the asset may be gone. One registered during
    // the walk waits for the next frame.
    if (std::find(s.assets.begin(), s.assets.end(), a) != s.assets.end()) a->Update();
  }
  for (auto& d : s.devices) d->ClearLatches();
}

uint64_t Input::UpdateCount() { return S().updates; }

// A repeated call does nothing and returns true. False means that a subsystem did not start; the
// devices of the other are still opened.
bool Input::StartSdlDevices() {
  auto& s = S();
  if (s.sdlStarted) return true;
  s.sdlStarted = true;
  // StopSdlDevices leaves keyboard and mouse in place, so a restart must not add them again.
  if (!Current(DeviceKind::Keyboard)) AddDevice(DeviceKind::Keyboard, "Keyboard");
  if (!Current(DeviceKind::Mouse)) AddDevice(DeviceKind::Mouse, "Mouse");
  bool ok = true;
  for (Uint32 sub : {Uint32(SDL_INIT_GAMECONTROLLER), Uint32(SDL_INIT_SENSOR)}) {
    // Each subsystem is started alone, so a platform with no sensors still gets its pads.
    if (SDL_InitSubSystem(sub) == 0) {
      s.sdlSubsystems |= sub;
    } else {
      Log::Warning("[INPUT] SDL input subsystem {0} unavailable: {1}", sub, SDL_GetError());
      ok = false;
    }
  }
  SDL_GameControllerEventState(SDL_ENABLE);
  SDL_JoystickEventState(SDL_ENABLE);
  // Pads present now also arrive as added events; opening twice is guarded.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i))
      OpenController(i);
    else
      OpenJoystick(i);
  }
  if (s.sdlSubsystems & SDL_INIT_SENSOR) {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
      SDL_Sensor* sensor = SDL_SensorOpen(i);
      if (!sensor) continue;
      const char* name = SDL_SensorGetName(sensor);
      InputDevice* d = AddDevice(DeviceKind::Accelerometer, name ? name : "Accelerometer");
      s.sensors[SDL_SensorGetInstanceID(sensor)] = {d->id(), sensor};
      Log::Info("[INPUT] accelerometer found: {0}", d->name());
    }
  }
  return ok;
}

// Handles are closed before their subsystem quits. ClosePad erases the entry it is given, so the
// loops over the pad maps take the first one until none is left.
void Input::StopSdlDevices() {
  auto& s = S();
  if (!s.sdlStarted) return;
  while (!s.controllers.empty()) ClosePad(s.controllers, s.controllers.begin()->first);
  while (!s.joysticks.empty()) ClosePad(s.joysticks, s.joysticks.begin()->first);
  for (auto& [sid, entry] : s.sensors) {
    SDL_SensorClose(entry.second);
    RemoveDevice(entry.first);
  }
  s.sensors.clear();
  s.fingers.clear();
  if (s.sdlSubsystems) SDL_QuitSubSystem(s.sdlSubsystems);
  s.sdlSubsystems = 0;
  s.sdlStarted = false;
}

// Writes one SDL event into the device it belongs to, where the value waits for BeginFrame. Events
// for unknown pads and sensors are dropped.
void Input::HandleSdlEvent(const SDL_Event& e) {
  auto& s = S();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      InputDevice* kb = Current(DeviceKind::Keyboard);
      const char* n = KeyName(e.key.keysym.scancode);
      if (kb && n && *n) kb->SetByName(n, glm::vec3(e.type == SDL_KEYDOWN ? 1.f : 0.f, 0, 0));
      break;
    }
    case SDL_MOUSEMOTION: {
      InputDevice* m = Current(DeviceKind::Mouse);
      // SDL also turns touches into mouse events; HandleFinger already takes the touches
      // themselves.
      if (!m || e.motion.which == SDL_TOUCH_MOUSEID) break;
      m->SetByName("position", glm::vec3(float(e.motion.x), float(e.motion.y), 0));
      int di = m->FindControl("delta");
      // Added to, not overwritten, as several motions may come within a frame: xrel 3 and then 4
      // leave 7.
      m->Set(di, m->control(di).value + glm::vec3(float(e.motion.xrel), float(e.motion.yrel), 0));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      InputDevice* m = Current(DeviceKind::Mouse);
      if (!m || e.button.which == SDL_TOUCH_MOUSEID) break;
      const char* n = nullptr;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          n = "leftButton";
          break;
        case SDL_BUTTON_RIGHT:
          n = "rightButton";
          break;
        case SDL_BUTTON_MIDDLE:
          n = "middleButton";
          break;
        case SDL_BUTTON_X1:
          n = "backButton";
          break;
        case SDL_BUTTON_X2:
          n = "forwardButton";
          break;
        default:
          break;
      }
      if (n) m->SetByName(n, glm::vec3(e.type == SDL_MOUSEBUTTONDOWN ? 1.f : 0.f, 0, 0));
      break;
    }
    case SDL_MOUSEWHEEL: {
      InputDevice* m = Current(DeviceKind::Mouse);
      if (!m || e.wheel.which == SDL_TOUCH_MOUSEID) break;
      int si = m->FindControl("scroll");
      m->Set(si, m->control(si).value + glm::vec3(float(e.wheel.x), float(e.wheel.y), 0));
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For an added pad, which is the device index; for a removed one, it is the instance id.
      if (s.sdlStarted) OpenController(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      ClosePad(s.controllers, e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      InputDevice* d = PadDevice(s.controllers, e.cbutton.which);
      const char* n = ControllerButtonName(e.cbutton.button);
      if (d && n) d->SetByName(n, glm::vec3(e.type == SDL_CONTROLLERBUTTONDOWN ? 1.f : 0.f, 0, 0));
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      SdlPad* pad = nullptr;
      InputDevice* d = PadDevice(s.controllers, e.caxis.which, &pad);
      if (!d || e.caxis.axis >= 6) break;
      pad->axes[e.caxis.axis] = float(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY:
          // Either axis recomputes the whole stick from the stored pair, since the dead zone needs
          // both.
          d->SetByName("leftStick", glm::vec3(StickValue(pad->axes[0], pad->axes[1]), 0));
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY:
          d->SetByName("rightStick", glm::vec3(StickValue(pad->axes[2], pad->axes[3]), 0));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          // Only the positive half counts: 0 stays 0 and 32767 gives 1, with no dead zone.
          d->SetByName("leftTrigger", glm::vec3(std::max(0.f, float(e.caxis.value) / 32767.f), 0, 0));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          d->SetByName("rightTrigger", glm::vec3(std::max(0.f, float(e.caxis.value) / 32767.f), 0, 0));
          break;
        default:
          break;
      }
      break;
    }
    case SDL_JOYDEVICEADDED:
      if (s.sdlStarted) OpenJoystick(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      ClosePad(s.joysticks, e.jdevice.which);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      InputDevice* d = PadDevice(s.joysticks, e.jbutton.which);
      if (!d || e.jbutton.button >= kJoystickButtons) break;
      // HID buttons count from 1; the first is the trigger.
      std::string n = e.jbutton.button == 0 ? "trigger" : "button" + std::to_string(e.jbutton.button + 1);
      d->SetByName(n, glm::vec3(e.type == SDL_JOYBUTTONDOWN ? 1.f : 0.f, 0, 0));
      break;
    }
    case SDL_JOYAXISMOTION: {
      SdlPad* pad = nullptr;
      InputDevice* d = PadDevice(s.joysticks, e.jaxis.which, &pad);
      // The first two axes make the stick; further ones are ignored.
      if (!d || e.jaxis.axis > 1) break;
      pad->axes[e.jaxis.axis] = float(e.jaxis.value);
      d->SetByName("stick", glm::vec3(StickValue(pad->axes[0], pad->axes[1]), 0));
      break;
    }
    case SDL_JOYHATMOTION: {
      InputDevice* d = PadDevice(s.joysticks, e.jhat.which);
      if (!d || e.jhat.hat != 0) break;
      Uint8 v = e.jhat.value;
      // Up is positive, as in StickValue. A diagonal is not normalised: right and up together give
      // (1, 1).
      glm::vec3 dir((v & SDL_HAT_RIGHT ? 1.f : 0.f) - (v & SDL_HAT_LEFT ? 1.f : 0.f),
                    (v & SDL_HAT_UP ? 1.f : 0.f) - (v & SDL_HAT_DOWN ? 1.f : 0.f), 0.f);
      d->SetByName("hat", dir);
      break;
    }
    case SDL_FINGERDOWN:
      HandleFinger(e.tfinger, true, false);
      break;
    case SDL_FINGERMOTION:
      HandleFinger(e.tfinger, false, false);
      break;
    case SDL_FINGERUP:
      HandleFinger(e.tfinger, false, true);
      break;
    case SDL_SENSORUPDATE: {
      auto it = s.sensors.find(e.sensor.which);
      if (it == s.sensors.end()) break;
      InputDevice* d = FindDevice(it->second.first);
      // SDL reports the reaction to gravity in m/s^2 (+9.8 upwards at rest); the control holds
      // the acceleration in g, gravity included, pointing down: upright at rest reads (0, -1, 0).
      constexpr float kG = SDL_STANDARD_GRAVITY;
      if (d) d->SetByName("acceleration", glm::vec3(-e.sensor.data[0], -e.sensor.data[1], -e.sensor.data[2]) / kG);
      break;
    }
    default:
      break;
  }
}

// Stops SDL first, so pad handles are closed along with their devices, then removes what is left,
// such as keyboard and mouse. Registered assets and event handlers are kept, and ids and the
// generation go on counting.
void Input::Reset() {
  auto& s = S();
  StopSdlDevices();
  while (!s.devices.empty()) RemoveDevice(s.devices.back()->id());
  // Needed as well, since StopSdlDevices returns early when SDL input was not started.
  s.fingers.clear();
}

// Assets update in the order they were registered; one registered twice is updated twice per
// frame.
void Input::RegisterAsset(InputActionAsset* asset) { S().assets.push_back(asset); }

void Input::UnregisterAsset(InputActionAsset* asset) {
  auto& a = S().assets;
  a.erase(std::remove(a.begin(), a.end(), asset), a.end());
}

// Names a key by its place on the keyboard, not by the letter it types, so a name stays put when
// the layout changes. Keys without a name give an empty string, not null.
const char* Input::KeyName(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    return letters[sc - SDL_SCANCODE_A];
  }
  // SDL numbers the row 1 to 9 and then 0, so the key 0 has offset 9, which gives digit0. The
  // keypad below follows the same order.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    static const char* digits[] = {"digit1", "digit2", "digit3", "digit4", "digit5",
                                   "digit6", "digit7", "digit8", "digit9", "digit0"};
    return digits[sc - SDL_SCANCODE_1];
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    static const char* f[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
    return f[sc - SDL_SCANCODE_F1];
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
    static const char* np[] = {"numpad1", "numpad2", "numpad3", "numpad4", "numpad5",
                               "numpad6", "numpad7", "numpad8", "numpad9", "numpad0"};
    return np[sc - SDL_SCANCODE_KP_1];
  }
  switch (sc) {
    case SDL_SCANCODE_RETURN:
      return "enter";
    case SDL_SCANCODE_ESCAPE:
      return "escape";
    case SDL_SCANCODE_BACKSPACE:
      return "backspace";
    case SDL_SCANCODE_TAB:
      return "tab";
    case SDL_SCANCODE_SPACE:
      return "space";
    case SDL_SCANCODE_MINUS:
      return "minus";
    case SDL_SCANCODE_EQUALS:
      return "equals";
    case SDL_SCANCODE_LEFTBRACKET:
      return "leftBracket";
    case SDL_SCANCODE_RIGHTBRACKET:
      return "rightBracket";
    case SDL_SCANCODE_BACKSLASH:
      return "backslash";
    case SDL_SCANCODE_SEMICOLON:
      return "semicolon";
    case SDL_SCANCODE_APOSTROPHE:
      return "quote";
    case SDL_SCANCODE_GRAVE:
      return "backquote";
    case SDL_SCANCODE_COMMA:
      return "comma";
    case SDL_SCANCODE_PERIOD:
      return "period";
    case SDL_SCANCODE_SLASH:
      return "slash";
    case SDL_SCANCODE_CAPSLOCK:
      return "capsLock";
    case SDL_SCANCODE_PRINTSCREEN:
      return "printScreen";
    case SDL_SCANCODE_SCROLLLOCK:
      return "scrollLock";
    case SDL_SCANCODE_PAUSE:
      return "pause";
    case SDL_SCANCODE_INSERT:
      return "insert";
    case SDL_SCANCODE_HOME:
      return "home";
    case SDL_SCANCODE_PAGEUP:
      return "pageUp";
    case SDL_SCANCODE_DELETE:
      return "delete";
    case SDL_SCANCODE_END:
      return "end";
    case SDL_SCANCODE_PAGEDOWN:
      return "pageDown";
    case SDL_SCANCODE_RIGHT:
      return "rightArrow";
    case SDL_SCANCODE_LEFT:
      return "leftArrow";
    case SDL_SCANCODE_DOWN:
      return "downArrow";
    case SDL_SCANCODE_UP:
      return "upArrow";
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return "numLock";
    case SDL_SCANCODE_KP_DIVIDE:
      return "numpadDivide";
    case SDL_SCANCODE_KP_MULTIPLY:
      return "numpadMultiply";
    case SDL_SCANCODE_KP_MINUS:
      return "numpadMinus";
    case SDL_SCANCODE_KP_PLUS:
      return "numpadPlus";
    case SDL_SCANCODE_KP_ENTER:
      return "numpadEnter";
    case SDL_SCANCODE_KP_PERIOD:
      return "numpadPeriod";
    case SDL_SCANCODE_APPLICATION:
      return "contextMenu";
    case SDL_SCANCODE_LCTRL:
      return "leftCtrl";
    case SDL_SCANCODE_LSHIFT:
      return "leftShift";
    case SDL_SCANCODE_LALT:
      return "leftAlt";
    case SDL_SCANCODE_LGUI:
      return "leftMeta";
    case SDL_SCANCODE_RCTRL:
      return "rightCtrl";
    case SDL_SCANCODE_RSHIFT:
      return "rightShift";
    case SDL_SCANCODE_RALT:
      return "rightAlt";
    case SDL_SCANCODE_RGUI:
      return "rightMeta";
    default:
      return "";
  }
}

}  // namespace engine
