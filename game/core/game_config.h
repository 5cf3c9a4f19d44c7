#pragma once
// The game's configuration holder: balance data, data assets and player settings.
//
// GameConfig is a component of the boot scene, kept alive with the start-up sequence's object.
// Its Init, awaited as the first step of start-up, runs once:
//   1. choose the balance data's variant key (the A/B test, below);
//   2. take the content key from it (GetDataAddressFromTestAB);
//   3. look up the locations of that key typed "Zanthar" and load the first one (unless balance
//      data is already set on the component);
//   4. parse the tabs into the records, in a fixed order (balance_parse.h);
//   5. load the booster data (a failure is logged and tolerated: readers check for null);
//   6. parse the upgrade tables and build the vehicle catalogue;
//   7. log every consistency problem as a warning (balance_check.h); then Initialized is true.
// A failure of steps 3-6 (balance data not found, not loaded, a cell that does not parse) logs
// the reason and ends Init with a std::runtime_error that names it, so the start-up sequence
// stops with that message; nothing is half-built and Initialized stays false. The in-progress
// flag is cleared on every exit, so a later Init tries again. A second Init while one is running
// returns the running one's task: it completes when the data is there, never before.
//
// The A/B test: with the test on, the key stored in the preferences is kept when it is a
// variant source or the base key ("ALREADY"), and otherwise ("None", or a stale key) a new one
// is drawn, each source and the base with chance 1 / (n + 1), stored and saved ("NEW"). With the
// test off the base key is used and the stored key is left alone.
//
// Content packs (downloadable content; the mapping says which pack holds each GUID):
// CheckPacks lists the packs some content needs that are not on the device, in order of first
// appearance. CheckAndDownloadPacks downloads them one after another, each request stepped once
// per frame by a routine on this component, shows the progress on the loading screen when it is
// the current screen, and reports the batch to analytics. Its result is true only when every
// pack the content needs is on the device at the end:
// - a request that ends with an error, or with neither an error nor Available (waiting for Wi-Fi,
//   waiting for the user's confirmation), fails its pack: the result is false and the pack is
//   free for the next call to try again;
// - a pack another call is downloading is not requested twice: this call waits for that download
//   and then asks the device;
// - a component disabled or destroyed during a download ends the download as a failure.
// A call is a task of the caller; nothing here throws.
//
// Readers other than the start-up sequence use the configuration only once Initialized is true.
// The first-row accessors read the balance data at every call and throw when it is not loaded
// or the tab is empty. The player settings are static: each getter reads the preference store
// at every call, each setter writes at once. Settings that other subsystems act on (graphics
// level, tilt control) raise a static event after storing, instead of reaching into them.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/addressables_pack_mapping.h"
#include "game/core/config/balance_parse.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/boosters_config.h"
#include "game/core/config/environment_config.h"
#include "game/core/config/garage_config.h"
#include "game/core/config/test_ab_config.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/config/zanthar.h"
#include "sdk/asset_packs.h"

namespace game {

class GameConfig : public engine::Component {
 public:
  static GameConfig* Instance() { return instance_; }

  // ------------------------------------------------------------------ scene-set fields
  std::shared_ptr<TestAbConfig> testABConfig;
  std::shared_ptr<Zanthar> zantharData;  // normally empty: Init loads it
  std::shared_ptr<GarageConfig> garageConfig;
  engine::AssetRef<BoostersConfig> boosterConfigReference;
  std::shared_ptr<EnvironmentConfig> environmentConfig;
  // Random numbers in [0, 1], both ends included, for the A/B draw (tests inject one).
  std::function<float()> random01;

  // Packs whose download a running CheckAndDownloadPacks has taken on; empty after Init.
  std::set<std::string> pendingDownloadPacks;
  // Which pack holds each downloadable GUID (scene-set; it becomes the mapping's Instance).
  std::shared_ptr<AddressablesPackMapping> packMapping;

  // ------------------------------------------------------------------ content packs
  // What one finished pack download reports.
  struct PackDownloadReport {
    std::string pack, status, error;
    double downloadTime = 0.0;  // seconds since the batch started
  };
  // What the pack downloads reach outside the core; each unset link does nothing.
  struct PackLinks {
    // The loading screen's progress display while it is the current screen, else empty.
    std::function<std::function<void(float)>()> currentLoadingProgress;
    // Analytics "asset_packs_download_start", the pack names joined with ";".
    std::function<void(const std::string& packs)> downloadStarted;
    // Analytics "asset_pack_download_completed" (completed) or "asset_pack_download_failed".
    std::function<void(bool completed, const PackDownloadReport& report)> downloadEnded;
  };
  static inline PackLinks packLinks;

