#pragma once
// The pool that coroutine frames and task states come from.
//
// A routine or a task that runs every race (a crash's blink, the HUD's crash reaction, a
// reset) would otherwise cost heap allocations each time it starts: its coroutine frame and
// its shared state. FramePool hands out blocks in size classes of 64 bytes up to 4 KB and
// keeps every freed block for the next request of its class (an empty class takes a slab of
// blocks from the heap at once), so once each kind of routine has run once, starting it again
// allocates nothing. Blocks are never given back to the heap
// (they stay reachable from the pool, so leak checkers do not report them); a request above
// 4 KB goes to the heap as usual. Thread-safe (one mutex): frames may be made off the main
// thread. PoolAllocator<T> is the standard allocator over the pool (for allocate_shared).
#include <cstddef>
#include <new>

namespace engine {

class FramePool {
 public:
  static void* Allocate(std::size_t bytes);
  // `bytes` is the size given to Allocate.
  static void Free(void* p, std::size_t bytes) noexcept;
  // Slabs taken from the heap so far (for tests: a steady state takes none).
  static long long HeapBlocks();
};

template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t n) { return static_cast<T*>(FramePool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FramePool::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace engine
