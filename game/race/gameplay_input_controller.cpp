/*
 * Combines the action maps, the on-screen arrows and the accelerometer into the values the bike
 * reads each frame. Awake creates the action asset and subscribes to button presses and to the
 * tilt setting; the input accessors and mode switches dereference that asset, so they need Awake
 * to have run. Start then links to the race's events, which clear the arrows. The mode methods
 * switch maps and tilt, and OnDestroy drops the subscriptions and disables the actions.
 */
#include "game/race/gameplay_input_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/core/game_config.h"

namespace game {

namespace {
// Read by each controller in Start only, so a provider installed later is not heard until Start
// runs again.
GameplayInputEvents* gGameplayEvents = nullptr;

// a and b are approximately equal when their difference is below the larger of a millionth of
// the larger magnitude and eight times the smallest positive float.
bool Approximately(float a, float b) {
  float tolerance =
      std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8.f * std::numeric_limits<float>::denorm_min());
  // The comparison is strict, so the tiny floor in the tolerance is what makes 0 equal 0. Against
  // 0 the tolerance is a millionth of the other value, so 0.001 does not pass as zero.
  return std::fabs(a - b) < tolerance;
}
}  // namespace

void GameplayInputController::SetGameplayEvents(GameplayInputEvents* events) { gGameplayEvents = events; }
GameplayInputEvents* GameplayInputController::GameplayEvents() { return gGameplayEvents; }

void GameplayInputController::InputObserver::OnNext(const engine::InputDevice* device) {
  if (!controller) return;
  // A null device counts as keyboard and mouse.
  bool gamepad = device && device->kind() == engine::DeviceKind::Gamepad;
  controller->SetDeviceId(gamepad ? DeviceID::Gamepad : DeviceID::KeyboardMouse);
}

void GameplayInputController::SetDeviceId(DeviceID id) {
  // Called on every button press, so this keeps onInputChanged to real changes.
  if (id == deviceId_) return;
  deviceId_ = id;
  onInputChanged.Raise(id);
}

void GameplayInputController::Awake() {
  instance_ = this;
  inputSystemActions = std::make_unique<ISActions>();
  observer_ = std::make_unique<InputObserver>(this);
  // The callback holds a raw pointer to the observer, so the observer is created first and
  // OnDestroy resets this subscription.
  observerDisposable_ = engine::Input::ButtonPressed().Subscribe(
      [observer = observer_.get()](const engine::InputDevice* device) { observer->OnNext(device); });
  gyroSettingSubscription_ = GameConfig::OnControlSetToGyroChanged.Subscribe([this](bool gyro) {
    tiltControl_ = gyro;
    if (gyro)
      SetGyroscopeInput();
    else
      SetNormalInput();
  });
}

void GameplayInputController::Start() {
  // Keeps a repeated Start from subscribing twice.
  gameplaySubscriptions_.Clear();
  GameplayInputEvents* events = gGameplayEvents;
  if (!events) {
    engine::Log::Info("[INPUT] no race events yet: the touch arrows are cleared only by the race HUD");
    return;
  }
  gameplaySubscriptions_ += events->GameplayStatusChange().Subscribe([this](bool running) {
    if (!running) ClearTouch();
  });
  gameplaySubscriptions_ += events->GameReset().Subscribe([this] { ClearTouch(); });
  gameplaySubscriptions_ += events->PlayerResurrect().Subscribe([this] { ClearTouch(); });
}

void GameplayInputController::OnDestroy() {
  gameplaySubscriptions_.Clear();
  gyroSettingSubscription_.Reset();
  if (inputSystemActions) inputSystemActions->Disable();
  observerDisposable_.Reset();
  // A newer controller may have taken over the instance; only the current one may clear it.
  if (instance_ == this) instance_ = nullptr;
}

void GameplayInputController::ClearTouch() {
  touchLeft = false;
  touchRight = false;
}