  // The packs that the content (GUIDs, or addresses of catalogue entries) needs and the device
  // does not have yet.
  static std::vector<std::string> CheckPacks(const std::vector<std::string>& assetIds);
  engine::Task<bool> CheckAndDownloadPacks(std::vector<std::string> assetIds);
  // The delivery service, made from the settings and the data folder on first use.
  static sdk::AssetPackDelivery& AssetPacks();
  // Tests: another delivery service (null: the settings' one again, made afresh).
  static void SetAssetPacks(std::shared_ptr<sdk::AssetPackDelivery> delivery);

  // ------------------------------------------------------------------ loading
  engine::Task<void> Init();
  bool Initialized() const { return initialized_; }
  bool Initializing() const { return initializing_; }

  // The content key of a variant key: the whole key without "_", the text after a single "_",
  // else the text between the first and the last "_".
  static std::string GetDataAddressFromTestAB(const std::string& variantKey);

  // ------------------------------------------------------------------ balance data
  // First rows, read from the balance data at every call (throws when not loaded or empty).
  const GameSetupControl& GetGameSetupControl() const;
  const GameModesData& GetGameModesData() const;
  const LeagueModeData& GetLeagueModeData() const;
  const BonusModeData& GetBonusModeData() const;
  const AdControl& GetAdControl() const;
  const std::vector<EnvironmentUnlockData>& GetEnvironmentUnlockData() const;

  // Built by Init.
  const std::vector<LevelData>& GetLevelData() const { return records_.levels; }
  const std::vector<LevelData>& GetEliteLevelData() const { return records_.eliteLevels; }
  const std::vector<LevelData>& GetLeagueLevelData() const { return records_.leagueLevels; }
  // Indexed by the career level index.
  const std::vector<BonusLevelData>& GetBonusLevelData() const { return records_.bonusLevels; }
  const LevelData& GetFTUELevelData() const { return records_.ftueLevel; }
  const FtueData& GetFTUEConfig() const { return records_.ftueConfig; }
  // By difficulty id, in the order the ids first appear in the balance data.
  const InsertionOrderedMap<DifficultyData>& GetDifficultyData() const { return records_.difficulties; }
  const ActionPhaseConfig& GetActionPhaseCfg() const { return records_.actionPhase; }
  const VehicleDatabase& GetVehicleDatabase() const { return vehicleDatabase_; }
  // The booster data, or null when it did not load.
  const BoostersConfig* GetBoostersConfig() const { return boostersConfig_.get(); }
  const EnvironmentConfig* GetEnvironmentConfig() const { return environmentConfig.get(); }
  const GarageConfig* GetGarageConfig() const { return garageConfig.get(); }

  // Enabled vehicles unlocked at the player's career level index (level 0 when no progression
  // record is set).
  int GetUnlockedVehiclesAmount() const;

  // ------------------------------------------------------------------ player settings
  static bool SoundActive();
  static void SetSoundActive(bool on);
  static bool MusicActive();
  static void SetMusicActive(bool on);
  static bool VibrationActive();
  static void SetVibrationActive(bool on);
  // True: speeds in km/h; false: mph.
  static bool UnitSetToKMH();
  static void SetUnitSetToKMH(bool kmh);
  // The stored graphics level; while none is stored, 0 on machines with at most 3 GB of memory,
  // else the quality setup's default level.
  static int GraphicIndex();
  static void SetGraphicIndex(int level);
  static bool ControlSetToGyro();
  static void SetControlSetToGyro(bool gyro);
  static int TotalPlays();
  static void SetTotalPlays(int plays);
  // The A/B variant key of this installation ("None" until one is drawn).
  static std::string ActiveTestAB();
  static void SetActiveTestAB(const std::string& key);

  // Raised after the setter stored the value (analytics resend their user properties; the
  // rider's input switches between tilt and on-screen steering).
  static inline engine::Event<int> OnGraphicIndexChanged;
  static inline engine::Event<bool> OnControlSetToGyroChanged;

  // The quality setup's default level, for the memory-based graphics default (set by the
  // graphics-quality manager; unset: level 0).
  static void SetQualityDefaultLevelSource(std::function<int()> source);

  static constexpr float kMphPerKmh = 0.621371f;
  // A speed in km/h as the player wants to read it (km/h or mph).
  static float DisplaySpeed(float kmh) { return UnitSetToKMH() ? kmh : kmh * kMphPerKmh; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline GameConfig* instance_ = nullptr;

  engine::Task<void> RunInit();
  engine::Task<bool> DownloadPack(std::string pack, std::function<void(float)> progress, double startTime);
  std::string ChooseVariantKey();
  engine::Task<void> LoadBoosters();
  const Zanthar& Data() const;
  static int DefaultGraphicLevel();

  bool initializing_ = false;
  bool initialized_ = false;
  engine::Task<void> initTask_;

  engine::AsyncHandle<std::shared_ptr<Zanthar>> zantharDataHandle_;
  engine::AsyncHandle<std::shared_ptr<BoostersConfig>> boosterConfigHandle_;
  std::shared_ptr<BoostersConfig> boostersConfig_;

  BalanceRecords records_;
  VehicleDatabase vehicleDatabase_;
};

}  // namespace game
