#pragma once
// What the process holds of the machine's memory.
#include <cstdint>

namespace engine {

// The bytes of memory the process has taken from the system and holds now (its resident set,
// read from /proc/self/statm), or 0 where the system does not tell.
uint64_t TotalReservedMemoryBytes();

}  // namespace engine
