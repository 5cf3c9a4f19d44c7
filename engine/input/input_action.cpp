/*
 * Loads action maps from JSON, works out each action's value from the device controls its bindings
 * name, and reports changes as started, performed and canceled callbacks. An update runs from the
 * asset through its maps to the enabled actions; an action sums its bindings, a plain binding
 * reads the strongest matching control, and a composite builds an axis or a vector from its parts.
 * Within a map, bindings_ and states_ are parallel vectors, and actions and composites refer to
 * bindings by index into them. Callbacks are not raised while values are being computed: Notify
 * queues them in the asset, and Flush delivers them afterwards.
 */
#include "engine/input/input_action.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// A missing key and a value of another type both give an empty string, so callers treat empty as
// "not given" and malformed fields never throw.
std::string Str(const Json& j, const char* key) {
  auto it = j.find(key);
  return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}
bool Bool(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
// Compares byte by byte, ignoring case. The cast to unsigned char is needed because std::tolower
// is undefined for negative char values, which non-ASCII UTF-8 bytes can be.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// "Name(a=1,b=2);Other" -> [{Name, {a:1, b:2}}, {Other, {}}]
struct Call {
  std::string name;
  // Kept in written order, duplicates included; ParamFloat takes the first one with a matching
  // name that parses.
  std::vector<std::pair<std::string, std::string>> params;
};
// Splits a processor or interaction list into calls. Empty items are dropped, and a call with no
// closing parenthesis takes the rest of the text as its arguments.
std::vector<Call> ParseCalls(const std::string& text) {
  std::vector<Call> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    int depth = 0;
    // Separators count only outside parentheses, so "scale(factor=2),invert" splits at its one
    // comma, while the comma in "Name(a=1,b=2)" stays inside the item.
    while (end < text.size() && (depth > 0 || (text[end] != ';' && text[end] != ','))) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')') --depth;
      ++end;
    }
    std::string item = Trim(text.substr(i, end - i));
    i = end + 1;
    if (item.empty()) continue;
    Call c;
    size_t open = item.find('(');
    c.name = Trim(item.substr(0, open));
    if (open != std::string::npos) {
      size_t close = item.rfind(')');
      std::string args = item.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      size_t p = 0;
      while (p <= args.size()) {
        size_t comma = args.find(',', p);
        std::string kv = args.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        size_t eq = kv.find('=');
        // Arguments without '=' are dropped: "Press(0.5)" yields no parameters, and the press
        // point keeps its default.
        if (eq != std::string::npos) c.params.emplace_back(Trim(kv.substr(0, eq)), Trim(kv.substr(eq + 1)));
        if (comma == std::string::npos) break;
        p = comma + 1;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Returns the fallback when the parameter is absent or does not start with a number. Trailing text
// after a number is ignored, so "0.5x" reads as 0.5.
float ParamFloat(const Call& c, const char* name, float fallback) {
  for (auto& [k, v] : c.params) {
    if (IEquals(k, name)) {
      char* end = nullptr;
      float f = std::strtof(v.c_str(), &end);
      if (end && end != v.c_str()) return f;
    }
  }
  return fallback;
}

bool IsSupportedInteraction(const std::string& name) { return IEquals(name, "Press"); }

// Clamps each axis by itself and not the length, so a diagonal (1, 1, 0) keeps its length of about
// 1.41.
glm::vec3 ClampAxes(glm::vec3 v) { return glm::clamp(v, glm::vec3(-1.f), glm::vec3(1.f)); }

}  // namespace

// ---------------------------------------------------------------------------------- bindings

bool InputBinding::InGroup(const std::string& group) const {
  // Walks the ';'-separated list and compares whole names, ignoring case. Empty entries are
  // skipped, so a binding without groups is in no group, and ";Gamepad" still matches "gamepad".
  size_t p = 0;
  while (p <= groups.size()) {
    size_t semi = groups.find(';', p);
    std::string g = groups.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
    if (!g.empty() && IEquals(g, group)) return true;
    if (semi == std::string::npos) break;
    p = semi + 1;
  }
  return false;
}

// ---------------------------------------------------------------------------------- actions

void InputAction::Enable() {
  if (enabled_) return;
  // Must be set before Update, which returns at once for a disabled action.
  enabled_ = true;
  phase_ = InputActionPhase::Waiting;
  // Takes the first sample now, so controls already held are either counted or suppressed at this
  // moment. Callbacks queued by it are delivered by the Flush below, before Enable returns.
  Update(true);
  map_->asset()->Flush();
}

void InputAction::Disable() {
  if (!enabled_) return;
  enabled_ = false;
  // Remembered before the state is cleared, because only an action with a non-zero value owes its
  // subscribers a canceled callback.
  bool wasActuated = magnitude_ > 0.f;
  // Zeroed before Notify, which copies value_ into the queued entry, so the canceled callback
  // carries zero. Clearing the magnitude also lets the next Enable see a fresh start.
  value_ = glm::vec3(0.f);
  magnitude_ = 0.f;
  pressed_ = wasPressed_ = false;
  for (int b : bindings_) map_->states_[static_cast<size_t>(b)].suppressed = false;
  phase_ = InputActionPhase::Disabled;
  if (wasActuated) {
    Notify(canceled, InputActionPhase::Canceled);
    map_->asset()->Flush();
  }
}

// Queues the callback with the value as it is now; a later update does not alter what the handler
// receives. The entry holds pointers to the action and its event, so both must outlive the queue,
// which Flush guards with life_.
void InputAction::Notify(Event<const InputActionCallbackContext&>& e, InputActionPhase phase) {
  if (!e.HasSubscribers()) return;
  map_->asset()->pending_.push_back({this, &e, phase, value_});
}

// Recomputes value, magnitude, pressed state and phase from the bindings. It must run once per
// input update, since wasPressed_ is simply the pressed_ of the previous run and a second run
// would erase the press edge. The caller has to Flush afterwards.
void InputAction::Update(bool enabling) {
  if (!enabled_) return;
  glm::vec3 v(0.f);
  for (int b : bindings_) {
    if (!map_->BindingActive(b)) continue;
    glm::vec3 bv = map_->EvalBinding(b);
    auto& st = map_->states_[static_cast<size_t>(b)];
    if (enabling) {
      // Without initialStateCheck, a control already held when the action is enabled is ignored
      // until its value changes. Example: W is held at Enable and reads 1, so it is suppressed; on
      // release it reads 0, suppression ends, and the next press counts.
      st.suppressed = !initialStateCheck_ && glm::length(bv) > 0.f;
      st.heldAtEnable = bv;
    } else if (st.suppressed && bv != st.heldAtEnable) {
      // Any change ends the suppression, not just a release: a trigger held at 0.5 that moves to
      // 0.6 contributes 0.6 in this same update.
      st.suppressed = false;
    }
    // Bindings add up, so opposite inputs cancel, and two sources both at 1 give 2, which the
    // clamp below brings back to 1.
    if (!st.suppressed) v += bv;
  }
  // Vector3 actions are exempt because their readings, such as acceleration, may rightly exceed 1
  // on an axis.
  if (!IEquals(expectedControlType_, "Vector3")) v = ClampAxes(v);

  glm::vec3 prevValue = value_;
  float prevMagnitude = magnitude_;
  value_ = v;
  magnitude_ = glm::length(v);
  wasPressed_ = pressed_;
  // The test against zero matters when the press point is 0: without it an idle action would count
  // as pressed.
  pressed_ = magnitude_ > 0.f && magnitude_ >= pressPoint_;

  switch (type_) {
    case InputActionType::PassThrough:
      // Pass-through actions report each change of value, including the return to zero, as
      // performed. They have no started callback, and canceled comes only from Disable.
      if (value_ != prevValue || (enabling && magnitude_ > 0.f)) {
        phase_ = InputActionPhase::Performed;
        Notify(performed, phase_);
      }
      break;
    case InputActionType::Button:
      // Started fires on leaving zero, performed on reaching the press point, canceled on
      // returning to zero. With a press point of 0.5, the values 0, 0.3, 0.6, 0.3, 0.6, 0 give
      // started at 0.3, performed at each 0.6 and canceled at the end. A jump from 0 to 1 queues
      // started and performed in the same update.
      if (prevMagnitude == 0.f && magnitude_ > 0.f) {
        phase_ = InputActionPhase::Started;
        Notify(started, phase_);
      }
      if (pressed_ && !wasPressed_) {
        phase_ = InputActionPhase::Performed;
        Notify(performed, phase_);
      }
      if (magnitude_ == 0.f && prevMagnitude > 0.f) {
        phase_ = InputActionPhase::Canceled;
        Notify(canceled, phase_);
        phase_ = InputActionPhase::Waiting;
      }
      break;
    case InputActionType::Value:
      // Leaving zero queues started and performed together, so a handler of performed alone also
      // gets the first value. Later changes give performed, and a return to zero gives canceled
      // but not performed.
      if (prevMagnitude == 0.f && magnitude_ > 0.f) {
        phase_ = InputActionPhase::Started;
        Notify(started, phase_);
        phase_ = InputActionPhase::Performed;
        Notify(performed, phase_);
      } else if (magnitude_ > 0.f && value_ != prevValue) {
        phase_ = InputActionPhase::Performed;
        Notify(performed, phase_);
      } else if (magnitude_ == 0.f && prevMagnitude > 0.f) {
        phase_ = InputActionPhase::Canceled;
        Notify(canceled, phase_);
        // Canceled is only passing: the queued entry keeps that phase, while the action itself
        // rests in Waiting until the next input.
        phase_ = InputActionPhase::Waiting;
      }
      break;
  }
}

// ---------------------------------------------------------------------------------- maps

InputAction* InputActionMap::FindAction(const std::string& nameOrId) const {
  // Names are searched over the whole map before any id, so a name wins over another action's id.
  // Actions without an id are skipped, or an empty argument would match them.
  for (auto& a : actions_)
    if (IEquals(a->name(), nameOrId)) return a.get();
  for (auto& a : actions_)
    if (!a->id().empty() && IEquals(a->id(), nameOrId)) return a.get();
  return nullptr;
}

void InputActionMap::Enable() {
  // Each action flushes its own callbacks, so a handler can run while later actions of this map
  // are still disabled.
  for (auto& a : actions_) a->Enable();
}

void InputActionMap::Disable() {
  for (auto& a : actions_) a->Disable();
}

// True as soon as one action is enabled; a map keeps no flag of its own, and an empty map counts
// as disabled.
bool InputActionMap::enabled() const {
  for (auto& a : actions_)
    if (a->enabled()) return true;
  return false;
}

// Expects an index valid for both bindings_ and states_. Bindings rejected at load keep their slot
// but are marked invalid, and this is where they drop out.
bool InputActionMap::BindingActive(int index) const {
  const auto& st = states_[static_cast<size_t>(index)];
  if (!st.valid) return false;
  if (st.composite != BindingState::Composite::None) return true;  // its parts are filtered
  return asset_->MaskAllows(bindings_[static_cast<size_t>(index)]);
}

// Reads one non-composite binding: finds its controls, takes the strongest reading and runs the
// processors on it.
glm::vec3 InputActionMap::EvalPlain(int index) {
  auto& st = states_[static_cast<size_t>(index)];
  // The resolved list holds raw device pointers, so it must be rebuilt before use whenever a
  // device was added or removed; otherwise it could point to a removed device or miss a new one.
  if (st.generation != Input::DeviceGeneration()) {
    st.resolved.clear();
    for (auto& d : Input::Devices()) {
      if (!d->MatchesLayout(st.layout)) continue;
      int c = d->FindControl(st.control);
      if (c >= 0) st.resolved.push_back({d.get(), c});
    }
    st.generation = Input::DeviceGeneration();
  }
  glm::vec3 best(0.f);
  float bestMag = 0.f;
  for (auto& r : st.resolved) {
    // Checked on every read and not while resolving, because the allowed devices can change
    // without the device generation changing.
    if (!asset_->DeviceAllowed(r.device->id())) continue;
    glm::vec3 v = r.device->Read(r.control);
    float m = glm::length(v);
    // The strongest reading wins instead of a sum, so two gamepads at 0.4 and 0.7 give 0.7. On a
    // tie the earlier device is kept.
    if (m > bestMag) {
      best = v;
      bestMag = m;
    }
  }
  // Processors run in written order, and the order matters: with an input of 1, "invert,clamp01"
  // gives 0, but "clamp01,invert" gives -1.
  for (auto& [name, arg] : st.processors) {
    if (name == "invert")
      best = -best;
    else if (name == "scale")
      best *= arg;
    else if (name == "clamp01")
      best = glm::clamp(best, glm::vec3(0.f), glm::vec3(1.f));
  }
  return best;
}

glm::vec3 InputActionMap::EvalBinding(int index) {
  auto& st = states_[static_cast<size_t>(index)];
  if (st.composite == BindingState::Composite::None) return EvalPlain(index);
  // Indexed by the role numbers FromJson assigns; a role with no active part stays 0.
  float part[4] = {0, 0, 0, 0};
  for (auto& [role, b] : st.parts) {
    // Parts can be listed and yet invalid, when their path was malformed, so validity is checked
    // here along with the mask.
    if (!states_[static_cast<size_t>(b)].valid || !asset_->MaskAllows(bindings_[static_cast<size_t>(b)])) continue;
    glm::vec3 v = EvalPlain(b);
    // Several parts may share a role, such as W and the up arrow; the stronger one counts. Only
    // the length is used, so the sign of a part's reading is lost.
    part[role] = std::max(part[role], glm::length(v));
  }
  // Opposite parts cancel: negative at 1 and positive at 1 give 0. Index 0 is negative and 1 is
  // positive.
  if (st.composite == BindingState::Composite::Axis1D) return glm::vec3(part[1] - part[0], 0.f, 0.f);
  // 2DVector roles: 0 up, 1 down, 2 left, 3 right.
  return glm::vec3(part[3] - part[2], part[0] - part[1], 0.f);
}

// ---------------------------------------------------------------------------------- asset

InputActionAsset::InputActionAsset() { Input::RegisterAsset(this); }

InputActionAsset::~InputActionAsset() {
  // Released first, so that a Flush further up the call stack sees the asset is gone if one of its
  // handlers destroyed it.
  life_.reset();
  Input::UnregisterAsset(this);
}

// Returns null with error set only when the text does not parse or has no "maps" array. Smaller
// problems leave out the faulty item, mostly with a logged warning, and the rest still loads.
std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(const std::string& text, std::string& error) {
  Json doc;
  std::string parseError;
  if (!ParseJson(text, doc, &parseError)) {
    error = "the input actions are " + parseError;
    return nullptr;
  }
  if (!doc.is_object() || !doc.contains("maps") || !doc["maps"].is_array()) {
    error = "the input actions have no \"maps\" array";
    return nullptr;
  }
  std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
  asset->name_ = Str(doc, "name");

  for (const Json& jm : doc["maps"]) {
    if (!jm.is_object() || Str(jm, "name").empty()) {
      Log::Warning("[INPUT] an action map without a name is left out");
      continue;
    }
    auto map = std::make_unique<InputActionMap>();
    map->name_ = Str(jm, "name");
    map->id_ = Str(jm, "id");
    // The map and its actions keep raw back pointers; these hold because the asset, maps and
    // actions are each heap-allocated and owned through unique_ptr.
    map->asset_ = asset.get();
    if (jm.contains("actions") && jm["actions"].is_array()) {
      for (const Json& ja : jm["actions"]) {
        std::string an = ja.is_object() ? Str(ja, "name") : "";
        if (an.empty()) {
          Log::Warning("[INPUT] an action without a name in map '{0}' is left out", map->name_);
          continue;
        }
        if (map->FindAction(an)) {
          Log::Warning("[INPUT] action '{0}/{1}' appears twice; the first one is used", map->name_, an);
          continue;
        }
        auto a = std::make_unique<InputAction>();
        a->name_ = an;
        a->id_ = Str(ja, "id");
        a->map_ = map.get();
        std::string type = Str(ja, "type");
        // Type names are matched with exact case, unlike action and map names. A missing type
        // quietly becomes Value.
        if (type == "Button")
          a->type_ = InputActionType::Button;
        else if (type == "PassThrough")
          a->type_ = InputActionType::PassThrough;
        else {
          if (!type.empty() && type != "Value")
            Log::Warning("[INPUT] action '{0}/{1}' has unknown type '{2}'; read as a Value", map->name_, an, type);
          a->type_ = InputActionType::Value;
        }
        a->expectedControlType_ = Str(ja, "expectedControlType");
        a->processors_ = Str(ja, "processors");
        a->interactions_ = Str(ja, "interactions");
        a->initialStateCheck_ = Bool(ja, "initialStateCheck");
        for (const Call& c : ParseCalls(a->interactions_)) {
          if (IsSupportedInteraction(c.name)) {
            // "Press(pressPoint=0.8)" sets 0.8; a plain "Press" keeps the current press point.
            a->pressPoint_ = ParamFloat(c, "pressPoint", a->pressPoint_);
          } else {
            Log::Warning("[INPUT] action '{0}/{1}': interaction '{2}' is not supported; it acts as a press", map->name_,
                         an, c.name);
          }
        }
        map->actions_.push_back(std::move(a));
      }
    }
    // Index of the composite that following parts belong to, or -1 when there is none.
    int lastComposite = -1;
    if (jm.contains("bindings") && jm["bindings"].is_array()) {
      for (const Json& jb : jm["bindings"]) {
        if (!jb.is_object()) continue;
        InputBinding b;
        b.name = Str(jb, "name");
        b.id = Str(jb, "id");
        b.path = Str(jb, "path");
        b.interactions = Str(jb, "interactions");
        b.processors = Str(jb, "processors");
        b.groups = Str(jb, "groups");
        b.action = Str(jb, "action");
        b.isComposite = Bool(jb, "isComposite");
        b.isPartOfComposite = Bool(jb, "isPartOfComposite");
        InputActionMap::BindingState st;
        // The slot this binding will take in both vectors. Rejected bindings are still pushed at
        // the end of the loop, which keeps the vectors parallel and the stored indices right.
        int index = static_cast<int>(map->bindings_.size());
        std::string where = "binding " + std::to_string(index + 1) + " of map '" + map->name_ + "'";

        for (const Call& c : ParseCalls(b.interactions))
          if (!IsSupportedInteraction(c.name))
            Log::Warning("[INPUT] {0}: interaction '{1}' is not supported", where, c.name);
        for (const Call& c : ParseCalls(b.processors)) {
          if (IEquals(c.name, "invert"))
            st.processors.emplace_back("invert", 0.f);
          else if (IEquals(c.name, "scale"))
            st.processors.emplace_back("scale", ParamFloat(c, "factor", 1.f));
          else if (IEquals(c.name, "clamp01"))
            st.processors.emplace_back("clamp01", 0.f);
          else
            Log::Warning("[INPUT] {0}: processor '{1}' is not supported", where, c.name);
        }

        if (b.isPartOfComposite) {
          // Parts of a rejected composite are dropped without a warning of their own, since the
          // composite has already been reported.
          if (lastComposite < 0 || !map->states_[static_cast<size_t>(lastComposite)].valid) {
            if (lastComposite < 0) Log::Warning("[INPUT] {0} is a composite part with no composite before it", where);
            st.valid = false;
          } else {
            auto& comp = map->states_[static_cast<size_t>(lastComposite)];
            static const char* roles1D[] = {"negative", "positive"};
            // The order here fixes the role numbers that EvalBinding uses to index its parts and
            // must stay in step with it.
            static const char* roles2D[] = {"up", "down", "left", "right"};
            int role = -1;
            if (comp.composite == InputActionMap::BindingState::Composite::Axis1D) {
              for (int r = 0; r < 2; ++r)
                if (IEquals(b.name, roles1D[r])) role = r;
            } else {
              for (int r = 0; r < 4; ++r)
                if (IEquals(b.name, roles2D[r])) role = r;
            }
            if (role < 0) {
              Log::Warning("[INPUT] {0}: '{1}' is not a part of a {2} composite", where, b.name,
                           map->bindings_[static_cast<size_t>(lastComposite)].path);
              st.valid = false;
            } else {
              comp.parts.emplace_back(role, index);
            }
          }
          // Parts take over the composite's action, so masks and FindBinding that filter by action
          // work on them too.
          if (lastComposite >= 0) b.action = map->bindings_[static_cast<size_t>(lastComposite)].action;
        }

        if (!b.isPartOfComposite || st.valid) {
          if (b.isComposite) {
            // Options after the name are cut off, so "2DVector(mode=1)" is recognised as
            // "2DVector".
            std::string kind = Trim(b.path.substr(0, b.path.find('(')));
            if (IEquals(kind, "1DAxis") || IEquals(kind, "Axis")) {
              st.composite = InputActionMap::BindingState::Composite::Axis1D;
            } else if (IEquals(kind, "2DVector") || IEquals(kind, "Dpad")) {
              st.composite = InputActionMap::BindingState::Composite::Vector2D;
            } else {
              Log::Warning("[INPUT] {0}: composite '{1}' is not supported; it and its parts are left out", where,
                           b.path);
              st.valid = false;
            }
          } else {
            // "<Layout>/control/child"
            size_t lt = b.path.find('<'), gt = b.path.find('>');
            // The length test comes before path[gt + 1] is read. For "<Gamepad>/leftStick/x", gt
            // is 8, giving the layout "gamepad" and the control "leftstick/x"; "<Gamepad>" alone
            // has 9 characters, less than gt + 2 = 10, and is rejected.
            if (lt != 0 || gt == std::string::npos || gt + 2 > b.path.size() || b.path[gt + 1] != '/') {
              Log::Warning("[INPUT] {0}: path '{1}' is not of the form <Device>/control", where, b.path);
              st.valid = false;
            } else {
              st.layout = ToLower(b.path.substr(1, gt - 1));
              st.control = ToLower(b.path.substr(gt + 2));
            }
          }
        }

        // Only plain bindings and composites are attached to an action. Parts are read through
        // their composite, and attaching them as well would count their input twice.
        if (!b.isPartOfComposite) {
          InputAction* a = map->FindAction(b.action);
          if (!a) {
            Log::Warning("[INPUT] {0} names unknown action '{1}'; it is left out", where, b.action);
            st.valid = false;
          } else {
            a->bindings_.push_back(index);
          }
        }
        // A plain binding ends the current composite, so parts must follow their composite
        // directly; a part leaves it open for the next one.
        if (b.isComposite)
          lastComposite = index;
        else if (!b.isPartOfComposite)
          lastComposite = -1;
        map->bindings_.push_back(std::move(b));
        map->states_.push_back(std::move(st));
      }
    }
    asset->maps_.push_back(std::move(map));
  }

  if (doc.contains("controlSchemes") && doc["controlSchemes"].is_array()) {
    for (const Json& js : doc["controlSchemes"]) {
      if (!js.is_object()) continue;
      InputControlScheme s;
      s.name = Str(js, "name");
      s.bindingGroup = Str(js, "bindingGroup");
      if (js.contains("devices") && js["devices"].is_array()) {
        for (const Json& jd : js["devices"]) {
          if (!jd.is_object()) continue;
          s.devices.push_back({Str(jd, "devicePath"), Bool(jd, "isOptional"), Bool(jd, "isOR")});
        }
      }
      asset->schemes_.push_back(std::move(s));
    }
  }
  return asset;
}

int InputActionAsset::FindControlSchemeIndex(const std::string& name) const {
  for (size_t i = 0; i < schemes_.size(); ++i)
    if (IEquals(schemes_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Goes through the maps once, testing name and id together, so an earlier map's id can win over a
// later map's name.
InputActionMap* InputActionAsset::FindActionMap(const std::string& nameOrId) const {
  for (auto& m : maps_)
    if (IEquals(m->name(), nameOrId) || (!m->id().empty() && IEquals(m->id(), nameOrId))) return m.get();
  return nullptr;
}

// Accepts "map/action", split at the first slash, or a bare action name or id, for which the first
// map that has it wins. Returns null when nothing is found, or throws std::out_of_range if asked
// to.
InputAction* InputActionAsset::FindAction(const std::string& nameOrId, bool throwIfNotFound) const {
  InputAction* found = nullptr;
  size_t slash = nameOrId.find('/');
  if (slash != std::string::npos) {
    if (InputActionMap* m = FindActionMap(nameOrId.substr(0, slash))) found = m->FindAction(nameOrId.substr(slash + 1));
  } else {
    for (auto& m : maps_) {
      if ((found = m->FindAction(nameOrId))) break;
    }
  }
  if (!found && throwIfNotFound) throw std::out_of_range("no input action '" + nameOrId + "' in '" + name_ + "'");
  return found;
}

bool InputActionAsset::Contains(const InputAction* action) const {
  return action && action->actionMap() && action->actionMap()->asset() == this;
}

std::vector<InputAction*> InputActionAsset::AllActions() const {
  std::vector<InputAction*> out;
  for (auto& m : maps_)
    for (auto& a : m->actions()) out.push_back(a.get());
  return out;
}

std::vector<const InputBinding*> InputActionAsset::AllBindings() const {
  std::vector<const InputBinding*> out;
  for (auto& m : maps_)
    for (auto& b : m->bindings()) out.push_back(&b);
  return out;
}

// Finds the first binding matching every non-empty field of the mask; an entirely empty mask
// matches the first binding. The index counts across all maps, rejected bindings included: with 3
// bindings in the first map, the second map starts at 3. The action is null if there is no match
// or the binding names an unknown action.
int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
  action = nullptr;
  int index = 0;
  for (auto& m : maps_) {
    for (auto& b : m->bindings()) {
      bool match = (mask.path.empty() || IEquals(mask.path, b.path)) &&
                   (mask.action.empty() || IEquals(mask.action, b.action)) &&
                   (mask.name.empty() || IEquals(mask.name, b.name)) && (mask.id.empty() || IEquals(mask.id, b.id)) &&
                   (mask.groups.empty() || b.InGroup(mask.groups));
      if (match) {
        action = m->FindAction(b.action);
        return index;
      }
      ++index;
    }
  }
  return -1;
}

void InputActionAsset::Enable() {
  for (auto& m : maps_) m->Enable();
}

void InputActionAsset::Disable() {
  for (auto& m : maps_) m->Disable();
}

bool InputActionAsset::MaskAllows(const InputBinding& b) const {
  // With no mask set, everything passes. With a group mask, bindings without groups are refused.
  if (!bindingMask) return true;
  const InputBinding& mask = *bindingMask;
  return (mask.groups.empty() || b.InGroup(mask.groups)) && (mask.path.empty() || IEquals(mask.path, b.path)) &&
         (mask.action.empty() || IEquals(mask.action, b.action));
}

bool InputActionAsset::DeviceAllowed(int deviceId) const {
  // An unset list allows every device, while a set but empty list allows none.
  if (!devices) return true;
  return std::find(devices->begin(), devices->end(), deviceId) != devices->end();
}

void InputActionAsset::Update() {
  for (auto& m : maps_)
    for (auto& a : m->actions_) a->Update(false);
  // Delivered only after every action is updated, so a handler that reads other actions sees
  // values of the same update.
  Flush();
}

void InputActionAsset::Flush() {
  if (pending_.empty()) return;
  std::vector<Pending> batch;
  // The queue is emptied before any handler runs. A handler that enables or disables actions
  // queues into the fresh list, and its nested Flush delivers those callbacks before the rest of
  // this batch.
  batch.swap(pending_);
  std::weak_ptr<int> alive = life_;
  for (auto& p : batch) {
    // A handler may destroy the asset, leaving the remaining action and event pointers dangling.
    // The weak pointer and the batch are locals, so this test touches no member of the destroyed
    // object.
    if (alive.expired()) return;
    InputActionCallbackContext ctx{p.action, p.phase, p.value};
    p.event->Raise(ctx);
  }
}

}  // namespace engine
