/*
 * Builds the lookup from content GUID to pack name when the mapping asset is enabled, and tracks
 * the one instance in use.
 */
#include "game/core/config/addressables_pack_mapping.h"

#include <algorithm>

#include "engine/core/log.h"
#include "sdk/asset_packs.h"

namespace game {

const std::string* AddressablesPackMapping::PackOf(const std::string& guid) const {
  auto it = guidToPackMap_.find(guid);
  return it == guidToPackMap_.end() ? nullptr : &it->second;
}

void AddressablesPackMapping::OnEnable() {
  guidToPackMap_.clear();
  // With 3 GUIDs and 2 packs, only the first 2 pairs are read.
  const size_t n = std::min(guids.size(), packs.size());
  for (size_t i = 0; i < n; ++i) {
    if (guids[i].empty() || !sdk::IsValidPackName(packs[i])) {
      engine::Log::Error(
          "[ASSET PACK] Mapping entry {0} ('{1}' -> '{2}') is not a GUID and a pack name; it is left out", i, guids[i],
          packs[i]);
      continue;
    }
    if (!guidToPackMap_.emplace(guids[i], packs[i]).second)
      engine::Log::Error("[ASSET PACK] GUID {0} is mapped twice; its first pack '{1}' is kept", guids[i],
                         guidToPackMap_[guids[i]]);
  }
  // A second asset has built its own map by now and only stays out of `instance_`; enabling the
  // current one again just rebuilds its map.
  if (instance_ && instance_ != this) {
    engine::Log::Warning("Multiple instances of AddressablesPackMapping detected!");
    return;
  }
  instance_ = this;
}

AddressablesPackMapping::~AddressablesPackMapping() {
  // An asset that never became the instance must not clear it.
  if (instance_ == this) instance_ = nullptr;
}

}  // namespace game
