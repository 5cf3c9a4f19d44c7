#pragma once
// Save records, their encrypted files and the cloud payload that mirrors them.
//
// A save record (SaveData) is a data asset whose persisted fields are the player's data. Each
// record has a name (editor data, the same on every device) that names its file,
// <data folder>/KT1_0/<name>.sav, and its entry in the cloud payload. A record with an empty
// (or unusable) name has no file: it is never loaded from disk or written to it.
//
// File format: the record's JSON text (one compact object, the persisted fields in declaration
// order) as UTF-8, encrypted with AES-128-CBC and PKCS7 padding under the build's fixed key and
// IV (settings "save.key" and "save.iv", 16 bytes each). The file holds the ciphertext only, so
// its length is a positive multiple of 16.
//
// Rules:
//   - Loading never fails the caller and never throws. No file or an empty one: the record
//     takes its defaults (a first run). A file that is there but cannot be used (it cannot be
//     read, is larger than kMaxFileBytes, does not decrypt, or decrypts to something that is
//     not a JSON object): the record takes its defaults, one error line names the file and what
//     happens next, and the file is never written over. It stays exactly as it is until the
//     record's first write, which first moves it aside to "<file>.<why>-YYYYMMDD-HHMMSS"
//     (Files::MoveAside: why is unreadable, oversized, undecryptable or invalid). When it
//     cannot be moved, saving the record stays off for the rest of the run (one error line
//     says so) and the file is left as it is. The plaintext, the key and the IV are never
//     logged.
//   - A file that loads is read over the record's defaults: keys it does not hold keep their
//     defaults. A key of the wrong type is skipped with a warning naming it and keeps the
//     field's value; unknown keys are ignored. A list keeps at most kMaxListEntries entries
//     and a text at most kMaxTextBytes bytes; more is dropped with a warning. Reading goes
//     through no setter, raises no event and does not mark the record dirty.
//   - Writing is atomic (engine::Files::WriteAtomic): the file always holds the last complete
//     save, never a torn one. A failed write is logged as "[SAVE EXCEPTION] ..." and leaves the
//     record dirty, so the next save tries again.
//   - The cloud payload always holds the latest JSON of every record: the validated JSON of a
//     loaded record, the defaults of a defaulted one, the text of every write.
//
// Main thread only.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"

namespace game {

// The cloud payload: (record name, record JSON) pairs in insertion order. It is uploaded whole
// by the cloud save; its byte form is encrypted like a save file.
class CloudData {
 public:
  struct CustomPair {
    std::string key;
    std::string data;
  };

  CloudData() = default;
  // An empty payload, then the decrypted JSON read into it when the bytes decrypt and parse
  // (anything else gives an empty payload).
  static CloudData FromBytes(std::string_view encrypted);

  // Replaces the data of the first pair with that key, else appends a pair.
  void AddValue(const std::string& key, const std::string& data);
  // The data of the first pair with that key.
  std::optional<std::string> GetValueFromKey(const std::string& key) const;
  // The payload's JSON text: {"cloudCustomDictionary":[{"key":...,"data":...},...]}.
  std::string ToJson() const;
  // The encrypted JSON text; nullopt when encryption failed (logged).
  std::optional<std::string> ToByteArray() const;

  std::vector<CustomPair> cloudCustomDictionary;
};

// The one cipher set-up of the save files and the cloud payload.
class SaveUtils {
 public:
  // The key and IV used when the settings give none. Files written with one pair cannot be
  // read with another.
  static constexpr const char* kDefaultKey = "lanesplitSaveKey";
  static constexpr const char* kDefaultIv = "lanesplitSaveIV0";

  // The ciphertext of a non-empty text. nullopt for an empty text (not logged) or when the
  // cipher fails ("[SAVE] Encryption failed!" and the reason).
  static std::optional<std::string> Encrypt(std::string_view text);
  // The text of non-empty bytes, a leading UTF-8 byte-order mark removed. nullopt for empty
  // bytes (not logged) or when decryption fails: the reason goes to `error` when given, else
  // to the log ("[SAVE] Decryption failed! " and the reason).
  static std::optional<std::string> Decrypt(std::string_view bytes, std::string* error = nullptr);
};

class SaveData : public engine::DataAsset {
 public:
  // The save folder's name inside the data folder.
  static constexpr const char* VERSION_SUB_DIR = "KT1_0";
  // What one record may hold: far more than the game ever writes, little enough that any file
  // loads at once.
  static constexpr size_t kMaxFileBytes = 16u << 20;
  static constexpr size_t kMaxListEntries = 4096;
  static constexpr size_t kMaxTextBytes = 1024;

