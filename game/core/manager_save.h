#pragma once
// The save manager: the player's records on this device, and their copy for the cloud.
//
// ManagerSave holds the boot scene's list of save records (`saveDatas`), loads each from its
// encrypted file once per run during Init (or gives it its defaults), hands them out by type
// (GetData), and writes the changed ones back on SaveGame. It keeps the cloud payload, the JSON
// of every record, for the cloud controller to upload.
//
// Rules:
//   - Init loads the records in list order before it returns, then asks the cloud controller
//     for the cloud copy; the completion callback runs once that read has answered and been
//     merged (at once, inside Init, when the player is not signed in). InitSuccess is raised
//     once, right after the records are loaded; the manager never reports a failure. Records
//     are loaded once per run: a second Init only reports success again.
//   - SaveGame(saveToCloud) writes every dirty record (see SaveData::Save) and, when at least
//     one was dirty and saveToCloud is true, uploads the whole payload. Nothing dirty: nothing is
//     written and nothing uploaded.
//   - The merge at start (CheckCloudData): the cloud copy wins when it owns more vehicles, or as
//     many with a higher level index, or as many and the same level with more currency; then it
//     replaces every record, which is written locally at once. Otherwise the local payload goes
//     up. When there is no cloud copy to look at (not signed in, a failed read), nothing goes up
//     for the rest of the run: a poorer copy never overwrites a richer one it has not seen.
//   - Every currency change of the progression record saves with the upload, at once, also when
//     the amount did not change. Quitting the application saves without the upload.
//   - One instance: a second manager destroys its own object.
//
// A test switch: the build setting "save.testWritesPerFrame" (an integer, 0 and absent mean
// off, never set in a shipped settings file) makes the manager, once its records are loaded,
// raise the progression record's best score and save without the upload that many times every
// frame, logging "[SAVE] Test write <best score> finished" after each completed write. The kill
// test runs the real game this way to stop it at random moments in the middle of saves.
//
// The cloud controller is made by a factory the cloud save installs; until then (and in tests
// that install none) the controller behaves as for a player who is not signed in: the read
// answers "no cloud copy" at once, and an upload is skipped with a warning.
//
// Main thread only.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/manager_base.h"
#include "game/core/save_data.h"

namespace game {

// The cloud save's controller, as the save manager sees it.
class ICloudController {
 public:
  virtual ~ICloudController() = default;
  // The saved game's name in the store.
  virtual std::string Filename() const = 0;
  // Reads the cloud copy; the callback gets the payload, or nothing (not signed in, any
  // failure). Called on the main thread, once.
  virtual void ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) = 0;
  // Uploads the payload.
  virtual void SaveGame(const CloudData& cloudData) = 0;
};

// The controller for a player who is not signed in.
class SignedOutCloudController : public ICloudController {
 public:
  std::string Filename() const override { return {}; }
  void ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) override;
  void SaveGame(const CloudData& cloudData) override;
};

class ManagerSave : public ManagerBase {
 public:
  using CloudControllerFactory = std::function<std::unique_ptr<ICloudController>()>;

  static constexpr const char* VERSION_SUB_DIR = SaveData::VERSION_SUB_DIR;

  // The single instance, or null.
  static ManagerSave* Instance() { return instance_.get(); }
  // Installs the factory of the cloud controller (the cloud save, tests); empty: signed out.
  static void SetCloudControllerFactory(CloudControllerFactory factory);

  // Scene data: the records, in a fixed order.
  std::vector<std::shared_ptr<SaveData>> saveDatas;

  void Init(std::function<void()> initCompleteCallback) override;

  // The first record that is a T (or derives from it); null if none.
  template <class T>
  std::shared_ptr<T> GetData() const {
    const size_t count = std::min(size_t(dataCount_), saveDatas.size());
    for (size_t i = 0; i < count; ++i) {
      if (auto typed = std::dynamic_pointer_cast<T>(saveDatas[i])) return typed;
    }
    return nullptr;
  }

  void SaveGame(bool saveToCloud);

  const CloudData& CloudPayload() const { return cloudData_; }
  bool RecordsLoaded() const { return recordsLoaded_; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 public:
  void OnApplicationQuit() override;

 private:
  static inline engine::Ref<ManagerSave> instance_;

  // The merge step of the cloud save; ends by calling the completion callback.
  void CheckCloudData(std::optional<CloudData> cloud);
  void FinishInit();

  int dataCount_ = 0;
  CloudData cloudData_;
  std::unique_ptr<ICloudController> cloudController_;
  std::function<void()> initCompleteCallback_;
  engine::Subscription currencySubscription_;
  bool recordsLoaded_ = false;
  bool uploadsBlocked_ = false;
  bool uploadBlockSaid_ = false;
  int testWritesPerFrame_ = 0;
};

// Registers the save records and ManagerSave (after ManagerBase is registered).
void RegisterSaveTypes();

}  // namespace game
