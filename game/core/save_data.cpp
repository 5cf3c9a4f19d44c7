/*
 * Turns save records into encrypted files and back, and keeps a copy of each record's JSON in the
 * cloud payload. Init fixes the path and calls Load, which takes the bytes through a size check,
 * decryption, parsing and ReadFields; Save goes the other way, through ToJson and Encrypt to an
 * atomic write. Init has to come first, because Save does nothing while savePath_ is empty. Load
 * and Save share unusableFile_ and savingOff_: a reason recorded by Load makes the next Save move
 * the old file before it writes.
 */
#include "game/core/save_data.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/progression_data.h"

namespace game {

using engine::Log;

namespace {

// Compact JSON; invalid UTF-8 in a text is replaced rather than thrown on.
std::string Dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Parses without letting the text reach the log: a parse error reports only its position.
std::optional<nlohmann::json> ParseObject(std::string_view text, std::string& error) {
  nlohmann::json doc;
  if (!engine::ParseJson(text, doc, &error)) return std::nullopt;
  // Valid JSON such as [1,2] or 5 is refused here, because the callers look members up by key.
  if (!doc.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  return doc;
}

}  // namespace

// ------------------------------------------------------------------------------- CloudData

CloudData CloudData::FromBytes(std::string_view encrypted) {
  CloudData out;
  // No error string is passed, so Decrypt logs a failure itself; empty bytes give an empty payload
  // without a log line.
  auto text = SaveUtils::Decrypt(encrypted);
  if (!text) return out;
  std::string error;
  auto doc = ParseObject(*text, error);
  if (!doc) {
    Log::Error("[SAVE] The cloud payload is {0}; it is treated as empty.", error);
    return out;
  }
  auto it = doc->find("cloudCustomDictionary");
  if (it == doc->end() || !it->is_array()) return out;
  for (const auto& pair : *it) {
    if (!pair.is_object()) continue;
    auto key = pair.find("key");
    auto data = pair.find("data");
    // A malformed pair is skipped and the rest are still read. Each end check stands before the
    // iterator is dereferenced.
    if (key == pair.end() || !key->is_string() || data == pair.end() || !data->is_string()) continue;
    // Appended without a search, so repeated keys in the payload survive. The first one counts:
    // with A=1, A=2, GetValueFromKey gives 1, and AddValue("A", "3") leaves A=3, A=2.
    out.cloudCustomDictionary.push_back({key->get<std::string>(), data->get<std::string>()});
  }
  return out;
}

void CloudData::AddValue(const std::string& key, const std::string& data) {
  for (auto& pair : cloudCustomDictionary) {
    if (pair.key == key) {
      pair.data = data;
      return;
    }
  }
  cloudCustomDictionary.push_back({key, data});
}

std::optional<std::string> CloudData::GetValueFromKey(const std::string& key) const {
  for (const auto& pair : cloudCustomDictionary) {
    if (pair.key == key) return pair.data;
  }
  return std::nullopt;
}

std::string CloudData::ToJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& pair : cloudCustomDictionary) {
    nlohmann::ordered_json entry;
    entry["key"] = pair.key;
    // The data is a record's JSON held as a string, not as a nested object, so its quotes come out
    // escaped: {"_testInt":5} is written as "{\"_testInt\":5}".
    entry["data"] = pair.data;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json doc;
  doc["cloudCustomDictionary"] = std::move(list);
  return Dump(doc);
}

// Even an empty payload has JSON text, {"cloudCustomDictionary":[]}, so the empty-text exit in
// Encrypt is not reached from here.
std::optional<std::string> CloudData::ToByteArray() const { return SaveUtils::Encrypt(ToJson()); }

// ------------------------------------------------------------------------------- SaveUtils

namespace {
std::string CipherKey() { return engine::Settings::Main().GetString("save.key", SaveUtils::kDefaultKey); }
std::string CipherIv() { return engine::Settings::Main().GetString("save.iv", SaveUtils::kDefaultIv); }
}  // namespace

std::optional<std::string> SaveUtils::Encrypt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string error;
  auto bytes = engine::Aes128Cbc::Encrypt(text, CipherKey(), CipherIv(), &error);
  if (!bytes) Log::Error("[SAVE] Encryption failed!{0}", " " + error);
  return bytes;
}

