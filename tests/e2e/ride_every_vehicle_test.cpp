// Every catalogue vehicle, set up from the shipped content at its first and its last upgrade
// level, ridden headless at full throttle: it shifts up through every gear without hunting and
// settles at the top speed its catalogue entry gives for that level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "game/core/config/balance_parse.h"
#include "game/core/config/register_config_types.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/config/zanthar.h"
#include "game/race/vehicle_physics.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

class RideEveryVehicle : public testing_support::EngineFixture {
 protected:
};

// The tally of one ride, built by comparing the gear index before and after each frame. If the
// time runs out, settled stays false while settledKmh still gets the final speed, so the failure
// message can show it.
struct Ride {
  int upshifts = 0;
  int downshifts = 0;
  int topGear = 0;
  float settledKmh = 0.f;
  bool settled = false;
  float seconds = 0.f;
};

TEST_F(RideEveryVehicle, ShiftsThroughItsGearsAndSettlesAtItsCatalogueTopSpeed) {
  StartEngine();
  RegisterConfigTypes();
  auto garage = LoadAsset<GarageConfig>("config/garage");
  auto balance = LoadAsset<Zanthar>("baseline");
  ASSERT_TRUE(garage && balance);
  BalanceRecords records = ParseBalance(*balance);
  VehicleDatabase db = VehicleDatabaseBuilder::Build(balance->garage_export, garage->VehicleItems(),
                                                     ParseUpgrades(*balance), garage->GarageScenarioPivotScale());
  ASSERT_GE(db.vehicles().size(), 9u);
  const float floorKmh = float(records.actionPhase.initialSpeed);

  const float dt = 1.f / 60.f;
  for (const auto& entry : db.vehicles()) {
    const VehicleInfo& info = entry.second;
    const auto& torques = info.Torques();
    const auto& speeds = info.TopSpeedPerUpgrade();
    // An empty list would make size() - 1 below wrap round to a huge index. The same level also
    // indexes speeds, so both lists must run in step.
    ASSERT_FALSE(torques.empty());
    for (size_t level : {size_t(0), torques.size() - 1}) {
      SCOPED_TRACE(info.Id() + " at upgrade level " + std::to_string(level));
      auto* rig = engine::GameObject::Create("Rig " + info.Id());
      auto* bike = rig->AddComponent<VehiclePhysics>();
      Step();  // its first frame
      VehiclePhysics::Apply(&info.physicsData, bike, torques[level], floorKmh);
      bike->EnableVehicle(true);
      bike->throttleInput = true;

      Ride ride;
      // Read after the set-up, so the gear the bike starts in does not count as a shift.
      int gear = bike->GearIndex();
      // Starts at -1 so a bike standing at 0 km/h differs by 1 at the first check and cannot pass
      // as settled there.
      float lastSecondKmh = -1.f;
      for (int frame = 1; frame <= 200 * 60; ++frame) {
        Step(1, dt);
        if (bike->GearIndex() > gear) ++ride.upshifts;
        if (bike->GearIndex() < gear) ++ride.downshifts;
        gear = bike->GearIndex();
        ride.topGear = std::max(ride.topGear, gear);
        // Speeds are compared a full second apart. Between single frames the same 0.002 km/h limit
        // would be 60 times looser and could take slow acceleration for top speed.
        if (frame % 60 == 0) {
          if (std::fabs(bike->SpeedKmh() - lastSecondKmh) < 0.002f) {
            ride.settled = true;
            ride.seconds = float(frame) * dt;
            break;
          }
          lastSecondKmh = bike->SpeedKmh();
        }
      }
      ride.settledKmh = bike->SpeedKmh();
      const int gears = int(info.physicsData.gearRatios.size());
      EXPECT_TRUE(ride.settled) << "still changing speed after 200 s: " << ride.settledKmh << " km/h";
      EXPECT_EQ(ride.topGear, gears - 1);
      // A jump over two gears counts as one up-shift. With six gears the last index is 5, so
      // exactly 5 up-shifts and no down-shift mean the ride began in gear 0 and skipped none.
      EXPECT_EQ(ride.upshifts, gears - 1) << "one up-shift per gear";
      EXPECT_EQ(ride.downshifts, 0) << "the box hunts under full throttle";
      EXPECT_NEAR(ride.settledKmh, speeds[level], 0.5f) << "catalogue top speed " << speeds[level];
      EXPECT_EQ(bike->Rpm(), info.physicsData.maxRPM) << "top speed is on the rev limiter";
      // The rig goes before the next one is made, so the rides do not share the world.
      engine::World::Destroy(rig);
      Step();
    }
  }
}

}  // namespace
