/*
 * Simulates pack downloads one frame at a time and decides whether a pack counts as being on the
 * device. Settings become options with parsed outcome scripts; the delivery picks one outcome per
 * request, and the caller's repeated steps then play that outcome out until the request ends.
 * Unscripted packs are measured, counted up and copied on disk, where a marker file proves
 * completion. Scripted packs never touch the disk: their presence lives in a set that the delivery
 * shares with its requests, so a request finishing there at once changes what the delivery
 * reports.
 */
#include "sdk/asset_packs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"

namespace sdk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompleteMarker = ".complete";

// Indexed by the enum's value, so the order must match AssetPackStatus exactly.
const char* const kStatusNames[] = {"Pending", "Retrieving", "Available",      "Loading",
                                    "Loaded",  "Failed",     "WaitingForWifi", "RequiresUserConfirmation"};
// Same rule for AssetPackError, in both directions: ErrorName indexes this table, and
// ParseErrorName turns a found index back into the code.
const char* const kErrorNames[] = {"NoError",           "AppUnavailable",      "PackUnavailable",
                                   "InvalidRequest",    "DownloadNotFound",    "ApiNotAvailable",
                                   "NetworkError",      "AccessDenied",        "InsufficientStorage",
                                   "PlayStoreNotFound", "NetworkUnrestricted", "AppNotOwned",
                                   "InternalError"};

// Takes plain digits only, so a sign or a space is refused. The six-digit limit caps the value at
// 999999, which keeps std::stoi from throwing on overflow.
bool ParseCount(const std::string& text, int& out) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stoi(text);
  return true;
}

bool ParseOutcome(const std::string& text, AssetPackOutcome& out) {
  using Kind = AssetPackOutcome::Kind;
  // Starts from a fresh outcome, so frames stays 0 and error stays NoError unless the text sets
  // them.
  out = {};
  if (text == "present") {
    out.kind = Kind::Present;
    return true;
  }
  if (text == "wifi") {
    out.kind = Kind::WaitingForWifi;
    return true;
  }
  if (text == "confirm") {
    out.kind = Kind::RequiresUserConfirmation;
    return true;
  }
  if (text.rfind("frames:", 0) == 0) {
    out.kind = Kind::Frames;
    return ParseCount(text.substr(7), out.frames);
  }
  if (text.rfind("fail:", 0) == 0) {
    out.kind = Kind::Fail;
    std::string rest = text.substr(5);
    // With "fail:NetworkError:2", rest is "NetworkError:2": the count 2 goes to frames and rest
    // shrinks to "NetworkError". Without a second colon frames stays 0, which makes the first step
    // fail.
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
      if (!ParseCount(rest.substr(colon + 1), out.frames)) return false;
      rest = rest.substr(0, colon);
    }
    // NoError is a name in the table but is refused here, so a scripted failure always carries a
    // real code.
    return ParseErrorName(rest, out.error) && out.error != AssetPackError::NoError;
  }
  return false;
}

// Sums the regular files at every depth. A folder that can't be opened gives 0, because the error
// code ends the loop instead of an exception.
uint64_t FolderBytes(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}

}  // namespace

const char* StatusName(AssetPackStatus s) { return kStatusNames[int(s)]; }
const char* ErrorName(AssetPackError e) { return kErrorNames[int(e)]; }

bool ParseErrorName(const std::string& name, AssetPackError& out) {
  for (size_t i = 0; i < std::size(kErrorNames); ++i)
    if (name == kErrorNames[i]) {
      out = AssetPackError(i);
      return true;
    }
  return false;
}

bool IsValidPackName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the string
  // would stop before it.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// One bad item rejects the whole script, and out may then hold the items parsed before it. Empty
// text or a trailing comma yields an empty item, which no outcome matches, so both return false. A
// true result therefore means at least one outcome, which RetrieveAssetPackAsync relies on.
bool ParseAssetPackScript(const std::string& text, std::vector<AssetPackOutcome>& out) {
  out.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    AssetPackOutcome outcome;
    if (!ParseOutcome(item, outcome)) return false;
    out.push_back(outcome);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out.empty();
}

// ------------------------------------------------------------------ request

