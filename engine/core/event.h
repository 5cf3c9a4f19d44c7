#pragma once
// Multicast events.
//
// An Event<Args...> is raised by its owner after the change it reports. Subscribers are called
// in subscription order; the same handler may subscribe twice and is then called twice. The
// list is snapshotted before each raise: a handler added during a raise is first called on the
// next raise, and one removed during a raise is still called in that raise (as a multicast
// delegate would).
//
// Subscribe returns a Subscription token that unsubscribes when it is destroyed or Reset. The
// token may outlive the event (it then does nothing). Subscribers own their tokens, so an
// object that is destroyed or re-entered never keeps a stale handler.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct EventCoreBase {
  virtual ~EventCoreBase() = default;
  virtual void Remove(int id) = 0;
};
}  // namespace detail

class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::EventCoreBase> core, int id) : core_(std::move(core)), id_(id) {}
  ~Subscription() { Reset(); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& o) noexcept : core_(std::move(o.core_)), id_(o.id_) { o.id_ = 0; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      core_ = std::move(o.core_);
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  void Reset() {
    if (id_ != 0) {
      if (auto c = core_.lock()) c->Remove(id_);
    }
    core_.reset();
    id_ = 0;
  }
  bool Active() const { return id_ != 0 && !core_.expired(); }

 private:
  std::weak_ptr<detail::EventCoreBase> core_;
  int id_ = 0;
};

// A bag of subscriptions released together.
class SubscriptionSet {
 public:
  void Add(Subscription s) { subs_.push_back(std::move(s)); }
  SubscriptionSet& operator+=(Subscription s) {
    Add(std::move(s));
    return *this;
  }
  void Clear() { subs_.clear(); }
  size_t Size() const { return subs_.size(); }

 private:
  std::vector<Subscription> subs_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Subscription Subscribe(Handler h) {
    int id = ++core_->nextId;
    core_->handlers.push_back({id, std::make_shared<Handler>(std::move(h))});
    return Subscription(core_, id);
  }

  void Raise(Args... args) const {
    if (core_->handlers.empty()) return;
    auto& snapshot = core_->AcquireSnapshot();
    for (auto& h : snapshot) (*h)(args...);
    core_->ReleaseSnapshot();
  }
  void operator()(Args... args) const { Raise(args...); }

  bool HasSubscribers() const { return !core_->handlers.empty(); }
  size_t SubscriberCount() const { return core_->handlers.size(); }
  void Clear() { core_->handlers.clear(); }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Handler> fn;
  };
  struct Core : detail::EventCoreBase {
    std::vector<Entry> handlers;
    // Snapshot buffers reused between raises (one per nesting depth), so raising an event in
    // steady state does not allocate.
    std::vector<std::vector<std::shared_ptr<Handler>>> snapshots;
    size_t depth = 0;
    int nextId = 0;
    void Remove(int id) override {
      for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (it->id == id) {
          handlers.erase(it);
          return;
        }
      }
    }
    std::vector<std::shared_ptr<Handler>>& AcquireSnapshot() {
      if (snapshots.size() <= depth) snapshots.emplace_back();
      auto& s = snapshots[depth++];
      s.clear();
      for (auto& e : handlers) s.push_back(e.fn);
      return s;
    }
    void ReleaseSnapshot() {
      --depth;
      snapshots[depth].clear();
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace engine
