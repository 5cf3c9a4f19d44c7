/*
 * Hands raw input bytes to the engine's and the game's own file readers and aborts when a reader
 * breaks one of its promises. One process-wide State, filled by Start and reset by Stop, holds the
 * temporary folders, the text of the shipped balance tabs and two shared assets. The entry
 * functions write their input to a file below the temporary folder or the engine's data folder, or
 * parse it from memory, and then check what came back. A refused input is a normal end, but where
 * the reader has an error text, that text must not be empty.
 */
#include "fuzz/entry_points.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/task.h"
#include "engine/core/template_loader.h"
#include "engine/input/input_action.h"
#include "engine/platform/files.h"
#include "engine/platform/prefs.h"
#include "engine/platform/settings.h"
#include "game/core/config/csv.h"
#include "game/core/config/zanthar.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/core/save_data.h"
#include "game/register_types.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

// The address the balance load's folder is catalogued under.
constexpr const char* kBalanceAddress = "fuzz/balance";

// A default-built State means "not started". Stop assigns a fresh one, so `started` is false again
// and the next Start runs in full.
struct State {
  bool started = false;
  std::string root;     // the temporary folder: data/ and work/ below it
  std::string work;     // input files
  std::string balance;  // the balance folder of BalanceLoad
  std::string contentDir;
  std::map<std::string, std::string> baseTabs;  // tab name -> the shipped base data's file
  std::vector<std::string> changedTabs;         // tabs BalanceLoad wrote over, to put back
  // The shipped data the configuration is built with, loaded once.
  std::shared_ptr<game::GarageConfig> garage;
  std::shared_ptr<game::EnvironmentConfig> environments;
};

// The static is built on the first call, so its use does not depend on the order in which other
// files' statics are built.
State& S() {
  static State s;
  return s;
}

// std::abort does not throw, so no catch block on the way up can swallow a failed check. It also
// skips destructors and Stop, so the temporary folder stays on disk after a failure.
[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps the bytes as they are, which the byte comparison in Preferences relies on.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncating matters because the same paths are used for input after input: a short input must not
// keep the tail of a longer one before it. The length is passed explicitly, so null bytes are
// written like others.
void WriteWhole(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) Broken("cannot write " + path);
}

// Removes everything in `folder` but the folder itself.
void Empty(const std::string& folder) {
  // With `ec`, a folder that cannot be opened gives an empty range instead of an exception, and a
  // failed removal does not throw either.
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

// Runs frames until `task` ends; a task that never ends is a fault.
void RunToEnd(const engine::Task<void>& task) {
  // 600 frames of 1/60 s are 10 seconds of engine time. A task that is already complete runs no
  // frame at all.
  for (int i = 0; i < 600 && !task.IsCompleted(); ++i) engine::App::Frame(1.f / 60.f);
  if (!task.IsCompleted()) Broken("a task did not end within 600 frames");
}

}  // namespace

// A second call returns at once, even with another `contentDir`. The order counts: the data folder
// must exist before the engine is started on it, and the content entry and the two loads need the
// running engine.
void Start(const std::string& contentDir) {
  State& s = S();
  if (s.started) return;
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/lanesplit-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) Broken("cannot make a temporary folder");
  s.root = pattern;
  s.work = s.root + "/work";
  s.balance = s.root + "/balance";
  std::string data = s.root + "/data";
  fs::create_directories(s.work);
  fs::create_directories(s.balance);
  fs::create_directories(data);
  engine::AppOptions options;
  options.headless = true;
  options.dataDir = data;
  options.contentDir = contentDir;
  if (!engine::App::Startup(options, game::RegisterGameTypes)) Broken("the engine did not start");
  // Millions of runs would fill the data folder's log file.
  engine::Log::OpenFile("");
  // Read back from the engine because the argument may be empty, while the paths below need the
  // folder really in use.
  s.contentDir = engine::Content::ContentDir();
  s.started = true;

  // The balance folder starts as a copy of the shipped base data.
  for (const std::string& tab : game::Zanthar::TabNames()) {
    std::string text = ReadWhole(s.contentDir + "/balance/baseline/" + tab + ".csv");
    // Kept in memory too, so that BalanceLoad can put a tab back without reading the shipped
    // folder again.
    s.baseTabs[tab] = text;
    WriteWhole(s.balance + "/" + tab + ".csv", text);
  }
  // Cataloguing the folder lets BalanceLoad load it by address through the content system. The
  // entry is added once; later inputs change only the files inside the folder.
  engine::ResourceLocation location;
  location.address = kBalanceAddress;
  location.type = "Baseline";
  location.file = s.balance;
  engine::Content::AddEntry(location);
  s.garage = engine::Content::LoadNow<game::GarageConfig>("config/garage");
  s.environments = engine::Content::LoadNow<game::EnvironmentConfig>("config/environments");
  if (!s.garage || !s.environments) Broken("the shipped garage or environments did not load");
}