bool AssetPackRequest::IsDone() const {
  return status_ == AssetPackStatus::Available || status_ == AssetPackStatus::Failed ||
         status_ == AssetPackStatus::WaitingForWifi || status_ == AssetPackStatus::RequiresUserConfirmation;
}

// Only Available forces the progress to 1; the other endings leave it where the last step put it.
void AssetPackRequest::Finish(AssetPackStatus status, AssetPackError error) {
  status_ = status;
  error_ = error;
  if (status == AssetPackStatus::Available) progress_ = 1.f;
}

bool AssetPackRequest::CopyToDevice() {
  std::error_code ec;
  // Clears what an earlier attempt left, including its marker, so IsDownloaded is false while the
  // new copy is being made.
  fs::remove_all(deviceFolder_, ec);
  fs::create_directories(deviceFolder_, ec);
  if (ec) return false;
  fs::copy(storeFolder_, deviceFolder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  // Written last: a copy cut short is never taken for a delivered pack.
  return engine::Files::WriteAtomic(engine::Files::JoinPath(deviceFolder_, kCompleteMarker), "complete\n");
}

void AssetPackRequest::Step() {
  using Kind = AssetPackOutcome::Kind;
  // An ended request ignores further steps, so its status, error and progress no longer change.
  if (IsDone()) return;
  ++steps_;
  status_ = AssetPackStatus::Retrieving;
  switch (outcome_.kind) {
    case Kind::Present:
      scriptedOnDevice_->insert(name_);
      Finish(AssetPackStatus::Available, AssetPackError::NoError);
      return;
    case Kind::Frames:
      // For frames:3 the progress goes 1/3, 2/3, and the third step ends Available. For frames:0
      // the first step already does.
      if (steps_ >= outcome_.frames) {
        scriptedOnDevice_->insert(name_);
        Finish(AssetPackStatus::Available, AssetPackError::NoError);
      } else {
        progress_ = float(steps_) / float(outcome_.frames);
      }
      return;
    case Kind::Fail:
      // Compares with > where Frames uses >=, since the failure comes one step after the counted
      // ones. For a count of 2 the progress is 1/3, then 2/3, and step 3 fails; dividing by frames
      // + 1 keeps it below 1 until then.
      if (steps_ > outcome_.frames)
        Finish(AssetPackStatus::Failed, outcome_.error);
      else
        progress_ = float(steps_) / float(outcome_.frames + 1);
      return;
    case Kind::WaitingForWifi:
      Finish(AssetPackStatus::WaitingForWifi, AssetPackError::NoError);
      return;
    case Kind::RequiresUserConfirmation:
      Finish(AssetPackStatus::RequiresUserConfirmation, AssetPackError::NoError);
      return;
    case Kind::Deliver:
      break;
  }
  // The store is checked and measured once, at the first step; later steps count against that
  // total.
  if (steps_ == 1) {
    std::error_code ec;
    if (!fs::is_directory(storeFolder_, ec)) {
      Finish(AssetPackStatus::Failed, AssetPackError::PackUnavailable);
      return;
    }
    totalBytes_ = FolderBytes(storeFolder_);
  }
  // A 600000-byte pack at 262144 bytes per step reaches 262144, then 524288, then is capped at
  // 600000, so the third step copies it. The bytes are only counted until then; the whole copy
  // happens in that last step. An empty pack has a total of 0, gets progress 1 and is copied at
  // the first step.
  deliveredBytes_ = std::min(totalBytes_, deliveredBytes_ + bytesPerFrame_);
  progress_ = totalBytes_ ? float(double(deliveredBytes_) / double(totalBytes_)) : 1.f;
  if (deliveredBytes_ < totalBytes_) return;
  if (CopyToDevice()) {
    Finish(AssetPackStatus::Available, AssetPackError::NoError);
  } else {
    engine::Log::Warning("[ASSET PACK] The pack {0} could not be written to {1}", name_, deviceFolder_);
    Finish(AssetPackStatus::Failed, AssetPackError::InsufficientStorage);
  }
}

// ------------------------------------------------------------------ delivery

AssetPackDelivery::Options AssetPackDelivery::FromSettings(const std::string& contentDir,
                                                           const std::string& dataFolder) {
  const engine::Settings& s = engine::Settings::Main();
  Options o;
  o.storeDir = s.GetString("assetPacks.storeDir", engine::Files::JoinPath(contentDir, "packs"));
  o.deviceDir = s.GetString("assetPacks.deviceDir");
  // With neither a setting nor a data folder, deviceDir stays empty: unscripted packs are then
  // never downloaded, and requests to deliver them fail.
  if (o.deviceDir.empty() && !dataFolder.empty()) o.deviceDir = engine::Files::JoinPath(dataFolder, "asset_packs");
  // At least 1 byte per step, so every delivery moves forward and ends.
  o.bytesPerFrame = uint64_t(std::max(1, s.GetInt("assetPacks.bytesPerFrame", int(o.bytesPerFrame))));
  // Scripts: every "assetPacks.script.<name>" key.
  const std::string prefix = "assetPacks.script.";
  for (const std::string& key : s.Keys()) {
    if (key.rfind(prefix, 0) != 0) continue;
    std::string name = key.substr(prefix.size());
    std::vector<AssetPackOutcome> script;
    if (!IsValidPackName(name) || !ParseAssetPackScript(s.GetString(key), script)) {
      engine::Log::Warning("[ASSET PACK] The setting {0} is not a pack script; it is ignored", key);
      continue;
    }
    o.scripts[name] = std::move(script);
  }
  return o;
}

AssetPackDelivery::AssetPackDelivery(Options options) : options_(std::move(options)) {
  // Only the first outcome counts here: a pack whose script has "present" later on is absent until
  // a request reaches it.
  for (const auto& [name, script] : options_.scripts)
    if (!script.empty() && script.front().kind == AssetPackOutcome::Kind::Present) scriptedOnDevice_->insert(name);
}

std::string AssetPackDelivery::DeviceFolder(const std::string& name) const {
  return options_.deviceDir.empty() ? std::string() : engine::Files::JoinPath(options_.deviceDir, name);
}

// The order matters: a scripted pack is answered from the set alone, so a complete copy left on
// disk by another run can't make it look downloaded.
bool AssetPackDelivery::IsDownloaded(const std::string& name) const {
  if (!IsValidPackName(name)) return false;
  if (scriptedOnDevice_->count(name)) return true;
  if (options_.scripts.count(name)) return false;  // a scripted pack is where its script put it
  const std::string folder = DeviceFolder(name);
  return !folder.empty() && engine::Files::Exists(engine::Files::JoinPath(folder, kCompleteMarker));
}

std::shared_ptr<AssetPackRequest> AssetPackDelivery::RetrieveAssetPackAsync(const std::string& name,
                                                                            bool /*allowCellular*/) {
  auto request = std::shared_ptr<AssetPackRequest>(new AssetPackRequest());
  request->name_ = name;
  request->scriptedOnDevice_ = scriptedOnDevice_;
  request->bytesPerFrame_ = options_.bytesPerFrame;
  if (!IsValidPackName(name)) {
    request->Finish(AssetPackStatus::Failed, AssetPackError::InvalidRequest);
    return request;
  }
  // The count goes up after it is read, so the first request gets index 0. Requests with an
  // invalid name returned above and are not counted.
  const int index = requests_[name]++;
  if (auto it = options_.scripts.find(name); it != options_.scripts.end())
    request->outcome_ = it->second[std::min(size_t(index), it->second.size() - 1)];
  request->storeFolder_ = engine::Files::JoinPath(options_.storeDir, name);
  request->deviceFolder_ = DeviceFolder(name);
  // Only a real delivery needs somewhere to write, so it fails before its first step; scripted
  // outcomes go ahead without a device folder.
  if (request->outcome_.kind == AssetPackOutcome::Kind::Deliver && request->deviceFolder_.empty())
    request->Finish(AssetPackStatus::Failed, AssetPackError::InsufficientStorage);
  return request;
}

int AssetPackDelivery::RequestCount(const std::string& name) const {
  auto it = requests_.find(name);
  return it == requests_.end() ? 0 : it->second;
}

}  // namespace sdk
