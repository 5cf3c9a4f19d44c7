#pragma once
// The progression record: the player's whole persistent progress.
//
// ProgressionData is the game's save record (see save_data.h): career, elite and bonus level
// positions, the best league score, the soft currency with its lifetime earned and spent
// totals, the owned vehicles with their upgrade levels, the selected vehicle, the first-run
// tutorial flag and a play-day counter. Everything reaches it through ManagerSave::GetData and
// uses it on the main thread.
//
// Rules and invariants:
//   - Ownership lives in `vehicleData` (vehicle id to upgrade level, in insertion order: the
//     first vehicle ever owned stays first). The two persisted lists `ownedVehicleIDs` and
//     `vehicleUpgradeIndexes` are its serialised form: rebuilt from it before every JSON write,
//     and it is rebuilt from them after every JSON read. Stored lists of unequal length never
//     read out of range: an id without a level is owned at level 0 (a bought vehicle is never
//     lost), a level without an id is ignored; a repeated id keeps its first position and its
//     last level; an empty id is dropped. Levels read without a usable id list are ignored, so
//     a file read over the defaults that lacks the list keeps the starting vehicles at level 0.
//     Reading is linear in the lists.
//   - Setters mark the record dirty (so the next ManagerSave::SaveGame writes it), except the
//     date stamp. JSON reads and SetDefaults change nothing through setters: no event, no total,
//     not dirty.
//   - The currency setter keeps the lifetime totals and raises OnSoftCurrencyChanged(previous,
//     current) on every set, also when the amount is unchanged (the save manager saves and
//     uploads on it). Totals saturate at the int32 maximum instead of overflowing.
//   - The selected vehicle changes only to a different, owned vehicle that the availability
//     check accepts.
//   - The date stamp is "yyyy-MM-dd" (local calendar date). A malformed stamp never throws: it
//     reads as no date and is replaced by the next set.
//
// The record needs three things from the rest of the game, set once at start-up through
// ProgressionData::Services() (tests set fakes): the vehicle catalogue's ids and unlock levels in
// catalogue order (for the defaults), the rider's vehicle availability check, and today's local
// date.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "game/core/save_data.h"

namespace game {

class ProgressionData : public SaveData {
 public:
  struct CatalogVehicle {
    std::string id;
    int levelUnlock = 0;
  };
  struct ServiceHooks {
    // The vehicle catalogue in catalogue order (VehicleDatabase). Unset: no vehicles.
    std::function<std::vector<CatalogVehicle>()> catalogVehicles;
    // PlayerController::CheckAvailability. Unset: every owned vehicle is available.
    std::function<bool(const std::string&)> checkAvailability;
    // Today's local calendar date. Unset: the system clock and time zone.
    std::function<std::chrono::year_month_day()> today;
  };
  static ServiceHooks& Services();

  // "yyyy-MM-dd" of a date, and the strict reverse (nullopt unless exactly that form and a
  // real calendar day).
  static std::string FormatDate(const std::chrono::year_month_day& date);
  static std::optional<std::chrono::year_month_day> ParseDate(std::string_view text);
  // Today's local date (through the hook when set).
  static std::chrono::year_month_day Today();
  // The local calendar date of a moment.
  static std::chrono::year_month_day LocalDate(std::chrono::system_clock::time_point moment);

  ProgressionData() = default;

  // Raised by the currency setter with the previous and the new amount.
  engine::Event<int32_t, int32_t> OnSoftCurrencyChanged;
  // Raised by the selected-vehicle setter with the new id.
  engine::Event<std::string> SelectedVehicleChanged;
  // Raised by the tutorial-flag setter, on every set.
  engine::Event<> OnFTUECompleted;

  int32_t LevelIndex() const { return levelIndex_; }
  void SetLevelIndex(int32_t value);
  int32_t EliteLevelIndex() const { return eliteLevelIndex_; }
  void SetEliteLevelIndex(int32_t value);
  int32_t BonusLevelIndex() const { return bonusLevelIndex_; }
  void SetBonusLevelIndex(int32_t value);
  int32_t BestScore() const { return bestScore_; }
  void SetBestScore(int32_t value);
  int32_t Currency() const { return currency_; }
  void SetCurrency(int32_t value);
  int32_t TotalCurrencyEarned() const { return totalCurrencyEarned_; }
  int32_t TotalCurrencySpent() const { return totalCurrencySpent_; }
  const std::string& SelectedVehicleID() const { return selectedVehicleID_; }
  void SetSelectedVehicleID(const std::string& vehicleID);
  bool FtueCompleted() const { return ftueCompleted_; }
  void SetFtueCompleted(bool value);
  // The stored stamp as a date; nullopt when it is empty or malformed.
  std::optional<std::chrono::year_month_day> DateTime() const;
  // Counts a new play day when the stored stamp names another day, then stores `today`.
  // Does not mark the record dirty.
  void SetDateTime(const std::chrono::year_month_day& today);
  int32_t AmountOfDaysPlayed() const { return amountOfDaysPlayed_; }

  bool IsVehicleOwned(const std::string& vehicleID) const;
  int GetAmountOfOwnedVehicles() const { return int(vehicleData_.size()); }
  void AddOwnedVehicle(const std::string& vehicleID);
  // The upgrade level of an owned vehicle; -1 and a warning for an unowned one.
  int32_t GetVehicleUpgrade(const std::string& vehicleID) const;
  void UpgradeVehicle(const std::string& vehicleID);
  // The first owned vehicle as last loaded, saved or defaulted; empty when there is none.
  std::string GetDefaultOwnedVehicleID() const;

  // The live ownership map, in insertion order.
  const std::vector<std::pair<std::string, int32_t>>& VehicleData() const { return vehicleData_; }
  // The stored text of the date stamp.
  const std::string& DateStamp() const { return dateTime_; }

  void SetDefaults() override;

 protected:
  void WriteFields(nlohmann::ordered_json& out) const override;
  void ReadFields(const JsonReader& in) override;
  void OnBeforeSerialize() override;
  void OnAfterDeserialize() override;

 private:
  // The catalogue's vehicles that unlock at level 0, in catalogue order.
  static std::vector<std::string> StartingVehicles();
  std::pair<std::string, int32_t>* FindVehicle(const std::string& vehicleID);
  const std::pair<std::string, int32_t>* FindVehicle(const std::string& vehicleID) const;
  void RebuildVehicleData();

  int32_t levelIndex_ = 0;
  int32_t eliteLevelIndex_ = 0;
  int32_t bonusLevelIndex_ = 0;
  int32_t bestScore_ = 0;
  int32_t currency_ = 0;
  int32_t totalCurrencyEarned_ = 0;
  int32_t totalCurrencySpent_ = 0;
  std::string selectedVehicleID_;
  std::vector<std::pair<std::string, int32_t>> vehicleData_;
  std::vector<std::string> ownedVehicleIDs_;
  std::vector<int32_t> vehicleUpgradeIndexes_;
  bool ftueCompleted_ = false;
  std::string dateTime_;
  int32_t amountOfDaysPlayed_ = 0;
};

}  // namespace game
