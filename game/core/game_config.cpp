/*
 * Brings up the game's configuration as a coroutine and then serves it, together with the player
 * settings kept in the preference store. Init hands out one shared task; that task picks a variant
 * key, loads the balance data and the boosters, parses into local objects and moves them into the
 * component only at the end. Every wait may outlive the component, so the coroutines hold a
 * weak-style reference and test it before touching members again. The settings are static and need
 * no instance, but first-row reads throw until the balance data is there.
 */
#include "game/core/game_config.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/prefs.h"
#include "game/core/config/balance_check.h"
#include "game/core/custom_prefs.h"
#include "game/core/progression_data.h"

namespace game {

namespace {

float DefaultRandom01() {
  // An integer draw over 2^24 + 1 steps reaches both 0 and 1.
  static std::mt19937 rng{std::random_device{}()};
  // A float holds every integer up to 2^24 exactly, so the division gives evenly spaced values and
  // reaches 1 exactly.
  constexpr uint32_t steps = 1u << 24;
  return float(std::uniform_int_distribution<uint32_t>(0, steps)(rng)) / float(steps);
}

// A function-local static is built on first use, so a source can be registered at any point of
// start-up.
std::function<int()>& QualityDefaultLevelSource() {
  static std::function<int()> source;
  return source;
}

const std::vector<GarageConfig::VehicleItem>& NoItems() {
  static const std::vector<GarageConfig::VehicleItem> none;
  return none;
}

[[noreturn]] void ThrowDestroyed() { throw std::runtime_error("GameConfig was destroyed while it was loading"); }

}  // namespace

// ------------------------------------------------------------------ life cycle

void GameConfig::Awake() {
  // The first instance stays the active one; a duplicate is only reported and never becomes
  // Instance().
  if (instance_ && instance_ != this) {
    engine::Log::Warning("[GAME CONFIG] Multiple instances of GameConfig detected!");
    return;
  }
  instance_ = this;
}

void GameConfig::OnDestroy() {
  if (zantharDataHandle_.IsValid()) zantharDataHandle_.Release();
  if (boosterConfigHandle_.IsValid()) boosterConfigHandle_.Release();
  // Only the active instance clears the pointer, so destroying a duplicate leaves the real one
  // reachable.
  if (instance_ == this) instance_ = nullptr;
}

// ------------------------------------------------------------------ loading

std::string GameConfig::GetDataAddressFromTestAB(const std::string& variantKey) {
  // With "ab_zanthar_b" the underscores sit at 2 and 10, so 7 characters from position 3 give
  // "zanthar". Inner underscores survive: "a_b_c_d" gives "b_c". Two adjacent ones, as in "a__b",
  // give an empty key.
  size_t first = variantKey.find('_');
  if (first == std::string::npos) return variantKey;
  size_t last = variantKey.rfind('_');
  if (first == last) return variantKey.substr(first + 1);
  return variantKey.substr(first + 1, last - first - 1);
}

engine::Task<void> GameConfig::Init() {
  if (initialized_) return engine::Task<void>::CompletedTask();
  // Callers that arrive during a load share its task. One that has ended in failure is replaced
  // below by a fresh attempt.
  if (initializing_ && initTask_.Valid() && !initTask_.IsCompleted()) return initTask_;
  initTask_ = RunInit();
  return initTask_;
}

std::string GameConfig::ChooseVariantKey() {
  if (!testABConfig) {
    TestAbConfig defaults;
    engine::Log::Warning("[GAME CONFIG] no TestAbConfig is set; using the base data '{0}'", defaults.baseDataAddress);
    engine::Log::Info("[TEST AB] Disabled");
    return defaults.baseDataAddress;
  }
  const TestAbConfig& ab = *testABConfig;
  if (!ab.testABEnabled) {
    engine::Log::Info("[TEST AB] Disabled");
    return ab.baseDataAddress;
  }
  const auto& sources = ab.testABVariantSources;
  std::string stored = ActiveTestAB();
  bool known = stored == ab.baseDataAddress || std::find(sources.begin(), sources.end(), stored) != sources.end();
  if (stored != "None" && known) {
    engine::Log::Info("[TEST AB] Enabled. ALREADY selected address for Zanthar data: {0}", stored);
    return stored;
  }
  float r = random01 ? random01() : DefaultRandom01();
  int n = int(sources.size());
  // The unit range is cut into n + 1 equal slices, the last for the base data. With two sources,
  // 0.5 scales to 1.5 and picks sources[1], while 0.9 scales to 2.7 and picks the base. A draw of
  // 0 is clamped back to 0, and a draw of 1 gives index 3, which the range check below also sends
  // to the base.
  float scaled = std::max(0.f, r - FLT_TRUE_MIN) * float(n + 1);
  int index = std::isfinite(scaled) ? int(std::floor(scaled)) : n;
  std::string key = (index >= 0 && index < n) ? sources[size_t(index)] : ab.baseDataAddress;
  SetActiveTestAB(key);
  // Saved at once, so that the next start finds the same key even if this run ends abruptly.
  CustomPrefs::Save();
  engine::Log::Info("[TEST AB] Enabled. NEW selected address for Zanthar data: {0}", key);
  return key;
}

engine::Task<void> GameConfig::LoadBoosters() {
  if (boostersConfig_) co_return;  // loaded by an earlier attempt
  if (!boosterConfigReference.RuntimeKeyIsValid()) {
    engine::Log::Error("[GAME CONFIG] BoostersConfig reference is not valid!");
    co_return;
  }
  engine::Ref<GameConfig> self(this);
  if (boosterConfigHandle_.IsValid()) boosterConfigHandle_.Release();
  boosterConfigHandle_ = engine::Content::LoadAssetAsync<BoostersConfig>(boosterConfigReference);
  // The wait and the status check use this local handle, because the member belongs to a component
  // that may be gone when the wait ends.
  auto handle = boosterConfigHandle_;
  std::shared_ptr<BoostersConfig> asset = co_await handle.AsTask();
  if (!self) ThrowDestroyed();
  if (handle.Status() == engine::AsyncStatus::Succeeded && asset) {
    boostersConfig_ = std::move(asset);
    engine::Log::Info("[GAME CONFIG] BoostersConfig loaded successfully from Addressables.");
  } else {
    engine::Log::Error("[GAME CONFIG] Failed to load BoostersConfig from Addressables!");
  }
}

engine::Task<void> GameConfig::RunInit() {
  engine::Ref<GameConfig> self(this);
  initializing_ = true;
  // Cleared on every way out, also when a step throws, so a later Init can try again.
  struct ClearInitializing {
    // The guard holds its own reference, so its destructor skips the write when the component has
    // been destroyed meanwhile.
    engine::Ref<GameConfig> self;
    ~ClearInitializing() {
      if (self) self->initializing_ = false;
    }
  } clearInitializing{self};

  // Filled on both paths that leave the balance data null, and put into the exception thrown
  // further down.
  std::string failure;
  // Data loaded by an earlier attempt that failed later, for example in parsing, is still set and
  // is used again without a new lookup or draw.
  if (!zantharData) {
    std::string variantKey = ChooseVariantKey();
    std::string contentKey = GetDataAddressFromTestAB(variantKey);
    auto lookup = engine::Content::LoadResourceLocationsAsync(contentKey, "Zanthar");
    std::vector<engine::ResourceLocation> locations = co_await lookup.AsTask();
    if (!self) ThrowDestroyed();
    // The status is read before the lookup handle is released on the next line.
    bool found = lookup.Status() == engine::AsyncStatus::Succeeded && !locations.empty();
    lookup.Release();
    if (found) {
      const engine::ResourceLocation& location = locations.front();
      if (zantharDataHandle_.IsValid()) zantharDataHandle_.Release();
      zantharDataHandle_ =
          engine::Content::LoadAssetAsync<Zanthar>(location.address.empty() ? location.guid : location.address);
      auto handle = zantharDataHandle_;
      std::shared_ptr<Zanthar> asset = co_await handle.AsTask();
      if (!self) ThrowDestroyed();
      if (handle.Status() == engine::AsyncStatus::Succeeded && asset) {
        zantharData = std::move(asset);
        engine::Log::Info("[GAME CONFIG] Zanthar loaded successfully from Addressables.");
      } else {
        engine::Log::Error("[GAME CONFIG] Failed to load Zanthar from Addressables!");
        failure = "the balance data '" + contentKey + "' did not load: " + handle.Error();
      }
    } else {
      engine::Log::Error("[GAME CONFIG] Zanthar resource location not found in Addressables!");
      failure = "there is no balance data at content key '" + contentKey + "' (variant key '" + variantKey + "')";
    }
  }

  if (!zantharData) {
    engine::Log::Error("[GAME CONFIG] Zanthar data is null after loading!");
    // The boosters are still loaded when the balance data is missing, before start-up is stopped
    // by the throw.
    co_await LoadBoosters();
    throw std::runtime_error("GameConfig: start-up stops because " + failure);
  }

  // Parsed results stay in locals until every step that can throw has passed, so a failure leaves
  // the members as they were.
  BalanceRecords records;
  try {
    records = ParseBalance(*zantharData);
  } catch (const BalanceDataError& e) {
    throw std::runtime_error(std::string("GameConfig: start-up stops because of a balance data error: ") + e.what());
  }
  co_await LoadBoosters();
  if (!self) ThrowDestroyed();
  std::vector<Upgrade> upgrades;
  try {
    upgrades = ParseUpgrades(*zantharData);
  } catch (const BalanceDataError& e) {
    throw std::runtime_error(std::string("GameConfig: start-up stops because of a balance data error: ") + e.what());
  }

  if (!garageConfig) engine::Log::Error("[GAME CONFIG] no GarageConfig is set; the vehicle catalogue is empty");
  if (!environmentConfig) engine::Log::Error("[GAME CONFIG] no EnvironmentConfig is set; no road can be built");
  // Without a GarageConfig the build goes on with no items and a uniform scale of 4.16667.
  VehicleDatabase database = VehicleDatabaseBuilder::Build(
      zantharData->garage_export, garageConfig ? garageConfig->VehicleItems() : NoItems(), upgrades,
      garageConfig ? garageConfig->GarageScenarioPivotScale() : glm::vec3(4.16667f));

  // The view holds raw pointers to the locals, so the check has to run before they are moved into
  // the members.
  ConfigurationView view;
  view.data = zantharData.get();
  view.records = &records;
  view.upgrades = &upgrades;
  view.vehicles = &database;
  view.garage = garageConfig.get();
  view.environments = environmentConfig.get();
  view.boosters = boostersConfig_.get();
  for (const std::string& problem : CheckConfiguration(view))
    engine::Log::Warning("[CONFIG] {0}: {1}", zantharData->address, problem);

  records_ = std::move(records);
  vehicleDatabase_ = std::move(database);
  pendingDownloadPacks.clear();
  // Cleared before the other flag is set, so the two are not true together; the guard's later
  // clearing changes nothing.
  initializing_ = false;
  initialized_ = true;
}

// ------------------------------------------------------------------ balance data

const Zanthar& GameConfig::Data() const {
  if (!zantharData) throw std::logic_error("GameConfig: the balance data is not loaded");
  return *zantharData;
}

// The reference points into the loaded balance data and is valid only as long as that data lives.
const GameSetupControl& GameConfig::GetGameSetupControl() const {
  return Data().FirstRow(Data().multigame_control, "multigame_control");
}
const GameModesData& GameConfig::GetGameModesData() const {
  return Data().FirstRow(Data().gamemodes_cfg, "gamemodes_cfg");
}
const LeagueModeData& GameConfig::GetLeagueModeData() const {
  return Data().FirstRow(Data().league_mode_cfg, "league_mode_cfg");
}
const BonusModeData& GameConfig::GetBonusModeData() const {
  return Data().FirstRow(Data().bonus_levels_cfg, "bonus_levels_cfg");
}
const AdControl& GameConfig::GetAdControl() const { return Data().FirstRow(Data().ad_control, "ad_control"); }
const std::vector<EnvironmentUnlockData>& GameConfig::GetEnvironmentUnlockData() const {
  return Data().environment_unlock;
}

int GameConfig::GetUnlockedVehiclesAmount() const {
  const ProgressionData* progression = VehicleDatabase::Progression();
  return vehicleDatabase_.GetUnlockedAmount(progression ? progression->LevelIndex() : 0);
}

// ------------------------------------------------------------------ player settings

bool GameConfig::SoundActive() { return CustomPrefs::GetBool(PrefKeys::ToggleSound, true); }
// This setter, like the others here, does not call Save; the value reaches the disk with a later
// save.
void GameConfig::SetSoundActive(bool on) { CustomPrefs::SetBool(PrefKeys::ToggleSound, on); }
bool GameConfig::MusicActive() { return CustomPrefs::GetBool(PrefKeys::ToggleMusic, true); }
void GameConfig::SetMusicActive(bool on) { CustomPrefs::SetBool(PrefKeys::ToggleMusic, on); }
bool GameConfig::VibrationActive() { return CustomPrefs::GetBool(PrefKeys::ToggleVibration, false); }
void GameConfig::SetVibrationActive(bool on) { CustomPrefs::SetBool(PrefKeys::ToggleVibration, on); }
bool GameConfig::UnitSetToKMH() { return CustomPrefs::GetBool(PrefKeys::ToggleUnitSet, true); }
void GameConfig::SetUnitSetToKMH(bool kmh) { CustomPrefs::SetBool(PrefKeys::ToggleUnitSet, kmh); }

void GameConfig::SetQualityDefaultLevelSource(std::function<int()> source) {
  QualityDefaultLevelSource() = std::move(source);
}

int GameConfig::DefaultGraphicLevel() {
  double gigabytes = double(engine::SystemInfo::MemoryMB()) / 1024.0;
  // Exactly 3072 MB still gives level 0; 3073 MB goes on to the registered source.
  if (gigabytes <= 3.0) return 0;
  // Without a graphics-quality manager there is no setup to ask: level 0.
  auto& source = QualityDefaultLevelSource();
  return source ? source() : 0;
}

int GameConfig::GraphicIndex() {
  // The default is never stored, so it is worked out afresh until the player picks a level. It is
  // passed to the getter too, for a key that holds another type.
  if (CustomPrefs::HasKey(PrefKeys::GraphicOption))
    return CustomPrefs::GetInt(PrefKeys::GraphicOption, DefaultGraphicLevel());
  return DefaultGraphicLevel();
}
void GameConfig::SetGraphicIndex(int level) {
  // Stored first, so a handler that reads GraphicIndex sees the new level. The event is raised
  // even when the level is unchanged.
  CustomPrefs::SetInt(PrefKeys::GraphicOption, level);
  OnGraphicIndexChanged.Raise(level);
}

bool GameConfig::ControlSetToGyro() { return CustomPrefs::GetBool(PrefKeys::ControlSetToGyro, false); }
void GameConfig::SetControlSetToGyro(bool gyro) {
  CustomPrefs::SetBool(PrefKeys::ControlSetToGyro, gyro);
  OnControlSetToGyroChanged.Raise(gyro);
}

int GameConfig::TotalPlays() { return CustomPrefs::GetInt(PrefKeys::TotalPlays, 0); }
void GameConfig::SetTotalPlays(int plays) { CustomPrefs::SetInt(PrefKeys::TotalPlays, plays); }

// "None" is also what ChooseVariantKey takes as the sign that no key has been drawn yet.
std::string GameConfig::ActiveTestAB() { return CustomPrefs::GetString(PrefKeys::TestABVariant, "None"); }
void GameConfig::SetActiveTestAB(const std::string& key) { CustomPrefs::SetString(PrefKeys::TestABVariant, key); }

}  // namespace game
