/*
 * Opens the garage knowing only its registered name, so the menus need not include its class. A
 * request resolves the name to a type and a catalogue address, reuses an instance already under
 * the navigator, and otherwise starts one background load that places and opens it. The
 * loadingGarage flag spans that load and keeps a second request from creating a second instance.
 */
#include "game/screens/menu_links.h"

#include <typeinfo>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "game/core/task_tools.h"
#include "game/ui/ui_catalog.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
constexpr const char* kGarage = "UIGarage";
using GarageScreen = UI::UIScreen<std::string>;

// A screen of that registered class name under the navigator's screens (loaded before, by class
// or by name), or null.
GarageScreen* FindPlaced(UI::UISystem& ui, const engine::TypeInfo* type) {
  engine::Transform* parent = ui.screensParent ? &ui.screensParent->transform() : &ui.transform();
  for (size_t i = 0; i < parent->childCount(); ++i) {
    engine::GameObject* go = parent->GetChild(i)->gameObject();
    // The match is on the component's own registered type, and the cast then confirms that it
    // takes a string parameter.
    for (engine::Component* c : go->GetComponents<engine::Component>())
      if (engine::Reflect::FindByType(typeid(*c)) == type)
        if (auto* screen = dynamic_cast<GarageScreen*>(c)) return screen;
  }
  return nullptr;
}

// Keeps the handle of a garage opened here until the program ends, because the placed instance is
// reused and not unloaded.
std::vector<engine::AsyncHandle<engine::Ref<engine::GameObject>>>& Handles() {
  static std::vector<engine::AsyncHandle<engine::Ref<engine::GameObject>>> handles;
  return handles;
}

// The parameters are taken by value because the coroutine outlives the call that started it.
engine::Task<void> LoadAndOpen(engine::Ref<UI::UISystem> ui, std::string address, const engine::TypeInfo* type,
                               std::string vehicleId) {
  auto handle = engine::Content::InstantiateAsync(
      address, ui->screensParent ? &ui->screensParent->transform() : &ui->transform());
  co_await engine::Await::Completion(handle.AsTask());
  // The navigator can be destroyed during the wait, so the Ref is tested again before use.
  if (!ui) co_return;
  if (handle.Status() != engine::AsyncStatus::Succeeded) {
    engine::Log::Error("[UI] The switch to {0} fails: {1}", kGarage, handle.Error());
    co_return;
  }
  engine::GameObject* go = handle.Result().get();
  GarageScreen* screen = nullptr;
  if (go)
    for (engine::Component* c : go->GetComponents<engine::Component>())
      if (engine::Reflect::FindByType(typeid(*c)) == type) screen = dynamic_cast<GarageScreen*>(c);
  if (!screen) {
    engine::Log::Error("[UI] The switch to {0} fails: the template at '{1}' carries no garage screen", kGarage,
                       address);
    handle.Release();
    co_return;
  }
  Handles().push_back(handle);
  // A second request while this one loaded finds the instance placed now.
  ui->SetScreen(screen, std::move(vehicleId));
}

// True from the start of a load until its coroutine ends.
bool loadingGarage = false;
}  // namespace

bool OpenGarageByName(const std::string& vehicleId) {
  UI::UISystem* ui = UI::UISystem::Instance();
  const engine::TypeInfo* type = engine::Reflect::Find(kGarage);
  UI::UICatalog* catalog = UI::UICatalog::Instance();
  std::string address;
  // If the catalogue lists the type more than once, the last entry wins.
  if (type && catalog && catalog->UIAssetCatalog)
    for (const auto& [t, a] : *catalog->UIAssetCatalog)
      if (t == type) address = a;
  if (!ui || !type || address.empty()) {
    engine::Log::Error("[UI] The switch to {0} fails: that screen is not built yet", kGarage);
    return false;
  }
  if (GarageScreen* placed = FindPlaced(*ui, type)) {
    ui->SetScreen(placed, vehicleId);
    return true;
  }
  // The new vehicleId is not queued: the garage opens on the vehicle of the first request. The
  // answer is still true because the garage is on its way.
  if (loadingGarage) {
    engine::Log::Warning("[UI] Switch to {0} dropped: it is loading already", kGarage);
    return true;
  }
  // Set before the task starts: a load that finished at once would otherwise clear the flag first
  // and leave it stuck at true.
  loadingGarage = true;
  // The lambda captures nothing and takes its data as parameters, which are copied into the
  // coroutine frame. Captures would die with the temporary lambda at the first suspension.
  TaskTools::Forget([](engine::Ref<UI::UISystem> u, std::string addr, const engine::TypeInfo* t,
                       std::string id) -> engine::Task<void> {
    // A destructor clears the flag on each way out of the coroutine, including early returns and
    // exceptions.
    struct Clear {
      ~Clear() { loadingGarage = false; }
    } clear;
    co_await LoadAndOpen(u, std::move(addr), t, std::move(id));
  }(engine::Ref<UI::UISystem>(ui), address, type, vehicleId));
  return true;
}

void SetActiveIfChanged(engine::GameObject* go, bool on) {
  if (go && go->activeSelf() != on) go->SetActive(on);
}

}  // namespace game
