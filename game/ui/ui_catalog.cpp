/*
 * Turns a stored pair of name and address lists into a table keyed by reflected type, and answers
 * lookups from it. OnEnable rebuilds the table before Register publishes the instance, so code
 * reaching it through Instance() after that finds the table filled. ToJson goes the other way,
 * refreshing the lists from the table first.
 */
#include "game/ui/ui_catalog.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/ui/ui_screen.h"

namespace game::UI {

void UICatalog::Register() {
  if (!IsAlive()) return;
  UICatalog* current = Instance();
  if (current == this) return;
  if (current) {
    engine::Log::Warning("[UI] Multiple instances of UICatalog detected!");
    Destroy();
    return;
  }
  instance_ = this;
}

void UICatalog::OnEnable() {
  OnAfterDeserialize();
  Register();
}

// Compares type descriptors by pointer, without walking base classes; address is left untouched
// when the result is false.
bool UICatalog::TryGetAddress(const std::type_info& type, std::string& address) const {
  if (!UIAssetCatalog) return false;
  const engine::TypeInfo* info = engine::Reflect::FindByType(type);
  if (!info) return false;
  for (const auto& [cls, addr] : *UIAssetCatalog) {
    if (cls == info) {
      address = addr;
      return true;
    }
  }
  return false;
}

void UICatalog::OnBeforeSerialize() {
  if (!UIAssetCatalog) return;
  typesKeys.clear();
  stringValues.clear();
  // Entries dropped while reading are not in the table, so they also vanish from the lists here.
  for (const auto& [cls, addr] : *UIAssetCatalog) {
    typesKeys.push_back(cls->name);
    stringValues.push_back(addr);
  }
}

void UICatalog::OnAfterDeserialize() {
  // Starts from an empty table, so reading again replaces the old entries instead of adding to
  // them.
  UIAssetCatalog.emplace();
  const engine::TypeInfo* screenBase = engine::Reflect::Of<BaseUIScreen>();
  const size_t n = std::min(typesKeys.size(), stringValues.size());
  for (size_t i = 0; i < n; ++i) {
    const engine::TypeInfo* cls = engine::Reflect::Find(typesKeys[i]);
    if (!cls) continue;
    if (!screenBase || !cls->IsA(screenBase)) {
      engine::Log::Warning("[UI] UICatalog: '{0}' is not a screen class; entry {1} is ignored", typesKeys[i], i);
      continue;
    }
    bool duplicate = false;
    for (const auto& entry : *UIAssetCatalog) duplicate = duplicate || entry.first == cls;
    if (duplicate) {
      engine::Log::Warning("[UI] UICatalog: '{0}' is listed twice; entry {1} is ignored and the first address kept",
                           typesKeys[i], i);
      continue;
    }
    UIAssetCatalog->emplace_back(cls, stringValues[i]);
  }
}

engine::Json UICatalog::ToJson() {
  OnBeforeSerialize();
  return engine::Json{{"type", "UICatalog"}, {"fields", {{"typesKeys", typesKeys}, {"stringValues", stringValues}}}};
}

}  // namespace game::UI