  // The record's name (editor data): names its file and its cloud entry.
  std::string name;

  bool Dirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  const std::string& SavePath() const { return savePath_; }

  // Computes the path and loads the record (below). Called once per run by the save manager.
  void Init(CloudData& cloudData);
  // Reads the file into the record, or takes the defaults; either way the payload gets the
  // record's JSON.
  void Load(CloudData& cloudData);
  // SetDefaults, then the defaulted JSON into the payload. Does not write the file or mark dirty.
  void LoadDefaults(CloudData& cloudData);
  // Reads the payload's entry for this record (none: the record stays as it is), then
  // OnLoadSuccess. Not marked dirty.
  void LoadFromCloudData(const CloudData& cloudData);
  // Writes the record: JSON into the payload, encrypt, create the folder, replace the file, then
  // clear Dirty and call OnSaveSuccess. True when the file was written.
  bool Save(CloudData& cloudData);
  // <data folder>/KT1_0/<name>.sav; empty when the name is empty or unusable (a path separator,
  // "." or "..") or no data folder is set.
  std::string GetSavePath() const;

  // The record's JSON text (compact, persisted fields in declaration order); runs the
  // before-write hook first.
  std::string ToJson();
  // Reads a JSON text into the record (the rules above), then runs the after-read hook. False,
  // with the record untouched and the reason in `whyNot`, when the text is not a JSON object
  // (or nests deeper than engine::kMaxJsonDepth).
  bool FromJson(std::string_view text, std::string* whyNot = nullptr);
  // False while saving is off for this run (an unusable file could not be moved aside).
  bool SavingOn() const { return !savingOff_; }

  // Fills every persisted field with its default.
  virtual void SetDefaults() = 0;
  // After JSON was read from a file or from the cloud payload.
  virtual void OnLoadSuccess() {}
  // After the file was written.
  virtual void OnSaveSuccess() {}

 protected:
  // Reads JSON members into fields by name; absent members are left alone, members of the
  // wrong type are skipped with a warning naming the record and the key, lists and texts are
  // held to the sizes above. Each Read is true when the field took the member's value.
  class JsonReader {
   public:
    JsonReader(const nlohmann::json& object, const std::string& record) : object_(object), record_(record) {}
    bool Read(const char* key, int32_t& field) const;
    bool Read(const char* key, bool& field) const;
    bool Read(const char* key, std::string& field) const;
    bool Read(const char* key, std::vector<std::string>& field) const;
    bool Read(const char* key, std::vector<int32_t>& field) const;
    bool Has(const char* key) const { return Find(key) != nullptr; }

   private:
    const nlohmann::json* Find(const char* key) const;
    bool WrongType(const char* key, const char* expected) const;
    void Capped(const char* key, size_t entries) const;
    const nlohmann::json& object_;
    const std::string& record_;
  };

  // The persisted fields, in declaration order.
  virtual void WriteFields(nlohmann::ordered_json& out) const = 0;
  virtual void ReadFields(const JsonReader& in) = 0;
  // The serialiser's hooks: before every JSON write, after every JSON read.
  virtual void OnBeforeSerialize() {}
  virtual void OnAfterDeserialize() {}

  std::string savePath_;

 private:
  // Before the first write over a file that could not be used: moves it aside. False (and
  // saving off for the run) when it stays where it is.
  bool MoveUnusableFileAside();

  bool dirty_ = false;
  std::string unusableFile_;  // why the file at savePath could not be used; empty: nothing to keep
  bool savingOff_ = false;
};

// A one-field record for tests of the save layer; the game does not use it.
class TestSaveData : public SaveData {
 public:
  int32_t TestInt() const { return testInt_; }
  void SetTestInt(int32_t value) {
    testInt_ = value;
    SetDirty(true);
  }
  void SetDefaults() override { testInt_ = 0; }

 protected:
  void WriteFields(nlohmann::ordered_json& out) const override { out["_testInt"] = testInt_; }
  void ReadFields(const JsonReader& in) override { in.Read("_testInt", testInt_); }

 private:
  int32_t testInt_ = 0;
};

// Registers SaveData, TestSaveData and ProgressionData with the reflection registry.
void RegisterSaveDataTypes();

}  // namespace game
