#pragma once
// What the race screens read and press of the rider's booster.
//
// The boosters themselves are not built yet, so the rider installs none: RaceBoosterLink::current
// answers null and every screen that shows or fires the booster checks for that (the HUD keeps
// its booster button hidden and its booster key warns "Booster is null"; the pause screen shows
// an empty charge). When the boosters arrive, the rig installs a view of its current booster here.
#include <functional>
#include <string>

#include "engine/core/event.h"

namespace game {

class RaceBooster {
 public:
  virtual ~RaceBooster() = default;
  // Charge, 0..1; full when approximately 1.
  virtual float Fill() const = 0;
  virtual bool IsActive() const = 0;
  virtual void ActivateBooster() = 0;
  virtual void SetMaxFill() = 0;
  // "BoosterNitro", "BoosterBulletTime" or "BoosterGhostMode".
  virtual std::string GetBoosterType() const = 0;
  virtual engine::Event<>& OnActivate() = 0;
};

struct RaceBoosterLink {
  // The rider's booster, or null while it has none. Unset: none.
  static inline std::function<RaceBooster*()> current;
  static RaceBooster* Current() { return current ? current() : nullptr; }
};

// a and b are approximately equal: their difference is below the larger of a millionth of the
// larger magnitude and eight times the smallest positive float.
bool Approximately(float a, float b);

}  // namespace game
