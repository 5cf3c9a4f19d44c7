/*
 * Loads the save records, settles them against the cloud copy and writes changed ones back. Awake
 * claims the single instance and fixes the record count, so it must run before Init, which loads
 * the records, starts the cloud read and subscribes to currency changes. The read's answer goes
 * through CheckCloudData, which ends in the completion callback. SaveGame is shared by the
 * currency event, the merge, the test writes and quitting. All of them work on one payload,
 * cloudData_, which is uploaded whole.
 */
#include "game/core/manager_save.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/platform/settings.h"
#include "game/core/progression_data.h"

namespace game {

using engine::Log;

namespace {
// Built on first use, so a factory can be installed before any manager exists.
ManagerSave::CloudControllerFactory& Factory() {
  static ManagerSave::CloudControllerFactory factory;
  return factory;
}
}  // namespace

// ------------------------------------------------------------------------------- signed out

void SignedOutCloudController::ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) {
  Log::Warning("[CLOUD] Not authenticated, cannot read saved game.");
  if (callback) callback(std::nullopt);
}

void SignedOutCloudController::SaveGame(const CloudData&) {
  Log::Warning("[CLOUD] Not authenticated, cannot read saved game.");
}

// ------------------------------------------------------------------------------- ManagerSave

void ManagerSave::SetCloudControllerFactory(CloudControllerFactory factory) { Factory() = std::move(factory); }

