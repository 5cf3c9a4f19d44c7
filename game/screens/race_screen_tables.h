#pragma once
// The rules of the race screens that are plain numbers and texts, apart from the screens so they
// can be checked case by case.
#include <string>

namespace game {

class GameMode;
// The speed the HUD shows: km/h (or mph with `kmh` false, x 0.621371), rounded half to even,
// clamped to 0..999; NaN shows 0.
int SpeedDisplayValue(float speedKmh, bool kmh);

// The HUD's last-seconds timer, one frame at a time.
struct TimerTick {
  int currentTime = 0;   // whole seconds left this frame
  int previousTime = 0;  // and the frame before
  // Takes this frame's remaining time; true when the tick sounds: below 5 s, at each change of
  // the whole second.
  bool Advance(float remaining);
};
// The timer block's pulse below 5 s: 1 + PingPong(t, 0.3).
float TimerPulseScale(float gameTime);
float PingPong(float t, float length);

// The HUD's objective line for a mode (null: none).
std::string HudObjectiveText(const GameMode* mode);

// The pause screen's booster block.
struct PauseBoosterView {
  float slider = 0.f;
  std::string percentage;  // floor(fill x 100) + "%"
  bool boxShown = false;   // the booster-fill offer (a video can be offered)
  bool fillShown = false;  // the fill button (a video can be offered)
  bool fillInteractable = false;
  bool glowsShown = false;  // the charge is full
};
// `hasBooster` false: an empty charge, nothing to fill. `adsOffered`: ads are on and there is an
// ads manager to play the video.
PauseBoosterView PauseBoosterTable(bool hasBooster, float fill, bool active, bool adsOffered);

// The pause screen's objective and progress lines.
struct PauseObjectiveView {
  std::string objective;
  std::string currentValue;
  std::string goal;
  bool timeShown = false;
};
PauseObjectiveView PauseObjectiveTable(const GameMode* mode);

}  // namespace game
