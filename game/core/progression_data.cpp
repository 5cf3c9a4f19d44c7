/*
 * Holds the player's progress in memory and converts it to and from the JSON fields of the save
 * record. Gameplay changes go through the setters and vehicle methods, which mark the record
 * dirty, while loading and defaults assign the fields directly. Vehicles exist in two forms:
 * vehicleData_ is the live one, and the two parallel lists are what is stored. OnBeforeSerialize
 * copies live to stored and RebuildVehicleData does the reverse, so each must run on its side of a
 * JSON pass. The service hooks supply the catalogue, the availability check and the date.
 */
#include "game/core/progression_data.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "engine/core/log.h"

namespace game {

using engine::Log;
namespace chrono = std::chrono;

namespace {

// a + b for non-negative b, held at the int32 maximum.
int32_t SaturatingAdd(int32_t a, int64_t b) {
  // The sum is made in 64 bits so it can be compared before narrowing. Example: 2147483600 + 100
  // gives 2147483700, above the maximum of 2147483647, so the maximum is returned.
  int64_t sum = int64_t(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(sum);
}

}  // namespace

// One set of hooks shared by all records; an empty hook is tested for at each place it is used.
ProgressionData::ServiceHooks& ProgressionData::Services() {
  static ServiceHooks hooks;
  return hooks;
}

// ------------------------------------------------------------------------------- dates

std::string ProgressionData::FormatDate(const chrono::year_month_day& date) {
  // Zero padding gives the fixed ten characters ParseDate insists on for four-digit years, such as
  // 2024-03-07.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
  return text;
}

std::optional<chrono::year_month_day> ProgressionData::ParseDate(std::string_view text) {
  // The length is tested first, so the indexing after it stays in range. "2024-3-07" has nine
  // characters and is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Accepts plain digits only, so signs and spaces fail; the value is built from the left, "07"
  // giving 0, then 7.
  auto digits = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
  chrono::year_month_day date{chrono::year(y), chrono::month(unsigned(m)), chrono::day(unsigned(d))};
  // Digits alone can still name no real day: 2023-02-29 is refused here.
  if (!date.ok()) return std::nullopt;
  return date;
}

chrono::year_month_day ProgressionData::LocalDate(chrono::system_clock::time_point moment) {
  std::time_t t = chrono::system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&t, &local);
  // The C library counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 become March
  // 2024.
  return chrono::year_month_day{chrono::year(local.tm_year + 1900), chrono::month(unsigned(local.tm_mon + 1)),
                                chrono::day(unsigned(local.tm_mday))};
}

chrono::year_month_day ProgressionData::Today() {
  if (Services().today) return Services().today();
  return LocalDate(chrono::system_clock::now());
}

std::optional<chrono::year_month_day> ProgressionData::DateTime() const { return ParseDate(dateTime_); }

void ProgressionData::SetDateTime(const chrono::year_month_day& today) {
  if (!today.ok()) {
    Log::Warning("[SAVE] Ignored an invalid date for the play-day stamp.");
    return;
  }
  // Any different day adds exactly one, whatever the gap and even if the date went backwards: a
  // stamp of 2024-03-07 set to 2024-03-12 counts one more day, not five. With no readable stamp
  // nothing is counted, but the new date is still stored.
  if (auto stored = ParseDate(dateTime_); stored && *stored != today) {
    amountOfDaysPlayed_ = SaturatingAdd(amountOfDaysPlayed_, 1);
  }
  dateTime_ = FormatDate(today);
}

// ------------------------------------------------------------------------------- setters

void ProgressionData::SetLevelIndex(int32_t value) {
  levelIndex_ = value;
  SetDirty(true);
}

void ProgressionData::SetEliteLevelIndex(int32_t value) {
  eliteLevelIndex_ = value;
  SetDirty(true);
}

void ProgressionData::SetBonusLevelIndex(int32_t value) {
  bonusLevelIndex_ = value;
  SetDirty(true);
}

void ProgressionData::SetBestScore(int32_t value) {
  bestScore_ = value;
  SetDirty(true);
}

// Going from 100 to 70 adds 30 to the spent total and then raises (100, 70). Differences are taken
// in 64 bits because two int32 values can lie further apart than int32 holds. The event comes
// last, so listeners, including the save manager's, see the new amount, updated totals and a dirty
// record.
void ProgressionData::SetCurrency(int32_t value) {
  const int32_t previous = currency_;
  currency_ = value;
  SetDirty(true);
  if (previous < value) {
    totalCurrencyEarned_ = SaturatingAdd(totalCurrencyEarned_, int64_t(value) - previous);
  } else {
    totalCurrencySpent_ = SaturatingAdd(totalCurrencySpent_, int64_t(previous) - value);
  }
  OnSoftCurrencyChanged.Raise(previous, value);
}

void ProgressionData::SetSelectedVehicleID(const std::string& vehicleID) {
  if (vehicleID == selectedVehicleID_ || !IsVehicleOwned(vehicleID)) return;
  // Asked only after the ownership test, so the hook never sees an id the player does not own.
  const auto& check = Services().checkAvailability;
  if (check && !check(vehicleID)) return;
  selectedVehicleID_ = vehicleID;
  SelectedVehicleChanged.Raise(vehicleID);
  SetDirty(true);
}

void ProgressionData::SetFtueCompleted(bool value) {
  ftueCompleted_ = value;
  SetDirty(true);
  OnFTUECompleted.Raise();
}

// ------------------------------------------------------------------------------- vehicles

std::pair<std::string, int32_t>* ProgressionData::FindVehicle(const std::string& vehicleID) {
  // The returned pointer goes into the vector, so it is good only until an entry is added or the
  // list is rebuilt.
  for (auto& entry : vehicleData_) {
    if (entry.first == vehicleID) return &entry;
  }
  return nullptr;
}

const std::pair<std::string, int32_t>* ProgressionData::FindVehicle(const std::string& vehicleID) const {
  for (const auto& entry : vehicleData_) {
    if (entry.first == vehicleID) return &entry;
  }
  return nullptr;
}

bool ProgressionData::IsVehicleOwned(const std::string& vehicleID) const {
  return !vehicleID.empty() && FindVehicle(vehicleID) != nullptr;
}

// Empty and already owned ids change nothing, so an existing upgrade level is never reset. A new
// vehicle goes to the end at level 0, which keeps the first one first.
void ProgressionData::AddOwnedVehicle(const std::string& vehicleID) {
  if (vehicleID.empty() || FindVehicle(vehicleID)) return;
  vehicleData_.emplace_back(vehicleID, 0);
  SetDirty(true);
}

int32_t ProgressionData::GetVehicleUpgrade(const std::string& vehicleID) const {
  if (const auto* entry = vehicleID.empty() ? nullptr : FindVehicle(vehicleID)) return entry->second;
  Log::Warning("[SAVE] Tried to get upgrade level for unowned vehicle ID: {0}",
               vehicleID.empty() ? std::string("(none)") : vehicleID);
  return -1;
}

void ProgressionData::UpgradeVehicle(const std::string& vehicleID) {
  auto* entry = vehicleID.empty() ? nullptr : FindVehicle(vehicleID);
  if (!entry) return;
  // The level stops at the int32 maximum; this method checks no game limit.
  entry->second = SaturatingAdd(entry->second, 1);
  SetDirty(true);
}

// Reads the stored list, not the live one. If that list was empty, a vehicle added since appears
// here only after the next serialisation.
std::string ProgressionData::GetDefaultOwnedVehicleID() const {
  return ownedVehicleIDs_.empty() ? std::string() : ownedVehicleIDs_.front();
}

// ------------------------------------------------------------------------------- defaults, JSON

void ProgressionData::SetDefaults() {
  levelIndex_ = eliteLevelIndex_ = bonusLevelIndex_ = bestScore_ = 0;
  currency_ = totalCurrencyEarned_ = totalCurrencySpent_ = 0;
  // The stored lists are filled first and the live data built from them, the same path a loaded
  // file takes.
  ownedVehicleIDs_ = StartingVehicles();
  vehicleUpgradeIndexes_.assign(ownedVehicleIDs_.size(), 0);
  RebuildVehicleData();
  // A catalogue without a starting vehicle leaves the player with none; nothing indexes the
  // empty list, and the rider falls back to nothing rather than to an arbitrary id.
  if (ownedVehicleIDs_.empty()) {
    Log::Warning(
        "[SAVE] The vehicle catalogue has no vehicle with unlock level 0: the progression "
        "starts with no vehicle.");
  }
  selectedVehicleID_ = GetDefaultOwnedVehicleID();
  // The first day counts as played. With today's date stamped below, a SetDateTime on the same day
  // adds nothing.
  amountOfDaysPlayed_ = 1;
  dateTime_ = FormatDate(Today());
  ftueCompleted_ = false;
}

// These keys are the saved format and must match those in ReadFields. The vehicle lists are
// written as they stand, so OnBeforeSerialize has to have refreshed them.
void ProgressionData::WriteFields(nlohmann::ordered_json& out) const {
  out["levelIndex"] = levelIndex_;
  out["eliteLevelIndex"] = eliteLevelIndex_;
  out["bonusLevelIndex"] = bonusLevelIndex_;
  out["bestScore"] = bestScore_;
  out["currency"] = currency_;
  out["totalCurrencyEarned"] = totalCurrencyEarned_;
  out["totalCurrencySpent"] = totalCurrencySpent_;
  out["selectedVehicleID"] = selectedVehicleID_;
  out["ownedVehicleIDs"] = ownedVehicleIDs_;
  out["vehicleUpgradeIndexes"] = vehicleUpgradeIndexes_;
  out["ftueCompleted"] = ftueCompleted_;
  out["dateTime"] = dateTime_;
  out["amountOfDaysPlayed"] = amountOfDaysPlayed_;
}

void ProgressionData::ReadFields(const JsonReader& in) {
  in.Read("levelIndex", levelIndex_);
  in.Read("eliteLevelIndex", eliteLevelIndex_);
  in.Read("bonusLevelIndex", bonusLevelIndex_);
  in.Read("bestScore", bestScore_);
  in.Read("currency", currency_);
  in.Read("totalCurrencyEarned", totalCurrencyEarned_);
  in.Read("totalCurrencySpent", totalCurrencySpent_);
  in.Read("selectedVehicleID", selectedVehicleID_);
  // The levels pair up with the vehicle list they were saved with; without it they mean nothing.
  const bool ids = in.Read("ownedVehicleIDs", ownedVehicleIDs_);
  // Read into a temporary so that levels without their ids cannot replace the ones already paired
  // with the current list.
  std::vector<int32_t> levels;
  if (in.Read("vehicleUpgradeIndexes", levels)) {
    if (ids) {
      vehicleUpgradeIndexes_ = std::move(levels);
    } else {
      Log::Warning(
          "[SAVE] Field \"vehicleUpgradeIndexes\" of record \"{0}\" is ignored: it pairs with no "
          "usable \"ownedVehicleIDs\".",
          name);
    }
  }
  in.Read("ftueCompleted", ftueCompleted_);
  in.Read("dateTime", dateTime_);
  in.Read("amountOfDaysPlayed", amountOfDaysPlayed_);
}

// Both lists are filled in one pass, so the same index in each refers to the same vehicle.
void ProgressionData::OnBeforeSerialize() {
  ownedVehicleIDs_.clear();
  vehicleUpgradeIndexes_.clear();
  for (const auto& [id, level] : vehicleData_) {
    ownedVehicleIDs_.push_back(id);
    vehicleUpgradeIndexes_.push_back(level);
  }
}

void ProgressionData::OnAfterDeserialize() { RebuildVehicleData(); }

// Keeps catalogue order, so the first match becomes the default and selected vehicle of a new
// record.
std::vector<std::string> ProgressionData::StartingVehicles() {
  std::vector<std::string> out;
  if (const auto& catalog = Services().catalogVehicles) {
    for (const auto& vehicle : catalog())
      if (vehicle.levelUnlock == 0 && !vehicle.id.empty()) out.push_back(vehicle.id);
  }
  return out;
}

void ProgressionData::RebuildVehicleData() {
  // Ids without a level are still owned (at level 0): losing a bought vehicle is worse than
  // losing an upgrade. Levels without an id are ignored.
  if (ownedVehicleIDs_.size() != vehicleUpgradeIndexes_.size()) {
    Log::Warning(
        "[SAVE] Record \"{0}\" holds {1} owned vehicles but {2} upgrade levels; vehicles "
        "without a level are kept at level 0, levels without a vehicle are ignored.",
        name, ownedVehicleIDs_.size(), vehicleUpgradeIndexes_.size());
  }
  vehicleData_.clear();
  // Linear in the list: a repeated id is found through the index, not by a walk.
  std::unordered_map<std::string_view, size_t> position;
  // The map's keys are views into ownedVehicleIDs_, so that list must not change while the map is
  // in use.
  position.reserve(ownedVehicleIDs_.size());
  for (size_t i = 0; i < ownedVehicleIDs_.size(); ++i) {
    const std::string& id = ownedVehicleIDs_[i];
    if (id.empty()) continue;
    const int32_t level = i < vehicleUpgradeIndexes_.size() ? vehicleUpgradeIndexes_[i] : 0;
    // The size before appending is the index a new id will get. Example: ids a, b, a with levels
    // 1, 2, 5 give a at 5, then b at 2, because the second a only overwrites the level at index 0.
    auto [it, added] = position.try_emplace(id, vehicleData_.size());
    if (added)
      vehicleData_.emplace_back(id, level);
    else
      vehicleData_[it->second].second = level;
  }
}

}  // namespace game
