#pragma once
// The start-up sequence and the manager retry queue.
//
// The initializer runs once: configuration, the managers allowed before consent, the age gate
// (first run only), the consent step, the remaining managers, then the next scene in build
// order. It survives that scene load, and so does everything placed under its object in the
// boot scene (managers, configuration, connectivity probe).
//
// A manager that reports a failed start is queued for another Init after a wait that grows
// with each failure of that manager (10, 10, 60, 180, 360, then 720 s of scaled time). The
// queue holds at most one entry per manager. While the queue is not empty the initializer
// steps it every frame; queued managers whose wait has passed are retried only while the
// connectivity probe reports the internet reachable. An entry is taken out of the queue before
// its manager's Init runs, so a manager that fails again at once is queued again.
#include <map>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/task.h"
#include "game/core/manager_base.h"
#include "game/core/startup_steps.h"

namespace game {

class ManagerInitialization : public engine::Component {
 public:
  class DelayedInitializator {
   public:
    static constexpr float waitTimes[6] = {10.f, 10.f, 60.f, 180.f, 360.f, 720.f};
    DelayedInitializator(ManagerBase* manager, int retries);
    engine::Ref<ManagerBase> Manager;
    int Retries = 0;
    float waitTime = 0.f;
    float counter = 0.f;
    void Update(float deltaTime) { counter += deltaTime; }
    bool ReadyToTryAgain() const { return counter > waitTime; }
  };

  static ManagerInitialization* Instance() { return instance_; }
  engine::Event<> OnAllManagersInitialized;

  // Scene-set fields.
  engine::Ref<ConsentLauncher> cmpLauncher;
  engine::AssetRef<engine::GameObject> uiCoppa;
  std::vector<engine::Ref<ManagerBase>> preCoppaManagers;
  std::vector<engine::Ref<ManagerBase>> postCoppaManagers;

  engine::Ref<AgeGateScreen> coppaInstance;
  std::vector<std::pair<engine::Ref<ManagerBase>, bool>> managersState;
  std::vector<DelayedInitializator> pendingManagers;
  std::map<const ManagerBase*, int> managerRetries;

  bool Initialized() const { return initialized_; }

  // Runs the whole sequence without waiting for it; a failure is logged.
  void InitFromStart();
  // The sequence without age gate, consent and scene load.
  engine::Task<void> InitOnlyManagers();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Task<void> RunStartSequence();
  engine::Task<bool> InitManagerAsync(ManagerBase* manager);
  engine::Task<void> InitConfiguration();
  engine::Task<void> RunAgeGate();
  engine::Task<void> RunConsent();
  void OnManagerInitialization(ManagerBase* manager);
  void CheckIfAllManagersHaveBeenInitialized();
  void AddManagerForReinitialization(ManagerBase* manager);
  void OnLowMemory();
  void LoadMainScene();

  static inline ManagerInitialization* instance_ = nullptr;
  bool initialized_ = false;
  bool sequenceStarted_ = false;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> coppaHandle_;
  engine::SubscriptionSet subscriptions_;
};

// The component that starts the sequence one frame after the boot scene's first frame.
class EntryPoint : public engine::Component {
 public:
  engine::Ref<ManagerInitialization> managerInitialization;

 protected:
  void Start() override;
};

}  // namespace game
