/*
 * Drives the booster gauge and paints widgets in a booster type's look. The gauge polls its
 * booster every frame for the slider, icon pulse, particles and glows, while the ready animation
 * is started by the booster's max-fill event, subscribed on enable and dropped on disable. The
 * fill button plays a rewarded video whose reward callback fills the booster and whose failure
 * callback returns to the gauge's screen. The decorator is independent of this: it looks a type up
 * in the visual consultant and copies the result into its targets.
 */
#include "game/screens/ui_booster.h"

#include <cmath>

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/screen_hooks.h"
#include "game/ui/ui_system.h"

namespace game {

// The tolerance absorbs float error on both sides of 1: 0.9999995 counts as full, 0.99999 does
// not, and neither does 1.5.
bool BoosterIsFull(float fill) { return std::abs(fill - 1.f) <= 1e-6f * std::max(1.f, std::abs(fill)); }

namespace {

// A filled OnRaceHud decides alone; the navigator is asked only when it is empty.
bool RaceHudIsCurrent() {
  if (UIBooster::OnRaceHud) return UIBooster::OnRaceHud();
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui && ui->CurrentScreen() && UI::ScreenClassName(ui->CurrentScreen()) == "UIGameplay";
}

void Show(const engine::Ref<engine::UiImage>& image, bool on) {
  if (image) image->gameObject()->SetActive(on);
}

}  // namespace

BoosterGaugeSource* UIBooster::Booster() const { return FindBooster ? FindBooster() : nullptr; }

// The walk starts at the widget's own object and goes up, so the nearest enclosing screen wins
// over the navigator's current one.
UI::BaseUIScreen* UIBooster::ParentScreen() const {
  for (engine::Transform* t = &gameObject()->transform(); t; t = t->parent())
    if (auto* screen = t->gameObject()->GetComponent<UI::BaseUIScreen>()) return screen;
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui ? ui->CurrentScreen() : nullptr;
}

void UIBooster::Start() {
  const RaceData* data = RaceServices::Get().Data();
  // The fill is a rewarded video: without ads, or without an ads manager to play one, the
  // button is hidden for good.
  if (!data || !data->SetupControl().adsEnabled || !hooks::AdsManagerExists()) {
    SetActiveBoosterFillButton(false);
    return;
  }
  if (buttonFillBooster) {
    engine::Ref<UIBooster> self(this);
    buttonFillBooster->onClick.AddListener([self] {
      if (self) self->FillBoosterButton();
    });
  }
}

void UIBooster::FillBoosterButton() {
  if (!hooks::AdsManagerExists()) return;
  // A failed video returns straight to the screen that holds the gauge.
  engine::Ref<UI::BaseUIScreen> parent(dynamic_cast<UI::UIScreen<>*>(ParentScreen()));
  engine::Ref<UIBooster> self(this);
  const bool shown = hooks::ShowRewardedVideo(
      [self] {
        if (self) self->OnRewardedBoosterFill();
      },
      [parent] {
        // Null when the screen has been destroyed meanwhile or is not a UIScreen<>; a failed video
        // then navigates nowhere.
        auto* screen = dynamic_cast<UI::UIScreen<>*>(parent.get());
        if (screen)
          if (UI::UISystem* ui = UI::UISystem::Instance()) ui->SetScreen(screen);
      });
  if (!shown) hooks::PlayClickErrorSfx();
}

void UIBooster::OnEnable() {
  BoosterGaugeSource* booster = Booster();
  if (booster) {
    engine::Ref<UIBooster> self(this);
    maxFillSubscription_ = booster->OnMaxFill().Subscribe([self] {
      if (self) self->OnBoosterFilled();
    });
  }
  // Update sets the glows only on the race HUD and with a booster, so their first state has to be
  // set here.
  ShowGlows(booster && BoosterIsFull(booster->Fill()));
  SetParticles(false);
}

void UIBooster::OnDisable() {
  maxFillSubscription_.Reset();
  readyTween_.Kill();
}

void UIBooster::Update() {
  BoosterGaugeSource* booster = Booster();
  if (!booster) return;
  const float fill = booster->Fill();
  // Set without notifying, so the gauge's own update does not fire the slider's change listeners.
  if (slider) slider->SetValueWithoutNotify(fill);
  if (!RaceHudIsCurrent()) return;
  if (BoosterIsFull(fill) || booster->IsActive()) {
    if (particlesPlaying_) SetParticles(false);
    if (rtBoosterIcon) rtBoosterIcon->gameObject()->transform().localScale = glm::vec3(1.f);
  } else {
    // The threshold matters only for starting. Once playing, the particles run until the booster
    // is full or active, even if the charge drops below 0.04.
    if (!particlesPlaying_ && fill > 0.04f) SetParticles(true);
    // 300 degrees per second gives a 1.2 s pulse. The sine is moved from -1..1 to 0..1: at 90
    // degrees p is 1 and the scale 1.1, at 270 degrees p is 0 and the scale 1.
    const double degrees = engine::Time::realtimeSinceStartup() * 300.0;
    const float p = std::clamp(float((std::sin(degrees * M_PI / 180.0) + 1.0) / 2.0), 0.f, 1.f);
    if (rtBoosterIcon) rtBoosterIcon->gameObject()->transform().localScale = glm::vec3(1.f + 0.1f * p);
  }
  ShowGlows(slider ? BoosterIsFull(slider->normalizedValue()) : BoosterIsFull(fill));
}

void UIBooster::SetParticles(bool on) {
  particlesPlaying_ = on;
  if (ps) ps->SetActive(on);
  for (auto& go : glowImages)
    if (go) go->SetActive(on);
}

void UIBooster::ShowGlows(bool on) {
  Show(imgBoosterInner, on);
  Show(imgBoosterGlow, on);
  Show(imgBoosterOuterGlow, on);
}

void UIBooster::SetActiveBoosterFillButton(bool active) {
  if (buttonFillBooster) buttonFillBooster->gameObject()->SetActive(active);
}

void UIBooster::OnRewardedBoosterFill() {
  BoosterGaugeSource* booster = Booster();
  if (hooks::AnalyticsManagerExists()) {
    // Sent before the fill, which (while racing) sends its own "action_phase" one.
    RaceReadings race = RaceReadings::Now();
    if (booster) race.boosterType = booster->GetBoosterType();
    hooks::LogEvent(analytics::PowerUpCharged(race, "video_reward"));
  }
  if (booster) booster->SetMaxFill();
  // Nothing in this class shows the button again; that takes an outside call to
  // SetActiveBoosterFillButton(true).
  SetActiveBoosterFillButton(false);
  ShowGlows(true);
  hooks::PlayClickSfx();
}

void UIBooster::OnBoosterFilled() {
  ManagerGameplay* race = ManagerGameplay::Instance();
  // An animation that is already showing is left alone, so a second fill does not restart its
  // timer.
  if (!race || !race->GameplayEnabled() || !boosterReadyAnimation || boosterReadyAnimation->activeSelf()) return;
  boosterReadyAnimation->SetActive(true);
  // With no clip length no timer is set and the object stays on. Otherwise the length is rounded,
  // for example 0.0625 s is 62.5 ms and becomes 0.062 s.
  if (boosterReadyClipLength <= 0.f) return;
  // The clip's length in whole milliseconds, halves to even.
  const float seconds = float(std::nearbyint(double(boosterReadyClipLength) * 1000.0) / 1000.0);
  engine::Ref<engine::GameObject> anim = boosterReadyAnimation;
  readyTween_ = engine::DelayedCall(seconds, [anim] {
                  if (anim) anim->SetActive(false);
                }).SetUpdate(true);
}

// The three refusals come before any painting, so a refused call leaves the widget's earlier look
// whole. A type made only of blanks counts as empty.
void UIBoosterDecorator::SetVisuals(const std::string& boosterType, BoosterIconContext context) {
  if (!visualConsultant) {
    engine::Log::Error("UIBoosterDecorator has no visual consultant assigned.");
    return;
  }
  if (boosterType.find_first_not_of(" \t\r\n") == std::string::npos) {
    engine::Log::Error("Booster type is null or empty.");
    return;
  }
  BoosterVisualData data;
  if (!visualConsultant->TryGetVisualData(boosterType, data)) {
    engine::Log::Error("Visual data for booster type '{0}' doesn't exist.", boosterType);
    return;
  }
  for (auto& img : gradientPrimaryTargets)
    if (img) img->color = data.colorA;
  for (auto& img : gradientSecondaryTargets)
    if (img) img->color = data.colorB;
  for (auto& img : auxiliarColorTargets)
    if (img) img->color = data.colorAux;
  if (!iconTargets.empty()) {
    const engine::SpriteRef& sprite = data.GetSprite(context);
    // A missing icon is only a warning: the colours are already applied, the old icon stays, and
    // the particle sprite and name are still set below.
    if (!sprite.RuntimeKeyIsValid()) {
      static const char* kNames[] = {"Garage", "Pause", "ActionPhase", "Thumbnail"};
      // The context's number indexes the name table, so the table must keep the enum's order. A
      // number outside 0 to 3 is logged as Garage.
      const int i = int(context);
      engine::Log::Warning("Sprite for context '{0}' is null.", i >= 0 && i < 4 ? kNames[i] : "Garage");
    } else {
      for (auto& img : iconTargets)
        if (img) img->sprite = sprite;
    }
  }
  if (ps && data.spriteAtlasPs.RuntimeKeyIsValid()) ps->sprite = data.spriteAtlasPs;
  if (txtName) txtName->text = data.boosterName;
}

engine::SpriteRef UIBoosterDecorator::GetSprite(const std::string& boosterType, BoosterIconContext context) const {
  BoosterVisualData data;
  if (!visualConsultant || !visualConsultant->TryGetVisualData(boosterType, data)) return {};
  return data.GetSprite(context);
}

}  // namespace game
