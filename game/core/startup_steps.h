#pragma once
// The two consent steps of the start-up sequence, as the sequence sees them.
//
// The age gate is a screen made from a template on the first run and shown until the player
// accepts it once; the consent launcher runs the consent dialog and calls back when the
// consent step has ended. The sequence only needs these small contracts; the screens that
// fulfil them derive from these bases.
#include <functional>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace game {

class AgeGateScreen : public engine::Component {
 public:
  // Completes when the player has accepted the age gate.
  virtual engine::Task<void> CoppaAccepted() = 0;
  // True once the age gate was accepted on this installation.
  static bool GetCoppaStatus();
};

class ConsentLauncher : public engine::Component {
 public:
  // Runs the consent step; `onComplete` is called once when it has ended.
  virtual void Init(std::function<void()> onComplete) = 0;
};

}  // namespace game
