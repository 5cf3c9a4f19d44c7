// The real executable against every kind of bad input: damaged or unreadable player files,
// broken content, a data folder it cannot use or that another copy holds, bad arguments. For
// each: the exit code, the line that says what happened (the last line when the run stops),
// and what the player's files hold afterwards, byte for byte where they must be kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/platform/crypto.h"
#include "engine/platform/file_lock.h"
#include "game/core/save_data.h"
#include "tests/e2e/game_process.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace fs = std::filesystem;
using game_process::NamesStartingWith;
using game_process::ReadBytes;
using game_process::Result;
using game_process::RunGame;
using game_process::Snapshot;
using testing_support::TempDir;

namespace {

// Relative to the data folder. Cases plant their save at this path before the run and read back
// whatever the game left there.
const std::string kSave = "KT1_0/ProgressionData.sav";
const std::string kRecord =
    R"({"levelIndex":3,"currency":1234,"ownedVehicleIDs":["moto_01"],"vehicleUpgradeIndexes":[2],"selectedVehicleID":"moto_01","ftueCompleted":true})";
// Enough frames for the start-up sequence (the sign-in, the cloud read and the audio manager's
// mixer load each take a frame or two) and the main scene to come up and mark the progression
// changed; then quit.
const std::vector<std::string> kPlay = {"--headless", "--frames", "40"};

// Key and IV are fixed inputs, so the same text gives the same bytes on every call. Checks rely on
// this when they encrypt kRecord again to compare with the file on disk.
std::string Encrypt(const std::string& text, const std::string& key = SaveUtils::kDefaultKey) {
  return *engine::Aes128Cbc::Encrypt(text, key, SaveUtils::kDefaultIv);
}
// Returns an empty optional when the bytes do not decrypt under the key, so callers assert
// has_value() before they use the text.
std::optional<std::string> Decrypt(const std::string& bytes, const std::string& key = SaveUtils::kDefaultKey) {
  return engine::Aes128Cbc::Decrypt(bytes, key, SaveUtils::kDefaultIv);
}
// Builds valid JSON of nested empty arrays: Deep(2) gives "[[]]". Only the depth is out of the
// ordinary, so a rejection cannot come from bad syntax.
std::string Deep(int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); }

// One bad input: how to lay out the folders, how to run, what must come of it.
struct Case {
  // The tables fill these fields by position, so a new field belongs at the end or every case has
  // to change. The name is what a failure message shows.
  const char* name;
  // May be null. Otherwise it runs after both folders hold their normal contents, so it only has
  // to break one thing.
  std::function<void(const TempDir& data, const TempDir& content)> setUp;
  std::vector<std::string> args;  // --data-dir and --content-dir are added
  bool unprivileged = false;      // run as a user the permissions apply to
  int exitCode = 0;
  // Searched anywhere in the combined output. An empty text would match every run, so each case
  // should give one.
  std::string line;                                // a line of the output holds this
  std::string last;                                // the last line of the output holds this (empty: not checked)
  // May be null. It runs once the game has exited, and it is also where a case gives back
  // permissions its setup took away.
  std::function<void(const TempDir& data)> check;  // the player's files afterwards
};

