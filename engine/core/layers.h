#pragma once
// Layers: 32 named slots an object belongs to one of. Cameras cull by layer masks and ray casts
// filter by them. Slot 0 is "Default"; the game names its own slots at start-up.
#include <cstdint>
#include <string>

namespace engine {

class Layers {
 public:
  // -1 when no slot has that name.
  static int NameToLayer(const std::string& name);
  static std::string LayerToName(int layer);
  static void SetName(int layer, const std::string& name);
  // A mask of the named layers; unknown names are ignored.
  static uint32_t GetMask(std::initializer_list<const char*> names);
};

}  // namespace engine
