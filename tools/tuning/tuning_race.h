#pragma once
// Headless measuring races for tuning: the real main scene, a career level, a scripted rider.
//
// The engine must be started (engine::App::Startup, headless) before any of this is called, with
// a data folder whose preferences fix the balance variant (kBaselinePrefsJson in prefs.json):
// otherwise the A/B test draws one. The tool and the tests start a fresh engine for each level,
// so a level's races do not depend on the ones before (the traffic pools' order, for one).
// BootMainScene loads the boot scene and steps until the race manager of the main scene is up.
// RideCareerLevel then plays one career level as the career does (tutorial done, the level's
// index in the progression, the level's bike selected), with the road's and the traffic's random
// sources and the race's own draws (RaceServices::randomRange, while the race runs) seeded, ridden by an Autopilot of
// the given skill until the mode is won or lost; after a crash it waits a second, as the race HUD's fade does, and
// rides on. All frames have the fixed step `dt`.
//
// What a race measures (TuningRaceResult): the outcome, the objective's value, the crashes, the
// overtakes (the rider's own count), near misses (cars passed with less than kNearMissGap metres
// between the bike's box and theirs, counted when the bike's rear passes the car's front), the
// cars each lane placed while the race ran (a car seen in a lane that was not there the frame
// before) and the cars each lane was expected to place over the same road (the lane's density
// times the road it generated, summed frame by frame).
//
// MeasureBike runs a bike's own physics alone on a flat road, full throttle from standstill with
// the upgrade-0 torque: the time to 100 km/h (-1 when never reached in 60 s) and the top speed
// (the speed after 60 s).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/autopilot/autopilot.h"

namespace game {

struct LevelData;

struct TuningRaceResult {
  std::string levelID;
  std::string objective;
  int objectiveAmount = 0;
  std::string vehicleID;
  bool finished = false;  // the mode reported a win or a loss
  bool won = false;
  int objectiveValue = 0;  // the mode's CurrentValue at the end (its best for combos)
  float raceSeconds = 0.f;
  float distance = 0.f;
  int crashes = 0;
  int overtakes = 0;
  int nearMisses = 0;
  std::vector<int> laneCars;
  std::vector<float> laneExpected;
};

struct TuningBikeResult {
  std::string vehicleID;
  float secondsTo100 = -1.f;
  float topSpeedKmh = 0.f;
};

constexpr float kNearMissGap = 0.3f;
// prefs.json for a data folder that rides the base balance data.
// With the answers of a player who has been through the age gate and the consent dialog.
constexpr const char* kBaselinePrefsJson =
    R"({"KT1_0testABVariant": "baseline", "KT1_0CMP_RESPONSE_KEY": "AcceptAll", "KT1_0COPPA_ACCEPTED": 1})";

// True once the main scene's race manager is up.
bool BootMainScene(float dt = 1.f / 60.f);
// The career levels of the balance data in use.
const std::vector<LevelData>& CareerLevels();
// The newest enabled bike a player can have at a career level (0-based): the last in catalogue
// order whose levelUnlock is at most the index.
std::string BikeForLevel(int careerIndex);
TuningRaceResult RideCareerLevel(int careerIndex, Autopilot::Skill skill, uint32_t seed, float dt = 1.f / 60.f,
                                 float maxSeconds = 400.f);
TuningBikeResult MeasureBike(const std::string& vehicleID, float dt = 1.f / 60.f);

}  // namespace game