// The shared assets are let go while the engine still runs, and the folder is removed only after
// the engine is down. Without a Start before it, the call does nothing.
void Stop() {
  State& s = S();
  if (!s.started) return;
  s.garage.reset();
  s.environments.reset();
  engine::App::Shutdown();
  std::error_code ec;
  fs::remove_all(s.root, ec);
  s = State{};
}

// ------------------------------------------------------------------ balance data

void BalanceCsv(std::string_view data) {
  // The check is a round trip: text to records, records to quoted text, and that text to records
  // again, with equal cells at both ends.
  std::string error;
  auto records = game::ParseCsv(data, error);
  if (!records) {
    if (error.empty()) Broken("ParseCsv refused a text without saying why");
    return;
  }
  std::string again;
  for (auto& r : *records) {
    // The comma goes before each cell but the first, so two cells give one comma, and the newline
    // closes the last record as well.
    for (size_t i = 0; i < r.cells.size(); ++i) {
      if (i) again += ',';
      again += game::CsvQuote(r.cells[i]);
    }
    again += '\n';
  }
  auto reread = game::ParseCsv(again, error);
  if (!reread) Broken("the quoted records do not parse again: " + error);
  // Records made only of one empty cell are empty lines, which the reader skips.
  std::vector<std::vector<std::string>> a, b;
  // Only `a` needs the filter, since `b` comes from a second reading that has already dropped such
  // lines. A record of two empty cells has size 2 and stays in the comparison.
  for (auto& r : *records)
    if (!(r.cells.size() == 1 && r.cells[0].empty())) a.push_back(r.cells);
  for (auto& r : *reread) b.push_back(r.cells);
  if (a != b) Broken("the quoted records read back differently");
}

