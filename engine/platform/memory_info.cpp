/*
 * Multiplies the resident page count, the second number in /proc/self/statm, by the page size,
 * giving 0 if either cannot be obtained.
 */
#include "engine/platform/memory_info.h"

#include <unistd.h>

#include <cstdio>

namespace engine {

uint64_t TotalReservedMemoryBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  if (read != 2 || page <= 0) return 0;
  return uint64_t(resident) * uint64_t(page);
}

}  // namespace engine
