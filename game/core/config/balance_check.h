#pragma once
// The consistency check of a loaded configuration: the ids that tie the balance data, the
// vehicle catalogue, the environments and the boosters together.
//
// Every problem is one line of text; an empty list means the configuration hangs together.
// GameConfig::Init logs each problem as a warning (the game still runs: a level with an unknown
// difficulty falls back to the first one, and so on), and the content tests require that every
// shipped variant has none. What is checked:
//   - no list is empty: career, elite, league and bonus levels, difficulties, garage rows,
//     catalogue, environments, boosters;
//   - every level: an id, a known objective that fits its category, a difficulty in the map,
//     environments that exist (a leading "all" needs a pool after it), every time of day of its
//     difficulty present in each of its environments, a positive length and time limit where the
//     mode needs them, at least two checkpoints for a checkpoint level;
//   - every difficulty: one or two traffic densities, none negative, a speed range in order, a
//     traffic cell that reads as "true" or "false";
//   - vehicles: some enabled vehicle unlocks at level 0, every garage row has a garage item and
//     the other way round, no id repeats, every booster id selects a booster (and has visuals
//     when the visual data is given), every vehicle has upgrade tables of one length, and one
//     engine speed per engine sound;
//   - a bonus level for every career level when bonus levels are on, with coins on the road;
//   - environment unlocks name environments and times of day that exist, in rising level order;
//   - the league's and the economy's distance amounts are not 0 (and the league scores at least
//     a point per metre); category unlock levels are career levels.
#include <string>
#include <vector>

#include "game/core/config/balance_parse.h"

namespace game {

class Zanthar;
class EnvironmentConfig;
class BoostersConfig;
class BoosterVisualConsultant;
class GarageConfig;
class VehicleDatabase;

struct ConfigurationView {
  const Zanthar* data = nullptr;
  const BalanceRecords* records = nullptr;
  const std::vector<Upgrade>* upgrades = nullptr;
  const VehicleDatabase* vehicles = nullptr;
  const GarageConfig* garage = nullptr;
  const EnvironmentConfig* environments = nullptr;
  const BoostersConfig* boosters = nullptr;
  const BoosterVisualConsultant* boosterVisuals = nullptr;  // optional
};

std::vector<std::string> CheckConfiguration(const ConfigurationView& view);

}  // namespace game
