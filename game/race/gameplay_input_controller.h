#pragma once
// The rider's controls: the player's devices turned into accelerate, brake and a lateral value.
//
// GameplayInputController sits on the player rig, next to the bike's physics, which reads
// Accelerate, Brake and LateralMovement every frame. It owns the game's action asset
// (ISActions) and switches maps: the race HUD turns the Player map on (and tilt, when the player
// chose tilt control) and off again; menus and the pause screen turn the UI map on. The race HUD's
// on-screen arrows write the touch flags; LateralMovement is the sum of the action's value, the
// arrows and the tilt, clamped to -1..1 (analogue throughout: a half-tilted stick gives 0.5).
// The tilt term is atan2(x, -y) of the accelerometer in degrees / 5, clamped: 5 degrees steer
// fully; it counts only while the tilt setting is on.
//
// Modes:   EnablePlayerInput: UI off, Player on, tilt per the setting, PlayerInputEnabled true.
//          DisablePlayerInput: both maps and tilt off, PlayerInputEnabled false.
//          EnableUIInput: UI on, Player off; tilt and PlayerInputEnabled unchanged.
// The tilt setting's change event (GameConfig::OnControlSetToGyroChanged) switches tilt at once.
//
// Device kind: every button press on any device sets deviceId to Gamepad for a gamepad and to
// KeyboardMouse for anything else (Touch is never reported); onInputChanged is raised when it
// changes.
//
// The touch arrows are cleared whenever the race stops, is reset or the rider is resurrected,
// so an arrow released while the HUD was hidden does not stay held. The controller hears those
// through GameplayInputEvents (below), which the race manager provides.
//
// Instance is the most recently created controller, cleared when that one is destroyed.
#include <memory>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/input/input_device.h"
#include "game/race/input_actions.h"
#include "game/race/vehicle_input_source.h"

namespace game {

// The race's state changes the input controller listens to. The race manager implements this
// (forwarding its GameplayStatusChange, GameReset and PlayerResurrect events) and installs it
// with GameplayInputController::SetGameplayEvents before the rig's first frame.
class GameplayInputEvents {
 public:
  virtual ~GameplayInputEvents() = default;
  // Raised with the new "race running" state.
  virtual engine::Event<bool>& GameplayStatusChange() = 0;
  virtual engine::Event<>& GameReset() = 0;
  virtual engine::Event<>& PlayerResurrect() = 0;
};

class GameplayInputController : public engine::Component, public VehicleInputSource {
 public:
  enum class DeviceID : int { KeyboardMouse = 0, Touch = 1, Gamepad = 2 };

  // Follows the press stream and keeps the controller's device kind.
  class InputObserver {
   public:
    explicit InputObserver(GameplayInputController* controller) : controller(controller) {}
    void OnNext(const engine::InputDevice* device);
    void OnCompleted() {}
    void OnError() {}
    GameplayInputController* controller;
  };

  static GameplayInputController* Instance() { return instance_; }

  // Where the race's events come from (null: none yet; the arrows are then cleared only by the
  // HUD). Not owned; the provider clears it before it goes away.
  static void SetGameplayEvents(GameplayInputEvents* events);
  static GameplayInputEvents* GameplayEvents();

  std::unique_ptr<ISActions> inputSystemActions;
  bool touchLeft = false;
  bool touchRight = false;
  engine::Event<DeviceID> onInputChanged;

  bool PlayerInputEnabled() const { return playerInputEnabled_; }
  DeviceID deviceId() const { return deviceId_; }
  void SetDeviceId(DeviceID id);

  void EnablePlayerInput();
  void DisablePlayerInput();
  void EnableUIInput();
  void SetGyroscopeInput();
  void SetNormalInput();

  void SetTouchLeft(bool pressed) { touchLeft = pressed; }
  void SetTouchRight(bool pressed) { touchRight = pressed; }

  bool Accelerate() const override;
  bool Brake() const override;
  float LateralMovement() const override;
  float TouchLateralMovement() const;
  // The tilt term alone (0 unless the tilt setting is on).
  float TiltLateralMovement() const;
  bool ActivateBooster() const;
  bool FillBooster() const;
  bool ChangeBooster() const;
  bool Pause() const;
  glm::vec2 Dpad() const;
  bool Submit() const;
  bool Cancel() const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static inline GameplayInputController* instance_ = nullptr;

  void ClearTouch();

  bool playerInputEnabled_ = false;
  DeviceID deviceId_ = DeviceID::KeyboardMouse;
  std::unique_ptr<InputObserver> observer_;
  engine::Subscription observerDisposable_;
  engine::Subscription gyroSettingSubscription_;
  bool tiltControl_ = false;
  engine::SubscriptionSet gameplaySubscriptions_;
};

}  // namespace game