std::optional<std::string> SaveUtils::Decrypt(std::string_view bytes, std::string* error) {
  // Leaves `error` untouched, so a caller that passes one gets no reason for empty input.
  if (bytes.empty()) return std::nullopt;
  std::string reason;
  auto text = engine::Aes128Cbc::Decrypt(bytes, CipherKey(), CipherIv(), &reason);
  if (!text) {
    if (error)
      *error = reason;
    else
      Log::Error("[SAVE] Decryption failed! {0}", reason);
    return std::nullopt;
  }
  // A text made of the mark alone becomes an empty string, which is still a result and not
  // nullopt.
  if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  return text;
}

// ------------------------------------------------------------------------------- SaveData

std::string SaveData::GetSavePath() const {
  // The name goes into the path as it stands: a '/' would make it span folders, and an embedded
  // NUL would end the path early in system calls that take C strings.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {};
  }
  std::string folder = engine::DataFolder::Join(VERSION_SUB_DIR);
  if (folder.empty()) return {};
  return engine::Files::JoinPath(folder, name + ".sav");
}

void SaveData::Init(CloudData& cloudData) {
  // The path is fixed here. Changing `name` later changes the payload key but not the file that
  // Load and Save use.
  savePath_ = GetSavePath();
  if (savePath_.empty()) {
    Log::Warning(
        "[SAVE] Record \"{0}\" has no save file (empty or unusable name, or no data folder); it "
        "starts from its defaults and is never written.",
        name);
  }
  Load(cloudData);
}

void SaveData::Load(CloudData& cloudData) {
  // A repeated Load judges the file anew. A reason left from an earlier one would make Save move
  // aside a file that has since loaded well.
  unusableFile_.clear();
  savingOff_ = false;
  if (savePath_.empty()) {
    LoadDefaults(cloudData);
    return;
  }
  // What happens to a file that cannot be used, in every line that reports one.
  auto keep = [&](const char* why) {
    // Recording the reason is what protects the file: Save finds it through MoveUnusableFileAside.
    // A failing branch that did not call keep would let the next Save write over the file.
    unusableFile_ = why;
    return "\"" + name +
           "\" starts from its defaults, and the file is kept: before the first save it is moved "
           "aside to \"" +
           savePath_ + "." + why + "-<date>-<time>\"";
  };
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(savePath_, sizeError);
  // On failure file_size returns the largest possible value, so without the sizeError test a
  // missing file would count as oversized. Such a failure falls through to ReadAll, which tells a
  // missing file from an unreadable one. Checking before the read keeps a huge file out of memory.
  if (!sizeError && size > kMaxFileBytes) {
    Log::Error("[SAVE] The save file \"{0}\" holds {1} bytes, more than a record can ({2}); {3}.", savePath_, size,
               kMaxFileBytes, keep("oversized"));
    LoadDefaults(cloudData);
    return;
  }
  std::string bytes;
  switch (engine::Files::ReadAll(savePath_, bytes)) {
    case engine::ReadResult::Ok:
      break;
    case engine::ReadResult::NotFound:
      LoadDefaults(cloudData);  // a first run
      return;
    case engine::ReadResult::Error:
      Log::Error("[SAVE] The save file \"{0}\" cannot be read; {1}.", savePath_, keep("unreadable"));
      LoadDefaults(cloudData);
      return;
  }
  // Has to come before Decrypt, which also returns nullopt for empty bytes; the file would then be
  // reported and kept as undecryptable.
  if (bytes.empty()) {
    LoadDefaults(cloudData);  // holds nothing to keep
    return;
  }
  std::string error;
  auto text = SaveUtils::Decrypt(bytes, &error);
  if (!text) {
    Log::Error("[SAVE] Decryption failed! {0}. The save file \"{1}\" does not decrypt; {2}.", error, savePath_,
               keep("undecryptable"));
    LoadDefaults(cloudData);
    return;
  }
  // The record's defaults first: a record that holds only some fields keeps them for the rest.
  SetDefaults();
  // When this fails the record still holds the defaults set just above; LoadDefaults then also
  // gives the payload its entry.
  if (!FromJson(*text, &error)) {
    Log::Error("[SAVE] The save file \"{0}\" decrypts but is not a valid record ({1}); {2}.", savePath_, error,
               keep("invalid"));
    LoadDefaults(cloudData);
    return;
  }
  // The payload gets the record as validated, never the raw text.
  cloudData.AddValue(name, ToJson());
  // Reached only when the file was read into the record; the branches that fall back to defaults
  // return without calling the hook.
  OnLoadSuccess();
}

