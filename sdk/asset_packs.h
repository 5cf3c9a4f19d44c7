#pragma once
// A stand-in for the app store's asset-pack delivery service, kept on this machine.
//
// A pack is a folder named after it in the pack store: <content folder>/packs unless the
// "assetPacks.storeDir" setting names another. Delivering a pack copies that folder into the
// device's pack folder, <data folder>/asset_packs/<name> (or "assetPacks.deviceDir"), and marks
// it complete last, so a pack is downloaded exactly when its copy is complete; a later run of the
// same data folder finds it there. A pack name is a single folder name: an empty name, ".", "..",
// or one holding a path separator or a NUL is never a pack (IsDownloaded is false, a request for
// it fails with InvalidRequest).
//
// A retrieval request is stepped once per frame by its caller (Step). Each step delivers up to
// "assetPacks.bytesPerFrame" bytes (default 262144), so the download progress climbs from 0 to 1
// over the pack's size; the step that reaches 1 copies the folder and ends the request with
// Available. A pack missing from the store ends with Failed / PackUnavailable at the first step.
// The request has ended (IsDone) once its status is Available, Failed, WaitingForWifi or
// RequiresUserConfirmation.
//
// Tests script a pack with "assetPacks.script.<name>": a list of outcomes separated by ",", one
// per request in order, the last one repeating:
//   "present"        the pack is on the device from the start (no store folder needed; a request
//                    ends Available at its first step)
//   "frames:N"       N steps of progress, then Available (no store folder needed)
//   "fail:CODE"      the first step ends Failed with that error code (its name, below)
//   "fail:CODE:N"    the same after N steps of progress
//   "wifi"           the first step ends WaitingForWifi, with no error
//   "confirm"        the first step ends RequiresUserConfirmation, with no error
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sdk {

enum class AssetPackStatus {
  Pending,
  Retrieving,
  Available,
  Loading,
  Loaded,
  Failed,
  WaitingForWifi,
  RequiresUserConfirmation
};
enum class AssetPackError {
  NoError,
  AppUnavailable,
  PackUnavailable,
  InvalidRequest,
  DownloadNotFound,
  ApiNotAvailable,
  NetworkError,
  AccessDenied,
  InsufficientStorage,
  PlayStoreNotFound,
  NetworkUnrestricted,
  AppNotOwned,
  InternalError
};
const char* StatusName(AssetPackStatus s);
const char* ErrorName(AssetPackError e);
// The code of a name ErrorName gives; false for any other text.
bool ParseErrorName(const std::string& name, AssetPackError& out);

// Whether `name` can stand as a pack's folder name (see above).
bool IsValidPackName(const std::string& name);

// One scripted outcome of a request.
struct AssetPackOutcome {
  enum class Kind { Deliver, Present, Frames, Fail, WaitingForWifi, RequiresUserConfirmation };
  Kind kind = Kind::Deliver;  // Deliver: copy the store's folder at the configured rate
  int frames = 0;
  AssetPackError error = AssetPackError::NoError;
};
// Parses a script ("present", "frames:3,fail:NetworkError"...); false for a malformed one.
bool ParseAssetPackScript(const std::string& text, std::vector<AssetPackOutcome>& out);

class AssetPackRequest {
 public:
  const std::string& packName() const { return name_; }
  AssetPackStatus Status() const { return status_; }
  AssetPackError Error() const { return error_; }
  // 0 to 1.
  float DownloadProgress() const { return progress_; }
  bool IsDone() const;
  // One frame of the download.
  void Step();

 private:
  friend class AssetPackDelivery;
  std::string name_;
  std::string storeFolder_, deviceFolder_;
  AssetPackOutcome outcome_;
  AssetPackStatus status_ = AssetPackStatus::Pending;
  AssetPackError error_ = AssetPackError::NoError;
  float progress_ = 0.f;
  int steps_ = 0;
  uint64_t totalBytes_ = 0, deliveredBytes_ = 0, bytesPerFrame_ = 1;
  // The delivery's record of scripted packs on the device.
  std::shared_ptr<std::set<std::string>> scriptedOnDevice_;

  void Finish(AssetPackStatus status, AssetPackError error);
  bool CopyToDevice();
};

class AssetPackDelivery {
 public:
  struct Options {
    std::string storeDir;
    std::string deviceDir;
    uint64_t bytesPerFrame = 262144;
    std::map<std::string, std::vector<AssetPackOutcome>> scripts;
  };
  // The options the settings give, for a content folder and a data folder.
  static Options FromSettings(const std::string& contentDir, const std::string& dataFolder);

  explicit AssetPackDelivery(Options options);

  // Whether the pack is complete on the device.
  bool IsDownloaded(const std::string& name) const;
  // Starts a retrieval request. `allowCellular` lets it download over a metered network (this
  // machine has no such network: it is kept for the callers' sake).
  std::shared_ptr<AssetPackRequest> RetrieveAssetPackAsync(const std::string& name, bool allowCellular);
  // How many requests were made for the pack.
  int RequestCount(const std::string& name) const;
  const Options& options() const { return options_; }

 private:
  std::string DeviceFolder(const std::string& name) const;

  Options options_;
  std::map<std::string, int> requests_;
  // Scripted packs on the device: those scripted "present", and those a scripted request delivered.
  std::shared_ptr<std::set<std::string>> scriptedOnDevice_ = std::make_shared<std::set<std::string>>();
};

}  // namespace sdk
