#pragma once
// Scope guards.
//
// FlagGuard raises a flag while a scope runs and lowers it on every way out of it, exceptions
// included: the "already running" flag of an operation that may not overlap itself. Given the
// flag's owner, it leaves the flag alone once the owner is destroyed, because the frame of a
// coroutine can outlive the component it ran for (and the flag with it).
#include "engine/core/object.h"

namespace game {

class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(&flag) { flag = true; }
  FlagGuard(engine::Object* owner, bool& flag) : owner_(owner), hasOwner_(true), flag_(&flag) { flag = true; }
  ~FlagGuard() {
    if (!hasOwner_ || owner_) *flag_ = false;
  }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  engine::Ref<engine::Object> owner_;
  bool hasOwner_ = false;
  bool* flag_;
};

}  // namespace game
