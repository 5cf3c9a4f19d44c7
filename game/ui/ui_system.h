#pragma once
// UISystem: the screen navigator of the main scene.
//
// One navigator (UISystem::Instance()) holds every screen instance it has seen: the screens placed
// as its object's direct children (registered and hidden when it is created), then each screen
// it loaded, in load order. Exactly one screen is current, or none.
//
// Opening a screen:
//   - by class, SetScreen<T>(params..., [backAction]): nothing happens when the current screen
//     is a T (T or derived from T). Otherwise the cached screen of exactly class T is used, or
//     its template is loaded from the address UICatalog gives for T and instantiated under
//     `screensParent`; then the switch by instance below runs. Returns a task that is complete
//     at once when no load was needed, else when the loaded screen has been switched to. Only
//     one load runs at a time: a switch by class requested meanwhile is dropped, with a warning.
//     A failed load ends the task with the error; nothing is cached and the next request loads
//     again. A template without a T on its root is reported and its instance released.
//   - by instance, SetScreen(screen, params..., [backAction]): at once. Steps: the current
//     screen's ExitScreen() (an error is logged and the switch goes on) and BaseExitScreen;
//     PreviousScreen = the current one; for a full (non pop-up) screen the world cameras in
//     `offCameras` go off when it has `turnOffCameras`, else on; BaseEnterScreen (its enter clip
//     is skipped when the screen left is a pop-up); the back action is stored (back bases);
//     CurrentScreen = the new screen; its EnterScreen(params...) (an error is logged, the screen
//     stays current). Then the pop-up backgrounds: a pop-up records the screen it covers (they
//     stay visible, non-interactive); a full screen hides every recorded background at once and
//     clears the list. Last, ScreenChange(previous, current) is raised.
//   Switching to the current instance does nothing. Switching to an empty screen leaves no
//   screen current and keeps the backgrounds.
//
// ScreenChange is raised exactly once per switch that changed anything, and subscribers see the
// state the event describes. A switch requested inside the new screen's EnterScreen (a screen
// that hands over at once) first finishes the outer switch (backgrounds, its event), then runs:
// subscribers get (A, B) and then (B, C), never a repeat.
//
// Every frame the current screen's UpdateScreen() runs; screens under a pop-up get no call.
// A second navigator destroys its own object; the registered one stays. When the navigator is
// destroyed it only releases its load handles: the screens it instantiated stay where they are
// and end with their scene (or their parent), like the screens placed under it.
//
// Main thread only. The template data: "screensParent" (a RectTransform), "offCameras" (a list of
// {"ref": "Path"} to objects with a Camera), "uiCatalog" (the catalogue's address, which keeps it
// in memory and registered).
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/ui_catalog.h"
#include "game/ui/ui_screen.h"

namespace game::UI {

class UISystem : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::RectTransform> screensParent;
  std::vector<engine::Ref<engine::Component>> offCameras;
  std::shared_ptr<UICatalog> uiCatalog;

  static UISystem* Instance() { return instance_.get(); }
  BaseUIScreen* CurrentScreen() const { return currentScreen_.get(); }
  BaseUIScreen* PreviousScreen() const { return previousScreen_.get(); }

  // (previous, current); raised last in every switch that changed anything.
  static inline engine::Event<BaseUIScreen*, BaseUIScreen*> ScreenChange;

  // ---- by class: SetScreen<T>(params..., [backAction])
  template <class T, class... A>
  requires OpensWith<T, A...> engine::Task<void> SetScreen(A&&... args) {
    return ByClass<T>(
        [entry = ScreenArgs<T>(std::forward<A>(args)...)](UISystem& s, T* t) mutable { s.Open(t, entry); });
  }

  // ---- by instance: SetScreen(screen, params..., [backAction])
  template <class... P, class... A>
  requires OpensWith<UIScreen<P...>, A...>
  void SetScreen(UIScreen<P...>* newScreen, A&&... args) {
    ScreenArgs<UIScreen<P...>> entry(std::forward<A>(args)...);
    Open(newScreen, entry);
  }
  template <class... P, class... A>
  requires OpensWith<UIScreenBack<P...>, A...>
  void SetScreen(UIScreenBack<P...>* newScreen, A&&... args) {
    ScreenArgs<UIScreenBack<P...>> entry(std::forward<A>(args)...);
    Open(newScreen, entry);
  }

  std::string GetCurrentScreenStr() const { return GetScreenStr(CurrentScreen()); }
  std::string GetPreviousScreenStr() const { return GetScreenStr(PreviousScreen()); }