// Splits the input into tab files, writes them over the base data, loads the folder and runs
// GameConfig's Init on the result. An input may end well in three ways: the load is refused with a
// reason, Init fails with its own start-up message, or Init completes and the configuration is
// initialized.
void BalanceLoad(std::string_view data) {
  State& s = S();
  // Tabs a previous input changed go back to the base data.
  for (const std::string& tab : s.changedTabs) WriteWhole(s.balance + "/" + tab + ".csv", s.baseTabs[tab]);
  // Restoring at the start of the next call, not at the end of this one, means the early return
  // below needs no clean-up of its own.
  s.changedTabs.clear();
  // "=== <tab>" lines start a tab's file; text before the first one is ignored.
  std::string current;
  std::map<std::string, std::string> files;
  size_t pos = 0;
  // Each line keeps its newline. For "ab\ncd" the first pass takes "ab\n" and moves pos to 3; the
  // second finds no newline, takes "cd" and sets pos to 6, one past the size of 5, which ends the
  // loop.
  while (pos <= data.size()) {
    size_t end = data.find('\n', pos);
    std::string_view line = data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos + 1);
    pos = end == std::string_view::npos ? data.size() + 1 : end + 1;
    if (line.substr(0, 4) == "=== ") {
      std::string name(line.substr(4));
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      // An unknown tab name clears `current`, so the lines below it are dropped until a known
      // header comes. No input can therefore name a file outside the known tabs.
      current = s.baseTabs.count(name) ? name : "";
      // Indexing creates the entry, so a header without lines gives an empty file. When a tab is
      // named twice, only its last section counts.
      if (!current.empty()) files[current].clear();
    } else if (!current.empty()) {
      files[current].append(line);
    }
  }
  for (auto& [tab, text] : files) {
    WriteWhole(s.balance + "/" + tab + ".csv", text);
    s.changedTabs.push_back(tab);
  }

  std::string error;
  auto zanthar =
      std::dynamic_pointer_cast<game::Zanthar>(engine::Content::LoadNow(kBalanceAddress, typeid(game::Zanthar), error));
  // Null covers a failed load as well as an asset of another type; `error` has to hold a reason
  // either way.
  if (!zanthar) {
    if (error.empty()) Broken("the balance data did not load and no reason was given");
    return;
  }
  auto* go = engine::GameObject::Create("GameConfig");
  auto* config = go->AddComponent<game::GameConfig>();
  // The fields are set before Init is called. The garage and environments are the objects Start
  // loaded, shared by all inputs, while the boosters are given as an address.
  config->zantharData = zanthar;
  config->garageConfig = s.garage;
  config->environmentConfig = s.environments;
  config->boosterConfigReference.address = "config/boosters";
  engine::Task<void> task = config->Init();
  RunToEnd(task);
  if (task.IsFaulted()) {
    // Start-up stops with the balance data's error; anything else escaped the parse.
    std::string message = engine::ExceptionMessage(task.Exception());
    // rfind with position 0 tries only the start of the text, so this is a "starts with" test.
    if (message.rfind("GameConfig: start-up stops because", 0) != 0)
      Broken("Init failed outside its error path: " + message);
  } else if (!config->Initialized()) {
    Broken("Init ended without an error and without the configuration");
  }
  // The object must go before the next input creates its own GameConfig; on the paths that get
  // this far, nothing else here removes it.
  engine::World::DestroyImmediate(go);
  engine::App::Frame(1.f / 60.f);
}

// ------------------------------------------------------------------ saves

void SaveFile(std::string_view data) {
  engine::Settings::Main().Clear();  // the default save key and IV
  auto& hooks = game::ProgressionData::Services();
  hooks.catalogVehicles = [] {
    return std::vector<game::ProgressionData::CatalogVehicle>{{"moto_02", 0}, {"moto_01", 0}, {"moto_07", 4}};
  };
  // A fixed day keeps a run repeatable: with the real date, the same input could give another
  // result tomorrow.
  hooks.today = [] {
    return std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(14)};
  };

  std::string bytes;
  // Mutated bytes hardly ever decrypt to a readable record, so the plain form lets an input reach
  // the reading behind the cipher.
  constexpr std::string_view kPlain = "plain:\n";
  if (data.substr(0, kPlain.size()) == kPlain) {
    // If encryption gives nothing, `bytes` stays empty and the record is loaded from an empty
    // file.
    auto encrypted = game::SaveUtils::Encrypt(data.substr(kPlain.size()));
    if (encrypted) bytes = *encrypted;
  } else {
    bytes = std::string(data);
  }
  std::string folder = engine::DataFolder::Join(game::SaveData::VERSION_SUB_DIR);
  fs::create_directories(folder);
  std::string path = folder + "/progression.sav";
  WriteWhole(path, bytes);

  {
    game::CloudData payload;
    game::ProgressionData record;
    record.name = "progression";
    record.Init(payload);
    // Taken before the save, this is whatever the first load made of the input, damaged or not;
    // exactly that has to survive the save.
    std::string loaded = record.ToJson();
    // Marked by hand, since nothing here has changed a field after the load.
    record.SetDirty(true);
    if (!record.Save(payload)) Broken("the record could not be saved");
    // A second payload and a second record make sure the values compared come from a new load and
    // not from the first record's memory.
    game::CloudData payload2;
    game::ProgressionData again;
    again.name = "progression";
    again.Init(payload2);
    if (again.ToJson() != loaded) Broken("the saved record reads back differently");
  }
  // Both records are destroyed by now, so the folder is emptied and the services are reset only
  // after their destructors have run.
  Empty(folder);
  hooks = {};
}

