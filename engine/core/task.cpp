#include "engine/core/task.h"

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

namespace detail {
namespace {

// An intrusive list of suspended coroutines. A node is in at most one of these at a time.
struct NodeList {
  WaitNode* head = nullptr;
  WaitNode* tail = nullptr;
  int size = 0;

  void PushBack(WaitNode& n) {
    n.list = this;
    n.prev = tail;
    n.next = nullptr;
    if (tail)
      tail->next = &n;
    else
      head = &n;
    tail = &n;
    ++size;
  }
  void Remove(WaitNode& n) {
    if (n.prev)
      n.prev->next = n.next;
    else
      head = n.next;
    if (n.next)
      n.next->prev = n.prev;
    else
      tail = n.prev;
    n.prev = n.next = nullptr;
    n.list = nullptr;
    --size;
  }
};

struct Scheduler {
  NodeList active;                    // resumed by Step once their wait is over
  NodeList parked;                    // waiting on a task; moved to `active` when it completes
  std::vector<WaitNode*> candidates;  // the Step walk; entries are cleared when a node leaves
  uint64_t step = 0;
  bool stepping = false;
};

Scheduler& S() {
  static Scheduler* s = new Scheduler();  // never destroyed: frames may be freed during shutdown
  return *s;
}

void RemoveFromState(WaitNode& n) {
  TaskStateBase* st = n.waitingOn;
  if (!st) return;
  if (n.statePrev)
    n.statePrev->stateNext = n.stateNext;
  else
    st->waitHead = n.stateNext;
  if (n.stateNext)
    n.stateNext->statePrev = n.statePrev;
  else
    st->waitTail = n.statePrev;
  n.statePrev = n.stateNext = nullptr;
  n.waitingOn = nullptr;
}

}  // namespace

void Unregister(WaitNode& n) {
  if (!n.list) return;
  Scheduler& s = S();
  RemoveFromState(n);
  static_cast<NodeList*>(n.list)->Remove(n);
  if (n.candidate >= 0) {
    if (size_t(n.candidate) < s.candidates.size()) s.candidates[size_t(n.candidate)] = nullptr;
    n.candidate = -1;
  }
}

WaitNode::~WaitNode() { Unregister(*this); }

void SuspendOnTask(WaitNode& n, std::coroutine_handle<> h, TaskStateBase& state, OwnerBinding* owner) {
  Unregister(n);
  n.handle = h;
  n.owner = owner;
  n.kind = WaitKind::Task;
  n.error = nullptr;
  n.waitingOn = &state;
  n.statePrev = state.waitTail;
  n.stateNext = nullptr;
  if (state.waitTail)
    state.waitTail->stateNext = &n;
  else
    state.waitHead = &n;
  state.waitTail = &n;
  S().parked.PushBack(n);
}

void SuspendUntilStep(WaitNode& n, std::coroutine_handle<> h, WaitKind kind, double target,
                      const std::function<bool()>* condition, OwnerBinding* owner) {
  Unregister(n);
  Scheduler& s = S();
  n.handle = h;
  n.owner = owner;
  n.kind = kind;
  n.target = target;
  n.condition = condition;
  n.error = nullptr;
  n.stamp = s.step;
  s.active.PushBack(n);
}

TaskStateBase::~TaskStateBase() {
  // Waiters hold the state alive, so none can be left here; detach defensively all the same.
  while (waitHead) Unregister(*waitHead);
}

void TaskStateBase::Complete() {
  completed = true;
  Scheduler& s = S();
  while (WaitNode* n = waitHead) {
    RemoveFromState(*n);
    static_cast<NodeList*>(n->list)->Remove(*n);
    n->kind = WaitKind::Ready;
    n->stamp = s.step;
    s.active.PushBack(*n);
  }
}

bool TaskStateBase::TryFault(std::exception_ptr e) {
  if (completed) return false;
  exception = std::move(e);
  Complete();
  return true;
}

void ThrowEmptyTask() { throw std::logic_error("awaiting an empty task handle"); }
void ThrowNotCompleted() { throw std::logic_error("task result read before the task completed"); }
void ThrowAlreadyCompleted() { throw std::logic_error("task already completed"); }

}  // namespace detail