  // Reads the "offCameras" field of a template.
  static void ReadOffCameras(UISystem& self, const engine::Json& value, engine::LoadContext& ctx);

  // Tests and tools.
  bool IsLoading() const { return isLoading_; }
  size_t LoadedScreenCount() const { return loadedUIAssets_.size(); }
  size_t PopUpBackgroundCount() const { return popUpBackgrounds_.size(); }
  size_t LoadHandleCount() const { return opHandles_.size(); }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<UISystem> instance_;

  struct SwitchFrame {
    bool finished = false;
  };
  // Clears isLoading when a load ends, also by an error.
  struct LoadingScope {
    engine::Ref<UISystem> owner;
    explicit LoadingScope(UISystem* s) : owner(s) { s->isLoading_ = true; }
    ~LoadingScope() {
      if (owner) owner->isLoading_ = false;
    }
  };

  template <class T, class F>
  engine::Task<void> ByClass(F run) {
    co_await engine::Await::OwnedBy(this).OrReturn();
    if (dynamic_cast<T*>(CurrentScreen())) co_return;
    T* screen = co_await LoadState<T>();
    if (!screen) co_return;
    run(*this, screen);
  }

  template <class T>
  engine::Task<T*> LoadState() {
    co_await engine::Await::OwnedBy(this);
    const std::string name = ScreenClassName<T>();
    if (isLoading_) {
      engine::Log::Warning("[UI SYSTEM] Switch to {0} dropped: another screen is loading", name);
      co_return nullptr;
    }
    LoadingScope loading(this);
    for (auto& s : loadedUIAssets_)
      if (s && typeid(*s.get()) == typeid(T)) co_return static_cast<T*>(s.get());
    UICatalog* catalog = UICatalog::Instance();
    if (!catalog) {
      engine::Log::Error("[UI] UICatalog not found!");
      co_return nullptr;
    }
    std::string address;
    if (!catalog->TryGetAddress<T>(address)) {
      engine::Log::Error("[UI] UI Asset of type {0} not found in UICatalog.", name);
      co_return nullptr;
    }
    auto handle = engine::Content::InstantiateAsync(address, LoadParent());
    co_await engine::Await::Completion(handle.AsTask());
    if (handle.Status() != engine::AsyncStatus::Succeeded)
      throw std::runtime_error("[UI SYSTEM] Could not load " + name + " from '" + address + "': " + handle.Error());
    engine::GameObject* go = handle.Result().get();
    T* screen = go ? go->GetComponent<T>() : nullptr;
    if (!screen) {
      engine::Log::Error("[UI SYSTEM] The template at '{0}' carries no {1}; its instance is released", address, name);
      handle.Release();
      co_return nullptr;
    }
    opHandles_.push_back(handle);
    loadedUIAssets_.emplace_back(screen);
    co_return screen;
  }

  // The switch by instance, with the entry's arguments already converted (they are moved out).
  template <class... P>
  void Open(UIScreen<P...>* newScreen, std::tuple<P...>& entry) {
    Switch(newScreen, nullptr, [newScreen, &entry] {
      std::apply([newScreen](P&... p) { newScreen->EnterScreen(std::move(p)...); }, entry);
    });
  }
  template <class... P>
  void Open(UIScreenBack<P...>* newScreen, std::tuple<P..., BackAction>& entry) {
    Switch(newScreen, &std::get<sizeof...(P)>(entry), [newScreen, &entry] {
      [&]<size_t... I>(std::index_sequence<I...>) { newScreen->EnterScreen(std::move(std::get<I>(entry))...); }
      (std::index_sequence_for<P...>{});
    });
  }

  engine::Transform* LoadParent();
  void Switch(BaseUIScreen* newScreen, BackAction* backAction, const std::function<void()>& enter);
  void FinishSwitch();
  void FlushOuterSwitch();
  void SetCamerasActive(bool active);
  static std::string GetScreenStr(const BaseUIScreen* screen);

  engine::Ref<BaseUIScreen> currentScreen_;
  engine::Ref<BaseUIScreen> previousScreen_;
  std::vector<engine::Ref<BaseUIScreen>> popUpBackgrounds_;
  std::vector<engine::Ref<BaseUIScreen>> loadedUIAssets_;
  std::vector<engine::AsyncHandle<engine::Ref<engine::GameObject>>> opHandles_;
  bool isLoading_ = false;
  bool duplicate_ = false;
  std::vector<SwitchFrame*> switchStack_;
};

}  // namespace game::UI
