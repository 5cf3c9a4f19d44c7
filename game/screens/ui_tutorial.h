#pragma once
// The first-run tutorial: three screens between the (unseen) countdown and the race HUD of the
// tutorial race.
//
// UIFTUESelectControl: the race stops; the stored control (tilt or arrows) is shown chosen, the
// tilt choice with a rocking phone. Continue opens UIFTUEAccelerate.
// UIFTUEAccelerate: the first press on the accelerator area (click, touch, or the submit key on
// the selected area) opens the HUD, starts the race again and starts the booster watcher. The
// press counts once per entry: `once` is cleared on every entry, so a second tutorial attempt
// (after a retry or a lost race) starts again instead of stalling.
// The watcher (CheckForBoosterStep) runs on the race manager, so it outlives the screen: at
// noTrafficPercent of the level the traffic stops spawning; at boosterTutorialPercent the booster
// fills, the race stops and UIFTUEBooster opens. A race reset stops it, so it never fires in a
// later race.
// UIFTUEBooster: the press restarts the race, shows the HUD at once and fires the booster. Its
// back (the cancel input) restarts the race and shows the HUD without firing, so the race never
// stays stopped under a live HUD.
#include <cstdint>

#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIFTUESelectControl : public UI::UIScreen<> {
 public:
  // Authored.
  engine::Ref<engine::Text> txtGyro;
  engine::Ref<engine::Text> txtTouch;
  engine::Ref<engine::GameObject> goSelectedGyro;
  engine::Ref<engine::GameObject> goSelectedTouch;
  engine::Ref<engine::RectTransform> rtTiltArrow;
  engine::Ref<engine::RectTransform> rtMobile;

  static constexpr float kRockDegrees = 8.f;

  void EnterScreen() override;
  void Back() override {}
  void Button_SetGiroAsControl();
  void Button_SetTouchAsControl();
  void Button_Continue();

  // Tests: the phone's rotation about z in degrees.
  float MobileAngle() const;

 private:
  int TweenId() const { return int(InstanceId() & 0x7fffffff); }
  void SlideIn(engine::Text* text);
};

class UIFTUEAccelerate : public UI::UIScreen<> {
 public:
  // Authored.
  engine::Ref<engine::RectTransform> rtButtonPress;
  bool once = false;

  void EnterScreen() override;
  void UpdateScreen() override;
  void Back() override {}
  void EventPointerEnter_PressAcceleration();
};

class UIFTUEBooster : public UI::UIScreen<> {
 public:
  void EnterScreen() override;
  void Back() override;
  void Button_PressBooster();
};

// The booster watcher, hosted by the race manager.
class TutorialWatcher {
 public:
  static void Start();
  static void Stop();
  static bool Running();

 private:
  static engine::Coroutine CheckForBoosterStep();
  static void Ended();
  static inline engine::RoutineId routine_ = engine::kNoRoutine;
  static inline bool running_ = false;
  static inline engine::Subscription onReset_;
};

}  // namespace game
