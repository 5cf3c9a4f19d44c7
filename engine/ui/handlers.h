#pragma once
// Handlers bound by name: how a template's button calls a method of a screen.
//
// Components register the methods that templates may name, once, next to their reflected
// fields:
//   UiHandlers::Register<UIMainMenu>("Button_Play", &UIMainMenu::Button_Play);
// A method takes nothing, or one bool, float, int, std::string or PointerEventData argument;
// its return value (a task, say) is dropped. Registration on a base class serves every derived
// class, and a virtual method dispatches as usual.
//
// A UiCall is one persistent entry of a control's event: a target object of the same file and a
// method name, optionally with a fixed argument. JSON: {"target": {"ref": "Path"},
// "method": "Button_Play", "argument": 2}. The call goes to the first component of the target
// that has a method of that name; a target that no longer exists or has no such method logs an
// error and nothing else happens.
//
// A UiEvent<A...> (Button::onClick, Toggle::onValueChanged, ...) holds persistent calls (read
// from templates: a JSON array of UiCall) and code listeners. Invoke runs the persistent calls,
// then the listeners, each over a copy taken when Invoke starts, so handlers may add or remove
// listeners (or clear the event) during the dispatch; the change applies from the next Invoke.
// An exception thrown by a handler is logged and the dispatch goes on.
//
// SendMessage calls a method by name on every enabled component of an object that has one:
// animation clip events (AnimationEvent_<Name>) reach their screen this way.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace engine {

struct PointerEventData;

// The argument of a call by name, in every form a method might want.
struct UiArgs {
  enum class Kind { None, Bool, Float, Int, String, Pointer };
  Kind kind = Kind::None;
  bool b = false;
  float f = 0.f;
  int i = 0;
  std::string s;
  const PointerEventData* pointer = nullptr;

  static UiArgs Of() { return {}; }
  static UiArgs Of(bool v);
  static UiArgs Of(float v);
  static UiArgs Of(int v);
  static UiArgs Of(const std::string& v);
  static UiArgs Of(const PointerEventData& v);
};

class UiHandlers {
 public:
  template <class T, class R>
  static void Register(const std::string& name, R (T::*method)()) {
    Add<T>(name, [method](T& t, const UiArgs&) { (void)(t.*method)(); });
  }
  template <class T, class R, class A>
  static void Register(const std::string& name, R (T::*method)(A)) {
    Add<T>(name, [method](T& t, const UiArgs& a) { (void)(t.*method)(Convert<std::decay_t<A>>(a)); });
  }

  // Calls `name` on the first component of `go` that has it; false when none has.
  static bool Invoke(GameObject* go, const std::string& name, const UiArgs& args = {});
  // Calls `name` on every enabled component of `go` that has it; returns how many ran.
  static int SendMessage(GameObject* go, const std::string& name, const UiArgs& args = {});
  static bool Has(const GameObject* go, const std::string& name);
  static bool HasMethod(const Component* c, const std::string& name);

 private:
  using Caller = std::function<bool(Component*, const UiArgs&)>;
  template <class T>
  static void Add(const std::string& name, std::function<void(T&, const UiArgs&)> f) {
    Table()[name].push_back({[](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
                             [f](Component* c, const UiArgs& a) {
                               T* t = dynamic_cast<T*>(c);
                               if (!t) return false;
                               f(*t, a);
                               return true;
                             }});
  }
  template <class A>
  static A Convert(const UiArgs& a);
  struct Entry {
    std::function<bool(const Component*)> matches;
    Caller call;
  };
  static std::map<std::string, std::vector<Entry>>& Table();
};

template <>
inline bool UiHandlers::Convert<bool>(const UiArgs& a) {
  return a.b;
}
template <>
inline float UiHandlers::Convert<float>(const UiArgs& a) {
  return a.f;
}
template <>
inline int UiHandlers::Convert<int>(const UiArgs& a) {
  return a.i;
}
template <>
inline std::string UiHandlers::Convert<std::string>(const UiArgs& a) {
  return a.s;
}
template <>
PointerEventData UiHandlers::Convert<PointerEventData>(const UiArgs& a);

struct UiCall {
  Ref<GameObject> target;
  std::string method;
  bool hasArgument = false;
  UiArgs argument;  // used instead of the event's own argument when hasArgument

  // Runs the call; logs and returns false when the target is gone or has no such method.
  bool Run(const UiArgs& eventArgs, const char* eventName) const;
};

template <class... A>
class UiEvent {
 public:
  using Listener = std::function<void(A...)>;
  std::vector<UiCall> calls;

  // Returns an id for RemoveListener.
  int AddListener(Listener f) {
    listeners_.push_back({++nextId_, std::move(f)});
    return nextId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void Invoke(A... args, const char* eventName = "event") {
    const UiArgs uiArgs = UiArgs::Of(args...);
    const auto callsCopy = calls;
    const auto listenersCopy = listeners_;
    for (const UiCall& c : callsCopy) c.Run(uiArgs, eventName);
    for (const auto& [id, f] : listenersCopy) {
      try {
        f(args...);
      } catch (const std::exception& e) {
        Log::Error("[UI] a {0} listener threw: {1}", eventName, e.what());
      }
    }
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 0;
};

// Reads one UiCall (for templates).
void ReadUiCall(const Json& j, UiCall& out, LoadContext& ctx);

template <>
struct FieldIO<UiCall, void> {
  static void Read(const Json& j, UiCall& out, LoadContext& ctx) { ReadUiCall(j, out, ctx); }
};

template <class... A>
struct FieldIO<UiEvent<A...>, void> {
  static void Read(const Json& j, UiEvent<A...>& out, LoadContext& ctx) {
    if (j.is_null()) {
      out.calls.clear();
      return;
    }
    ReadValue(j, out.calls, ctx);
  }
};

}  // namespace engine
