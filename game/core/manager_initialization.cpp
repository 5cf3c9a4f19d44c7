/*
 * Starts the game's managers one after another and retries those that report a failure. EntryPoint
 * launches the sequence, which awaits configuration, the first managers, the age gate, consent and
 * the remaining managers in turn, then loads the next scene. Two signals come back from a manager:
 * its completion callback moves the sequence on whatever the outcome, while its events mark
 * success in managersState or put a failure in pendingManagers. Update works that queue and is
 * switched off while it is empty. Awake has to subscribe before the first Init runs, or those
 * reports are lost.
 */
#include "game/core/manager_initialization.h"

#include <algorithm>

#include "engine/anim/tween.h"
#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/platform/prefs.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"
#include "game/core/internet_connection_utility.h"
#include "game/core/task_tools.h"
#include "sdk/crash_reporter.h"

namespace game {

bool AgeGateScreen::GetCoppaStatus() { return CustomPrefs::GetBool(PrefKeys::CoppaAccepted, false); }

// The index is clamped to the table, so high counts stay at the longest wait: retries 2 gives 60
// s, retries 9 gives 720 s.
ManagerInitialization::DelayedInitializator::DelayedInitializator(ManagerBase* manager, int retries)
    : Manager(manager), Retries(retries), waitTime(waitTimes[std::clamp(retries, 0, 5)]) {}

void ManagerInitialization::Awake() {
  // A duplicate leaves before it subscribes to anything, so a manager's report is not handled by
  // two initializers.
  if (instance_ && instance_ != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  // There is no developer console to hide on the desktop. Tweens get room for the screens'
  // animations; the screen is kept awake for the whole run.
  engine::Tweens::SetCapacity(40, 10);
  engine::App::KeepScreenAwake(true);
  for (auto* list : {&preCoppaManagers, &postCoppaManagers}) {
    for (auto& ref : *list) {
      ManagerBase* m = ref.get();
      if (!m) continue;
      bool known = false;
      // A manager already in managersState has its flag reset instead of gaining a second entry,
      // which could stay false and hold back OnAllManagersInitialized.
      for (auto& [r, ok] : managersState)
        if (r.get() == m) {
          ok = false;
          known = true;
        }
      if (!known) managersState.emplace_back(m, false);
      subscriptions_ += m->NeedSomeHelpHehe.Subscribe([this](ManagerBase* mb) { AddManagerForReinitialization(mb); });
      subscriptions_ += m->InitSuccess.Subscribe([this](ManagerBase* mb) { OnManagerInitialization(mb); });
    }
  }
  engine::DontDestroyOnLoad(gameObject());
  subscriptions_ += engine::App::LowMemory().Subscribe([this] { OnLowMemory(); });
}

void ManagerInitialization::Start() {
  if (instance_ != this) return;
  if (auto* probe = InternetConnectionUtility::Instance()) {
    probe->ActivateService();
    // The event can fire long after Start, so the handler holds a Ref that reads as null once the
    // probe is destroyed, not the raw pointer.
    engine::Ref<InternetConnectionUtility> probeRef(probe);
    subscriptions_ += OnAllManagersInitialized.Subscribe([probeRef] {
      if (probeRef) probeRef->DeactivateService();
    });
    subscriptions_ += probe->OnInternetConnectionChanged.Subscribe([this](bool available) {
      if (available && !pendingManagers.empty()) SetEnabled(true);
    });
  } else {
    engine::Log::Warning("[INIT] No connectivity probe in the boot scene: failed managers are never retried");
  }
  // Idle until something is queued.
  if (pendingManagers.empty()) SetEnabled(false);
}

void ManagerInitialization::OnDestroy() {
  // The handlers capture a raw this, so they have to go before the object does.
  subscriptions_.Clear();
  if (coppaHandle_.IsValid()) coppaHandle_.Release();
  if (instance_ == this) instance_ = nullptr;
}

void ManagerInitialization::OnLowMemory() { sdk::CrashReporter::Breadcrumb("LOW MEMORY"); }

void ManagerInitialization::InitFromStart() {
  if (sequenceStarted_) {
    engine::Log::Warning("[INIT] The start-up sequence runs only once");
    return;
  }
  sequenceStarted_ = true;
  // A start-up that cannot finish leaves no game to play: the run ends with an error.
  TaskTools::Forget([](engine::Task<void> sequence) -> engine::Task<void> {
    // The task comes in as a parameter, which the coroutine frame keeps. A capture would live in
    // the temporary lambda and be gone after the first suspension.
    try {
      co_await sequence;
    } catch (...) {
      engine::App::Fail("the start-up sequence failed: " + engine::ExceptionMessage(std::current_exception()));
    }
  }(RunStartSequence()));
}

engine::Task<void> ManagerInitialization::InitConfiguration() {
  if (!GameConfig::Instance()) {
    engine::Log::Warning("[INIT] No GameConfig in the boot scene: configuration step skipped");
    co_return;
  }
  co_await GameConfig::Instance()->Init();
}

// A stored acceptance or an unset screen lets the sequence pass straight through. A screen that
// cannot be created throws instead, and under InitFromStart that ends the run.
engine::Task<void> ManagerInitialization::RunAgeGate() {
  co_await engine::Await::OwnedBy(this);
  if (AgeGateScreen::GetCoppaStatus()) co_return;
  if (!uiCoppa.RuntimeKeyIsValid()) {
    engine::Log::Warning("[INIT] No age-gate screen set in the boot scene: age gate skipped");
    co_return;
  }
  coppaHandle_ = engine::Content::InstantiateAsync(uiCoppa.Key(), &transform(), false);
  engine::Ref<engine::GameObject> created = co_await coppaHandle_.AsTask();
  if (!created) throw std::runtime_error("The age-gate screen '" + uiCoppa.Key() + "' could not be created");
  coppaInstance = created->GetComponent<AgeGateScreen>();
  if (!coppaInstance) throw std::runtime_error("The age-gate template has no age-gate screen component");
  created->SetActive(true);
  // The sequence stands here until the player accepts. The screen object is left alive and is
  // destroyed after the last manager has started.
  co_await coppaInstance->CoppaAccepted();
}

engine::Task<void> ManagerInitialization::RunConsent() {
  if (!cmpLauncher) {
    engine::Log::Warning("[INIT] No consent launcher set in the boot scene: consent step skipped");
    co_return;
  }
  engine::TaskCompletionSource<bool> done;
  // The callback keeps its own copy of done, and setting its result resumes the wait below.
  cmpLauncher->Init([done]() mutable { done.TrySetResult(true); });
  co_await done.GetTask();
}

engine::Task<void> ManagerInitialization::RunStartSequence() {
  co_await engine::Await::OwnedBy(this).OrReturn();
  co_await InitConfiguration();
  // The lists are copied: a manager destroyed meanwhile reads as null and is passed over.
  auto pre = preCoppaManagers;
  for (auto& m : pre)
    if (m) co_await InitManagerAsync(m.get());
  co_await RunAgeGate();
  co_await RunConsent();
  // Copied only now, so changes made to the list during the age gate or consent still count.
  auto post = postCoppaManagers;
  for (auto& m : post)
    if (m) co_await InitManagerAsync(m.get());
  // Null when the gate was skipped, hence the test.
  if (coppaInstance) engine::Destroy(coppaInstance->gameObject());
  if (coppaHandle_.IsValid()) coppaHandle_.Release();
  initialized_ = true;
  engine::Log::Info("[INIT] Start-up sequence finished");
  LoadMainScene();
}

// Leaves sequenceStarted_ alone, so a later InitFromStart is still accepted.
engine::Task<void> ManagerInitialization::InitOnlyManagers() {
  engine::Ref<ManagerInitialization> self(this);
  co_await InitConfiguration();
  auto pre = preCoppaManagers;
  for (auto& m : pre)
    if (m) co_await InitManagerAsync(m.get());
  auto post = postCoppaManagers;
  for (auto& m : post)
    if (m) co_await InitManagerAsync(m.get());
  if (self) initialized_ = true;
}

// The result is true on both paths and carries no verdict: success or failure travels through the
// manager's events. The caller passes a live manager, as it is dereferenced at once.
engine::Task<bool> ManagerInitialization::InitManagerAsync(ManagerBase* manager) {
  if (!manager->managerEnabled) co_return true;
  engine::TaskCompletionSource<bool> done;
  engine::Log::Info("[INIT] Starting manager {0}", manager->TypeName());
  manager->Init([done]() mutable { done.TrySetResult(true); });
  co_await done.GetTask();
  co_return true;
}

// Reached from first starts and from retries alike. A manager missing from managersState is added
// as already started.
void ManagerInitialization::OnManagerInitialization(ManagerBase* manager) {
  bool found = false;
  for (auto& [ref, ok] : managersState)
    if (ref.get() == manager) {
      ok = true;
      found = true;
    }
  if (!found) managersState.emplace_back(manager, true);
  CheckIfAllManagersHaveBeenInitialized();
}

void ManagerInitialization::CheckIfAllManagersHaveBeenInitialized() {
  for (auto& [ref, ok] : managersState)
    if (!ok) return;
  OnAllManagersInitialized.Raise();
}

void ManagerInitialization::AddManagerForReinitialization(ManagerBase* manager) {
  // A second report while the manager waits changes neither its elapsed time nor its retry count.
  bool queued = std::any_of(pendingManagers.begin(), pendingManagers.end(),
                            [manager](const DelayedInitializator& d) { return d.Manager.get() == manager; });
  if (!queued) {
    auto it = managerRetries.find(manager);
    // The first failure stores 0 and waits 10 s, the second stores 1 and waits 10 s, the third
    // stores 2 and waits 60 s. Success does not reset the count.
    int retries = it != managerRetries.end() ? it->second + 1 : 0;
    managerRetries[manager] = retries;
    pendingManagers.emplace_back(manager, retries);
  }
  SetEnabled(true);
}

void ManagerInitialization::Update() {
  if (pendingManagers.empty()) {
    SetEnabled(false);
    return;
  }
  float dt = engine::Time::deltaTime();
  // Waits run on while offline, so an entry that is already due is retried on the first frame the
  // probe reports a connection.
  for (auto& entry : pendingManagers) entry.Update(dt);
  auto* probe = InternetConnectionUtility::Instance();
  if (!probe || !probe->InternetAvailable()) return;
  // Last to first. Each ready entry leaves the queue before its manager's Init runs, so a
  // manager that fails again at once (and queues itself again at the end) is not lost, and
  // the walk never sees the new entry.
  for (size_t i = pendingManagers.size(); i-- > 0;) {
    // Init runs other code that may change the queue, so the index is checked against the current
    // size before use.
    if (i >= pendingManagers.size() || !pendingManagers[i].ReadyToTryAgain()) continue;
    // Copied out first, because erase invalidates the entry.
    engine::Ref<ManagerBase> manager = pendingManagers[i].Manager;
    pendingManagers.erase(pendingManagers.begin() + std::ptrdiff_t(i));
    if (manager) {
      engine::Log::Info("[INIT] Retrying manager {0}", manager->TypeName());
      // No sequence is waiting on a retry, so there is no callback. The outcome arrives through
      // the events.
      manager->Init(nullptr);
    }
  }
}

void ManagerInitialization::LoadMainScene() {
  // A boot scene at build index 0 leads to scene 1.
  int next = engine::SceneManager::GetActiveScene()->buildIndex() + 1;
  engine::SceneManager::LoadScene(next);
}

void EntryPoint::Start() {
  engine::Ref<EntryPoint> self(this);
  TaskTools::Forget([](engine::Ref<EntryPoint> me) -> engine::Task<void> {
    co_await engine::Await::NextFrame();
    // The component may be destroyed during the awaited frame, so the Ref is tested before its
    // field is read.
    if (!me) co_return;
    if (me->managerInitialization)
      me->managerInitialization->InitFromStart();
    else
      engine::Log::Warning("[INIT] EntryPoint has no initializer set: nothing starts");
  }(self));
}

}  // namespace game
