// lanesplit_tuning: plays every career level headless with the careful and the poor scripted
// rider and prints one table row per level (docs/balance-data.md keeps the table).
//
//   lanesplit_tuning [--content DIR] [--seed N] [--levels FIRST-LAST] [--dt SECONDS]
//
// Levels are 1-based career numbers (career_01 is 1). Columns: the objective, the level's bike
// with its time to 100 km/h and top speed, each rider's outcome (W won, L lost, ? neither within
// the time limit) with the objective's value, the race time, crashes, overtakes and near misses,
// and the cars each lane placed in the careful race against the count its density asked for.
// TUNING_DEBUG=1 in the environment prints the rider every second and the traffic at each crash.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "game/core/config/balance_records.h"
#include "game/register_types.h"
#include "tools/tuning/tuning_race.h"

namespace {

std::string Outcome(const game::TuningRaceResult& r) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s %3d/%-3d %4.0fs c%-2d o%-3d n%-3d", r.finished ? (r.won ? "W" : "L") : "?",
                r.objectiveValue, r.objectiveAmount, r.raceSeconds, r.crashes, r.overtakes, r.nearMisses);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string contentDir = LANESPLIT_CONTENT_DIR;
  uint32_t seed = 1;
  int first = 1, last = 1000;
  float dt = 1.f / 60.f;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--content")
      contentDir = next();
    else if (a == "--seed")
      seed = uint32_t(std::strtoul(next().c_str(), nullptr, 10));
    else if (a == "--dt")
      dt = std::strtof(next().c_str(), nullptr);
    else if (a == "--levels") {
      std::string v = next();
      auto dash = v.find('-');
      first = std::atoi(v.substr(0, dash).c_str());
      last = dash == std::string::npos ? first : std::atoi(v.substr(dash + 1).c_str());
    } else {
      std::printf("usage: lanesplit_tuning [--content DIR] [--seed N] [--levels FIRST-LAST] [--dt SECONDS]\n");
      return 2;
    }
  }

  engine::Log::SetStdoutLevel(engine::LogLevel::Error);
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path() / ("lanesplit-tuning-" + std::to_string(rd()));
  // A fresh engine (and data folder) for each level, as the balance tests have.
  int run = 0;
  auto start = [&] {
    auto dataDir = base / std::to_string(run++);
    std::filesystem::create_directories(dataDir);
    // Never reach out: the connectivity probe goes to a closed local port.
    std::ofstream(dataDir / "settings.json") << R"({"probe.urls": ["http://127.0.0.1:9/", "http://127.0.0.1:9/", )"
                                                R"("http://127.0.0.1:9/", "http://127.0.0.1:9/"]})";
    std::ofstream(dataDir / "prefs.json") << game::kBaselinePrefsJson;
    engine::AppOptions o;
    o.headless = true;
    o.dataDir = dataDir.string();
    o.contentDir = contentDir;
    engine::App::Startup(o, game::RegisterGameTypes);
    return game::BootMainScene(dt);
  };

  int rc = 0;
  if (!start()) {
    std::printf("tuning: the main scene did not come up\n");
    rc = 1;
  } else {
    std::map<std::string, game::TuningBikeResult> bikes;
    const int levels = int(game::CareerLevels().size());
    std::printf("%-10s %-15s %-9s %5s %4s | %-32s | %-32s | %s\n", "level", "objective", "bike", "0-100", "top",
                "careful: value time crash ovt near", "poor: value time crash ovt near", "cars per lane (expected)");
    int careful = 0, poorLost = 0, fromFifth = 0;
    for (int i = std::max(1, first) - 1; i < std::min(last, levels); ++i) {
      if (run > 1 || i != std::max(1, first) - 1) {
        engine::App::Shutdown();
        if (!start()) {
          std::printf("tuning: the main scene did not come up\n");
          rc = 1;
          break;
        }
      }
      auto c = game::RideCareerLevel(i, game::Autopilot::Skill::Careful, seed, dt);
      auto p = game::RideCareerLevel(i, game::Autopilot::Skill::Poor, seed, dt);
      if (!bikes.count(c.vehicleID)) bikes[c.vehicleID] = game::MeasureBike(c.vehicleID, dt);
      const auto& b = bikes[c.vehicleID];
      std::string lanes;
      for (size_t k = 0; k < c.laneCars.size(); ++k) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%d(%.0f)", k ? " " : "", c.laneCars[k], c.laneExpected[k]);
        lanes += buf;
      }
      const auto& l = game::CareerLevels()[size_t(i)];
      std::printf("%-10s %-11s%4d %-9s %5.2f %4.0f | %s | %s | %s\n", l.levelID.c_str(), l.levelObjective.c_str(),
                  l.objectiveAmount, c.vehicleID.c_str(), b.secondsTo100, b.topSpeedKmh, Outcome(c).c_str(),
                  Outcome(p).c_str(), lanes.c_str());
      std::fflush(stdout);
      careful += c.won;
      if (i >= 4) {
        ++fromFifth;
        poorLost += !p.won;
      }
    }
    std::printf("careful won %d; from the fifth level on the poor rider lost %d of %d\n", careful, poorLost, fromFifth);
  }
  engine::App::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
