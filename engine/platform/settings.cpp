/*
 * Builds one flat map of JSON values from a content file and an optional second file laid over it,
 * then answers typed lookups from that map. Values stay as raw JSON until a getter asks for them,
 * so a wrong type shows up on reading and not on loading. No lock guards the map, so Load, Set and
 * Clear must not run while another thread reads it.
 */
#include "engine/platform/settings.h"

#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace engine {

namespace {

// Reads one settings file. nullopt when it is missing (reported through `missing`) or broken
// (logged).
std::optional<nlohmann::json> ReadSettingsFile(const std::string& path, bool& missing) {
  // Reset first, so that the answer for an earlier file does not carry over when the caller reuses
  // the variable.
  missing = false;
  std::string text;
  ReadResult read = Files::ReadAll(path, text);
  if (read == ReadResult::NotFound) {
    missing = true;
    return std::nullopt;
  }
  if (read == ReadResult::Error) {
    Log::Warning("[SETTINGS] Cannot read \"{0}\"; it is ignored.", path);
    return std::nullopt;
  }
  // The error names only the position: the parser's own message quotes the text around it,
  // which may be a secret (the save key).
  nlohmann::json doc;
  std::string error;
  if (!ParseJson(text, doc, &error)) {
    Log::Warning("[SETTINGS] \"{0}\" is {1} and is ignored.", path, error);
    return std::nullopt;
  }
  if (!doc.is_object()) {
    Log::Warning("[SETTINGS] \"{0}\" does not hold a JSON object and is ignored.", path);
    return std::nullopt;
  }
  return doc;
}

void WrongType(const std::string& key, const char* expected) {
  Log::Warning("[SETTINGS] Setting \"{0}\" is not {1}; using the default.", key, expected);
}

}  // namespace

// The result reflects the content file alone. The override is still applied when the content file
// fails, and a missing or broken override does not turn the result false.
bool Settings::Load(const std::string& contentFile, const std::string& overrideFile) {
  values_.clear();
  bool ok = true;
  bool missing = false;
  if (auto doc = ReadSettingsFile(contentFile, missing)) {
    for (auto it = doc->begin(); it != doc->end(); ++it) values_[it.key()] = it.value();
  } else {
    if (missing) Log::Warning("[SETTINGS] No settings file at \"{0}\"; using defaults.", contentFile);
    ok = false;
  }
  if (!overrideFile.empty()) {
    if (auto doc = ReadSettingsFile(overrideFile, missing)) {
      for (auto it = doc->begin(); it != doc->end(); ++it) {
        // A null removes the content file's key, so getters return the caller's default without a
        // warning. A null in the content file itself is stored, and the typed getters report it as
        // a wrong type.
        if (it.value().is_null())
          values_.erase(it.key());
        else
          values_[it.key()] = it.value();
      }
      Log::Info("[SETTINGS] Applied {0} override(s) from \"{1}\".", doc->size(), overrideFile);
    }
  }
  return ok;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (!it->second.is_string()) {
    WrongType(key, "a text");
    return defaultValue;
  }
  return it->second.get<std::string>();
}

int Settings::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const nlohmann::json& v = it->second;
  if (v.is_number_integer()) {
    // nlohmann parses non-negative integers as unsigned, so 3000000000 is compared here and -5
    // below. A value that does not fit falls through to the warning, as does 2.0, which counts as
    // a float.
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())) return int(v.get<uint64_t>());
    } else {
      int64_t i = v.get<int64_t>();
      if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return int(i);
    }
  }
  WrongType(key, "an integer");
  return defaultValue;
}

float Settings::GetFloat(const std::string& key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // Checked as a double because casting something like 1e300 to float is undefined. Integers pass
  // too: 3 gives 3.0f.
  if (!it->second.is_number() || std::fabs(it->second.get<double>()) > double(std::numeric_limits<float>::max())) {
    WrongType(key, "a number");
    return defaultValue;
  }
  return float(it->second.get<double>());
}

bool Settings::GetBool(const std::string& key, bool defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (!it->second.is_boolean()) {
    WrongType(key, "true or false");
    return defaultValue;
  }
  return it->second.get<bool>();
}

std::vector<std::string> Settings::GetStringList(const std::string& key,
                                                 const std::vector<std::string>& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const nlohmann::json& v = it->second;
  if (!v.is_array()) {
    WrongType(key, "a list of texts");
    return defaultValue;
  }
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // One element of another type rejects the whole list, so the caller gets either the full list
    // or the default, not a shortened one.
    if (!e.is_string()) {
      WrongType(key, "a list of texts");
      return defaultValue;
    }
    out.push_back(e.get<std::string>());
  }
  return out;
}

bool Settings::Has(const std::string& key) const { return values_.count(key) != 0; }

std::vector<std::string> Settings::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, value] : values_) keys.push_back(key);
  return keys;
}

// Null erases here just as it does in an override file, so Has reports false for the key
// afterwards.
void Settings::Set(const std::string& key, nlohmann::json value) {
  if (value.is_null())
    values_.erase(key);
  else
    values_[key] = std::move(value);
}

void Settings::Clear() { values_.clear(); }

Settings& Settings::Main() {
  static Settings* settings = new Settings();  // lives until the process ends
  return *settings;
}

}  // namespace engine
