#include "engine/core/frame_pool.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {
constexpr std::size_t kGrain = 64, kClasses = 64;  // 64 bytes .. 4 KB
// An empty class takes a slab of blocks at once (at least four, else as many as fill 16 KB): a
// burst of routines or tweens larger than any before then finds its blocks already there.
// Under AddressSanitizer every block is its own allocation, so an overrun of one is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSlabBytes = 0, kMinSlabBlocks = 1;
#else
constexpr std::size_t kSlabBytes = 16 * 1024, kMinSlabBlocks = 4;
#endif

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  long long heapBlocks = 0;
};

Pool& P() {
  static Pool* p = new Pool();  // never destroyed: frames may be freed during shutdown
  return *p;
}

// The class of a request, or kClasses when it is too big for the pool.
std::size_t ClassOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
}  // namespace

void* FramePool::Allocate(std::size_t bytes) {
  std::size_t c = ClassOf(bytes);
  if (c >= kClasses) return ::operator new(bytes);
  Pool& p = P();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.free[c]) {
      const std::size_t size = (c + 1) * kGrain;
      const std::size_t count = std::max(kMinSlabBlocks, kSlabBytes / size);
      auto* slab = static_cast<unsigned char*>(::operator new(size* count));
      ++p.heapBlocks;
      for (std::size_t i = count; i-- > 0;) {
        auto* b = reinterpret_cast<FreeBlock*>(slab + i * size);
        b->next = p.free[c];
        p.free[c] = b;
      }
    }
    FreeBlock* b = p.free[c];
    p.free[c] = b->next;
    return b;
  }
}

void FramePool::Free(void* ptr, std::size_t bytes) noexcept {
  if (!ptr) return;
  std::size_t c = ClassOf(bytes);
  if (c >= kClasses) {
    ::operator delete(ptr);
    return;
  }
  Pool& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = p.free[c];
  p.free[c] = b;
}

long long FramePool::HeapBlocks() {
  Pool& p = P();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.heapBlocks;
}

}  // namespace engine
