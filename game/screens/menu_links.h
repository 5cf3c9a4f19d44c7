#pragma once
// What the menus share: opening the garage by its catalogue name, showing and hiding objects,
// and the generation counter that keeps a slow load from painting over a newer choice.
//
// OpenGarageByName: the garage is opened through the catalogue entry "UIGarage" (a screen that
// is opened with the id of the vehicle to show). While no registered class of that name is in
// the catalogue the switch fails with "[UI] The switch to UIGarage fails: that screen is not
// built yet". A garage already placed under the navigator (loaded by class) is reused, so one
// instance serves both ways in.
//
// LoadGeneration: each late load takes a ticket (Next) before it starts and applies its result
// only while that ticket is still Current; a newer load, an exit or a re-entry bumps the counter.
#include <cstdint>
#include <string>

#include "engine/core/object.h"

namespace game {

// False when the garage is not built (nothing opens).
bool OpenGarageByName(const std::string& vehicleId);

void SetActiveIfChanged(engine::GameObject* go, bool on);

class LoadGeneration {
 public:
  uint64_t Next() { return ++value_; }
  void Invalidate() { ++value_; }
  bool IsCurrent(uint64_t ticket) const { return ticket == value_; }

 private:
  uint64_t value_ = 0;
};

}  // namespace game
