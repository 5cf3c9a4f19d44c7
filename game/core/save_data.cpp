#include "game/core/save_data.h"

#include <limits>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/progression_data.h"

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
    if (key == pair.end() || !key->is_string() || data == pair.end() || !data->is_string()) continue;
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
    entry["data"] = pair.data;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json doc;
  doc["cloudCustomDictionary"] = std::move(list);
  return Dump(doc);
}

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

std::optional<std::string> SaveUtils::Decrypt(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  std::string error;
  auto text = engine::Aes128Cbc::Decrypt(bytes, CipherKey(), CipherIv(), &error);
  if (!text) {
    Log::Error("[SAVE] Decryption failed! {0}", error);
    return std::nullopt;
  }
  if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  return text;
}

// ------------------------------------------------------------------------------- SaveData

std::string SaveData::GetSavePath() const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return {};
  }
  std::string folder = engine::DataFolder::Join(VERSION_SUB_DIR);
  if (folder.empty()) return {};
  return engine::Files::JoinPath(folder, name + ".sav");
}

void SaveData::Init(CloudData& cloudData) {
  savePath = GetSavePath();
  if (savePath.empty()) {
    Log::Warning("[SAVE] Record \"{0}\" has no save file (empty or unusable name, or no data folder); it "
                 "starts from its defaults and is never written.", name);
  }
  Load(cloudData);
}

void SaveData::Load(CloudData& cloudData) {
  if (savePath.empty()) {
    LoadDefaults(cloudData);
    return;
  }
  std::string bytes;
  if (engine::Files::ReadAll(savePath, bytes) != engine::ReadResult::Ok) {
    LoadDefaults(cloudData);  // no file, or unreadable (the read logged it)
    return;
  }
  auto text = SaveUtils::Decrypt(bytes);
  if (!text) {
    LoadDefaults(cloudData);
    return;
  }
  if (!FromJson(*text)) {
    Log::Error("[SAVE] The save file \"{0}\" decrypts but is not a valid record; \"{1}\" takes its "
               "defaults and the file is left as it is.", savePath, name);
    LoadDefaults(cloudData);
    return;
  }
  // The payload gets the record as validated, never the raw text.
  cloudData.AddValue(name, ToJson());
  OnLoadSuccess();
}

void SaveData::LoadDefaults(CloudData& cloudData) {
  SetDefaults();
  cloudData.AddValue(name, ToJson());
}

void SaveData::LoadFromCloudData(const CloudData& cloudData) {
  if (auto text = cloudData.GetValueFromKey(name)) {
    if (!FromJson(*text)) {
      Log::Error("[SAVE] The cloud entry of \"{0}\" is not a valid record; the record is kept as it is.", name);
    }
  }
  OnLoadSuccess();
}

bool SaveData::Save(CloudData& cloudData) {
  if (savePath.empty()) return false;
  const std::string json = ToJson();
  cloudData.AddValue(name, json);
  auto bytes = SaveUtils::Encrypt(json);
  if (!bytes) return false;

  const std::string folder = engine::DataFolder::Join(VERSION_SUB_DIR);
  if (!engine::Files::CreateDirectories(folder)) {
    Log::Error("[SAVE EXCEPTION] cannot create the save folder \"{0}\"", folder);
    return false;
  }
  if (!engine::Files::WriteAtomic(savePath, *bytes)) {
    Log::Error("[SAVE EXCEPTION] cannot write \"{0}\"; the previous file is kept", savePath);
    return false;
  }
  SetDirty(false);
  OnSaveSuccess();
  return true;
}

std::string SaveData::ToJson() {
  OnBeforeSerialize();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  WriteFields(out);
  return Dump(out);
}

bool SaveData::FromJson(std::string_view text) {
  std::string error;
  auto doc = ParseObject(text, error);
  if (!doc) return false;
  ReadFields(JsonReader(*doc, name));
  OnAfterDeserialize();
  return true;
}

// ------------------------------------------------------------------------------- JsonReader

const nlohmann::json* SaveData::JsonReader::Find(const char* key) const {
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

void SaveData::JsonReader::WrongType(const char* key, const char* expected) const {
  Log::Warning("[SAVE] Field \"{0}\" of record \"{1}\" is not {2}; it keeps its value.", key, record_,
               expected);
}

namespace {
bool ToInt32(const nlohmann::json& v, int32_t& out) {
  if (!v.is_number_integer()) return false;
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

void SaveData::JsonReader::Read(const char* key, int32_t& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return;
  int32_t value = 0;
  if (!ToInt32(*v, value)) return WrongType(key, "a 32-bit integer");
  field = value;
}

void SaveData::JsonReader::Read(const char* key, bool& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return;
  if (!v->is_boolean()) return WrongType(key, "true or false");
  field = v->get<bool>();
}

void SaveData::JsonReader::Read(const char* key, std::string& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return;
  if (!v->is_string()) return WrongType(key, "a text");
  field = v->get<std::string>();
}

void SaveData::JsonReader::Read(const char* key, std::vector<std::string>& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return;
  if (!v->is_array()) return WrongType(key, "a list of texts");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_string()) return WrongType(key, "a list of texts");
    out.push_back(e.get<std::string>());
  }
  field = std::move(out);
}

void SaveData::JsonReader::Read(const char* key, std::vector<int32_t>& field) const {
  const nlohmann::json* v = Find(key);
  if (!v) return;
  if (!v->is_array()) return WrongType(key, "a list of 32-bit integers");
  std::vector<int32_t> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    int32_t value = 0;
    if (!ToInt32(e, value)) return WrongType(key, "a list of 32-bit integers");
    out.push_back(value);
  }
  field = std::move(out);
}

// ------------------------------------------------------------------------------- registration

void RegisterSaveDataTypes() {
  engine::Reflect::Asset<SaveData>("SaveData").Field("name", &SaveData::name);
  engine::Reflect::Asset<TestSaveData>("TestSaveData").Base<SaveData>();
  engine::Reflect::Asset<ProgressionData>("ProgressionData").Base<SaveData>();
}
