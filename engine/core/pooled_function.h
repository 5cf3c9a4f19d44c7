#pragma once
// PooledFunction<R(Args...)>: a copyable callable holder like std::function whose storage never
// comes from the heap once warm: a callable of up to 48 bytes is kept inside the holder, a larger
// one in a FramePool block. The tween callbacks and setters that every race makes again (a
// pulse on each overtake, a score pop-up) cost no allocation that way.
//
// Empty when default-made or made from nullptr; calling an empty one throws std::bad_function_call.
// Takes any copyable callable that std::function would take (a std::function too). Main-thread
// use as for the callables it holds; the pool itself is thread-safe.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/frame_pool.h"

namespace engine {

template <class Sig>
class PooledFunction;

template <class R, class... Args>
class PooledFunction<R(Args...)> {
  static constexpr std::size_t kInline = 48;

  struct Ops {
    R (*invoke)(void* target, Args&&... args);
    void (*copy)(const PooledFunction& from, PooledFunction& to);
    void (*move)(PooledFunction& from, PooledFunction& to) noexcept;  // leaves `from` empty
    void (*destroy)(PooledFunction& self) noexcept;
  };

  template <class F>
  static constexpr bool kFitsInline =
      sizeof(F) <= kInline && alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;

  template <class F>
  static F* Target(const PooledFunction& f) {
    if constexpr (kFitsInline<F>)
      return std::launder(reinterpret_cast<F*>(const_cast<unsigned char*>(f.inline_)));
    else
      return static_cast<F*>(f.heap_);
  }

  template <class F>
  static const Ops* OpsFor() {
    static constexpr Ops ops = {
        [](void* target, Args&&... args) -> R {
          return std::invoke(*static_cast<F*>(target), std::forward<Args>(args)...);
        },
        [](const PooledFunction& from, PooledFunction& to) { to.template Emplace<F>(*Target<F>(from)); },
        [](PooledFunction& from, PooledFunction& to) noexcept {
          if constexpr (kFitsInline<F>) {
            ::new (static_cast<void*>(to.inline_)) F(std::move(*Target<F>(from)));
            Target<F>(from)->~F();
          } else {
            to.heap_ = from.heap_;
            from.heap_ = nullptr;
          }
          to.ops_ = from.ops_;
          from.ops_ = nullptr;
        },
        [](PooledFunction& self) noexcept {
          F* f = Target<F>(self);
          f->~F();
          if constexpr (!kFitsInline<F>) FramePool::Free(f, sizeof(F));
          self.ops_ = nullptr;
        },
    };
    return &ops;
  }

  template <class F, class... A>
  void Emplace(A&&... a) {
    if constexpr (kFitsInline<F>) {
      ::new (static_cast<void*>(inline_)) F(std::forward<A>(a)...);
    } else {
      void* block = FramePool::Allocate(sizeof(F));
      try {
        heap_ = ::new (block) F(std::forward<A>(a)...);
      } catch (...) {
        FramePool::Free(block, sizeof(F));
        throw;
      }
    }
    ops_ = OpsFor<F>();
  }

  template <class F>
  static bool IsEmptyCallable(const std::decay_t<F>& f) {
    if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F>)
      return f == nullptr;
    else if constexpr (std::is_same_v<F, std::function<R(Args...)>>)
      return !f;
    else
      return false;
  }

 public:
  PooledFunction() noexcept = default;
  PooledFunction(std::nullptr_t) noexcept {}  // NOLINT: an empty callback reads as nullptr
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, PooledFunction> && std::is_copy_constructible_v<D> &&
                                     std::is_invocable_r_v<R, D&, Args...>>>
  PooledFunction(F&& f) {  // NOLINT: converts from any callable, as std::function does
    if (IsEmptyCallable<D>(f)) return;
    Emplace<D>(std::forward<F>(f));
  }
  PooledFunction(const PooledFunction& o) {
    if (o.ops_) o.ops_->copy(o, *this);
  }
  PooledFunction(PooledFunction&& o) noexcept {
    if (o.ops_) o.ops_->move(o, *this);
  }
  PooledFunction& operator=(const PooledFunction& o) {
    if (this != &o) {
      PooledFunction copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  PooledFunction& operator=(PooledFunction&& o) noexcept {
    if (this != &o) {
      Reset();
      if (o.ops_) o.ops_->move(o, *this);
    }
    return *this;
  }
  PooledFunction& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  ~PooledFunction() { Reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }

  R operator()(Args... args) const {
    if (!ops_) throw std::bad_function_call();
    void* target = heap_ ? heap_ : const_cast<unsigned char*>(inline_);
    return ops_->invoke(target, std::forward<Args>(args)...);
  }

 private:
  void Reset() noexcept {
    if (ops_) ops_->destroy(*this);
    heap_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char inline_[kInline];
  void* heap_ = nullptr;  // the pooled block, for a callable too big to keep inline
  const Ops* ops_ = nullptr;
};

}  // namespace engine
