/*
 * Keeps eleven action pointers and two map pointers resolved from a JSON input asset. Both
 * constructors hand their parse result, null on failure, to Bind, which first points every slot at
 * an inert action and then overwrites the slots it can find by name. Forwarders test asset_ and
 * fall back to an empty value, while the action accessors go through Action without a test.
 * PlayerActions and UIActions only point back to their ISActions, so the receiver lists live there
 * and outlast the short-lived views.
 */
#include "game/race/input_actions.h"

#include <algorithm>

#include "engine/app/app.h"
#include "engine/core/asset.h"
#include "engine/core/content.h"
#include "engine/core/log.h"

namespace game {

namespace {
// The position of a name is its slot number: Action(0) to Action(10) in the header rely on this
// order, so a name that is moved or inserted here needs the same change there and in kActionCount.
const char* const kActionNames[] = {"Accelerate",  "LateralMovement", "Brake", "ActivateBooster",
                                    "FillBooster", "ChangeBooster",   "Tilt",  "Pause",
                                    "Navigate",    "Submit",          "Cancel"};
// Slots 0 to 7 are looked up in the map "Player" and slots 8 to 10 in "UI".
constexpr int kPlayerActionCount = 8;
// The smallest asset that yields an action: one button without bindings, so no control can drive
// it.
const char* const kInertJson = R"({"maps": [{"name": "Inert", "actions": [{"name": "Inert", "type": "Button"}]}]})";
}  // namespace

ISActions::ISActions() {
  std::string error;
  auto text = engine::Content::LoadNow<engine::TextAsset>(kAddress);
  std::unique_ptr<engine::InputActionAsset> asset;
  // Without its input map the game cannot be played: the run ends with an error.
  if (!text) {
    engine::App::Fail("the input actions '" + std::string(kAddress) + "' could not be loaded");
  } else if (!(asset = engine::InputActionAsset::FromJson(text->text, error))) {
    engine::App::Fail("the input actions '" + std::string(kAddress) + "' are broken: " + error);
  }
  // If Fail returns, the asset is null here; Bind still has to run so that the accessors have an
  // action to refer to.
  Bind(std::move(asset));
}

ISActions::ISActions(const std::string& json) {
  std::string error;
  auto asset = engine::InputActionAsset::FromJson(json, error);
  // Unlike the constructor that reads content, this one only logs broken text and leaves an object
  // whose accessors give the inert action.
  if (!asset) engine::Log::Error("[INPUT] the input actions are broken: {0}; the controls do nothing", error);
  Bind(std::move(asset));
}

ISActions::~ISActions() { Dispose(); }

void ISActions::Bind(std::unique_ptr<engine::InputActionAsset> asset) {
  std::string error;
  // The inert action must exist before anything else is bound, because every slot starts out
  // pointing at it.
  inertAsset_ = engine::InputActionAsset::FromJson(kInertJson, error);
  inert_ = inertAsset_->FindAction("Inert");
  asset_ = std::move(asset);
  // Filled before the early return below, so that Action can dereference a slot even without an
  // asset.
  for (auto*& a : actions_) a = inert_;
  if (!asset_) return;
  playerMap_ = asset_->FindActionMap("Player");
  uiMap_ = asset_->FindActionMap("UI");
  if (!playerMap_) engine::Log::Error("[INPUT] the input actions have no map 'Player'");
  if (!uiMap_) engine::Log::Error("[INPUT] the input actions have no map 'UI'");
  for (int i = 0; i < kActionCount; ++i) {
    // For example slot 7 looks for "Pause" in the player map and slot 8 for "Navigate" in the UI
    // map.
    engine::InputActionMap* map = i < kPlayerActionCount ? playerMap_ : uiMap_;
    // The missing map has already been logged once, so its actions keep the inert action without a
    // message for each.
    if (!map) continue;
    engine::InputAction* a = map->FindAction(kActionNames[i]);
    if (a)
      actions_[i] = a;
    else
      engine::Log::Error("[INPUT] the map '{0}' has no action '{1}'", map->name(), kActionNames[i]);
  }
}

// Subscriptions are dropped and pointers redirected while the asset still exists; resetting it
// first would leave them referring to destroyed actions. The inert asset stays until the object
// itself goes, which keeps the accessors usable. The destructor may repeat the call and then finds
// nothing left to release.
void ISActions::Dispose() {
  playerReceivers_.clear();
  uiReceivers_.clear();
  playerMap_ = uiMap_ = nullptr;
  for (auto*& a : actions_) a = inert_;
  asset_.reset();
}

// Does no range or null test: the index must be 0 to 10, and Bind and Dispose keep every slot
// filled.
engine::InputAction& ISActions::Action(int index) const { return *actions_[index]; }

std::optional<engine::InputBinding> ISActions::bindingMask() const {
  return asset_ ? asset_->bindingMask : std::nullopt;
}
// Without an asset the mask is dropped, not remembered, and bindingMask goes on returning nullopt.
void ISActions::SetBindingMask(std::optional<engine::InputBinding> mask) {
  if (asset_) asset_->bindingMask = std::move(mask);
}
std::optional<std::vector<int>> ISActions::devices() const { return asset_ ? asset_->devices : std::nullopt; }
void ISActions::SetDevices(std::optional<std::vector<int>> deviceIds) {
  if (asset_) asset_->devices = std::move(deviceIds);
}
const std::vector<engine::InputControlScheme>& ISActions::controlSchemes() const {
  // The function returns a reference, so the empty list has to outlive the call.
  static const std::vector<engine::InputControlScheme> none;
  return asset_ ? asset_->controlSchemes() : none;
}
bool ISActions::Contains(const engine::InputAction* action) const { return asset_ && asset_->Contains(action); }
std::vector<engine::InputAction*> ISActions::AllActions() const {
  return asset_ ? asset_->AllActions() : std::vector<engine::InputAction*>{};
}
void ISActions::Enable() {
  if (asset_) asset_->Enable();
}
void ISActions::Disable() {
  if (asset_) asset_->Disable();
}
std::vector<const engine::InputBinding*> ISActions::bindings() const {
  return asset_ ? asset_->AllBindings() : std::vector<const engine::InputBinding*>{};
}
// A failed search here never gives the inert action. Without an asset the result is null or, when
// the caller asked for it, std::out_of_range.
engine::InputAction* ISActions::FindAction(const std::string& actionNameOrId, bool throwIfNotFound) const {
  if (!asset_) {
    if (throwIfNotFound) throw std::out_of_range("no input action '" + actionNameOrId + "': no input actions loaded");
    return nullptr;
  }
  return asset_->FindAction(actionNameOrId, throwIfNotFound);
}
int ISActions::FindBinding(const engine::InputBinding& mask, engine::InputAction*& action) const {
  // Cleared first, so that a caller without an asset gets null together with -1 and not its old
  // pointer.
  action = nullptr;
  return asset_ ? asset_->FindBinding(mask, action) : -1;
}

const engine::InputControlScheme& ISActions::Scheme(int& cache, const char* name) {
  static const engine::InputControlScheme none;
  const auto& schemes = controlSchemes();
  // The range test also catches an index cached before Dispose: a cached 2 against an empty list
  // leads to a new lookup, which gives -1. A failed lookup leaves -1 in the cache, so the next
  // call searches and logs again.
  if (cache < 0 || cache >= static_cast<int>(schemes.size())) {
    cache = asset_ ? asset_->FindControlSchemeIndex(name) : -1;
    if (cache < 0) {
      engine::Log::Error("[INPUT] the input actions have no control scheme '{0}'", name);
      return none;
    }
  }
  return schemes[static_cast<size_t>(cache)];
}
const engine::InputControlScheme& ISActions::KeyboardMouseScheme() {
  return Scheme(keyboardMouseSchemeIndex_, "Keyboard&Mouse");
}
const engine::InputControlScheme& ISActions::GamepadScheme() { return Scheme(gamepadSchemeIndex_, "Gamepad"); }
const engine::InputControlScheme& ISActions::TouchScheme() { return Scheme(touchSchemeIndex_, "Touch"); }
const engine::InputControlScheme& ISActions::JoystickScheme() { return Scheme(joystickSchemeIndex_, "Joystick"); }
const engine::InputControlScheme& ISActions::XRScheme() { return Scheme(xrSchemeIndex_, "XR"); }

// ---------------------------------------------------------------------------------- callbacks

namespace {
using Ctx = const engine::InputActionCallbackContext&;
// Connects one receiver method to the three phases of an action. The lambda keeps a plain pointer
// to the receiver, so the receiver must be removed before it is destroyed.
template <class R>
void Attach(std::vector<engine::Subscription>& subs, engine::InputAction& action, R* receiver, void (R::*method)(Ctx)) {
  auto call = [receiver, method](Ctx c) { (receiver->*method)(c); };
  subs.push_back(action.started.Subscribe(call));
  subs.push_back(action.performed.Subscribe(call));
  subs.push_back(action.canceled.Subscribe(call));
}
}  // namespace

// The map is null after Dispose or when the asset lacks it; the call then does nothing.
void ISActions::PlayerActions::Enable() const {
  if (Get()) Get()->Enable();
}
void ISActions::PlayerActions::Disable() const {
  if (Get()) Get()->Disable();
}

void ISActions::PlayerActions::AddCallbacks(IPlayerActions* r) const {
  auto& list = wrapper_->playerReceivers_;
  // A receiver already in the list is ignored, since a second entry would notify it twice. A new
  // one gets 24 subscriptions: eight actions with three phases each.
  if (!r || std::any_of(list.begin(), list.end(), [&](auto& e) { return e.receiver == r; })) return;
  PlayerReceiver entry{r, {}};
  Attach(entry.subscriptions, Accelerate(), r, &IPlayerActions::OnAccelerate);
  Attach(entry.subscriptions, LateralMovement(), r, &IPlayerActions::OnLateralMovement);
  Attach(entry.subscriptions, Brake(), r, &IPlayerActions::OnBrake);
  Attach(entry.subscriptions, ActivateBooster(), r, &IPlayerActions::OnActivateBooster);
  Attach(entry.subscriptions, FillBooster(), r, &IPlayerActions::OnFillBooster);
  Attach(entry.subscriptions, ChangeBooster(), r, &IPlayerActions::OnChangeBooster);
  Attach(entry.subscriptions, Tilt(), r, &IPlayerActions::OnTilt);
  Attach(entry.subscriptions, Pause(), r, &IPlayerActions::OnPause);
  list.push_back(std::move(entry));
}

void ISActions::PlayerActions::UnregisterCallbacks(IPlayerActions* r) const {
  for (auto& e : wrapper_->playerReceivers_)
    if (e.receiver == r) e.subscriptions.clear();
}

// Erasing the entry destroys its subscriptions with it, and the same receiver can be added again
// afterwards.
void ISActions::PlayerActions::RemoveCallbacks(IPlayerActions* r) const {
  auto& list = wrapper_->playerReceivers_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& e) { return e.receiver == r; }), list.end());
}