bool SaveData::MoveUnusableFileAside() {
  if (unusableFile_.empty()) return true;
  std::string error;
  // An empty result means the move failed, with the reason in `error`.
  const std::string aside = engine::Files::MoveAside(savePath_, unusableFile_, &error);
  if (!aside.empty()) {
    Log::Warning(
        "[SAVE] The save file \"{0}\" that could not be used was moved aside to \"{1}\"; \"{2}\" is "
        "saved afresh.",
        savePath_, aside, name);
    unusableFile_.clear();
    return true;
  }
  if (!engine::Files::Exists(savePath_)) {
    unusableFile_.clear();  // gone meanwhile: nothing left to keep
    return true;
  }
  // unusableFile_ stays set, but Save now returns before it gets here again, so the move is not
  // retried until another Load resets both.
  savingOff_ = true;
  Log::Error(
      "[SAVE] The save file \"{0}\" that could not be used cannot be moved aside ({1}); saving \"{2}\" "
      "stays off for this run, so the file is left as it is.",
      savePath_, error, name);
  return false;
}

// Leaves unusableFile_ alone, so a reason Load has just recorded still holds at the next Save.
void SaveData::LoadDefaults(CloudData& cloudData) {
  SetDefaults();
  cloudData.AddValue(name, ToJson());
}

void SaveData::LoadFromCloudData(const CloudData& cloudData) {
  if (auto text = cloudData.GetValueFromKey(name)) {
    // Unlike Load, this does not call SetDefaults first: members absent from the entry keep the
    // record's present values.
    if (!FromJson(*text)) {
      Log::Error("[SAVE] The cloud entry of \"{0}\" is not a valid record; the record is kept as it is.", name);
    }
  }
  // Runs whether the entry was read, absent or rejected.
  OnLoadSuccess();
}

bool SaveData::Save(CloudData& cloudData) {
  if (savePath_.empty()) return false;
  // One text serves both the payload and the file, so they match and OnBeforeSerialize runs once
  // per save.
  const std::string json = ToJson();
  // Done ahead of the steps that can fail, so the payload has the new state even when the file is
  // not written.
  cloudData.AddValue(name, json);
  if (savingOff_) return false;  // said once, when it was turned off
  auto bytes = SaveUtils::Encrypt(json);
  if (!bytes) return false;

  const std::string folder = engine::DataFolder::Join(VERSION_SUB_DIR);
  if (!engine::Files::CreateDirectories(folder)) {
    Log::Error("[SAVE EXCEPTION] cannot create the save folder \"{0}\"", folder);
    return false;
  }
  // Comes after encryption and folder creation, so a failure in either leaves the old file in
  // place.
  if (!MoveUnusableFileAside()) return false;
  if (!engine::Files::WriteAtomic(savePath_, *bytes)) {
    Log::Error("[SAVE EXCEPTION] cannot write \"{0}\"; the previous file is kept", savePath_);
    return false;
  }
  // Cleared before the hook, so a change made in OnSaveSuccess can mark the record dirty again.
  // The early returns above leave the flag as it was.
  SetDirty(false);
  OnSaveSuccess();
  return true;
}

std::string SaveData::ToJson() {
  OnBeforeSerialize();
  // Starts as an object, so a record that writes no fields gives {} and not null, which FromJson
  // would refuse.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  WriteFields(out);
  return Dump(out);
}

bool SaveData::FromJson(std::string_view text, std::string* whyNot) {
  std::string error;
  auto doc = ParseObject(text, error);
  if (!doc) {
    if (whyNot) *whyNot = error;
    return false;
  }
  // The reader only refers to the document and the name, so it must not be kept beyond ReadFields.
  // Bad members are skipped inside it, so even {} counts as a valid record.
  ReadFields(JsonReader(*doc, name));
  OnAfterDeserialize();
  return true;
}

// ------------------------------------------------------------------------------- JsonReader

const nlohmann::json* SaveData::JsonReader::Find(const char* key) const {
  auto it = object_.find(key);
  // The pointer leads into the document. A member holding JSON null is found too: Has is true for
  // it, and the Read overloads report a wrong type.
  return it == object_.end() ? nullptr : &*it;
}

