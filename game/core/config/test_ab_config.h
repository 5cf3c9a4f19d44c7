#pragma once
// The A/B test settings of the balance data (a data asset set on GameConfig in the boot scene).
//
// A variant key names one balance data asset: its content key is the key itself when it has no
// "_", the text after the "_" when it has one, and the text between the first and the last "_"
// when it has more (GameConfig::GetDataAddressFromTestAB). With the test on, every installation
// draws one key, once, among the variant sources and the base key, each with the same chance,
// and keeps it (GameConfig::Init). With the test off the base data is used.
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace game {

class TestAbConfig : public engine::DataAsset {
 public:
  // The variant key of the base data.
  std::string baseDataAddress = "baseline";
  bool testABEnabled = false;
  // The variant keys of the test.
  std::vector<std::string> testABVariantSources;
};

// A list of ad adapters with their addresses; carried with the configuration, read by nothing.
class AdapterConfig : public engine::DataAsset {
 public:
  struct AdapterInfo {
    std::string name;
    std::string url;
  };
  std::vector<AdapterInfo> adapters;
};

}  // namespace game
