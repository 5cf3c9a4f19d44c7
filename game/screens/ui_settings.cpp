/*
 * Shows the player's stored choices and saves changes to them. Entry places every control from
 * GameConfig without animation; a press then moves its control, writes the new value through
 * GameConfig and persists it. On/off choices use ToggleSlide and either/or choices use Choose, and
 * both stop the running slide before starting another, so quick presses do not leave two tweens
 * pulling at one element. Entering and leaving are a pair around the mixer: what EnterScreen
 * changes, ExitScreen restores.
 */
#include "game/screens/ui_settings.h"

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"
#include "game/core/manager_quality.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_keyboard.h"

namespace game {

namespace {
// EnterScreen and ExitScreen both loop over this list, so a parameter added here is lowered and
// restored together.
const char* const kLowPass[] = {"LowPassFreqEngine", "LowPassFreqDrivetrain", "LowPassFreqMusic"};

// Gives the first text found under the button, or null when there is no button or no text, so
// callers test the result.
engine::Text* Label(engine::Button* b) {
  if (!b) return nullptr;
  std::vector<engine::Text*> texts;
  b->gameObject()->GetComponentsInChildren(texts, true);
  return texts.empty() ? nullptr : texts.front();
}

// Keeps the choices across a crash too (the platform also saves on quit).
void Persist() { CustomPrefs::Save(); }
}  // namespace

// ---- switch

void ToggleSlide::SetValue(bool v, bool playAnimation, std::function<void()> onAnimationEnd) {
  // Set before the slide starts, so value already holds the new choice while the knob is still
  // moving.
  value = v;
  engine::Tweens::Kill(TweenId());
  engine::RectTransform* marker = (v ? truePosition : falsePosition).get();
  // Without a knob or a marker there is nothing to slide, but the callback and the listeners still
  // have to hear of the value.
  if (!trMobileElement || !marker) {
    Finish(onAnimationEnd);
    return;
  }
  const glm::vec2 target = marker->anchoredPosition;
  if (!playAnimation || animationTime <= 0.f) {
    trMobileElement->anchoredPosition = target;
    Finish(onAnimationEnd);
    return;
  }
  // The tween may outlast the knob or the switch, so its functions hold Refs and test them.
  engine::Ref<engine::RectTransform> knob(trMobileElement.get());
  engine::Ref<ToggleSlide> self(this);
  engine::TweenVec2([knob] { return knob ? knob->anchoredPosition : glm::vec2(0.f); },
                    [knob](glm::vec2 p) {
                      if (knob) knob->anchoredPosition = p;
                    },
                    target, animationTime)
      .SetId(TweenId())
      .SetUpdate(true)
      .OnComplete([self, knob, target, onAnimationEnd] {
        if (knob) knob->anchoredPosition = target;
        if (self) self->Finish(onAnimationEnd);
      });
}

void ToggleSlide::Finish(const std::function<void()>& onAnimationEnd) {
  if (onAnimationEnd) onAnimationEnd();
  // Read after the callback, which may itself have changed the value. The loop runs over a copy of
  // the list, so a listener can add or remove entries in onChange without breaking the iteration.
  const bool v = value;
  for (auto& f : std::vector<std::function<void(bool)>>(onChange))
    if (f) f(v);
}

// Stops the slide together with its owner, so no tween stays behind under this id.
void ToggleSlide::OnDestroy() { engine::Tweens::Kill(TweenId()); }

// ---- screen

std::string UISettings::DeviceId() {
  // The analytics service gives the id; there is none yet.
  return "-";
}

void UISettings::EnterScreen() {
  UI::UIScreenBack<>::EnterScreen();
  for (const char* p : kLowPass) hooks::SetMixerParameter(p, 1200.f);
  hooks::SetMixerParameter("Engine", -50.f);
  Refresh();
  SelectFirstButton(this);
}

void UISettings::ExitScreen() {
  for (const char* p : kLowPass) hooks::RecoverMixerParameter(p);
  hooks::RecoverMixerParameter("Engine");
}

void UISettings::Colour(ToggleSlide* toggle) {
  if (toggle && toggle->image) toggle->image->color = toggle->value ? kOn : kOff;
}

void UISettings::Refresh() {
  if (txtDeviceId) txtDeviceId->text = "USER ID: " + DeviceId();
  const std::pair<ToggleSlide*, bool> toggles[] = {{toggleSound.get(), GameConfig::SoundActive()},
                                                   {toggleMusic.get(), GameConfig::MusicActive()},
                                                   {toggleVibration.get(), GameConfig::VibrationActive()}};
  for (auto [toggle, on] : toggles) {
    if (!toggle) continue;
    // Placed without a slide, yet SetValue still ends in Finish, so the onChange listeners run on
    // each refresh.
    toggle->SetValue(on, false, nullptr);
    Colour(toggle);
  }
  // Any index other than 0 counts as high, since the screen offers just two levels.
  const bool high = GameConfig::GraphicIndex() != 0;
  Choose(rtGraphicSelectionElement.get(), (high ? btnHighGraphics : btnLowGraphics).get(),
         (high ? btnLowGraphics : btnHighGraphics).get(), false);
  const bool kmh = GameConfig::UnitSetToKMH();
  Choose(rtUnitsSelectionElement.get(), (kmh ? btnSetKMH : btnSetMPH).get(), (kmh ? btnSetMPH : btnSetKMH).get(),
         false);
  const bool gyro = GameConfig::ControlSetToGyro();
  Choose(rtControlSelectionElement.get(), (gyro ? btnSetTiltControl : btnSetControlButtons).get(),
         (gyro ? btnSetControlButtons : btnSetTiltControl).get(), false);
}

void UISettings::Choose(engine::RectTransform* highlight, engine::Button* chosen, engine::Button* other, bool animate,
                        std::function<void()> done) {
  if (engine::Text* t = Label(chosen)) t->color = engine::Color::Black();
  if (engine::Text* t = Label(other)) t->color = engine::Color::White();
  // `done` runs even when there is nothing to slide: the graphics choice applies its level there
  // and would otherwise be lost.
  if (!highlight || !chosen) {
    if (done) done();
    return;
  }
  // The highlight and the buttons share a parent: the button's place is the highlight's target.
  const glm::vec2 target = chosen->GetComponent<engine::RectTransform>()
                               ? chosen->GetComponent<engine::RectTransform>()->anchoredPosition
                               : highlight->anchoredPosition;
  // Keeps the low 30 bits of the instance id and sets bit 30, so the result is a positive int and
  // never 0: id 5 becomes 0x40000005. The same highlight gives the same id each time, which lets
  // the next line find its earlier slide.
  const int id = int((highlight->InstanceId() & 0x3fffffff) | 0x40000000);
  engine::Tweens::Kill(id);
  if (!animate) {
    highlight->anchoredPosition = target;
    if (done) done();
    return;
  }
  engine::Ref<engine::RectTransform> h(highlight);
  engine::TweenVec2([h] { return h ? h->anchoredPosition : glm::vec2(0.f); },
                    [h](glm::vec2 p) {
                      if (h) h->anchoredPosition = p;
                    },
                    target, kSlideTime)
      .SetId(id)
      .SetUpdate(true)
      .OnComplete([done] {
        if (done) done();
      });
}

void UISettings::Button_SoundToggleValueChanged() {
  if (!toggleSound) return;
  toggleSound->ChangeValue(true);
  GameConfig::SetSoundActive(toggleSound->value);
  Persist();
  Colour(toggleSound.get());
  // ManagerAudio::SetActiveSound first, so switching sound off makes the click silent.
  hooks::PlayClickSfx();
}

void UISettings::Button_MusicToggleValueChanged() {
  if (!toggleMusic) return;
  toggleMusic->ChangeValue(true);
  GameConfig::SetMusicActive(toggleMusic->value);
  Persist();
  Colour(toggleMusic.get());
  hooks::PlayClickSfx();
}

void UISettings::Button_VibrationToggleValueChanged() {
  if (!toggleVibration) return;
  toggleVibration->ChangeValue(true);
  GameConfig::SetVibrationActive(toggleVibration->value);
  Persist();
  Colour(toggleVibration.get());
}

void UISettings::SetGraphics(int level, const char* log) {
  engine::Button* chosen = (level == 0 ? btnLowGraphics : btnHighGraphics).get();
  engine::Button* other = (level == 0 ? btnHighGraphics : btnLowGraphics).get();
  // The level is applied once the highlight has arrived, then the applied level is stored.
  Choose(rtGraphicSelectionElement.get(), chosen, other, true, [level] {
    if (ManagerQuality* quality = ManagerQuality::Instance()) {
      quality->ApplyQualityLevel(level);
      GameConfig::SetGraphicIndex(quality->ActualQualityLevel());
    } else {
      GameConfig::SetGraphicIndex(level);
    }
    Persist();
  });
  hooks::PlayClickSfx();
  engine::Log::Info(log);
}

void UISettings::SetUnit(bool kmh, const char* log) {
  // Stored before the highlight moves, unlike the graphics level, so closing the screen during the
  // slide does not lose the choice.
  GameConfig::SetUnitSetToKMH(kmh);
  Persist();
  Choose(rtUnitsSelectionElement.get(), (kmh ? btnSetKMH : btnSetMPH).get(), (kmh ? btnSetMPH : btnSetKMH).get(), true);
  hooks::PlayClickSfx();
  engine::Log::Info(log);
}

void UISettings::SetControl(bool gyro) {
  hooks::PlayClickSfx();
  // Pressing the active choice only clicks: no slide, no save and no analytics event. The test
  // must come before SetControlSetToGyro, which would make both sides equal.
  if (GameConfig::ControlSetToGyro() == gyro) return;
  Choose(rtControlSelectionElement.get(), (gyro ? btnSetTiltControl : btnSetControlButtons).get(),
         (gyro ? btnSetControlButtons : btnSetTiltControl).get(), true);
  GameConfig::SetControlSetToGyro(gyro);
  Persist();
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::ControlsChange(RaceReadings::Now(), gyro));
}

void UISettings::Button_Back() {
  hooks::PlayClickSfx();
  Back();
}

}  // namespace game