// Replaces all receivers at once; null leaves the list empty, because AddCallbacks ignores it.
void ISActions::PlayerActions::SetCallbacks(IPlayerActions* r) const {
  wrapper_->playerReceivers_.clear();
  AddCallbacks(r);
}

void ISActions::UIActions::Enable() const {
  if (Get()) Get()->Enable();
}
void ISActions::UIActions::Disable() const {
  if (Get()) Get()->Disable();
}

// Works like the player version, with nine subscriptions for a receiver: three actions with three
// phases each.
void ISActions::UIActions::AddCallbacks(IUIActions* r) const {
  auto& list = wrapper_->uiReceivers_;
  if (!r || std::any_of(list.begin(), list.end(), [&](auto& e) { return e.receiver == r; })) return;
  UIReceiver entry{r, {}};
  Attach(entry.subscriptions, Navigate(), r, &IUIActions::OnNavigate);
  Attach(entry.subscriptions, Submit(), r, &IUIActions::OnSubmit);
  Attach(entry.subscriptions, Cancel(), r, &IUIActions::OnCancel);
  list.push_back(std::move(entry));
}

void ISActions::UIActions::UnregisterCallbacks(IUIActions* r) const {
  for (auto& e : wrapper_->uiReceivers_)
    if (e.receiver == r) e.subscriptions.clear();
}

// Null or an unknown receiver matches no entry and changes nothing.
void ISActions::UIActions::RemoveCallbacks(IUIActions* r) const {
  auto& list = wrapper_->uiReceivers_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& e) { return e.receiver == r; }), list.end());
}

// Earlier receivers are dropped even when the new one is null.
void ISActions::UIActions::SetCallbacks(IUIActions* r) const {
  wrapper_->uiReceivers_.clear();
  AddCallbacks(r);
}

}  // namespace game
