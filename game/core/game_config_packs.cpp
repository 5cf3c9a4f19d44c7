// GameConfig's content-pack checks and downloads (see game_config.h).
#include <algorithm>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/files.h"
#include "game/core/game_config.h"
#include "game/core/torvel.h"

namespace game {

namespace {

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Only a delivery built from the settings is tied to a data folder; one handed in through
// SetAssetPacks is kept whatever the folder.
struct DeliveryHolder {
  std::shared_ptr<sdk::AssetPackDelivery> delivery;
  bool fromSettings = false;
  std::string dataFolder;  // the one the settings' delivery was made for
};
// Made on first use and shared by every GameConfig in the process, so a delivery outlives the
// component that first asked for it.
DeliveryHolder& Delivery() {
  static DeliveryHolder holder;
  return holder;
}

// The pack of one piece of content: by its GUID, else by the GUID of the catalogue entry it names.
const std::string* PackOf(const AddressablesPackMapping& mapping, const std::string& id) {
  // Null means the content belongs to no pack, and CheckPacks then leaves it out.
  if (const std::string* pack = mapping.PackOf(id)) return pack;
  const engine::ResourceLocation* location = engine::Content::Find(id);
  if (location && !location->guid.empty()) return mapping.PackOf(location->guid);
  return nullptr;
}

// Steps the request once per frame until it has ended.
engine::Coroutine StepRequest(std::shared_ptr<sdk::AssetPackRequest> request) {
  do {
    request->Step();
    co_yield nullptr;
  } while (!request->IsDone());
}

}  // namespace

// Built on first use and rebuilt when the folder has changed. A later call may replace the object
// behind the returned reference, so ask again after a co_await rather than keep it.
sdk::AssetPackDelivery& GameConfig::AssetPacks() {
  DeliveryHolder& holder = Delivery();
  // The settings' delivery belongs to one data folder: a new folder gets its own.
  const std::string folder = engine::DataFolder::Path();
  if (!holder.delivery || (holder.fromSettings && holder.dataFolder != folder)) {
    holder.delivery = std::make_shared<sdk::AssetPackDelivery>(
        sdk::AssetPackDelivery::FromSettings(engine::Content::ContentDir(), folder));
    holder.fromSettings = true;
    holder.dataFolder = folder;
  }
  return *holder.delivery;
}

// Passing null drops the current delivery, and the next AssetPacks() call builds one from the
// settings again.
void GameConfig::SetAssetPacks(std::shared_ptr<sdk::AssetPackDelivery> delivery) {
  DeliveryHolder& holder = Delivery();
  holder.fromSettings = false;
  holder.delivery = std::move(delivery);
}

// Gives the packs that still need a download, each once, in the order their content first appears.
// If three ids lie in P1, P2 and P1 and P1 is already there, the result is P2 alone.
std::vector<std::string> GameConfig::CheckPacks(const std::vector<std::string>& assetIds) {
  std::vector<std::string> packs;
  const AddressablesPackMapping* mapping = AddressablesPackMapping::Instance();
  if (!mapping && !assetIds.empty())
    engine::Log::Warning("[ASSET PACK] No pack mapping is loaded; all content is taken as shipped with the game");
  if (mapping)
    for (const std::string& id : assetIds)
      if (const std::string* pack = PackOf(*mapping, id);
          pack && std::find(packs.begin(), packs.end(), *pack) == packs.end())
        packs.push_back(*pack);
  // Reached with no ids, no mapping, or ids that lie in no pack; no delivery is built for these.
  if (packs.empty()) {
    engine::Log::Info("[ASSET PACK] No packs to check!");
    return {};
  }
  engine::Log::Info("[ASSET PACK] Get state for packs: {0}", Join(packs, ", "));
  std::vector<std::string> missing;
  sdk::AssetPackDelivery& delivery = AssetPacks();
  for (const std::string& pack : packs) {
    if (delivery.IsDownloaded(pack)) continue;
    engine::Log::Info("[ASSET PACK] Pack: {0} - Needs download", pack);
    missing.push_back(pack);
  }
  return missing;
}

engine::Task<bool> GameConfig::CheckAndDownloadPacks(std::vector<std::string> assetIds) {
  // A weak reference: the component may be destroyed while this coroutine waits, so self is tested
  // after each co_await before any member is used.
  engine::Ref<GameConfig> self(this);
  std::vector<std::string> packs = CheckPacks(assetIds);
  if (packs.empty()) {
    engine::Log::Info("[ASSET PACK] All packs already downloaded!");
    co_return true;
  }
  // Packs another call has taken on are waited for, not requested twice.
  std::vector<std::string> takenByOthers;
  // Walking backwards lets erase run without shifting the packs still to be visited. With A, B, C
  // and B pending, C is claimed, B moves to takenByOthers and A is claimed, leaving A and C. All
  // are claimed before the first co_await, so a call made meanwhile waits even for packs still
  // queued here.
  for (size_t i = packs.size(); i-- > 0;) {
    if (pendingDownloadPacks.count(packs[i])) {
      takenByOthers.push_back(packs[i]);
      packs.erase(packs.begin() + std::ptrdiff_t(i));
    } else {
      pendingDownloadPacks.insert(packs[i]);
    }
  }

  bool result = true;
  if (!packs.empty()) {
    engine::Log::Info("[ASSET PACK] Pack status {{{0}}} - Try to download", Join(packs, ", "));
    std::function<void(float)> progress;
    if (packLinks.currentLoadingProgress) progress = packLinks.currentLoadingProgress();
    // Shared by the batch, so a report's downloadTime counts from here: packs taking 4 and 3
    // seconds report about 4 and 7.
    const double startTime = engine::Time::realtimeSinceStartup();
    if (packLinks.downloadStarted) packLinks.downloadStarted(Join(packs, ";"));
    // One pack at a time; a failure makes the result false but the remaining packs are still
    // tried.
    for (const std::string& pack : packs) {
      bool ok = co_await DownloadPack(pack, progress, startTime);
      if (!self) co_return false;
      result = result && ok;
    }
  }

  // This comes after the call's own downloads, whose claims are gone by now, so two calls that
  // each wait for a pack of the other cannot block each other.
  if (!takenByOthers.empty()) {
    engine::Log::Info("[ASSET PACK] Waiting for the download of {0} by another call", Join(takenByOthers, ", "));
    auto othersBusy = [&] {
      return self && std::any_of(takenByOthers.begin(), takenByOthers.end(),
                                 [&](const std::string& p) { return self->pendingDownloadPacks.count(p) != 0; });
    };
    while (othersBusy()) co_await engine::Await::NextFrame();
    if (!self) co_return false;
    // The other call's outcome is not passed on, so the delivery itself is asked about each pack.
    for (const std::string& pack : takenByOthers)
      if (!AssetPacks().IsDownloaded(pack)) {
        engine::Log::Error("[ASSET PACK] Pack: {0} is still not downloaded after the other call's download", pack);
        result = false;
      }
    if (result && packs.empty()) engine::Log::Info("[ASSET PACK] All packs already downloaded!");
  }
  co_return result;
}

// Runs one request to its end and reports it through downloadEnded; true only for a pack that
// ended Available without an error.
engine::Task<bool> GameConfig::DownloadPack(std::string pack, std::function<void(float)> progress, double startTime) {
  engine::Ref<GameConfig> self(this);
  std::shared_ptr<sdk::AssetPackRequest> request = AssetPacks().RetrieveAssetPackAsync(pack, true);
  auto onProcess = [request, pack, progress] {
    engine::Log::Info("[ASSET PACK] Pack progress: {0} - Status: {1} - Progress: {2}", pack,
                      sdk::StatusName(request->Status()), request->DownloadProgress());
    if (progress) progress(request->DownloadProgress());
  };
  // Doubles as a flag: empty means the request came to its own end, otherwise it holds the reason
  // it was cut short.
  std::string stopped;
  engine::Task<bool> steps;
  const bool refused = request->IsDone();  // at once: a name that is no pack
  if (refused) onProcess();
  if (!refused && !isActiveAndEnabled()) stopped = "the configuration is not active";
  if (!refused && stopped.empty()) {
    steps = Torvel::Coroutines::CoroutineTask(*this, StepRequest(request), onProcess);
    // The routine stops with this component: that ends the download instead of waiting for good.
    while (!steps.IsCompleted() && self && self->isActiveAndEnabled()) co_await engine::Await::NextFrame();
    // Completion is tested first in the loop, so a download that finishes in the frame the
    // component is disabled still counts as finished.
    if (!steps.IsCompleted()) stopped = "the configuration was disabled during the download";
  }
  if (!self) co_return false;

  PackDownloadReport report;
  report.pack = pack;
  report.status = sdk::StatusName(request->Status());
  report.error = sdk::ErrorName(request->Error());
  report.downloadTime = engine::Time::realtimeSinceStartup() - startTime;
  // The claim is released before any downloadEnded handler runs, so a handler may ask for the same
  // pack again, and waiting calls see it free at their next check.
  pendingDownloadPacks.erase(pack);
  if (!stopped.empty()) {
    engine::Log::Error("[ASSET PACK] Failed to download asset pack: {0} with error: {1}", pack, stopped);
    if (packLinks.downloadEnded) packLinks.downloadEnded(false, report);
    co_return false;
  }
  if (request->Error() != sdk::AssetPackError::NoError) {
    engine::Log::Error("[ASSET PACK] Failed to download asset pack: {0} with error: {1}", pack, report.error);
    if (packLinks.downloadEnded) packLinks.downloadEnded(false, report);
    co_return false;
  }
  if (request->Status() == sdk::AssetPackStatus::Available) {
    engine::Log::Info("[ASSET PACK] Pack: {0} download completed", pack);
    if (packLinks.downloadEnded) packLinks.downloadEnded(true, report);
    co_return true;
  }
  // Ended without an error and without the pack (waiting for Wi-Fi or for the player's consent):
  // not a success, and free for a later call to ask again.
  engine::Log::Error("[ASSET PACK] Failed to download asset pack: {0} with status: {1}", pack, report.status);
  if (packLinks.downloadEnded) packLinks.downloadEnded(false, report);
  co_return false;
}

}  // namespace game
