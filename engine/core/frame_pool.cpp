#include "engine/core/frame_pool.h"

#include <mutex>

namespace engine {

namespace {
constexpr std::size_t kGrain = 64, kClasses = 64;  // 64 bytes .. 4 KB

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
    if (FreeBlock* b = p.free[c]) {
      p.free[c] = b->next;
      return b;
    }
    ++p.heapBlocks;
  }
  return ::operator new((c + 1) * kGrain);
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
