#pragma once
// Which content pack holds each piece of downloadable content.
//
// AddressablesPackMapping is an editor-authored data asset: two parallel lists, `guids` and
// `packs`, entry i of one belonging to entry i of the other. When the asset is enabled the map
// GUID -> pack (GuidToPackMap) is rebuilt from the first min(guids, packs) pairs, in list order.
// Rules of the rebuild, each a data error logged with the entry:
// - a repeated GUID keeps its first pack (the rest of the map is still built);
// - an empty GUID, or a pack name that cannot be a folder name (empty, ".", "..", holding a path
//   separator), is left out.
// The first mapping enabled becomes Instance; a second one logs "Multiple instances of
// AddressablesPackMapping detected!" and stays out of use. Instance is cleared when its asset
// goes. Content that is in no pack ships with the game.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/asset.h"

namespace game {

class AddressablesPackMapping : public engine::DataAsset {
 public:
  std::vector<std::string> guids;
  std::vector<std::string> packs;

  static AddressablesPackMapping* Instance() { return instance_; }
  const std::unordered_map<std::string, std::string>& GuidToPackMap() const { return guidToPackMap_; }
  // The pack holding `guid`, or null when it ships with the game.
  const std::string* PackOf(const std::string& guid) const;

  void OnEnable() override;
  ~AddressablesPackMapping() override;

 private:
  static inline AddressablesPackMapping* instance_ = nullptr;
  std::unordered_map<std::string, std::string> guidToPackMap_;
};

}  // namespace game
