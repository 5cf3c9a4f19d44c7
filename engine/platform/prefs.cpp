/*
 * Keeps typed preferences in a mutex-guarded map that Open fills from a JSON file and Save writes
 * back, and separately works out the machine's memory size. Setters and deletions change the map
 * and raise dirty_; a successful Save or a fresh Open lowers it. A file that cannot be used is
 * renamed aside, and if that fails saveBlocked_ makes Save refuse until the next Open. The shared
 * store has no path until OpenPrefs supplies one.
 */
#include "engine/platform/prefs.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace engine {

namespace {

// Moves an unusable preference file out of the way so the next Save does not destroy it.
// False when it could not be moved.
bool KeepAside(const std::string& path) {
  const std::string aside = path + ".broken";
  if (std::rename(path.c_str(), aside.c_str()) == 0) {
    Log::Warning(
        "[PREFS] The broken preference file was kept as \"{0}\"; starting with empty "
        "preferences.",
        aside);
    return true;
  }
  Log::Error(
      "[PREFS] Could not move the broken preference file \"{0}\" aside ({1}); starting with "
      "empty preferences, which are not saved this run so the file stays as it is.",
      path, std::strerror(errno));
  return false;
}

}  // namespace

PreferenceStore::PreferenceStore(std::string filePath) { Open(std::move(filePath)); }

void PreferenceStore::Open(std::string filePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = std::move(filePath);
  // Everything is reset before loading, because LoadLocked only adds values and only ever raises
  // saveBlocked_. The lock is held throughout, so no other thread sees a half-loaded store.
  values_.clear();
  dirty_ = false;
  saveBlocked_ = false;
  LoadLocked();
}

std::string PreferenceStore::FilePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

// The caller must hold mutex_. It is not recursive, so the public methods, which lock it
// themselves, must not be called from here.
void PreferenceStore::LoadLocked() {
  if (path_.empty()) return;
  std::string text;
  ReadResult read = Files::ReadAll(path_, text);
  if (read == ReadResult::NotFound) return;
  if (read == ReadResult::Error) {
    Log::Warning("[PREFS] Cannot read the preference file \"{0}\".", path_);
    // The unusable file is still at path_ when the rename fails, and a later Save would overwrite
    // it.
    if (!KeepAside(path_)) saveBlocked_ = true;
    return;
  }

  nlohmann::json doc;
  std::string error;
  if (!ParseJson(text, doc, &error)) {
    Log::Warning("[PREFS] The preference file \"{0}\" is {1}.", path_, error);
    if (!KeepAside(path_)) saveBlocked_ = true;
    return;
  }
  if (!doc.is_object()) {
    Log::Warning("[PREFS] The preference file \"{0}\" does not hold a JSON object.", path_);
    if (!KeepAside(path_)) saveBlocked_ = true;
    return;
  }

  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const nlohmann::json& v = it.value();
    if (v.is_number_integer()) {
      // Unsigned values are compared as unsigned, because reading them as int64_t first could
      // wrap: 18446744073709551615 would become -1 and seem to fit. A value such as 3000000000
      // fails the test and falls through to the warning.
      bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                         : (v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                            v.get<int64_t>() <= std::numeric_limits<int32_t>::max());
      if (fits) {
        values_[it.key()] = int32_t(v.get<int64_t>());
        continue;
      }
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      // The range is tested on the double, since converting one beyond float's range, such as
      // 1e300, is undefined behaviour.
      if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max())) {
        values_[it.key()] = float(d);
        continue;
      }
    } else if (v.is_string()) {
      values_[it.key()] = v.get<std::string>();
      continue;
    }
    // Reached by booleans, nulls, arrays and nested objects, and by numbers that failed their
    // range check above. Loading then goes on with the next member.
    Log::Warning("[PREFS] Dropped preference \"{0}\": unsupported value {1}", it.key(), v.dump());
  }
}

void PreferenceStore::SetInt(const std::string& key, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  dirty_ = true;
}

