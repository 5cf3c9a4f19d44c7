#pragma once
// UISettings: sound, music and vibration switches, low or high graphics, km/h or mph, tilt or
// arrow controls, and the player's user id. Every choice is stored at once in the player
// settings (preferences, kept across restarts) and takes effect at once.
//
// The controls show the stored settings on every entry (not only the first): the tutorial's
// control choice and other screens change the same settings, and a stale highlight would make a
// press look like it does nothing. The highlight of a choice group slides to the pressed button
// in 0.2 s; the graphics level is applied when that slide ends. The mixer is lowered on entry
// and restored on exit. Back (and the cancel input) runs the back action given by the opener.
//
// ToggleSlide: the sliding on/off switch. SetValue stores the value at once; the knob moves to
// the marker of the new value (animated or not), then onChange runs. A second change while the
// knob moves kills the first move, so the knob always ends at the marker of the final value.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/ui/ui_screen.h"

namespace game {

class ToggleSlide : public engine::Component {
 public:
  // Authored.
  bool value = false;
  engine::Ref<engine::RectTransform> truePosition;
  engine::Ref<engine::RectTransform> falsePosition;
  float animationTime = 0.15f;
  engine::Ref<engine::RectTransform> trMobileElement;
  // The switch image whose colour shows the state.
  engine::Ref<engine::UiImage> image;

  std::vector<std::function<void(bool)>> onChange;

  void SetValue(bool v, bool playAnimation, std::function<void()> onAnimationEnd);
  void ChangeValue(bool playAnimation) { SetValue(!value, playAnimation, nullptr); }
  void AddListener(std::function<void(bool)> action) { onChange.push_back(std::move(action)); }

 protected:
  void OnDestroy() override;

 private:
  void Finish(const std::function<void()>& onAnimationEnd);
  int TweenId() const { return int(InstanceId() & 0x7fffffff); }
};

class UISettings : public UI::UIScreenBack<> {
 public:
  // Authored.
  engine::Ref<ToggleSlide> toggleSound;
  engine::Ref<ToggleSlide> toggleMusic;
  engine::Ref<ToggleSlide> toggleVibration;
  engine::Ref<engine::Button> btnLowGraphics;
  engine::Ref<engine::Button> btnHighGraphics;
  engine::Ref<engine::RectTransform> rtGraphicSelectionElement;
  engine::Ref<engine::Button> btnSetMPH;
  engine::Ref<engine::Button> btnSetKMH;
  engine::Ref<engine::RectTransform> rtUnitsSelectionElement;
  engine::Ref<engine::Button> btnSetTiltControl;
  engine::Ref<engine::Button> btnSetButtonsControl;
  engine::Ref<engine::RectTransform> rtControlSelectionElement;
  engine::Ref<engine::Button> btnSetControlButtons;
  engine::Ref<engine::Button> btnSetControlGyroscope;
  engine::Ref<engine::Text> txtDeviceId;
  engine::Ref<engine::Button> btnSign;

  static constexpr engine::Color kOn{52 / 255.f, 227 / 255.f, 1.f, 1.f};
  static constexpr engine::Color kOff{33 / 255.f, 69 / 255.f, 98 / 255.f, 1.f};
  static constexpr float kSlideTime = 0.2f;

  void EnterScreen() override;
  void ExitScreen() override;

  void Button_SoundToggleValueChanged();
  void Button_MusicToggleValueChanged();
  void Button_VibrationToggleValueChanged();
  void Button_SetLowGraphics() { SetGraphics(0, "Pressed: Button_SetLowGraphics"); }
  void Button_SetHightGraphics() { SetGraphics(1, "Pressed: Button_SetHightGraphics"); }
  void Button_SetUnitMPH() { SetUnit(false, "Pressed: Button_SetUnitMPH"); }
  void Button_SetUnitKMH() { SetUnit(true, "Pressed: Button_SetUnitKMH"); }
  void Button_SwitchControlToButtons() { SetControl(false); }
  void Button_SwitchControlToGyroscope() { SetControl(true); }
  void Button_Back();

  // The device's analytics user id (generated once and kept in the preferences).
  static std::string DeviceId();

 private:
  void Refresh();
  void SetGraphics(int level, const char* log);
  void SetUnit(bool kmh, const char* log);
  void SetControl(bool gyro);
  // Puts `highlight` on `chosen` (animated or at once); the chosen label black, the other white.
  void Choose(engine::RectTransform* highlight, engine::Button* chosen, engine::Button* other, bool animate,
              std::function<void()> done = nullptr);
  static void Colour(ToggleSlide* toggle);
};

}  // namespace game