// Runs every case at once (each on its own folders), then checks them in order.
void RunTable(const std::vector<Case>& cases) {
  // The folders have to outlive the runs that use them. The futures are declared after them and so
  // are destroyed first, and a future from std::async waits for its task; even an early exit by
  // exception leaves no game running on a folder that is gone.
  std::vector<std::unique_ptr<TempDir>> datas, contents;
  std::vector<std::future<Result>> runs;
  for (const Case& c : cases) {
    datas.push_back(std::make_unique<TempDir>());
    contents.push_back(std::make_unique<TempDir>());
    TempDir& data = *datas.back();
    TempDir& content = *contents.back();
    // Each case gets its own copy of the content, so an edit made by one setup cannot reach
    // another game running at the same time.
    fs::copy(testing_support::RepoContentDir(), content.path(), fs::copy_options::recursive);
    testing_support::PrepareDataFolder(data);
    // Setups run one after another on this thread, each before its own game starts, though games
    // of earlier cases may already be running.
    if (c.setUp) c.setUp(data, content);
    std::vector<std::string> args = c.args;
    // A case may pass its own --data-dir, as the one with the empty name does. Adding the
    // temporary folder as well would give the option twice and hide the input under test.
    bool hasDataDir = false;
    for (const auto& a : args) hasDataDir = hasDataDir || a == "--data-dir";
    if (!hasDataDir) args.insert(args.end(), {"--data-dir", data.path()});
    args.insert(args.end(), {"--content-dir", content.path()});
    const bool unprivileged = c.unprivileged;
    // The lambda copies both values because they are locals of this loop pass and the thread may
    // start after the pass has ended.
    runs.push_back(std::async(std::launch::async, [args, unprivileged] { return RunGame(args, unprivileged); }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Blocks until this case's game has exited, so the checks below see final files. Results are
    // taken by index, which keeps the report in table order whichever game ends first.
    Result run = runs[i].get();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << "no line with \"" << c.line << "\" in:\n" << run.output;
    if (!c.last.empty()) {
      EXPECT_NE(run.LastLine().find(c.last), std::string::npos) << run.LastLine();
    }
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;  // sanitizers
    if (c.check) c.check(*datas[i]);
  }
}

// The one file whose name starts with `prefix` in `folder` of the data folder, read.
std::string KeptCopy(const TempDir& data, const std::string& folder, const std::string& prefix) {
  // The rest of the name after the prefix is chosen by the game, so the file is searched for
  // instead of being opened by a fixed name.
  auto names = NamesStartingWith(data.Join(folder), prefix);
  EXPECT_EQ(names.size(), 1u) << "copies named " << prefix << "*";
  // With no match or several, an empty string comes back, so names[0] is never read from an empty
  // list and the caller's comparison with real bytes fails too.
  return names.size() == 1 ? ReadBytes(data.Join(folder + "/" + names[0])) : std::string();
}

// A save the player's progress is in, written with the build's key.
void WriteSave(const TempDir& data, const std::string& bytes) { data.Write(kSave, bytes); }

// The file a damaged save was moved to holds exactly its bytes, and the new save is a valid
// record written with `key`.
std::function<void(const TempDir&)> MovedAside(const std::string& why, const std::string& bytes,
                                               const std::string& key = SaveUtils::kDefaultKey) {
  // Captures by value: the returned check runs much later, inside RunTable, when the arguments
  // given to MovedAside no longer exist.
  return [why, bytes, key](const TempDir& data) {
    EXPECT_EQ(KeptCopy(data, "KT1_0", "ProgressionData.sav." + why + "-"), bytes);
    // Decrypting with the key of this case shows that the new save follows a key override and does
    // not fall back to the default key.
    auto text = Decrypt(ReadBytes(data.Join(kSave)), key);
    ASSERT_TRUE(text.has_value()) << "the new save does not decrypt";
    // With exceptions turned off, bad JSON parses to a discarded value, which is not an object, so
    // the expectation fails without a throw.
    EXPECT_TRUE(nlohmann::json::parse(*text, nullptr, false).is_object()) << *text;
  };
}

}  // namespace

// Every case here expects exit code 0: a damaged player file must not stop the game. The setups
// and checks capture the strings below by reference, which holds because RunTable finishes before
// this test returns.
TEST(BadInput, DamagedOrUnreadablePlayerFilesAreKeptAndNeverWrittenOver) {
  const std::string good = Encrypt(kRecord);
  // Sixteen characters, the key length AES-128 needs, so the failure comes from a key that does
  // not match and not from one of the wrong size.
  const std::string wrongKey = "other-key-000016";
  // CBC data comes in 16-byte blocks. Forty bytes are two blocks and a half, so this cannot be a
  // complete ciphertext.
  const std::string damaged = good.substr(0, 40);
  // Encrypted properly under the default key, so decryption succeeds and only the later parsing
  // step can reject it.
  const std::string notARecord = Encrypt("currency=1234");
  // 100000 levels is far beyond the 256 named in the expected message, deep enough to strain a
  // parser that recurses once per level.
  const std::string deepPrefs = "{\"KT1_0toggleSound\": " + Deep(100000) + "}";
  const std::string deepSettings = "{\"devTools\": " + Deep(100000) + "}";
  const std::string stopped = "[INFO] [APP] lanesplit stopped";
  const std::vector<Case> cases = {
      {"a save under another key (a settings override)",
       [&](const TempDir& data, const TempDir&) {
         WriteSave(data, good);
         // This write replaces the whole settings file, so the loopback probe address has to be
         // given again beside the key.
         data.Write("settings.json", R"({"probe.urls": ["http://127.0.0.1:9/"], "save.key": ")" + wrongKey + "\"}");
       },
       kPlay, false, 0, "[SAVE] Decryption failed! padding is invalid", stopped,
       MovedAside("undecryptable", good, wrongKey)},
      {"a save with damaged bytes", [&](const TempDir& data, const TempDir&) { WriteSave(data, damaged); }, kPlay,
       false, 0, "before the first save it is moved aside", stopped, MovedAside("undecryptable", damaged)},
      {"a save that decrypts but is not a record",
       [&](const TempDir& data, const TempDir&) { WriteSave(data, notARecord); }, kPlay, false, 0,
       "decrypts but is not a valid record", stopped, MovedAside("invalid", notARecord)},
      {"a save the game may not read",
       [&](const TempDir& data, const TempDir&) {
         WriteSave(data, good);
         game_process::GiveToUnprivileged(data.path());
         // Giving the file to root needs root rights, hence the condition. In an ordinary run,
         // mode 0 alone already stops the owner from reading. The folder stays writable for the
         // game, and a rename depends on the folder's permissions, so the save can still be moved
         // aside.
         if (game_process::RunningAsRoot()) ::chown(data.Join(kSave).c_str(), 0, 0);
         ::chmod(data.Join(kSave).c_str(), 0);
       },
       kPlay, true, 0, "cannot be read; \"ProgressionData\" starts from its defaults", stopped,
       [&](const TempDir& data) {
         auto names = NamesStartingWith(data.Join("KT1_0"), "ProgressionData.sav.unreadable-");
         // Stops the check here unless there is exactly one copy, since names[0] is used next. A
         // rename keeps the mode, so the copy must be made readable again before its bytes can be
         // compared.
         ASSERT_EQ(names.size(), 1u);
         ::chmod(data.Join("KT1_0/" + names[0]).c_str(), 0600);
         EXPECT_EQ(ReadBytes(data.Join("KT1_0/" + names[0])), good);
         EXPECT_TRUE(Decrypt(ReadBytes(data.Join(kSave))).has_value());
       }},
      {"a damaged save that cannot be moved aside",
       [&](const TempDir& data, const TempDir&) {
         WriteSave(data, damaged);
         game_process::GiveToUnprivileged(data.path());
         ::chmod(data.Join("KT1_0").c_str(), 0555);  // the file can be read, not renamed
       },
       kPlay, true, 0, "cannot be moved aside (Permission denied); saving \"ProgressionData\" stays off for this run",
       stopped,
       [&](const TempDir& data) {
         ::chmod(data.Join("KT1_0").c_str(), 0755);
         EXPECT_EQ(ReadBytes(data.Join(kSave)), damaged);
         // The empty prefix matches every name, so a count of one shows that neither a moved copy
         // nor a second save was left beside the original.
         EXPECT_EQ(NamesStartingWith(data.Join("KT1_0"), "").size(), 1u);
       }},
      {"a save holding an empty record", [&](const TempDir& data, const TempDir&) { WriteSave(data, Encrypt("{}")); },
       kPlay, false, 0, "Loading scene 1 (main)", stopped,
       [&](const TempDir& data) {
         auto text = Decrypt(ReadBytes(data.Join(kSave)));
         ASSERT_TRUE(text.has_value());
         auto record = nlohmann::json::parse(*text);
         // Indexing a missing key of a JSON object yields null, so an absent list fails here,
         // before element 0 is read.
         ASSERT_TRUE(record["ownedVehicleIDs"].is_array());
         EXPECT_FALSE(record["ownedVehicleIDs"].empty()) << *text;  // the starting bike
         // The first owned vehicle must also be the selected one, so a start from an empty record
         // ends with a consistent pair.
         EXPECT_EQ(record["ownedVehicleIDs"][0], record["selectedVehicleID"]) << *text;
         EXPECT_EQ(NamesStartingWith(data.Join("KT1_0"), "").size(), 1u);
       }},
      {"a preference file nested too deeply",
       [&](const TempDir& data, const TempDir&) { data.Write("prefs.json", deepPrefs); }, kPlay, false, 0,
       "prefs.json\" is nested deeper than 256 levels.", stopped,
       [&](const TempDir& data) {
         // The original text moves to the .broken name, while prefs.json itself must be a fresh,
         // parseable object.
         EXPECT_EQ(ReadBytes(data.Join("prefs.json.broken")), deepPrefs);
         EXPECT_TRUE(nlohmann::json::parse(ReadBytes(data.Join("prefs.json")), nullptr, false).is_object());
       }},
      {"a settings override nested too deeply",
       [&](const TempDir& data, const TempDir& content) {
         data.Write("settings.json", deepSettings);
         // The shipped settings, offline: the ignored override no longer keeps the probe local.
         content.Write("settings.json", testing_support::OfflineSettingsJson());
       },
       kPlay, false, 0, "settings.json\" is nested deeper than 256 levels and is ignored.", stopped,
       [&](const TempDir& data) { EXPECT_EQ(ReadBytes(data.Join("settings.json")), deepSettings); }},
  };
  RunTable(cases);
}

namespace {

// Replaces the first `from` in a content file with `to`.
void Edit(const TempDir& content, const std::string& file, const std::string& from, const std::string& to) {
  std::string text = ReadBytes(content.Join(file));
  size_t at = text.find(from);
  // If the shipped content no longer holds the text, the case fails here by name instead of
  // puzzling the reader with a game that ran on intact data. The assertion leaves only this
  // function; the game is still started.
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  text.replace(at, from.size(), to);
  content.Write(file, text);
}

// Nothing of the player's was written.
void NoSaveWritten(const TempDir& data) { EXPECT_FALSE(fs::exists(data.Join("KT1_0"))); }

// Cases append their own reason to this prefix, which ties the last line to the failure they
// caused.
const std::string kStoppedWithError = "[ERROR] [APP] lanesplit stopped with an error: ";

}  // namespace

// Four of the five cases must exit with 1. The league amounts are the exception: that run has to
// reach the main scene and end normally.
TEST(BadInput, BrokenContentStopsTheGameWithOneClearLastLineOrRunsOn) {
  const std::vector<Case> cases = {
      {"a balance-data cell that is not a number",
       [](const TempDir&, const TempDir& content) {
         // All three variants get the same edit, since a run may use any of them. The new cell
         // ends in two letters O, so "32OO" looks like 3200 but is not a number.
         for (const char* variant : {"baseline", "variant1", "variant2"})
           Edit(content, std::string("balance/") + variant + "/levels_export.csv", "career_03,3200", "career_03,32OO");
       },
       kPlay, false, 1, "tab 'levels_export', row 4, column 'levelLength'",
       kStoppedWithError + "the start-up sequence failed: GameConfig: start-up stops because the balance data",
       NoSaveWritten},
      {"league distance amounts that overflow a division",
       [](const TempDir&, const TempDir& content) {
         // -2147483648 / -1 would be 2147483648, one more than a 32-bit int can hold. The run must
         // get past it, and RunTable also looks for a sanitizer report.
         for (const char* variant : {"baseline", "variant1", "variant2"})
           content.Write(
               std::string("balance/") + variant + "/league_mode_cfg.csv",
               "leagueModePointMultiplier,boosterPoints,overtakePoints,bonusDistanceCurrency,bonusDistanceAmount\n"
               "1,250,50,-2147483648,-1\n");
       },
       kPlay, false, 0, "Loading scene 1 (main)", "[INFO] [APP] lanesplit stopped", nullptr},
      {"no main scene in the build list",
       [](const TempDir&, const TempDir& content) {
         // Leaves only index 0, the boot scene. The game starts, then asks for index 1 and finds
         // nothing.
         content.Write("build.json", R"({"scenes": ["scenes/boot.json"]})");
       },
       kPlay, false, 1, "[SCENE] No scene at build index 1 (1 in the build list)",
       kStoppedWithError + "scene 1 (not in the build list) did not load", nullptr},
      {"no input map",
       [](const TempDir&, const TempDir& content) { fs::remove(content.Join("input/gameplay_actions.json")); }, kPlay,
       false, 1, "'input/gameplay_actions'",
       kStoppedWithError + "the input actions 'input/gameplay_actions' could not be loaded", nullptr},
      {"a scene object whose name is not a text",
       [](const TempDir&, const TempDir& content) {
         auto scene = nlohmann::json::parse(ReadBytes(content.Join("scenes/main.json")));
         // A number where the loader expects a string. The file stays valid JSON, so the field
         // check has to catch it and not the parser.
         scene["objects"][1]["name"] = 5;
         content.Write("scenes/main.json", scene.dump(1));
       },
       kPlay, false, 1, "[SCENE] scenes/main.json: <file> field 'name': expected a string",
       kStoppedWithError + "scene 1 (scenes/main.json) did not load", nullptr},
  };
  RunTable(cases);
}

TEST(BadInput, AFolderTheGameCannotUseOrThatAnotherCopyHoldsIsLeftUntouched) {
  // Filled by a setup and compared by its check, so it lives outside the table. The lock below
  // does too: it must stay held for the whole of the second copy's run.
  std::map<std::string, std::string> held;
  engine::FileLock lock;
  const std::string usage = "[--help]";  // the usage text ends with it
  // An unusable or occupied folder exits with 1; bad arguments exit with 2 and end on the usage
  // text. The overflowing width has twenty digits and is larger than even an unsigned 64-bit
  // number can hold.
  const std::vector<Case> cases = {
      {"a data folder that can be neither read nor written",
       [](const TempDir& data, const TempDir&) {
         data.Write(kSave, Encrypt(kRecord));
         ::chmod(data.path().c_str(), 0);
       },
       kPlay, true, 1, "[APP] The data folder",
       "cannot be both read and written (Permission denied); the game cannot keep progress there",
       [](const TempDir& data) {
         ::chmod(data.path().c_str(), 0755);
         // Possible only after the permissions are restored above. The same text, key and IV give
         // the same bytes, so this is an exact comparison with what the setup wrote.
         EXPECT_EQ(ReadBytes(data.Join(kSave)), Encrypt(kRecord));
         EXPECT_FALSE(fs::exists(data.Join("lanesplit.log")));
       }},
      {"another copy runs on the folder",
       [&](const TempDir& data, const TempDir&) {
         data.Write(kSave, Encrypt(kRecord));
         data.Write("prefs.json", "{}");
         // The test process itself plays the first copy by holding the lock file in the data
         // folder.
         ASSERT_EQ(lock.Acquire(data.Join("lanesplit.lock")), engine::FileLock::Result::Acquired);
         // Taken last, so the files written above and anything left by acquiring the lock belong
         // to the state that must not change.
         held = Snapshot(data.path());
       },
       kPlay, false, 1, "[APP] lanesplit is already running with the data folder",
       "; this copy stops without touching it.",
       [&](const TempDir& data) { EXPECT_EQ(Snapshot(data.path()), held) << "the second copy touched a file"; }},
      {"an empty data folder name",
       nullptr,
       {"--headless", "--data-dir", ""},
       false,
       2,
       "--data-dir needs a folder, not an empty name",
       usage,
       NoSaveWritten},
      {"a size with junk after it",
       nullptr,
       {"--size", "1280x720junk"},
       false,
       2,
       "--size needs WIDTHxHEIGHT, each 64 to 16384 (got \"1280x720junk\")",
       usage,
       NoSaveWritten},
      {"a size that overflows",
       nullptr,
       {"--size", "99999999999999999999x720"},
       false,
       2,
       "--size needs WIDTHxHEIGHT",
       usage,
       NoSaveWritten},
      {"a screenshot of a headless run",
       nullptr,
       {"--headless", "--screenshot", "shot.png"},
       false,
       2,
       "--screenshot needs a window; it cannot be used with --headless",
       usage,
       [](const TempDir& data) {
         NoSaveWritten(data);
         // A relative name, looked up in the working directory of the test and not in the data
         // folder.
         EXPECT_FALSE(fs::exists("shot.png"));
       }},
      {"a screenshot frame without a screenshot",
       nullptr,
       {"--headless", "--screenshot-frame", "3"},
       false,
       2,
       "--screenshot-frame needs --screenshot FILE",
       usage,
       NoSaveWritten},
  };
  RunTable(cases);
}

// Uses two real processes, where the table above only held the lock from the test itself.
TEST(BadInput, ASecondCopyOfTheRunningGameStopsAtOnce) {
  TempDir data;
  testing_support::PrepareDataFolder(data);
  int out = -1;
  // No frame limit is passed, so this copy keeps running until it is killed below.
  pid_t first = game_process::Spawn({LANESPLIT_BINARY, "--headless", "--data-dir", data.path()}, out, true);
  ASSERT_GT(first, 0);
  // Wait until the first copy has started up.
  std::string seen;
  char buffer[512];
  // Text is collected across reads because the awaited words may be split between two of them. End
  // of output or a read error ends the loop, so a copy that dies early cannot hang the test.
  while (seen.find("lanesplit starting") == std::string::npos) {
    ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  // Started only after the first copy has announced itself; any earlier and this one might get the
  // folder first.
  Result second = RunGame({"--headless", "--frames", "1", "--data-dir", data.path()});
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  ::close(out);
  EXPECT_EQ(second.exitCode, 1);
  // Compares the whole line, folder path included, where the table checks only parts of it.
  EXPECT_EQ(second.LastLine(), "[ERROR] [APP] lanesplit is already running with the data folder \"" + data.path() +
                                   "\"; this copy stops without touching it.");
  // Both copies were given the same folder and so the same log path; the refusal may appear only
  // in the second copy's output.
  const std::string log = ReadBytes(data.Join("lanesplit.log"));
  EXPECT_EQ(log.find("already running"), std::string::npos) << "the second copy wrote into the first one's log";
}
