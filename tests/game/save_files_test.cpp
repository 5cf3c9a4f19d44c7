/*
 * Follows a progression record between memory, its encrypted file and the cloud payload. Init
 * reads the file or falls back to the defaults, and puts the record's JSON into the payload; Save
 * encrypts that JSON into KT1_0/<name>.sav and clears the dirty flag only if the write succeeds.
 * The fixture gives each test a temporary data folder, a known key and IV, and fixed answers for
 * the catalogue and the current day. Most tests plant a file, load it into a new record, and then
 * compare the record, the file's bytes, the payload and the log. Folder, settings and hooks are
 * shared by the process, so they are reset after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/progression_data.h"
#include "game/core/save_data.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/hex.h"

using namespace game;

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

using testing_support::Hex;
using testing_support::ReadFile;

// AES-128 takes a 16-byte key and a 16-byte IV, so both texts must stay exactly 16 characters
// long.
const std::string kKey = "k3y-for-tests-16";
const std::string kIv = "iv-for-tests-016";

// The key must be 16 characters too, because the result of Encrypt is dereferenced without a
// check.
std::string EncryptWith(const std::string& text, const std::string& key) {
  return *engine::Aes128Cbc::Encrypt(text, key, kIv);
}

// A temporary data_ folder, a fixed test key and IV, and a small vehicle catalogue.
class SaveFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine::DataFolder::Set(data_.path()));
    engine::Settings::Main().Clear();
    engine::Settings::Main().Set("save.key", kKey);
    engine::Settings::Main().Set("save.iv", kIv);
    auto& hooks = ProgressionData::Services();
    // The two vehicles with a 0 are the ones a new player owns, and the first of them is the
    // selected one; moto_07 has a 4 and is not among the defaults. Many expected values below rest
    // on this list and its order.
    hooks.catalogVehicles = [] {
      return std::vector<ProgressionData::CatalogVehicle>{{"moto_02", 0}, {"moto_01", 0}, {"moto_07", 4}};
    };
    // A fixed day keeps DateStamp, and with it the defaults' JSON, the same on every run.
    hooks.today = [] {
      return std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(14)};
    };
    record_.name = "progression";
  }
  void TearDown() override {
    engine::DataFolder::Clear();
    engine::Settings::Main().Clear();
    ProgressionData::Services() = {};
  }
  std::string SavePath() const { return data_.Join("KT1_0/progression.sav"); }
  // Builds the defaults in a separate record, so a loaded record can be compared field for field
  // through its JSON text.
  std::string DefaultsJson() {
    ProgressionData fresh;
    fresh.SetDefaults();
    return fresh.ToJson();
  }

  TempDir data_;
  ProgressionData record_;
  // Init and Save each store the record's current JSON here under the record's name.
  CloudData payload_;
};

}  // namespace

TEST(SaveUtils, DefaultCipherMatchesTheReferenceFile) {
  // The bytes of `openssl enc -aes-128-cbc` over {"_testInt":7} with the default key and IV
  // ("lanesplitSaveKey", "lanesplitSaveIV0"): the file format is exactly the ciphertext.
  TempDir data_;
  ASSERT_TRUE(engine::DataFolder::Set(data_.path()));
  // Clearing the settings leaves no configured key or IV, so the defaults are used. The
  // SaveFilesTest fixture sets its own, which is why this test does without it.
  engine::Settings::Main().Clear();
  TestSaveData record_;
  record_.name = "test";
  CloudData payload_;
  record_.Init(payload_);
  record_.SetTestInt(7);
  ASSERT_TRUE(record_.Save(payload_));
  // The JSON is 14 bytes long and padding fills it up to one 16-byte block, hence 32 hex digits. A
  // change to the default key, the IV or the JSON layout alters this text, and files already saved
  // would no longer load.
  EXPECT_EQ(Hex(ReadFile(data_.Join("KT1_0/test.sav"))), "fd96b019691db09658e9ec12a8a3ca07");
  EXPECT_EQ(payload_.GetValueFromKey("test"), "{\"_testInt\":7}");
  engine::DataFolder::Clear();
}

TEST_F(SaveFilesTest, FirstRunDefaultsWriteNothingUntilTheFirstSave) {
  record_.Init(payload_);
  EXPECT_EQ(record_.SavePath(), SavePath());
  EXPECT_EQ(record_.SelectedVehicleID(), "moto_02");
  // Defaults that were filled in do not count as a change, so nothing asks for a write yet; even
  // the folder is not created. The payload, however, already holds them.
  EXPECT_FALSE(record_.Dirty());
  EXPECT_FALSE(fs::exists(data_.Join("KT1_0")));
  EXPECT_EQ(payload_.GetValueFromKey("progression"), DefaultsJson());

  record_.SetCurrency(250);
  ASSERT_TRUE(record_.Save(payload_));
  EXPECT_FALSE(record_.Dirty());
  const std::string bytes = ReadFile(SavePath());
  EXPECT_EQ(bytes.size() % 16, 0u);
  EXPECT_EQ(engine::Aes128Cbc::Decrypt(bytes, kKey, kIv), record_.ToJson());
  EXPECT_EQ(payload_.GetValueFromKey("progression"), record_.ToJson());

  // A second record with its own payload can only have got the values from the file.
  ProgressionData next;
  next.name = "progression";
  CloudData nextPayload;
  next.Init(nextPayload);
  EXPECT_EQ(next.Currency(), 250);
  // Raising the currency from 0 to 250 also counted as 250 earned, and the total is saved with it.
  EXPECT_EQ(next.TotalCurrencyEarned(), 250);
}

TEST_F(SaveFilesTest, LoadFailuresGiveDefaultsLeaveTheFileAndLogOnlyWhatMatters) {
  const std::string valid =
      R"({"levelIndex":4,"currency":90,"ownedVehicleIDs":["moto_07"],"vehicleUpgradeIndexes":[2],"selectedVehicleID":"moto_07"})";
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    bool defaults;
    std::string logged;  // a text an error line must hold; empty: no error line
  };
  // The wrong-key case relies on fixed inputs. Decrypting with another key can by chance end in
  // valid padding, and the load would then fail later, at the JSON. Changing the text, the key or
  // the IV can therefore change which message is logged.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, true, ""},
      {"empty file", std::string(), true, ""},
      {"length not a multiple of 16", EncryptWith(valid, kKey).substr(0, 17), true,
       "[SAVE] Decryption failed! the data length 17 is not a multiple of 16"},
      {"wrong key", EncryptWith(valid, "another-key-0016"), true, "[SAVE] Decryption failed! padding is invalid"},
      {"valid cipher, not JSON", EncryptWith("levelIndex=4; currency=90", kKey), true,
       "decrypts but is not a valid record"},
      {"valid cipher, JSON but not an object", EncryptWith("[4,90]", kKey), true, "decrypts but is not a valid record"},
      {"valid", EncryptWith(valid, kKey), false, ""},
      {"valid after a byte-order mark", EncryptWith("\xEF\xBB\xBF" + valid, kKey), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Every case starts without the folder, so the "no file" case does not depend on its place in
    // the list.
    fs::remove_all(data_.Join("KT1_0"), ec);
    if (c.file) data_.Write("KT1_0/progression.sav", *c.file);

    ProgressionData loaded;
    loaded.name = "progression";
    CloudData cloud;
    LogCapture log;
    loaded.Init(cloud);

    if (c.defaults) {
      EXPECT_EQ(loaded.ToJson(), DefaultsJson());
    } else {
      EXPECT_EQ(loaded.LevelIndex(), 4);
      EXPECT_EQ(loaded.GetVehicleUpgrade("moto_07"), 2);
    }
    // Falling back to defaults must not mark the record dirty, or a save could follow without any
    // change by the player.
    EXPECT_FALSE(loaded.Dirty());
    EXPECT_EQ(cloud.GetValueFromKey("progression"), loaded.ToJson());  // validated JSON only
    // The file is exactly as it was (or still absent).
    EXPECT_EQ(fs::exists(SavePath()), c.file.has_value());
    if (c.file) {
      EXPECT_EQ(ReadFile(SavePath()), *c.file);
    }

    const auto errors = log.Errors();
    if (c.logged.empty()) {
      EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    } else {
      // One error line, not several, for each failure; a missing or an empty file counts as a
      // first run and logs none.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
    }
    // Checks every captured line, not just errors: a message about a failed load must not carry
    // the key, the IV or the decrypted text.
    for (const auto& line : log.Lines()) {
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
      EXPECT_EQ(line.find(kIv), std::string::npos) << line;
      EXPECT_EQ(line.find("currency=90"), std::string::npos) << line;  // never the plaintext
    }
  }
}

// Every file that is there but cannot be used: kept byte for byte through the load, moved aside
// under a name that says why before the first write, never written over.
TEST_F(SaveFilesTest, AnUnusableFileIsMovedAsideBeforeTheFirstWriteAndNeverWrittenOver) {
  const std::string valid =
      R"({"levelIndex":4,"currency":1234,"ownedVehicleIDs":["moto_07"],"vehicleUpgradeIndexes":[2]})";
  // A thousand nested arrays, well past the limit of 256 levels. The brackets are balanced, so
  // depth is the only reason to refuse this text.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  struct Case {
    const char* name;
    std::string bytes;  // the file's content; empty: a folder stands at the file's place
    const char* why;    // the moved file's name says this
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"wrong key", EncryptWith(valid, "another-key-0016"), "undecryptable",
       "[SAVE] Decryption failed! padding is invalid"},
      {"damaged bytes", EncryptWith(valid, kKey).substr(0, 40), "undecryptable",
       "[SAVE] Decryption failed! the data length 40 is not a multiple of 16"},
      {"decrypts but is not a record", EncryptWith("currency=1234", kKey), "invalid",
       "decrypts but is not a valid record (not valid JSON (error at byte 1))"},
      {"decrypts to JSON nested too deeply", EncryptWith("{\"a\":" + deep + "}", kKey), "invalid",
       "(nested deeper than 256 levels)"},
      {"larger than any record", std::string(SaveData::kMaxFileBytes + 16, 'x'), "oversized", "more than a record can"},
      {"not a file", "", "unreadable", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(data_.Join("KT1_0"), ec);
    // The subfolder serves as a marker: finding it later under the new name shows that the folder
    // was moved with its content and not recreated.
    if (c.bytes.empty())
      fs::create_directories(SavePath() + "/inside");
    else
      data_.Write("KT1_0/progression.sav", c.bytes);

    ProgressionData loaded;
    loaded.name = "progression";
    CloudData cloud;
    LogCapture log;
    loaded.Init(cloud);
    EXPECT_EQ(loaded.ToJson(), DefaultsJson());
    // The line names the file and what happens next.
    bool named = false;
    // All three parts must stand in the same line: what went wrong, which file it was, and the
    // start of the name it will be moved to.
    for (const auto& line : log.Errors())
      named = named || (line.find(c.logged) != std::string::npos && line.find(SavePath()) != std::string::npos &&
                        line.find("before the first save it is moved aside to \"" + SavePath() + "." + c.why) !=
                            std::string::npos);
    EXPECT_TRUE(named) << (log.Errors().empty() ? "no error line" : log.Errors().back());
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFile(SavePath()), c.bytes);
    }

    // Starting over does not touch it either.
    loaded.SetCurrency(5);
    ASSERT_TRUE(loaded.Save(cloud));
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(data_.Join("KT1_0")))
      if (entry.path().filename() != "progression.sav") aside.push_back(entry.path().filename().string());
    ASSERT_EQ(aside.size(), 1u);
    const std::string prefix = std::string("progression.sav.") + c.why + "-";
    EXPECT_EQ(aside[0].rfind(prefix, 0), 0u) << aside[0];
    // The name ends in a time stamp that differs from run to run, so only its length is compared:
    // 8 digits, a dash and 6 digits.
    EXPECT_EQ(aside[0].size(), prefix.size() + std::string("20260314-101500").size()) << aside[0];
    if (c.bytes.empty()) {
      EXPECT_TRUE(fs::exists(data_.Join("KT1_0/" + aside[0] + "/inside")));
    } else
      EXPECT_EQ(ReadFile(data_.Join("KT1_0/" + aside[0])), c.bytes);
    EXPECT_TRUE(log.Contains("was moved aside to \"" + data_.Join("KT1_0/" + aside[0]) + "\""));
    EXPECT_EQ(engine::Aes128Cbc::Decrypt(ReadFile(SavePath()), kKey, kIv), loaded.ToJson());

    // Later saves write the file as usual and leave the kept copy alone.
    loaded.SetCurrency(6);
    ASSERT_TRUE(loaded.Save(cloud));
    // Still two entries, the live file and the one kept copy: the second save found a file of its
    // own and moved nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_.Join("KT1_0")), fs::directory_iterator()), 2);
  }
}

// The two moves can fall within the same second, so a time stamp alone would not keep their names
// apart. The second must get another name, or it would replace the first copy.
TEST_F(SaveFilesTest, AKeptFileIsNeverReplacedByTheNextOneMovedAside) {
  data_.Write("KT1_0/progression.sav", EncryptWith("{}", "another-key-0016"));
  std::string first = engine::Files::MoveAside(SavePath(), "undecryptable");
  ASSERT_FALSE(first.empty());
  data_.Write("KT1_0/progression.sav", "second");
  std::string second = engine::Files::MoveAside(SavePath(), "undecryptable");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), EncryptWith("{}", "another-key-0016"));
  EXPECT_EQ(ReadFile(second), "second");
  std::string error;
  // The second move left nothing at the path. Failure is reported by an empty name, with the
  // reason in the optional last argument.
  EXPECT_EQ(engine::Files::MoveAside(SavePath(), "undecryptable", &error), "");  // nothing there any more
  EXPECT_FALSE(error.empty());
}

TEST_F(SaveFilesTest, APartialRecordKeepsTheDefaultsForWhatIsMissing) {
  struct Case {
    const char* name;
    std::string json;
    int32_t currency;
    std::vector<std::pair<std::string, int32_t>> owned;
  };
  // What the defaults own, taken from the fixture's catalogue. A record whose vehicle list is
  // absent or not a list must end up with these.
  const std::vector<std::pair<std::string, int32_t>> starters = {{"moto_02", 0}, {"moto_01", 0}};
  const std::vector<Case> cases = {
      {"empty object", "{}", 0, starters},
      {"no vehicle list", R"({"currency":1234})", 1234, starters},
      {"vehicle list of the wrong type", R"({"currency":7,"ownedVehicleIDs":"moto_07"})", 7, starters},
      {"levels without their vehicles", R"({"ownedVehicleIDs":{},"vehicleUpgradeIndexes":[5,5]})", 0, starters},
      {"a full list", R"({"ownedVehicleIDs":["moto_07"],"vehicleUpgradeIndexes":[3]})", 0, {{"moto_07", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_.Write("KT1_0/progression.sav", EncryptWith(c.json, kKey));
    ProgressionData loaded;
    loaded.name = "progression";
    CloudData cloud;
    loaded.Init(cloud);
    EXPECT_EQ(loaded.Currency(), c.currency);
    EXPECT_EQ(loaded.VehicleData(), c.owned);
    // Ownership of the selected vehicle is required only where the starters were kept. The full
    // list holds moto_07 alone and names no selection, so that case is exempt.
    EXPECT_TRUE(loaded.IsVehicleOwned(loaded.SelectedVehicleID()) || c.owned != starters);
    EXPECT_EQ(loaded.DateStamp(), "2026-03-14");
    EXPECT_EQ(loaded.AmountOfDaysPlayed(), 1);
    // What was read and what was filled in both survive the next save.
    loaded.SetCurrency(loaded.Currency() + 1);
    ASSERT_TRUE(loaded.Save(cloud));
    ProgressionData again;
    again.name = "progression";
    CloudData againCloud;
    again.Init(againCloud);
    EXPECT_EQ(again.VehicleData(), c.owned);
    EXPECT_EQ(again.Currency(), c.currency + 1);
  }
}

TEST_F(SaveFilesTest, AHugeVehicleListLoadsCappedWithAWarning) {
  // 60,000 ids (every tenth repeated): far more than a catalogue has.
  std::string ids, levels;
  // Entries whose index ends in 9 repeat the id nine places earlier, so entry 9 is moto_0 again,
  // with level 9 % 7 = 2 where the first one had 0.
  for (int i = 0; i < 60000; ++i) {
    ids += (i ? ",\"" : "\"") + std::string("moto_") + std::to_string(i % 10 == 9 ? i - 9 : i) + "\"";
    levels += (i ? "," : "") + std::to_string(i % 7);
  }
  data_.Write("KT1_0/progression.sav", EncryptWith(R"({"currency":3,"ownedVehicleIDs":[)" + ids +
                                                       R"(],"vehicleUpgradeIndexes":[)" + levels + "]}",
                                                   kKey));
  LogCapture log;
  record_.Init(payload_);
  EXPECT_EQ(record_.Currency(), 3);
  const size_t cap = SaveData::kMaxListEntries;
  // Among the first 4096 entries, indices 9 to 4089 in steps of ten are repeats, which makes 409
  // and leaves 3687 vehicles.
  EXPECT_EQ(record_.GetAmountOfOwnedVehicles(), int(cap - cap / 10));  // the repeats fold into their first entry
  EXPECT_EQ(record_.VehicleData().front(), (std::pair<std::string, int32_t>{"moto_0", 2}));  // level of its repeat at 9
  // The last entry kept is index 4095, which does not end in 9 and so carries its own id. With a
  // cap that is a multiple of ten this line would not hold.
  EXPECT_EQ(record_.VehicleData().back().first, "moto_" + std::to_string(cap - 1));
  EXPECT_TRUE(log.Contains(
      "Field \"ownedVehicleIDs\" of record \"progression\" holds 60000 entries; only the first 4096 are kept."));
  EXPECT_TRUE(log.Contains("Field \"vehicleUpgradeIndexes\" of record \"progression\" holds 60000 entries"));
}

TEST_F(SaveFilesTest, WrongTypesLoadTheRestAndNameTheSkippedFields) {
  data_.Write(
      "KT1_0/progression.sav",
      EncryptWith(R"({"levelIndex":"4","currency":90,"ownedVehicleIDs":"moto_07","ftueCompleted":true})", kKey));
  LogCapture log;
  record_.Init(payload_);
  EXPECT_EQ(record_.Currency(), 90);
  EXPECT_TRUE(record_.FtueCompleted());
  // A number written as text is not converted: the 4 is skipped and the field keeps its default.
  EXPECT_EQ(record_.LevelIndex(), 0);  // the default, not the text
  // The bad list is not read: the starting vehicles of the defaults stay owned.
  EXPECT_EQ(record_.VehicleData(), (std::vector<std::pair<std::string, int32_t>>{{"moto_02", 0}, {"moto_01", 0}}));
  EXPECT_EQ(record_.SelectedVehicleID(), "moto_02");
  // The record as a whole is usable, so skipped fields are logged below the error level.
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(log.Contains("\"levelIndex\" of record \"progression\""));
  EXPECT_TRUE(log.Contains("\"ownedVehicleIDs\" of record \"progression\""));
}

TEST_F(SaveFilesTest, FailedWritesKeepTheRecordDirtyAndTheOldFile) {
  record_.Init(payload_);
  record_.SetCurrency(10);
  ASSERT_TRUE(record_.Save(payload_));
  // The first case's repair puts these bytes back, so the save after it meets the same kind of
  // file as before.
  const std::string before = ReadFile(SavePath());

  struct Case {
    const char* name;
    std::function<void()> breakIt, repair;
  };
  const std::vector<Case> cases = {
      {"the target is a folder",
       [&] {
         fs::remove(SavePath());
         // The folder appears only after Init, which had found no unusable file. Save therefore
         // does not move it aside, as it does for one met while loading, but fails.
         fs::create_directories(SavePath() + "/x");
       },
       [&] {
         fs::remove_all(SavePath());
         data_.Write("KT1_0/progression.sav", before);
       }},
      {"the save folder is a file",
       [&] {
         fs::remove_all(data_.Join("KT1_0"));
         // A plain file now has the folder's name, so the folder cannot be created and there is no
         // place for the record.
         data_.Write("KT1_0", "in the way");
       },
       [&] { fs::remove(data_.Join("KT1_0")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt();
    record_.SetCurrency(record_.Currency() + 5);
    LogCapture log;
    EXPECT_FALSE(record_.Save(payload_));
    EXPECT_TRUE(record_.Dirty());
    EXPECT_TRUE(log.Contains("[SAVE EXCEPTION] "));
    // The payload is updated even when the disk write fails, so the two can differ until a later
    // save succeeds.
    EXPECT_EQ(payload_.GetValueFromKey("progression"), record_.ToJson());  // the payload_ is current
    c.repair();
    // No field is changed before this call: the dirty flag left by the failed save is what keeps
    // the pending data due.
    ASSERT_TRUE(record_.Save(payload_));  // the next save succeeds
    EXPECT_FALSE(record_.Dirty());
    EXPECT_EQ(engine::Aes128Cbc::Decrypt(ReadFile(SavePath()), kKey, kIv), record_.ToJson());
  }
}

TEST_F(SaveFilesTest, AKeyOfTheWrongSizeFailsTheSaveWithoutLeakingIt) {
  record_.Init(payload_);
  // Set after Init, so the failure comes from the save: the key is looked up again when writing.
  // Nine characters are too few for AES-128.
  engine::Settings::Main().Set("save.key", "short-key");
  record_.SetCurrency(3);
  LogCapture log;
  EXPECT_FALSE(record_.Save(payload_));
  EXPECT_TRUE(record_.Dirty());
  // Encryption fails before anything is written, so not even an empty file is left behind.
  EXPECT_FALSE(fs::exists(SavePath()));
  EXPECT_TRUE(log.Contains("[SAVE] Encryption failed!"));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.find("short-key"), std::string::npos) << line;
}

// The name becomes part of the file path, so an empty one, or one with a separator or "..", gets
// no path at all. Such a record still works in memory with its defaults, but its saves report
// failure.
TEST_F(SaveFilesTest, RecordsWithoutAUsableNameNeverTouchTheDisk) {
  for (const char* name : {"", "..", "../escape", "a/b"}) {
    SCOPED_TRACE(name);
    ProgressionData nameless;
    nameless.name = name;
    CloudData cloud;
    nameless.Init(cloud);
    EXPECT_EQ(nameless.SavePath(), "");
    EXPECT_EQ(nameless.SelectedVehicleID(), "moto_02");
    nameless.SetCurrency(5);
    EXPECT_FALSE(nameless.Save(cloud));
  }
  // Covers anything written inside the data folder; the next check looks one level above it.
  EXPECT_TRUE(fs::is_empty(data_.path()));
  EXPECT_FALSE(fs::exists(data_.Join("../escape.sav")));
}

TEST_F(SaveFilesTest, CloudPayloadRoundTripsThroughItsEncryptedForm) {
  payload_.AddValue("progression", R"({"currency":1})");
  payload_.AddValue("other", "{}");
  // The key keeps its first position, so "progression" still comes before "other" in the JSON.
  payload_.AddValue("progression", R"({"currency":2})");  // replaces in place
  // Each record travels as a JSON text inside the payload's own JSON, which is why its quotes are
  // escaped. The inner text is handed back unchanged by GetValueFromKey.
  EXPECT_EQ(
      payload_.ToJson(),
      R"({"cloudCustomDictionary":[{"key":"progression","data":"{\"currency\":2}"},{"key":"other","data":"{}"}]})");
  auto bytes = payload_.ToByteArray();
  ASSERT_TRUE(bytes.has_value());
  CloudData back = CloudData::FromBytes(*bytes);
  EXPECT_EQ(back.GetValueFromKey("progression"), R"({"currency":2})");
  EXPECT_EQ(back.cloudCustomDictionary.size(), 2u);

  LogCapture log;
  // Eight bytes are not a whole cipher block, and no bytes at all hold no payload; both give an
  // empty payload that the caller can use like a new one.
  EXPECT_TRUE(CloudData::FromBytes("garbage!").cloudCustomDictionary.empty());
  EXPECT_TRUE(CloudData::FromBytes("").cloudCustomDictionary.empty());
}
