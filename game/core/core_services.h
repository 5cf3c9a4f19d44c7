#pragma once
// Connects the records of subsystem 1 to each other through their hooks: the progression record
// learns the vehicle catalogue from the configuration, and the catalogue reads ownership from
// the progression record held by the save manager. The hooks look the single instances up when
// they are called, so the order in which the objects start does not matter.

namespace game {

void ConnectCoreServices();

}  // namespace game
