#pragma once
// A fixed-capacity, lock-free queue for exactly one producer thread and one consumer thread.
// Push and Pop never block and never allocate; Push fails when the queue is full.
#include <array>
#include <atomic>
#include <cstddef>

namespace engine {

template <class T, size_t Capacity>
class SpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

 public:
  bool Push(const T& value) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= Capacity) return false;
    items_[tail & (Capacity - 1)] = value;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool Pop(T& out) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = items_[head & (Capacity - 1)];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  size_t SizeApprox() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }
  void Clear() {
    head_.store(0);
    tail_.store(0);
  }

 private:
  std::array<T, Capacity> items_{};
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace engine
