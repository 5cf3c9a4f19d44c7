#pragma once
// Build settings.
//
// Settings are the values a build is made with rather than what the player chooses: the save
// cipher's key and initialisation vector, the connectivity probe's addresses, service ids, the
// dev-tools switch, the stand-in services' behaviour. They come from content/settings.json and,
// key by key, from an optional settings.json in the data folder that overrides them (a tester's
// or developer's switch board; a player never needs one).
//
// Both files hold one flat JSON object whose member names are the keys, dots included:
//   { "save.key": "...", "probe.urls": ["https://..."], "devTools": false }
// An override member replaces the content member of the same name whole (a list is replaced,
// not merged). A missing content file, or either file broken (not JSON, nested deeper than
// kMaxJsonDepth, not an object), is logged and that file is ignored (and left as it is: the game
// never writes either), so every getter falls back to its default.
//
// Getters never fail: an absent key gives the default silently; a key whose value has the
// wrong type gives the default and a warning naming the key (never the value, which may be a
// secret). Integers are read into int only when they fit; a float getter accepts any number;
// bools are JSON true and false only; a string list is an array of strings only.
//
// Load at start-up, then read from the main thread. Settings::Main() is the process-wide
// instance the game reads; tests load their own instance or Set keys on it.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class Settings {
 public:
  // Replaces every value with those of `contentFile`, overridden by `overrideFile` when it
  // exists (empty: no override). Returns false when the content file could not be used.
  bool Load(const std::string& contentFile, const std::string& overrideFile = "");

  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  bool GetBool(const std::string& key, bool defaultValue = false) const;
  std::vector<std::string> GetStringList(const std::string& key,
                                         const std::vector<std::string>& defaultValue = {}) const;

  bool Has(const std::string& key) const;
  // Every key, in sorted order.
  std::vector<std::string> Keys() const;
  // Sets one key (tests, tools); a null value removes it.
  void Set(const std::string& key, nlohmann::json value);
  void Clear();

  // The process-wide settings.
  static Settings& Main();

 private:
  std::map<std::string, nlohmann::json> values_;
};

}  // namespace engine
