#pragma once
// The game's controls: the input action asset with its two maps, behind typed accessors.
//
// The asset lives in content (address "input/gameplay_actions", a JSON text). "Player" holds the
// race controls (Accelerate, LateralMovement, Brake, ActivateBooster, FillBooster,
// ChangeBooster, Tilt, Pause) and "UI" the menu controls (Navigate, Submit, Cancel); five control
// schemes group the bindings (Keyboard&Mouse, Gamepad, Touch, Joystick, XR).
//
// ISActions owns one loaded copy of the asset. Construction finds both maps and all eleven
// actions by name once; a missing asset, map or action is logged as an error and the accessor
// then hands out an inert action that is never enabled and reads nothing, so the game runs on
// without those controls instead of crashing. Dispose destroys the asset early; the accessors
// then hand out the inert action too.
//
// Callback receivers (IPlayerActions, IUIActions) get each action's started, performed and
// canceled notifications; the game itself polls the actions instead.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/input/input_action.h"

namespace game {

class ISActions {
 public:
  static constexpr const char* kAddress = "input/gameplay_actions";

  // Loads the asset from content.
  ISActions();
  // Loads the asset from the given JSON text.
  explicit ISActions(const std::string& json);
  ~ISActions();
  ISActions(const ISActions&) = delete;
  ISActions& operator=(const ISActions&) = delete;

  // The loaded asset (null when it failed to load or was disposed).
  engine::InputActionAsset* asset() const { return asset_.get(); }
  void Dispose();

  // Forwarders to the asset (all safe without an asset).
  std::optional<engine::InputBinding> bindingMask() const;
  void SetBindingMask(std::optional<engine::InputBinding> mask);
  std::optional<std::vector<int>> devices() const;
  void SetDevices(std::optional<std::vector<int>> deviceIds);
  const std::vector<engine::InputControlScheme>& controlSchemes() const;
  bool Contains(const engine::InputAction* action) const;
  std::vector<engine::InputAction*> AllActions() const;
  void Enable();
  void Disable();
  std::vector<const engine::InputBinding*> bindings() const;
  engine::InputAction* FindAction(const std::string& actionNameOrId, bool throwIfNotFound = false) const;
  int FindBinding(const engine::InputBinding& bindingMask, engine::InputAction*& action) const;

  // The schemes by name (index looked up on first use and cached). An empty scheme, logged,
  // when the asset has no such scheme.
  const engine::InputControlScheme& KeyboardMouseScheme();
  const engine::InputControlScheme& GamepadScheme();
  const engine::InputControlScheme& TouchScheme();
  const engine::InputControlScheme& JoystickScheme();
  const engine::InputControlScheme& XRScheme();

  class IPlayerActions {
   public:
    virtual ~IPlayerActions() = default;
    virtual void OnAccelerate(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnLateralMovement(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnBrake(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnActivateBooster(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnFillBooster(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnChangeBooster(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnTilt(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnPause(const engine::InputActionCallbackContext& context) = 0;
  };
  class IUIActions {
   public:
    virtual ~IUIActions() = default;
    virtual void OnNavigate(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnSubmit(const engine::InputActionCallbackContext& context) = 0;
    virtual void OnCancel(const engine::InputActionCallbackContext& context) = 0;
  };

  class PlayerActions {
   public:
    explicit PlayerActions(ISActions& wrapper) : wrapper_(&wrapper) {}
    engine::InputAction& Accelerate() const { return wrapper_->Action(0); }
    engine::InputAction& LateralMovement() const { return wrapper_->Action(1); }
    engine::InputAction& Brake() const { return wrapper_->Action(2); }
    engine::InputAction& ActivateBooster() const { return wrapper_->Action(3); }
    engine::InputAction& FillBooster() const { return wrapper_->Action(4); }
    engine::InputAction& ChangeBooster() const { return wrapper_->Action(5); }
    engine::InputAction& Tilt() const { return wrapper_->Action(6); }
    engine::InputAction& Pause() const { return wrapper_->Action(7); }
    // The map (null without an asset).
    engine::InputActionMap* Get() const { return wrapper_->playerMap_; }
    operator engine::InputActionMap*() const { return Get(); }
    void Enable() const;
    void Disable() const;
    bool enabled() const { return Get() && Get()->enabled(); }
    void AddCallbacks(IPlayerActions* receiver) const;
    void RemoveCallbacks(IPlayerActions* receiver) const;
    void SetCallbacks(IPlayerActions* receiver) const;

   private:
    friend class ISActions;
    void UnregisterCallbacks(IPlayerActions* receiver) const;
    ISActions* wrapper_;
  };

  class UIActions {
   public:
    explicit UIActions(ISActions& wrapper) : wrapper_(&wrapper) {}
    engine::InputAction& Navigate() const { return wrapper_->Action(8); }
    engine::InputAction& Submit() const { return wrapper_->Action(9); }
    engine::InputAction& Cancel() const { return wrapper_->Action(10); }
    engine::InputActionMap* Get() const { return wrapper_->uiMap_; }
    operator engine::InputActionMap*() const { return Get(); }
    void Enable() const;
    void Disable() const;
    bool enabled() const { return Get() && Get()->enabled(); }
    void AddCallbacks(IUIActions* receiver) const;
    void RemoveCallbacks(IUIActions* receiver) const;
    void SetCallbacks(IUIActions* receiver) const;

   private:
    friend class ISActions;
    void UnregisterCallbacks(IUIActions* receiver) const;
    ISActions* wrapper_;
  };

  PlayerActions Player() { return PlayerActions(*this); }
  UIActions UI() { return UIActions(*this); }

 private:
  static constexpr int kActionCount = 11;
  void Bind(std::unique_ptr<engine::InputActionAsset> asset);
  engine::InputAction& Action(int index) const;
  const engine::InputControlScheme& Scheme(int& cache, const char* name);

  std::unique_ptr<engine::InputActionAsset> asset_;
  // Inert action handed out for anything missing: it is never enabled, so it reads nothing.
  std::unique_ptr<engine::InputActionAsset> inertAsset_;
  engine::InputAction* inert_ = nullptr;
  engine::InputActionMap* playerMap_ = nullptr;
  engine::InputActionMap* uiMap_ = nullptr;
  engine::InputAction* actions_[kActionCount] = {};

  struct PlayerReceiver {
    IPlayerActions* receiver;
    std::vector<engine::Subscription> subscriptions;
  };
  struct UIReceiver {
    IUIActions* receiver;
    std::vector<engine::Subscription> subscriptions;
  };
  std::vector<PlayerReceiver> playerReceivers_;
  std::vector<UIReceiver> uiReceivers_;
  int keyboardMouseSchemeIndex_ = -1;
  int gamepadSchemeIndex_ = -1;
  int touchSchemeIndex_ = -1;
  int joystickSchemeIndex_ = -1;
  int xrSchemeIndex_ = -1;
};

}  // namespace game
