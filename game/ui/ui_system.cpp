/*
 * Moves the game from one screen to another and tells subscribers about it. Switch does the work
 * for every request: it leaves the current screen, enters the next one, and lets FinishSwitch
 * settle the pop-up backgrounds and raise the event. Because a screen's own hooks may request
 * another switch, each running EnterScreen has a frame on switchStack_ that records whether its
 * switch was already finished. The remaining code registers the navigator and resolves its camera
 * references at load time.
 */
#include "game/ui/ui_system.h"

#include "engine/core/task.h"

namespace game::UI {

void UISystem::Awake() {
  if (UISystem* other = Instance(); other && other != this) {
    // The flag makes Update and OnDestroy do nothing on this copy, so it neither drives screens
    // nor touches the registered navigator.
    duplicate_ = true;
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  engine::Transform& own = transform();
  for (size_t i = 0; i < own.childCount(); ++i) {
    engine::GameObject* child = own.GetChild(i)->gameObject();
    if (auto* screen = child->GetComponent<BaseUIScreen>()) {
      loadedUIAssets_.emplace_back(screen);
      child->SetActive(false);
    }
  }
}

void UISystem::Update() {
  if (duplicate_) return;
  if (BaseUIScreen* s = CurrentScreen()) s->UpdateScreen();
}

void UISystem::OnDestroy() {
  if (duplicate_) return;
  // The screens it loaded end with their scene; the navigator only lets go of its handles.
  for (auto& h : opHandles_)
    if (h.IsValid()) h.ReleaseKeepingInstance();
  opHandles_.clear();
  if (instance_.get() == this) instance_.reset();
}

engine::Transform* UISystem::LoadParent() {
  if (screensParent) return &screensParent->transform();
  engine::Log::Warning("[UI SYSTEM] screensParent is not set; loaded screens go under '{0}'", gameObject()->name);
  return &transform();
}

void UISystem::FlushOuterSwitch() {
  // Checking the top frame is enough: a switch flushes the frame below before it pushes its own.
  if (switchStack_.empty() || switchStack_.back()->finished) return;
  // Set before FinishSwitch, since a subscriber to its event may request a switch and would
  // otherwise flush this frame again.
  switchStack_.back()->finished = true;
  FinishSwitch();
}

void UISystem::Switch(BaseUIScreen* newScreen, BackAction* backAction, const std::function<void()>& enter) {
  // Held as a Ref because ExitScreen runs game code that may destroy the screen; it is tested
  // again before BaseExitScreen.
  engine::Ref<BaseUIScreen> left = currentScreen_;
  if (newScreen == left.get()) return;
  // A switch made from inside another screen's EnterScreen: that switch is complete but for its
  // backgrounds and its event, which belong before this one.
  FlushOuterSwitch();

  if (left) {
    try {
      left->ExitScreen();
    } catch (...) {
      engine::Log::Error("[UI SYSTEM] Error exiting screen: {0} - {1}", ScreenClassName(left.get()),
                         engine::ExceptionMessage(std::current_exception()));
    }
    if (left) left->BaseExitScreen(newScreen ? newScreen->isPopUp : false);
  }
  previousScreen_ = left;

  if (!newScreen) {
    currentScreen_.reset();
    FinishSwitch();
    return;
  }
  engine::Ref<BaseUIScreen> next(newScreen);
  // A pop-up leaves the cameras as the screen beneath it set them.
  if (!newScreen->isPopUp) SetCamerasActive(!newScreen->turnOffCameras);
  newScreen->BaseEnterScreen(left && left->isPopUp);
  // The cast holds because only the Open overload for UIScreenBack passes a non-null action. It is
  // stored before enter() so that EnterScreen can already call Back().
  if (backAction) static_cast<BaseUIScreenBack*>(newScreen)->backAction = std::move(*backAction);
  // Set before enter(), so a switch requested inside EnterScreen sees this screen as the one being
  // left.
  currentScreen_ = next;

  SwitchFrame frame;
  switchStack_.push_back(&frame);
  try {
    if (next) enter();
  } catch (...) {
    engine::Log::Error("[UI SYSTEM] Error entering screen: {0} - {1}", ScreenClassName(next.get()),
                       engine::ExceptionMessage(std::current_exception()));
  }
  // Reached after an exception too, as the handler above catches everything; the stack must not
  // keep a pointer to this local frame.
  switchStack_.pop_back();
  // After a nested switch the members already describe the inner change, so finishing again would
  // raise that event twice.
  if (!frame.finished) FinishSwitch();
}

void UISystem::FinishSwitch() {
  if (BaseUIScreen* current = CurrentScreen()) {
    if (current->isPopUp) {
      // Pop-ups stack: opening P1 over A and then P2 over P1 records A, P1. Returning to A hides
      // P1 and skips A, which is current.
      popUpBackgrounds_.push_back(previousScreen_);
    } else {
      for (auto& bg : popUpBackgrounds_)
        if (bg && bg.get() != current) bg->gameObject()->SetActive(false);
      popUpBackgrounds_.clear();
    }
  }
  // One line a change, so a run's log tells which screens the player went through.
  auto nameOf = [](const BaseUIScreen* s) { return s ? ScreenClassName(s) : std::string("-"); };
  engine::Log::Info("[UI SYSTEM] Screen changed: {0} -> {1}", nameOf(PreviousScreen()), nameOf(CurrentScreen()));
  ScreenChange.Raise(PreviousScreen(), CurrentScreen());
}

void UISystem::SetCamerasActive(bool active) {
  for (auto& camera : offCameras)
    if (camera) camera->SetEnabled(active);
}

std::string UISystem::GetScreenStr(const BaseUIScreen* screen) {
  if (!screen) return {};
  std::string name = ScreenClassName(screen);
  // "UIMainMenu" becomes "MainMenu"; a name without the prefix is returned whole.
  if (name.size() >= 2 && name.compare(0, 2, "UI") == 0) name.erase(0, 2);
  return name;
}

void UISystem::ReadOffCameras(UISystem& self, const engine::Json& value, engine::LoadContext& ctx) {
  if (!value.is_array()) ctx.Fail("expected an array of {\"ref\": \"path\"} to cameras");
  // Sized up front so that each fixup can write to its own index; null entries stay empty and
  // SetCamerasActive skips them.
  self.offCameras.assign(value.size(), nullptr);
  for (size_t i = 0; i < value.size(); ++i) {
    const engine::Json& entry = value[i];
    if (entry.is_null()) continue;
    if (!entry.is_object() || !entry.contains("ref") || !entry["ref"].is_string()) {
      ctx.PushIndex(i);
      ctx.Fail("expected {\"ref\": \"path\"} or null");
    }
    std::string path = entry["ref"].get<std::string>();
    // Both paths are copied now for the error text, since the context moves on before the fixup
    // runs.
    std::string where = ctx.objectPath(), field = ctx.fieldPath() + "[" + std::to_string(i) + "]";
    engine::LoadContext* c = &ctx;
    UISystem* target = &self;
    // The lambda keeps raw pointers to the navigator and the context, so both must outlive the
    // fixups.
    ctx.AddFixup([target, i, path, where, field, c] {
      engine::GameObject* go = c->FindObject(path);
      if (!go) throw engine::LoadError(c->file(), where, field, "no object at path '" + path + "'");
      for (auto& comp : go->components()) {
        const engine::TypeInfo* info = engine::Reflect::FindByType(typeid(*comp));
        // Matched by registered type name, so a type derived from Camera also counts; the first
        // match on the object is taken.
        if (info && info->IsA(std::string("Camera"))) {
          target->offCameras[i] = comp.get();
          return;
        }
      }
      throw engine::LoadError(c->file(), where, field, "object '" + path + "' has no Camera");
    });
  }
}

}  // namespace game::UI
