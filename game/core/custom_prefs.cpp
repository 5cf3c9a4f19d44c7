/*
 * Forwards typed settings to the platform's preference store under prefixed keys, while deleting
 * everything and saving act on the store as a whole. Writes, text reads and single deletes build
 * the stored name as a new string; number and bool reads and the key test reuse one buffer per
 * thread.
 */
#include "game/core/custom_prefs.h"

#include "engine/platform/prefs.h"

namespace game {

namespace {
// The stored name of a key, in a buffer kept per thread: settings read every frame (the speed
// unit) cost no allocation.
const std::string& ScratchKey(const std::string& key) {
  // The next call on the same thread overwrites this buffer, so use the returned reference at once
  // and never hold two.
  thread_local std::string k;
  k.assign(CustomPrefs::Prefix);
  k.append(key);
  return k;
}
}  // namespace

void CustomPrefs::SetInt(const std::string& key, int32_t value) { engine::Prefs().SetInt(Key(key), value); }
void CustomPrefs::SetFloat(const std::string& key, float value) { engine::Prefs().SetFloat(Key(key), value); }
void CustomPrefs::SetString(const std::string& key, const std::string& value) {
  engine::Prefs().SetString(Key(key), value);
}
void CustomPrefs::SetBool(const std::string& key, bool value) { engine::Prefs().SetInt(Key(key), value ? 1 : 0); }

int32_t CustomPrefs::GetInt(const std::string& key, int32_t defaultValue) {
  return engine::Prefs().GetInt(ScratchKey(key), defaultValue);
}
float CustomPrefs::GetFloat(const std::string& key, float defaultValue) {
  return engine::Prefs().GetFloat(ScratchKey(key), defaultValue);
}
std::string CustomPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return engine::Prefs().GetString(Key(key), defaultValue);
}
bool CustomPrefs::GetBool(const std::string& key, bool defaultValue) {
  // The default goes in as 1 or 0, so an absent key passes the comparison with exactly the
  // default.
  return engine::Prefs().GetInt(ScratchKey(key), defaultValue ? 1 : 0) == 1;
}

bool CustomPrefs::HasKey(const std::string& key) { return engine::Prefs().HasKey(ScratchKey(key)); }
void CustomPrefs::DeleteKey(const std::string& key) { engine::Prefs().DeleteKey(Key(key)); }
void CustomPrefs::DeleteAll() { engine::Prefs().DeleteAll(); }
bool CustomPrefs::Save() { return engine::Prefs().Save(); }

}  // namespace game