std::string ExceptionMessage(const std::exception_ptr& e) {
  if (!e) return "no exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

namespace Await::detail_await {

namespace {
// A wait of NaN seconds would never end: treat it as no wait.
double SaneSeconds(double seconds) {
  if (std::isnan(seconds)) {
    Log::Warning("[Tasks] wait of NaN seconds treated as zero");
    return 0.0;
  }
  return seconds;
}
}  // namespace

bool StepAwaiter::await_ready() const noexcept {
  if (kind == engine::detail::WaitKind::NextFrame) return false;
  return !(seconds > 0.0);
}

void StepAwaiter::Suspend(std::coroutine_handle<> h, engine::detail::OwnerBinding* owner) {
  double target = 0.0;
  if (kind == engine::detail::WaitKind::ScaledTime)
    target = double(Time::time()) + SaneSeconds(seconds);
  else if (kind == engine::detail::WaitKind::RealTime)
    target = Time::realtimeSinceStartup() + SaneSeconds(seconds);
  engine::detail::SuspendUntilStep(node, h, kind, target, nullptr, owner);
}

bool UntilAwaiter::await_ready() {
  if (!condition) {
    Log::Error("[Tasks] Await::Until with an empty condition; continuing at once");
    return true;
  }
  return condition();
}

void UntilAwaiter::Suspend(std::coroutine_handle<> h, engine::detail::OwnerBinding* owner) {
  engine::detail::SuspendUntilStep(node, h, engine::detail::WaitKind::Condition, 0.0, &condition, owner);
}

void UntilAwaiter::await_resume() {
  if (node.error) std::rethrow_exception(std::exchange(node.error, nullptr));
}

}  // namespace Await::detail_await

void TaskScheduler::Step() {
  using detail::WaitKind;
  using detail::WaitNode;
  detail::Scheduler& s = detail::S();
  if (s.stepping) {
    Log::Error("[Tasks] TaskScheduler::Step called from inside a step; ignored");
    return;
  }
  ++s.step;
  if (!s.active.head) return;
  s.stepping = true;
  struct Done {
    detail::Scheduler& s;
    ~Done() {
      for (detail::WaitNode* n : s.candidates)
        if (n) n->candidate = -1;
      s.candidates.clear();
      s.stepping = false;
    }
  } done{s};

  // Snapshot what is queued now: waits that begin during this walk belong to the next step.
  s.candidates.clear();
  for (WaitNode* n = s.active.head; n; n = n->next) {
    n->candidate = int(s.candidates.size());
    s.candidates.push_back(n);
  }

  const double now = double(Time::time());
  const double realNow = Time::realtimeSinceStartup();
  for (size_t i = 0; i < s.candidates.size(); ++i) {
    WaitNode* n = s.candidates[i];
    if (!n || n->stamp >= s.step) continue;
    if (n->owner && n->owner->OwnerGone()) {
      // Its wait is not looked at (a condition may read the owner): the frame goes, and with it
      // this node; its task ends now and its awaiters resume at the next step.
      detail::OwnerBinding* owner = n->owner;
      detail::Unregister(*n);
      owner->EndForGoneOwner();
      continue;
    }
    bool due = false;
    switch (n->kind) {
      case WaitKind::Ready:
      case WaitKind::NextFrame:
        due = true;
        break;
      case WaitKind::ScaledTime:
        due = now >= n->target;
        break;
      case WaitKind::RealTime:
        due = realNow >= n->target;
        break;
      case WaitKind::Condition:
        try {
          due = (*n->condition)();
        } catch (...) {
          n->error = std::current_exception();
          due = true;
        }
        // The condition ran game code, which may have destroyed this waiter.
        if (!s.candidates[i]) continue;
        break;
      case WaitKind::Task:
        break;  // parked nodes are never candidates
    }
    if (!due) continue;
    std::coroutine_handle<> h = n->handle;
    detail::Unregister(*n);
    h.resume();
  }
}

void TaskScheduler::DestroyAllSuspended() {
  detail::Scheduler& s = detail::S();
  // Destroying a frame runs destructors, which may end or begin other waits: repeat until empty.
  for (;;) {
    detail::WaitNode* n = s.active.head ? s.active.head : s.parked.head;
    if (!n) break;
    std::coroutine_handle<> h = n->handle;
    detail::Unregister(*n);
    h.destroy();
  }
}

int TaskScheduler::SuspendedCount() {
  detail::Scheduler& s = detail::S();
  return s.active.size + s.parked.size;
}

void TaskScheduler::Reset() {
  DestroyAllSuspended();
  detail::S().step = 0;
}

}  // namespace engine