// The result is false in every case, so a Read can log and fail in one return statement.
bool SaveData::JsonReader::WrongType(const char* key, const char* expected) const {
  Log::Warning("[SAVE] Field \"{0}\" of record \"{1}\" is not {2}; it keeps its value.", key, record_, expected);
  return false;
}

void SaveData::JsonReader::Capped(const char* key, size_t entries) const {
  Log::Warning("[SAVE] Field \"{0}\" of record \"{1}\" holds {2} entries; only the first {3} are kept.", key, record_,
               entries, kMaxListEntries);
}

namespace {
bool ToInt32(const nlohmann::json& v, int32_t& out) {
  // A number written as 5.0 is stored as floating point and is refused, though its value is whole.
  if (!v.is_number_integer()) return false;
  // Large unsigned values need their own test: 18446744073709551615 read as int64_t would turn
  // into -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    out = int32_t(v.get<uint64_t>());
    return true;
  }
  int64_t i = v.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
  out = int32_t(i);
  return true;
}
}  // namespace

bool SaveData::JsonReader::Read(const char* key, int32_t& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return false;
  int32_t value = 0;
  if (!ToInt32(*v, value)) return WrongType(key, "a 32-bit integer");
  field = value;
  return true;
}

bool SaveData::JsonReader::Read(const char* key, bool& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return false;
  if (!v->is_boolean()) return WrongType(key, "true or false");
  field = v->get<bool>();
  return true;
}

bool SaveData::JsonReader::Read(const char* key, std::string& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return false;
  if (!v->is_string()) return WrongType(key, "a text");
  // Measured in bytes, not characters, and through a reference, so an overlong text is not copied.
  // It is refused whole rather than cut.
  if (v->get_ref<const std::string&>().size() > kMaxTextBytes) return WrongType(key, "a text of a sane length");
  field = v->get<std::string>();
  return true;
}

bool SaveData::JsonReader::Read(const char* key, std::vector<std::string>& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return false;
  if (!v->is_array()) return WrongType(key, "a list of texts");
  // Filled apart from the field, so a wrong entry at a later index leaves the field's old list
  // whole.
  std::vector<std::string> out;
  // Entries past the cap are not looked at: a list of 5000 with a number at index 4500 still loads
  // its first 4096 texts.
  const size_t count = std::min(v->size(), kMaxListEntries);
  out.reserve(count);
  bool longEntries = false;
  for (size_t i = 0; i < count; ++i) {
    const nlohmann::json& e = (*v)[i];
    if (!e.is_string()) return WrongType(key, "a list of texts");
    const std::string& text = e.get_ref<const std::string&>();
    // An entry too long to be real stays in its place as an empty one, so a list that pairs up
    // with another (vehicles and their levels) keeps its alignment.
    if (text.size() > kMaxTextBytes) {
      longEntries = true;
      out.emplace_back();
    } else {
      out.push_back(text);
    }
  }
  if (v->size() > count) Capped(key, v->size());
  // Reported after the loop, so a list gives one warning however many of its texts were too long.
  if (longEntries)
    Log::Warning("[SAVE] Field \"{0}\" of record \"{1}\" holds texts longer than {2} bytes; they are dropped.", key,
                 record_, kMaxTextBytes);
  field = std::move(out);
  return true;
}

bool SaveData::JsonReader::Read(const char* key, std::vector<int32_t>& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return false;
  if (!v->is_array()) return WrongType(key, "a list of 32-bit integers");
  std::vector<int32_t> out;
  const size_t count = std::min(v->size(), kMaxListEntries);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    int32_t value = 0;
    // One bad entry rejects the whole list: [1, 3000000000] leaves the field as it was.
    if (!ToInt32((*v)[i], value)) return WrongType(key, "a list of 32-bit integers");
    out.push_back(value);
  }
  if (v->size() > count) Capped(key, v->size());
  field = std::move(out);
  return true;
}

// ------------------------------------------------------------------------------- registration

void RegisterSaveDataTypes() {
  // Only `name` is registered as a field here; the persisted fields travel through WriteFields and
  // ReadFields.
  engine::Reflect::Asset<SaveData>("SaveData").Field("name", &SaveData::name);
  engine::Reflect::Asset<TestSaveData>("TestSaveData").Base<SaveData>();
  engine::Reflect::Asset<ProgressionData>("ProgressionData").Base<SaveData>();
}

}  // namespace game
