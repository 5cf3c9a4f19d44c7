#pragma once
// How each booster kind looks: display name, colours and icons, as an editor-authored data asset.
//
// Every entry belongs to one booster type key ("BoosterNitro", ...) and gives the name shown to
// the player, three colours and one icon for each place a booster is shown, plus an image for
// particle effects. The consultant keeps a cache from type key to BoosterVisualData, built when
// the asset is enabled (and on the first lookup if it never was): entries in list order, a later
// entry with the same key replacing the earlier one, empty entries skipped. Lookups are by exact,
// case-sensitive key.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/color.h"
#include "engine/core/sprite.h"

namespace game {

// Where a booster icon is shown. The booster widget uses these values (as its nested
// BoosterIconContext); they live here because the visual data answers by them.
enum class BoosterIconContext { Garage = 0, Pause = 1, ActionPhase = 2, Thumbnail = 3 };

// One entry of the asset ("BoosterVisualEntry" in the field loader), and what a lookup answers.
struct BoosterVisualData {
  std::string boosterType;
  std::string boosterName;
  engine::Color colorA = engine::Color::White();
  engine::Color colorB = engine::Color::Grey();
  engine::Color colorAux = engine::Color::Grey();
  engine::SpriteRef spritePause;
  engine::SpriteRef spriteGarage;
  engine::SpriteRef spriteActionPhase;
  engine::SpriteRef spriteThumbnail;
  engine::SpriteRef spriteAtlasPs;

  // The icon for a place of display; the garage icon for Garage and for any unknown value.
  const engine::SpriteRef& GetSprite(BoosterIconContext context) const;
};

class BoosterVisualConsultant : public engine::DataAsset {
 public:
  // In list order; null entries are skipped.
  std::vector<std::shared_ptr<BoosterVisualData>> entries;

  void OnEnable() override { BuildCache(); }
  // True with the visual data of exactly that type key.
  bool TryGetVisualData(const std::string& boosterType, BoosterVisualData& data) const;
  void BuildCache() const;

 private:
  mutable std::map<std::string, BoosterVisualData> cache_;
  mutable bool cacheBuilt_ = false;
};

// Registers the visual consultant and its entry record with the field loader.
void RegisterBoosterVisualTypes();

}  // namespace game
