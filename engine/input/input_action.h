#pragma once
// Input actions: what the game asks of the player ("accelerate", "navigate"), bound to device
// controls by an action asset.
//
// The asset is a JSON text:
//   {"version": 1, "name": "...",
//    "maps": [{"name": "Player", "id": "<guid>",
//              "actions": [{"name", "type": "Button"|"Value"|"PassThrough", "id",
//                           "expectedControlType", "processors", "interactions",
//                           "initialStateCheck"}],
//              "bindings": [{"name", "id", "path": "<Layout>/control/child", "interactions",
//                            "processors", "groups": "Scheme;Scheme", "action",
//                            "isComposite", "isPartOfComposite"}]}],
//    "controlSchemes": [{"name", "bindingGroup", "devices": [{"devicePath", "isOptional",
//                                                            "isOR"}]}]}
// A composite binding names its kind in "path" ("1DAxis", "2DVector") and is followed by its
// parts, whose "name" is their role ("negative"/"positive", "up"/"down"/"left"/"right").
// Malformed JSON or a missing "maps" array fails the load; a binding that names an unknown
// action, a part without a composite, an unknown composite kind, interaction or processor is
// logged as a warning and left out (or ignored), and the rest of the asset still works.
//
// Values. A plain binding reads its control on every device that matches its layout and keeps
// the largest. A 1DAxis composite gives positive - negative and a 2DVector gives
// (right - left, up - down), each part the largest of its bindings: analogue sticks stay
// analogue and opposite keys cancel out. An action adds up the values of its bindings and,
// unless it expects a "Vector3", clamps each component to -1..1. An action is pressed while the
// length of its value is at least its press point (0.5, or a "Press(pressPoint=...)"
// interaction's); pressed-this-frame and released-this-frame compare two input updates.
//
// Enabling. Maps and single actions are enabled and disabled at any time; a disabled action
// reads zero, not pressed. Enabling updates the action at once. An action without
// "initialStateCheck" ignores a binding that is already held when it is enabled until that
// binding's value changes, so the key that opened a menu does not also act in it; an action
// with it (sensor values) reads the current state at once.
//
// Filters. `bindingMask` keeps only bindings of its group (and path or action when given);
// `devices` keeps only the listed devices. Neither is set by default.
//
// Notifications. Each action raises started (actuation leaves zero), performed (pressed; for
// Value actions also each change while actuated; for PassThrough every change) and canceled
// (back to zero, or disabled while actuated), from the input update.
#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/event.h"

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;
class InputDevice;

enum class InputActionType { Button, Value, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

struct InputBinding {
  std::string name, id, path, interactions, processors, groups, action;
  bool isComposite = false;
  bool isPartOfComposite = false;
  // True when the binding belongs to the group (scheme) `group`, as its "groups" list says.
  bool InGroup(const std::string& group) const;
};

struct InputControlScheme {
  struct Device {
    std::string devicePath;
    bool isOptional = false, isOR = false;
  };
  std::string name, bindingGroup;
  std::vector<Device> devices;
};

struct InputActionCallbackContext {
  InputAction* action = nullptr;
  InputActionPhase phase = InputActionPhase::Waiting;
  glm::vec3 value{0.f};
  float ReadFloat() const { return value.x; }
  glm::vec2 ReadVector2() const { return glm::vec2(value); }
  glm::vec3 ReadVector3() const { return value; }
};

class InputAction {
 public:
  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  InputActionType type() const { return type_; }
  const std::string& expectedControlType() const { return expectedControlType_; }
  const std::string& interactions() const { return interactions_; }
  bool initialStateCheck() const { return initialStateCheck_; }
  float pressPoint() const { return pressPoint_; }
  InputActionMap* actionMap() const { return map_; }
  InputActionPhase phase() const { return phase_; }

  void Enable();
  void Disable();
  bool enabled() const { return enabled_; }

  float ReadFloat() const { return value_.x; }
  glm::vec2 ReadVector2() const { return glm::vec2(value_); }
  glm::vec3 ReadVector3() const { return value_; }
  // Length of the value.
  float magnitude() const { return magnitude_; }
  bool IsPressed() const { return pressed_; }
  bool WasPressedThisFrame() const { return pressed_ && !wasPressed_; }
  bool WasReleasedThisFrame() const { return !pressed_ && wasPressed_; }