// ------------------------------------------------------------------ templates

void Template(std::string_view data) {
  std::string path = S().work + "/template.json";
  WriteWhole(path, data);
  try {
    std::vector<engine::GameObject*> roots = engine::Templates::InstantiateFile(path, nullptr, false);
    // IsAlive is asked just before each destruction, so a root that went along with an earlier one
    // is not destroyed twice.
    for (engine::GameObject* r : roots)
      if (r->IsAlive()) engine::World::DestroyImmediate(r);
  } catch (const engine::LoadError&) {
    // The loader's own error: nothing is left behind.
  }
  // Runs after a refused template as well as after a built one.
  engine::App::Frame(1.f / 60.f);
}

// ------------------------------------------------------------------ input actions

void InputActions(std::string_view data) {
  std::string error;
  std::unique_ptr<engine::InputActionAsset> asset = engine::InputActionAsset::FromJson(std::string(data), error);
  if (!asset) {
    if (error.empty()) Broken("an input map was refused without a reason");
    return;
  }
  asset->Enable();
  // Three rounds, so that actions are also updated and read with earlier updates behind them.
  for (int i = 0; i < 3; ++i) {
    asset->Update();
    for (engine::InputAction* action : asset->AllActions()) (void)action->ReadVector3();
  }
  // The result is dropped; the point is to run the lookup with names that come from the input.
  for (auto& map : asset->actionMaps()) asset->FindActionMap(map->name());
  asset->Disable();
}

// ------------------------------------------------------------------ settings and preferences

void Settings(std::string_view data) {
  State& s = S();
  std::string path = s.work + "/settings.json";
  WriteWhole(path, data);
  // Each key is read through every getter, so a value is also asked for as types it does not have.
  const char* keys[] = {"save.key", "save.iv", "save.testWritesPerFrame", "probe.urls", "devTools"};
  // Pass 0 loads the input as the only file, pass 1 loads it over the shipped settings. A new
  // Settings object per pass keeps values of the first out of the second.
  for (int asOverride = 0; asOverride < 2; ++asOverride) {
    engine::Settings settings;
    if (asOverride)
      settings.Load(s.contentDir + "/settings.json", path);
    else
      settings.Load(path);
    for (const char* key : keys) {
      (void)settings.GetString(key);
      (void)settings.GetInt(key);
      (void)settings.GetFloat(key);
      (void)settings.GetBool(key);
      (void)settings.GetStringList(key);
    }
  }
}

void Preferences(std::string_view data) {
  State& s = S();
  std::string folder = s.work + "/prefs";
  fs::create_directories(folder);
  std::string path = folder + "/prefs.json";
  WriteWhole(path, data);
  std::string first, second;
  {
    engine::PreferenceStore store(path);
    (void)store.GetInt("ks_graphicIndex");
    (void)store.GetFloat("ks_graphicIndex");
    (void)store.GetString("ks_activeTestAB");
    // This must work whatever the input was: even after unreadable bytes the store has to accept a
    // value and save it.
    store.SetInt("fuzz.saved", 1);
    if (!store.Save()) Broken("the preferences could not be saved");
    first = ReadWhole(path);
  }
  {
    // A new store on the same path, so the value can only come from the file.
    engine::PreferenceStore store(path);
    if (store.GetInt("fuzz.saved") != 1) Broken("a saved preference did not read back");
    if (!store.Save()) Broken("the preferences could not be saved again");
    second = ReadWhole(path);
  }
  // The comparison is byte for byte, so the order of entries and the way numbers are written must
  // be stable over a reload.
  if (first != second) Broken("saving the preferences again wrote something else");
  Empty(folder);
}

}  // namespace fuzz