void GameplayInputController::EnablePlayerInput() {
  inputSystemActions->UI().Disable();
  inputSystemActions->Player().Enable();
  // The setting is read from the store here and cached for the per-frame tilt reads. Tilt is
  // switched after the Player map is enabled, so the setting has the last word on the Tilt action.
  tiltControl_ = GameConfig::ControlSetToGyro();
  if (tiltControl_)
    SetGyroscopeInput();
  else
    SetNormalInput();
  playerInputEnabled_ = true;
}

void GameplayInputController::DisablePlayerInput() {
  inputSystemActions->UI().Disable();
  inputSystemActions->Player().Disable();
  // Switches the sensor and the action off but leaves tiltControl_ as it was; EnablePlayerInput
  // reads the setting again.
  SetNormalInput();
  playerInputEnabled_ = false;
}

void GameplayInputController::EnableUIInput() {
  inputSystemActions->UI().Enable();
  inputSystemActions->Player().Disable();
}

void GameplayInputController::SetGyroscopeInput() {
  // Without an accelerometer only the action is switched.
  if (engine::InputDevice* accel = engine::Input::CurrentAccelerometer()) engine::Input::EnableDevice(accel);
  inputSystemActions->Player().Tilt().Enable();
}

void GameplayInputController::SetNormalInput() {
  if (engine::InputDevice* accel = engine::Input::CurrentAccelerometer()) engine::Input::DisableDevice(accel);
  inputSystemActions->Player().Tilt().Disable();
}

bool GameplayInputController::Accelerate() const { return inputSystemActions->Player().Accelerate().IsPressed(); }
bool GameplayInputController::Brake() const { return inputSystemActions->Player().Brake().IsPressed(); }

float GameplayInputController::TouchLateralMovement() const {
  // Both arrows held cancel out, the same as none held.
  if (touchLeft == touchRight) return 0.f;
  return touchLeft ? -1.f : 1.f;
}

float GameplayInputController::TiltLateralMovement() const {
  // The setting as last read or announced by its setter (reading the store every frame would
  // build its prefixed key every frame).
  if (!tiltControl_) return 0.f;
  glm::vec3 t = inputSystemActions->Player().Tilt().ReadVector3();
  // Without this check an all-zero reading would reach atan2(0, -0), which is 180 degrees, and
  // steer fully to the right.
  if (Approximately(glm::length(t), 0.f)) return 0.f;
  // A device held upright reads about (0, -1, 0), which gives 0 degrees. Leaning it until x is
  // 0.0436 gives about 2.5 degrees, which steers at half strength.
  float degrees = std::atan2(t.x, -t.y) * 180.f / 3.14159265358979f;
  return std::clamp(degrees / 5.f, -1.f, 1.f);
}

float GameplayInputController::LateralMovement() const {
  float a = inputSystemActions->Player().LateralMovement().ReadFloat();
  float b = TouchLateralMovement();
  float c = TiltLateralMovement();
  // Sources add up before the clamp: a stick at -0.5 with the right arrow held gives 0.5, and a
  // stick at 0.5 with the same arrow gives 1.
  return std::clamp(a + b + c, -1.f, 1.f);
}

// True only in the frame of the press, unlike Accelerate and Brake, which stay true while held.
bool GameplayInputController::ActivateBooster() const {
  return inputSystemActions->Player().ActivateBooster().WasPressedThisFrame();
}
bool GameplayInputController::FillBooster() const {
  return inputSystemActions->Player().FillBooster().WasPressedThisFrame();
}
bool GameplayInputController::ChangeBooster() const {
  return inputSystemActions->Player().ChangeBooster().WasPressedThisFrame();
}
bool GameplayInputController::Pause() const { return inputSystemActions->Player().Pause().WasPressedThisFrame(); }
// Dpad, Submit and Cancel read the UI map, which EnableUIInput turns on and both player input
// methods turn off.
glm::vec2 GameplayInputController::Dpad() const { return inputSystemActions->UI().Navigate().ReadVector2(); }
bool GameplayInputController::Submit() const { return inputSystemActions->UI().Submit().WasPressedThisFrame(); }
bool GameplayInputController::Cancel() const { return inputSystemActions->UI().Cancel().WasPressedThisFrame(); }

}  // namespace game