  Event<const InputActionCallbackContext&> started, performed, canceled;

 private:
  friend class InputActionMap;
  friend class InputActionAsset;
  void Update(bool enabling);
  void Notify(Event<const InputActionCallbackContext&>& e, InputActionPhase phase);

  std::string name_, id_, expectedControlType_, interactions_, processors_;
  InputActionType type_ = InputActionType::Button;
  bool initialStateCheck_ = false;
  float pressPoint_ = 0.5f;
  InputActionMap* map_ = nullptr;
  std::vector<int> bindings_;  // top-level bindings (composites or plain) in the map
  bool enabled_ = false;
  glm::vec3 value_{0.f};
  float magnitude_ = 0.f;
  bool pressed_ = false, wasPressed_ = false;
  InputActionPhase phase_ = InputActionPhase::Disabled;
};

class InputActionMap {
 public:
  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  InputActionAsset* asset() const { return asset_; }
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
  const std::vector<InputBinding>& bindings() const { return bindings_; }
  // By name (case-insensitive) or id; null when absent.
  InputAction* FindAction(const std::string& nameOrId) const;

  void Enable();
  void Disable();
  // True while any of its actions is enabled.
  bool enabled() const;

 private:
  friend class InputAction;
  friend class InputActionAsset;
  struct Resolved {
    InputDevice* device;
    int control;
  };
  struct BindingState {
    enum class Composite { None, Axis1D, Vector2D } composite = Composite::None;
    std::vector<std::pair<int, int>> parts;  // (role, binding index) of a composite
    std::string layout, control;             // parsed path of a plain binding
    std::vector<Resolved> resolved;
    uint64_t generation = ~0ull;
    bool valid = true;  // false: left out (see the warnings at load)
    std::vector<std::pair<std::string, float>> processors;
    bool suppressed = false;
    glm::vec3 heldAtEnable{0.f};
  };
  glm::vec3 EvalBinding(int index);
  glm::vec3 EvalPlain(int index);
  bool BindingActive(int index) const;

  std::string name_, id_;
  InputActionAsset* asset_ = nullptr;
  std::vector<std::unique_ptr<InputAction>> actions_;
  std::vector<InputBinding> bindings_;
  std::vector<BindingState> states_;
};

class InputActionAsset {
 public:
  // Parses the text; null with `error` set when it is not an action asset.
  static std::unique_ptr<InputActionAsset> FromJson(const std::string& text, std::string& error);
  ~InputActionAsset();
  InputActionAsset(const InputActionAsset&) = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
  const std::vector<InputControlScheme>& controlSchemes() const { return schemes_; }
  // Index of the scheme named `name`, or -1.
  int FindControlSchemeIndex(const std::string& name) const;
  InputActionMap* FindActionMap(const std::string& nameOrId) const;

  // "Map/Action", an action name (first map that has it) or an id. Null when absent, or
  // std::out_of_range when `throwIfNotFound`.
  InputAction* FindAction(const std::string& nameOrId, bool throwIfNotFound = false) const;
  bool Contains(const InputAction* action) const;
  std::vector<InputAction*> AllActions() const;
  std::vector<const InputBinding*> AllBindings() const;
  // Index (over AllBindings) of the first binding the mask matches, with its action; -1 if none.
  int FindBinding(const InputBinding& mask, InputAction*& action) const;

  void Enable();
  void Disable();

  std::optional<InputBinding> bindingMask;
  std::optional<std::vector<int>> devices;  // device ids

  // Updates every enabled action (called by Input::BeginFrame).
  void Update();

 private:
  InputActionAsset();
  friend class InputActionMap;
  friend class InputAction;
  bool MaskAllows(const InputBinding& b) const;
  bool DeviceAllowed(int deviceId) const;
  // Notifications are queued while actions update, then raised (stopping if the asset dies).
  struct Pending {
    InputAction* action;
    Event<const InputActionCallbackContext&>* event;
    InputActionPhase phase;
    glm::vec3 value;
  };
  void Flush();
  std::vector<Pending> pending_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);

  std::string name_;
  std::vector<std::unique_ptr<InputActionMap>> maps_;
  std::vector<InputControlScheme> schemes_;
};

}  // namespace engine