// The count is taken from the list as it stands now. Later loops use the smaller of this count and
// the list size, so records appended afterwards are ignored and a shortened list is not overrun.
void ManagerSave::Awake() {
  if (ManagerSave* existing = Instance(); existing && existing != this) {
    SetEnabled(false);
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  dataCount_ = int(saveDatas.size());
}

// A duplicate destroyed by Awake also ends here; the comparison keeps it from clearing the
// reference to the real instance.
void ManagerSave::OnDestroy() {
  if (instance_.get() == this) instance_.reset();
}

void ManagerSave::Init(std::function<void()> callback) {
  if (recordsLoaded_) {
    // Records are loaded once per run; a retry only reports success again.
    Initialized();
    if (callback) callback();
    return;
  }
  // Stored before the read starts, because a controller that answers inside ReadSavedGame reaches
  // FinishInit during this call.
  initCompleteCallback_ = std::move(callback);
  cloudData_ = CloudData();
  // An unset factory and a factory that returns null both lead to the signed-out controller.
  cloudController_ = Factory() ? Factory()() : nullptr;
  if (!cloudController_) cloudController_ = std::make_unique<SignedOutCloudController>();

  const size_t count = std::min(size_t(dataCount_), saveDatas.size());
  for (size_t i = 0; i < count; ++i) {
    if (!saveDatas[i]) {
      Log::Warning("[SAVE] Save record {0} of the list is missing; skipped.", i);
      continue;
    }
    saveDatas[i]->Init(cloudData_);
  }
  // Must be set before ReadSavedGame: an immediate answer may call SaveGame, which refuses to
  // write while this is false.
  recordsLoaded_ = true;
  testWritesPerFrame_ = std::max(0, engine::Settings::Main().GetInt("save.testWritesPerFrame", 0));
  if (testWritesPerFrame_ > 0)
    Log::Warning("[SAVE] Test switch save.testWritesPerFrame is on: {0} saves every frame.", testWritesPerFrame_);

  // The controller may answer at once (inside this call) or later, on the main thread.
  engine::Ref<ManagerSave> self(this);
  cloudController_->ReadSavedGame([self](std::optional<CloudData> cloud) {
    if (ManagerSave* manager = self.get()) manager->CheckCloudData(std::move(cloud));
  });

  Initialized();

  if (auto progression = GetData<ProgressionData>()) {
    // SetCurrency marks the record dirty before raising the event, so this save finds it dirty.
    currencySubscription_ = progression->OnSoftCurrencyChanged.Subscribe([this](int32_t, int32_t) { SaveGame(true); });
  } else {
    Log::Warning("[SAVE] No progression record in the save list; currency changes are not saved.");
  }
}

void ManagerSave::CheckCloudData(std::optional<CloudData> cloud) {
  if (!cloud) {
    // Not signed in, or the read failed: nothing is merged, and nothing may go up until a merge
    // has seen the cloud copy (a later coin must not overwrite a richer copy it never read).
    uploadsBlocked_ = true;
    FinishInit();
    return;
  }
  uploadsBlocked_ = false;
  auto local = GetData<ProgressionData>();
  if (local) {
    ProgressionData fromCloud;
    fromCloud.name = local->name;
    // If the payload lacks this record, fromCloud stays as constructed and compares as 0 vehicles,
    // level 0, currency 0.
    if (auto text = cloud->GetValueFromKey(local->name)) (void)fromCloud.FromJson(*text);
    const int cv = fromCloud.GetAmountOfOwnedVehicles(), lv = local->GetAmountOfOwnedVehicles();
    // Example: both sides own 3 vehicles, the cloud is at level 5 with 10 currency, the device at
    // level 4 with 900. The level decides before currency is looked at, so the cloud wins. A full
    // tie keeps the local records.
    const bool cloudWins =
        cv > lv || (cv == lv && fromCloud.LevelIndex() > local->LevelIndex()) ||
        (cv == lv && fromCloud.LevelIndex() == local->LevelIndex() && fromCloud.Currency() > local->Currency());
    if (cloudWins) {
      Log::Info("[CLOUD] The cloud copy is further on: it replaces the local records.");
      cloudData_ = std::move(*cloud);
      const size_t count = std::min(size_t(dataCount_), saveDatas.size());
      for (size_t i = 0; i < count; ++i) {
        if (!saveDatas[i]) continue;
        saveDatas[i]->LoadFromCloudData(cloudData_);
        // Written here too, so a start without the cloud finds the same progress.
        saveDatas[i]->SetDirty(true);
      }
      // No upload: this progress has just come from the cloud.
      SaveGame(false);
    } else if (cloudController_) {
      cloudController_->SaveGame(cloudData_);
    }
  }
  FinishInit();
}

// The member is emptied before the call, so the callback runs at most once.
void ManagerSave::FinishInit() {
  if (auto callback = std::exchange(initCompleteCallback_, nullptr)) callback();
}

void ManagerSave::SaveGame(bool saveToCloud) {
  if (!recordsLoaded_) {
    Log::Warning("[SAVE] SaveGame before the records were loaded; nothing saved.");
    return;
  }
  const size_t count = std::min(size_t(dataCount_), saveDatas.size());
  bool anyDirty = false;
  for (size_t i = 0; i < count; ++i) {
    SaveData* record = saveDatas[i].get();
    if (!record || !record->Dirty()) continue;
    anyDirty = true;
    // Saving receives the shared payload, and this happens before the upload checks below, so a
    // blocked or unwanted upload does not stop the local write.
    record->Save(cloudData_);
  }
  if (!anyDirty || !saveToCloud || !cloudController_) return;
  if (uploadsBlocked_) {
    if (!uploadBlockSaid_) Log::Info("[CLOUD] The cloud copy was not read this run: progress is saved here only.");
    uploadBlockSaid_ = true;
    return;
  }
  cloudController_->SaveGame(cloudData_);
}

void ManagerSave::Update() {
  if (testWritesPerFrame_ <= 0) return;
  auto progression = GetData<ProgressionData>();
  if (!progression) return;
  // With a setting of 3 and a best score of 10, one frame writes 11, 12 and 13, unless a write
  // leaves the record dirty.
  for (int i = 0; i < testWritesPerFrame_; ++i) {
    progression->SetBestScore(progression->BestScore() + 1);
    SaveGame(false);
    if (progression->Dirty()) return;  // the write failed (logged)
    Log::Info("[SAVE] Test write {0} finished", progression->BestScore());
  }
}

void ManagerSave::OnApplicationQuit() {
  if (recordsLoaded_) SaveGame(false);
}

void RegisterSaveTypes() {
  RegisterSaveDataTypes();
  engine::Reflect::Component<ManagerSave>("ManagerSave")
      .Base<ManagerBase>()
      .Field("saveDatas", &ManagerSave::saveDatas);
}

}  // namespace game
