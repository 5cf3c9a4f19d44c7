#pragma once
// The process's operator new and delete, counting every allocation: for the programs that show
// that something takes nothing from the heap (the steady-state tests and race_bench).
//
// Include this header in exactly one source file of such a program: it defines the replacement
// operators. `allocations` counts every block asked for, on every thread; `onAllocate`, when
// set, is called after each count (a stack trace, say) and must not allocate itself.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counting_new {
inline std::atomic<long long> allocations{0};
inline void (*onAllocate)() = nullptr;
inline void Count() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void (*hook)() = onAllocate) hook();
}
}  // namespace counting_new

// Kept out of line, as the library's own are: inlined into a caller, GCC pairs the malloc or free
// inside with the caller's new or delete and reports a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
  counting_new::Count();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  counting_new::Count();
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
  counting_new::Count();
  std::size_t align = std::max(std::size_t(a), sizeof(void*));
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
