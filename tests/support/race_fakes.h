#pragma once
// Stand-ins for the race manager's and the rider's events (game_mode.h), raised by hand.
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "game/race/game_mode.h"

namespace testing_support {

using namespace game;

struct FakeRace : RaceEvents {
  engine::Event<> gameReset, playerResurrect;
  engine::Event<bool> statusChange;
  engine::Event<>& GameReset() override { return gameReset; }
  engine::Event<>& PlayerResurrect() override { return playerResurrect; }
  engine::Event<bool>& GameplayStatusChange() override { return statusChange; }
};

// At `position`; its booster event exists once a test makes `booster`.
struct FakeRider : RiderEvents {
  engine::Event<> left, right, checkpoint, crash;
  std::unique_ptr<engine::Event<>> booster;
  glm::vec3 position{0.f};
  engine::Event<>& OvertakeLeft() override { return left; }
  engine::Event<>& OvertakeRight() override { return right; }
  engine::Event<>& OnCheckpointReached() override { return checkpoint; }
  engine::Event<>& VehicleCrash() override { return crash; }
  glm::vec3 Position() const override { return position; }
  engine::Event<>* BoosterOnActivate() override { return booster.get(); }
};

}  // namespace testing_support
