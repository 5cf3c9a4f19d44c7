/*
 * Turns raw race values into the numbers, texts and flags that the HUD and the pause screen show.
 * The functions keep no state between calls; only TimerTick does, holding the last two whole
 * seconds. Mode texts are chosen by dynamic_cast on the mode's type, and Approximately decides
 * when a booster charge counts as full.
 */
#include "game/screens/race_screen_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/race/game_modes.h"
#include "game/screens/race_booster.h"

namespace game {

// The tolerance scales with the larger value: against 1 it is 1e-6, so 0.9999995 matches. The tiny
// second term lets two zeros match, as the comparison is strict.
bool Approximately(float a, float b) {
  float tolerance =
      std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8.f * std::numeric_limits<float>::denorm_min());
  return std::fabs(a - b) < tolerance;
}

int SpeedDisplayValue(float speedKmh, bool kmh) {
  float v = kmh ? speedKmh : speedKmh * 0.621371f;
  // Only NaN differs from itself. It must leave here, because clamp would pass it on and
  // converting it to int is undefined.
  if (!(v == v)) return 0;
  // Clamped before the conversion, so a huge reading never overflows the int.
  v = std::clamp(std::nearbyint(v), 0.f, 999.f);
  return int(v);
}

bool TimerTick::Advance(float remaining) {
  previousTime = currentTime;
  currentTime = int(std::floor(remaining));
  return remaining < 5.f && currentTime != previousTime;
}

// A triangle wave between 0 and length. With length 0.3, t = 0.4 gives 0.3 - |0.4 - 0.3| = 0.2. A
// negative remainder is shifted up one period, so t = -0.1 becomes 0.5 and gives 0.1.
float PingPong(float t, float length) {
  if (length <= 0.f) return 0.f;
  float m = std::fmod(t, 2.f * length);
  if (m < 0.f) m += 2.f * length;
  return length - std::fabs(m - length);
}

float TimerPulseScale(float gameTime) { return 1.f + PingPong(gameTime, 0.3f); }

// The first cast that succeeds wins, so a type derived from one listed here must be tested before
// its base. A null mode fails each cast and gets the last text.
std::string HudObjectiveText(const GameMode* mode) {
  const std::string goal = mode ? std::to_string(mode->Goal()) : std::string();
  if (dynamic_cast<const Checkpoint*>(mode))
    return "Reach <color=#00D8EB>" + goal + " checkpoints</color> before time runs out";
  if (dynamic_cast<const Overtakes*>(mode))
    return "Get <color=#00D8EB>" + goal + " overtakes</color> before time runs out";
  if (dynamic_cast<const ComboChain*>(mode))
    return "Get <color=#00D8EB>" + goal + " overtake combos</color> before time runs out";
  if (dynamic_cast<const TimeTrial*>(mode)) return "Reach the <color=#00D8EB>finish line</color> before time runs out";
  if (dynamic_cast<const League*>(mode)) return "Push your limits and beat your best score";
  if (dynamic_cast<const Bonus*>(mode)) return "Take as much coins as you can before time runs out";
  return "Reach the finish line before time runs out";
}

PauseBoosterView PauseBoosterTable(bool hasBooster, float fill, bool active, bool adsOffered) {
  PauseBoosterView v;
  if (!hasBooster) {
    fill = 0.f;
    active = false;
  }
  // NaN has to become 0 before the clamp, which would let it through to the int conversion below.
  if (!(fill == fill)) fill = 0.f;
  fill = std::clamp(fill, 0.f, 1.f);
  const bool full = Approximately(fill, 1.f);
  v.slider = fill;
  v.percentage = std::to_string(int(std::floor(fill * 100.f))) + "%";
  v.boxShown = adsOffered;
  v.fillShown = adsOffered;
  // The button needs an offer, a booster, room in the charge and no boost running. The glows below
  // ignore the offer, so a full charge glows with ads off too.
  v.fillInteractable = adsOffered && hasBooster && !full && !active;
  v.glowsShown = hasBooster && full;
  return v;
}

PauseObjectiveView PauseObjectiveTable(const GameMode* mode) {
  PauseObjectiveView v;
  const std::string goal = mode ? std::to_string(mode->Goal()) : std::string();
  if (dynamic_cast<const Checkpoint*>(mode))
    v.objective = "Reach all checkpoints before time runs out";
  else if (dynamic_cast<const Overtakes*>(mode))
    v.objective = "Get " + goal + " overtakes before time runs out";
  else if (dynamic_cast<const ComboChain*>(mode))
    v.objective = "Get " + goal + " overtake combos before time runs out";
  else
    v.objective = "Reach the finish line before time runs out";
  if (mode) {
    // A time trial shows progress as a percentage and leaves goal empty. Other modes split the
    // line in two, for example "3" and "/10". A null mode leaves both empty.
    if (dynamic_cast<const TimeTrial*>(mode)) {
      v.currentValue = std::to_string(mode->CurrentValue()) + "%";
    } else {
      v.currentValue = std::to_string(mode->CurrentValue());
      v.goal = "/" + goal;
    }
  }
  v.timeShown = dynamic_cast<const TimedGameMode*>(mode) != nullptr;
  return v;
}

}  // namespace game
