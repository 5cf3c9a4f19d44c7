#pragma once
// UICatalog: where the template of each screen class lives.
//
// A data asset that maps a screen class to the content address of its object template. The
// navigator asks it only for a screen it has not cached yet, and only for exactly that class:
// an entry for a base class does not serve a derived one, nor the other way round.
//
// Stored form: two parallel lists, `typesKeys` (the registered type name of a screen class, as
// engine::Reflect knows it, e.g. "UIMainMenu") and `stringValues` (its address). Reading
// rebuilds the lookup table `UIAssetCatalog` from them (OnAfterDeserialize):
//   - entries past the end of the shorter list are ignored;
//   - a key that names no registered class is dropped without a message;
//   - a key that names a registered class that is not a screen is dropped with a warning;
//   - a class named twice keeps its first address; the later entry is dropped with a warning
//     and the rest of the list is still read.
// Writing (OnBeforeSerialize) copies the table back into the lists in table order; with no
// table (never read) it leaves the lists as they are.
//
// When the asset is enabled (after it is read) it registers as UICatalog::Instance(), unless a
// live catalogue is registered already: then it logs "Multiple instances of UICatalog
// detected!" and destroys itself (it reads as gone from then on). A destroyed catalogue no
// longer counts as registered.
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace game::UI {

class UICatalog : public engine::DataAsset {
 public:
  using Table = std::vector<std::pair<const engine::TypeInfo*, std::string>>;

  // The registered catalogue, or null.
  static UICatalog* Instance() { return instance_.get(); }

  // The lookup table, in entry order; absent until the catalogue has been read.
  std::optional<Table> UIAssetCatalog;
  std::vector<std::string> typesKeys;
  std::vector<std::string> stringValues;

  // The address stored for exactly this class. False when there is none (or no table).
  bool TryGetAddress(const std::type_info& type, std::string& address) const;
  template <class T>
  bool TryGetAddress(std::string& address) const {
    return TryGetAddress(typeid(T), address);
  }

  void OnBeforeSerialize();
  void OnAfterDeserialize();
  // The stored form, {"type": "UICatalog", "fields": {...}}, after OnBeforeSerialize.
  engine::Json ToJson();

  // Reads the catalogue (rebuilding its table), then registers it.
  void OnEnable() override;
  // Registration alone (a catalogue made in code).
  void Register();
  // The asset is gone: it no longer counts as registered.
  void Destroy() { MarkDead(); }

 private:
  static inline engine::Ref<UICatalog> instance_;
};

}  // namespace game::UI
