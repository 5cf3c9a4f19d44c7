#pragma once
// Registers the race manager, the player rig and the race markers (the race manager, the rider,
// the distance triggers, the category switches of road pieces) for loading from scene and
// template files, and hands the rider's vehicle check to the progression record.

namespace game {

void RegisterRigTypes();

}  // namespace game
