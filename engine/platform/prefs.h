#pragma once
// The preference store, and the few facts about the machine that player settings depend on.
//
// A PreferenceStore is a persistent key-value store: keys are texts, values are 32-bit integers,
// floats or texts. It is kept in memory and written to one JSON file (an object, one member per
// key, in key order) only by Save, atomically (Files::WriteAtomic), so the file always holds the
// last complete Save. Reading a key that is absent, or that holds a value of another type,
// returns the caller's default: an integer key is never read as a float or the other way round.
//
// Loading never fails the caller. A missing file is an empty store. A file that cannot be read,
// is not a JSON object or nests deeper than kMaxJsonDepth is moved aside to "<file>.broken"
// (replacing an older one), a warning says so, and the store starts empty; the next Save writes
// a fresh file. When it cannot be moved, the store starts empty and Save refuses to write until
// another file is opened, so the unreadable one is never replaced. A member whose value
// is not an integer in the 32-bit range, a number or a text is dropped with a warning naming
// the key.
//
// The process-wide store (Prefs()) holds the game's preferences in "prefs.json" in the data
// folder. Start-up opens it with OpenPrefs(DataFolder::Path()); tests open it on a temporary
// folder. Until it is opened it is an in-memory store whose Save fails with a warning, so
// nothing is ever written to a folder nobody chose. Nothing saves it behind the caller's back:
// the quit path calls Prefs().Save().
//
// The store's methods may be called from any thread (one lock per store).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PreferenceStore {
 public:
  // An in-memory store with no file; Open gives it one.
  PreferenceStore() = default;
  // Opens the store on `filePath` (see Open).
  explicit PreferenceStore(std::string filePath);
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // Forgets every value, then loads `filePath` as described above. Later Saves write there.
  void Open(std::string filePath);
  // The file the store saves to; empty for an in-memory store.
  std::string FilePath() const;

  void SetInt(const std::string& key, int32_t value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, std::string value);

  int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;

  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  // Removes every entry.
  void DeleteAll();

  // Writes the whole store to its file now. False (with a log line) when the store has no file
  // or the write failed; the file then keeps its previous content.
  bool Save();
  // True when a change was made since the last load or successful Save.
  bool HasUnsavedChanges() const;

 private:
  using Value = std::variant<int32_t, float, std::string>;
  void LoadLocked();

  mutable std::mutex mutex_;
  std::string path_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
  bool saveBlocked_ = false;  // the loaded file was unusable and could not be moved aside
};

// The process-wide preference store.
PreferenceStore& Prefs();
// Points the process-wide store at `folder`/prefs.json and loads it (start-up and tests).
void OpenPrefs(const std::string& folder);

// Facts about the machine.
class SystemInfo {
 public:
  // Total system memory in megabytes (from /proc/meminfo, else sysconf), or the test override.
  // 0 when it cannot be found.
  static int MemoryMB();
  // Tests: makes MemoryMB return `megabytes`; 0 or less removes the override.
  static void SetMemoryMBForTests(int megabytes);
  // The MemTotal line of a /proc/meminfo text, in megabytes.
  static std::optional<int> ParseMemTotalMB(std::string_view meminfo);
};

}  // namespace engine