void PreferenceStore::SetFloat(const std::string& key, float value) {
  // JSON cannot express NaN or infinity: nlohmann would write null, and the next load would drop
  // the key.
  if (!std::isfinite(value)) {
    Log::Warning("[PREFS] Ignored a non-finite value for preference \"{0}\".", key);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  dirty_ = true;
}

void PreferenceStore::SetString(const std::string& key, std::string value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = std::move(value);
  dirty_ = true;
}

int32_t PreferenceStore::GetInt(const std::string& key, int32_t defaultValue) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  return defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return defaultValue;
}

bool PreferenceStore::HasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

void PreferenceStore::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Deleting an absent key changes nothing, so it does not mark the store as unsaved.
  if (values_.erase(key) != 0) dirty_ = true;
}

void PreferenceStore::DeleteAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!values_.empty()) dirty_ = true;
  values_.clear();
}

bool PreferenceStore::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) {
    Log::Warning("[PREFS] Preferences not saved: the store has no file.");
    return false;
  }
  if (saveBlocked_) {
    Log::Warning("[PREFS] Preferences not saved: \"{0}\" could not be read or moved aside, and is kept.", path_);
    return false;
  }
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    nlohmann::json& slot = doc[key];  // not captured: clang before 16 (clang-tidy) rejects a captured binding
    // Assigning the held type keeps it distinct in the file: a float 2 is written as 2.0 and loads
    // as a float again, while an integer 2 is written as 2.
    std::visit([&slot](const auto& v) { slot = v; }, value);
  }
  if (!Files::WriteAtomic(path_, doc.dump(2) + "\n")) {
    Log::Error("[PREFS] Preferences not saved to \"{0}\".", path_);
    return false;
  }
  // Cleared only once the write has succeeded, so after a failed Save the changes still count as
  // unsaved.
  dirty_ = false;
  return true;
}

bool PreferenceStore::HasUnsavedChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dirty_;
}

PreferenceStore& Prefs() {
  static PreferenceStore* store = new PreferenceStore();  // lives until the process ends
  return *store;
}

void OpenPrefs(const std::string& folder) {
  Prefs().Open(folder.empty() ? std::string() : Files::JoinPath(folder, "prefs.json"));
}

// ---------------------------------------------------------------------------------------------

namespace {
// Zero means no override, which is why the setter stores 0 for negative input too.
std::atomic<int> g_memoryOverrideMB{0};
}

// Finds the first line starting with the label, skips blanks and reads the digits as kilobytes:
// "MemTotal: 16384000 kB" gives 16384000 / 1024 = 16000. The unit after the digits is not checked.
// The result is nullopt when there is no such line, no digit follows the label or the number is
// too large.
std::optional<int> SystemInfo::ParseMemTotalMB(std::string_view meminfo) {
  constexpr std::string_view kLabel = "MemTotal:";
  size_t pos = 0;
  while (pos < meminfo.size()) {
    size_t end = meminfo.find('\n', pos);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(pos, end - pos);
    // For a last line without a newline, end is the text's size, so pos moves past it and the loop
    // ends.
    pos = end + 1;
    if (line.substr(0, kLabel.size()) != kLabel) continue;
    line.remove_prefix(kLabel.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    uint64_t kb = 0;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
      kb = kb * 10 + uint64_t(line[digits] - '0');
      // Testing after each digit keeps kb from overflowing: it enters the next step at no more
      // than 2^50, and ten times that plus 9 is still far below 2^64.
      if (kb > (uint64_t(1) << 50)) return std::nullopt;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    uint64_t mb = kb / 1024;
    if (mb > uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
    return int(mb);
  }
  return std::nullopt;
}

int SystemInfo::MemoryMB() {
  int forced = g_memoryOverrideMB.load();
  if (forced > 0) return forced;
  std::string text;
  if (Files::ReadAll("/proc/meminfo", text) == ReadResult::Ok) {
    if (auto mb = ParseMemTotalMB(text)) return *mb;
  }
  // Used when /proc/meminfo cannot be read or parsed. For example, 4194304 pages of 4096 bytes
  // make 16384 MB.
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) {
    uint64_t mb = uint64_t(pages) * uint64_t(pageSize) / (1024u * 1024u);
    if (mb <= uint64_t(std::numeric_limits<int>::max())) return int(mb);
  }
  return 0;
}

void SystemInfo::SetMemoryMBForTests(int megabytes) { g_memoryOverrideMB.store(megabytes > 0 ? megabytes : 0); }

}  // namespace engine
