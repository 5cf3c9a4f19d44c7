/*
 * Looks up handlers by name and runs them on the components of an object. Registrations live in
 * one table, where each entry can test whether a component has its type and can call it. An
 * event's value travels as a UiArgs, and the caller converts it to the parameter type of the
 * method. UiCall::Run goes through Invoke and turns its failures into log lines, while SendMessage
 * does its own catching for each component.
 */
#include "engine/ui/handlers.h"

#include "engine/core/json_text.h"
#include "engine/ui/event_system.h"

namespace engine {

UiArgs UiArgs::Of(bool v) {
  UiArgs a;
  a.kind = Kind::Bool;
  a.b = v;
  a.f = v ? 1.f : 0.f;
  a.i = v ? 1 : 0;
  return a;
}
// Fills the other numeric forms too, so a method with an int or bool parameter can take the value:
// 2.7 arrives as 2 or true.
UiArgs UiArgs::Of(float v) {
  UiArgs a;
  a.kind = Kind::Float;
  a.f = v;
  a.i = static_cast<int>(v);
  a.b = v != 0.f;
  return a;
}
UiArgs UiArgs::Of(int v) {
  UiArgs a;
  a.kind = Kind::Int;
  a.i = v;
  a.f = float(v);
  a.b = v != 0;
  return a;
}
// Text isn't parsed: a method that takes a number gets 0 and one that takes a bool gets false.
UiArgs UiArgs::Of(const std::string& v) {
  UiArgs a;
  a.kind = Kind::String;
  a.s = v;
  return a;
}
UiArgs UiArgs::Of(const PointerEventData& v) {
  UiArgs a;
  a.kind = Kind::Pointer;
  // Only the address is kept, so the event data must outlive the call.
  a.pointer = &v;
  return a;
}

template <>
PointerEventData UiHandlers::Convert<PointerEventData>(const UiArgs& a) {
  return a.pointer ? *a.pointer : PointerEventData{};
}

std::map<std::string, std::vector<UiHandlers::Entry>>& UiHandlers::Table() {
  // Built on first use, so registrations made during static initialisation find it ready whatever
  // the order of the source files.
  static std::map<std::string, std::vector<Entry>> table;
  return table;
}

namespace {
// Runs `name` on `c` when some registration fits its type; false when none does.
bool TryCall(const std::vector<std::function<bool(Component*, const UiArgs&)>>& callers, Component* c,
             const UiArgs& a) {
  // The earliest fitting registration wins, so a name registered for both a base and a derived
  // class runs once per component.
  for (const auto& f : callers)
    if (f(c, a)) return true;
  return false;
}
}  // namespace

// Disabled components are called too, unlike in SendMessage, and exceptions pass through to the
// caller.
bool UiHandlers::Invoke(GameObject* go, const std::string& name, const UiArgs& args) {
  if (!go || !go->IsAlive()) return false;
  auto it = Table().find(name);
  if (it == Table().end()) return false;
  // The callers are copied because a handler may register more names, which could move the entries
  // while one is running.
  std::vector<Caller> callers;
  for (const Entry& e : it->second) callers.push_back(e.call);
  std::vector<Ref<Component>> comps;
  for (const auto& c : go->components()) comps.emplace_back(c.get());
  for (const Ref<Component>& c : comps)
    if (c && TryCall(callers, c.get(), args)) return true;
  return false;
}

int UiHandlers::SendMessage(GameObject* go, const std::string& name, const UiArgs& args) {
  if (!go || !go->IsAlive()) return 0;
  auto it = Table().find(name);
  if (it == Table().end()) return 0;
  std::vector<Caller> callers;
  for (const Entry& e : it->second) callers.push_back(e.call);
  std::vector<Ref<Component>> comps;
  for (const auto& c : go->components()) comps.emplace_back(c.get());
  int ran = 0;
  for (const Ref<Component>& c : comps) {
    // Checked at each component's turn, since an earlier handler may have destroyed or disabled
    // it.
    if (!c || !c->enabled()) continue;
    try {
      // A handler that throws isn't counted, and the remaining components still get the message.
      if (TryCall(callers, c.get(), args)) ++ran;
    } catch (const std::exception& e) {
      Log::Error("[UI] {0} on '{1}' threw: {2}", name, go->name, e.what());
    }
  }
  return ran;
}

bool UiHandlers::HasMethod(const Component* c, const std::string& name) {
  auto it = Table().find(name);
  if (it == Table().end() || !c) return false;
  for (const Entry& e : it->second)
    if (e.matches(c)) return true;
  return false;
}

// Asks by type alone, without running anything, so disabled components count as well.
bool UiHandlers::Has(const GameObject* go, const std::string& name) {
  if (!go) return false;
  for (const auto& c : go->components())
    if (HasMethod(c.get(), name)) return true;
  return false;
}

bool UiCall::Run(const UiArgs& eventArgs, const char* eventName) const {
  GameObject* go = target.get();
  if (!go) {
    Log::Error("[UI] {0}: the target of '{1}' no longer exists", eventName, method);
    return false;
  }
  try {
    if (UiHandlers::Invoke(go, method, hasArgument ? argument : eventArgs)) return true;
  } catch (const std::exception& e) {
    Log::Error("[UI] {0}: '{1}' on '{2}' threw: {3}", eventName, method, go->name, e.what());
    // Returns here so that a handler that ran and threw isn't also reported as missing.
    return false;
  }
  Log::Error("[UI] {0}: no component of '{1}' has a handler named '{2}'", eventName, go->name, method);
  return false;
}

void ReadUiCall(const Json& j, UiCall& out, LoadContext& ctx) {
  // Clears values left from an earlier read, so an omitted argument can't keep its old value.
  out = UiCall{};
  if (!j.is_object()) ctx.Fail("expected a call {\"target\": {\"ref\": \"path\"}, \"method\": \"name\"}");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    // Keeps the member's name in the context while its value is read; PopField must match it on
    // each pass.
    ctx.PushField(k);
    if (k == "target") {
      ReadValue(it.value(), out.target, ctx);
    } else if (k == "method") {
      if (!it.value().is_string() || it.value().get<std::string>().empty()) ctx.Fail("expected a method name");
      out.method = it.value().get<std::string>();
    } else if (k == "argument") {
      const Json& v = it.value();
      out.hasArgument = true;
      // The order picks the kind: 2 becomes an Int and 2.5 a Float. A whole number too large for
      // int is refused and not rounded to a float.
      if (v.is_boolean())
        out.argument = UiArgs::Of(v.get<bool>());
      else if (v.is_number_integer() && NumberFits<int>(v))
        out.argument = UiArgs::Of(v.get<int>());
      else if (auto f = v.is_number_integer() ? std::nullopt : JsonFloat(v))
        out.argument = UiArgs::Of(*f);
      else if (v.is_string())
        out.argument = UiArgs::Of(v.get<std::string>());
      else
        ctx.Fail("an argument is a bool, a number or a string");
    } else {
      ctx.Fail("unknown member of a call: '" + k + "'");
    }
    ctx.PopField();
  }
  // Checked after the loop to catch a call where the member is absent altogether.
  if (out.method.empty()) ctx.Fail("a call needs a \"method\"");
}

}  // namespace engine
