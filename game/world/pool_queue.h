#pragma once
// A first-in first-out queue over one buffer, for pools: once it has held its most items it
// never allocates again. Items are taken from the front and returned at the back.
#include <cstddef>
#include <vector>

namespace game {

template <class T>
class PoolQueue {
 public:
  void Reserve(size_t n) {
    if (n > buffer_.size()) Grow(n);
  }
  size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  void Enqueue(T item) {
    if (count_ == buffer_.size()) Grow(buffer_.empty() ? 4 : buffer_.size() * 2);
    buffer_[(head_ + count_) % buffer_.size()] = item;
    ++count_;
  }
  // The front item; the queue must not be empty.
  T Dequeue() {
    T item = buffer_[head_];
    buffer_[head_] = T{};
    head_ = (head_ + 1) % buffer_.size();
    --count_;
    return item;
  }
  T& At(size_t i) { return buffer_[(head_ + i) % buffer_.size()]; }
  void Clear() {
    for (auto& b : buffer_) b = T{};
    head_ = count_ = 0;
  }

 private:
  void Grow(size_t n) {
    std::vector<T> next(n);
    for (size_t i = 0; i < count_; ++i) next[i] = buffer_[(head_ + i) % buffer_.size()];
    buffer_ = std::move(next);
    head_ = 0;
  }
  std::vector<T> buffer_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace game
