// One libFuzzer target: every input goes through one entry function of entry_points.h
// (LANESPLIT_FUZZ_ENTRY, set by the build for each target).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "fuzz/entry_points.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Start();
  // Millions of inputs, each logging why it is refused.
  engine::Log::SetStdout(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LANESPLIT_FUZZ_ENTRY(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
