#pragma once
// Service managers and their start-up contract.
//
// A service manager (saving, audio, analytics, ads, games services) is a component the
// start-up sequence starts one at a time through Init:
//   1. Given a completion callback, the manager calls it exactly once, when the sequence may go
//      on, after success and failure alike.
//   2. On success it raises InitSuccess (through Initialized()); on failure NeedSomeHelpHehe
//      (through NeedSomeHelp()). Both on the main thread.
//   3. A retry calls Init again on the same object with no callback.
// A manager whose managerEnabled is false is skipped by the sequence: Init is never called.
#include <functional>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace game {

class ManagerBase : public engine::Component {
 public:
  bool managerEnabled = true;

  // Raised when the manager's start failed and it wants another try.
  engine::Event<ManagerBase*> NeedSomeHelpHehe;
  // Raised when the manager has started successfully.
  engine::Event<ManagerBase*> InitSuccess;

  virtual void Init(std::function<void()> initCompleteCallback) = 0;

 protected:
  void Initialized() { InitSuccess.Raise(this); }
  void NeedSomeHelp() { NeedSomeHelpHehe.Raise(this); }
};

}  // namespace game
