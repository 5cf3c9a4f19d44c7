#pragma once
// The game's preferences: a typed key-value store that survives restarts.
//
// All game code reaches the platform's preference store (engine::Prefs()) through CustomPrefs,
// which puts the prefix "KT1_0" in front of every key; callers pass keys without it. Values are
// 32-bit integers, floats or texts. A bool is stored as the integer 1 or 0 and reads as true
// exactly when the stored integer is 1 (a stored 2 is false). A getter returns its default when
// the key is absent or holds another type. DeleteAll wipes the whole store, entries without the
// prefix included. Save writes the store to disk now; the platform also saves it on quit.
//
// PrefKeys lists every key the game stores, so each is spelled once; the defaults are in the
// comments and in the readers (GameConfig's settings, the age gate, the consent launcher).
#include <cstdint>
#include <string>

namespace game {

namespace PrefKeys {
inline constexpr const char* ToggleSound = "toggleSound";            // bool, true
inline constexpr const char* ToggleMusic = "toggleMusic";            // bool, true
inline constexpr const char* ToggleVibration = "toggleVibration";    // bool, false
inline constexpr const char* ToggleUnitSet = "toggleUnitSet";        // bool, true: km/h
inline constexpr const char* GraphicOption = "graphicOption";        // int, memory-based
inline constexpr const char* ControlSetToGyro = "controlSetToGyro";  // bool, false
inline constexpr const char* TotalPlays = "totalPlays";              // int, 0
inline constexpr const char* TestABVariant = "testABVariant";        // text, "None"
inline constexpr const char* CoppaAccepted = "COPPA_ACCEPTED";       // bool, false
inline constexpr const char* CmpResponse = "CMP_RESPONSE_KEY";       // text, "None"
}  // namespace PrefKeys

class CustomPrefs {
 public:
  static constexpr const char* Prefix = "KT1_0";

  static void SetInt(const std::string& key, int32_t value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  static void SetBool(const std::string& key, bool value);

  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0.f);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool GetBool(const std::string& key, bool defaultValue = false);

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  // Removes every entry of the store, with or without the prefix.
  static void DeleteAll();
  // Writes the store to disk now. False when it could not be written (logged by the store).
  static bool Save();

  // The stored name of a key: the prefix followed by the key.
  static std::string Key(const std::string& key) { return std::string(Prefix) + key; }
};

}  // namespace game
