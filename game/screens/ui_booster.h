#pragma once
// The booster widgets: UIBooster, the gauge that follows the rider's booster charge, and
// UIBoosterDecorator, which paints a widget in the look of a booster type.
//
// UIBooster. The rider's booster is reached through UIBooster::FindBooster (no booster exists in
// the game yet, so by default there is none and the gauge shows nothing). Every frame, with a
// booster, the slider shows its charge. On the race HUD only (UIBooster::OnRaceHud):
//   - full or active: particles stop (and the glow objects hide) if they were playing, icon at
//     scale 1;
//   - otherwise: particles start (with the glow objects) once the charge is above 0.04, and the
//     icon pulses between scale 1 and 1.1 at 300 degrees per second of real time;
//   - the inner, glow and outer-glow images show exactly when the slider is full.
// "Full" is a charge of 1 within a relative 1e-6. The fill-by-video button is hidden for good
// where the game has no ads or no ads manager. The video's
// reward fills the booster, hides the button and shows the glows. When the booster fills during
// a race the ready animation's object shows for its clip's length (real time).
// The screen to return to after a failed ad is looked up when it is needed (the screen this
// widget is on, else the current one), never latched on the first frame.
//
// UIBoosterDecorator::SetVisuals(type, context) takes colours, the context's icon, the particle
// sprite and the name from the visual consultant; each refusal is logged as an error.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/ui/ui.h"
#include "game/core/config/booster_visual_consultant.h"
#include "game/ui/ui_screen.h"

namespace game {

// What the gauge reads of the rider's booster.
class BoosterGaugeSource {
 public:
  virtual ~BoosterGaugeSource() = default;
  virtual float Fill() const = 0;
  virtual bool IsActive() const = 0;
  virtual void SetMaxFill() = 0;
  virtual std::string GetBoosterType() const = 0;
  virtual engine::Event<>& OnMaxFill() = 0;
};

// Full: |fill - 1| within 1e-6 relative.
bool BoosterIsFull(float fill);

class UIBooster : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Button> buttonFillBooster;
  engine::Ref<engine::RectTransform> rtBoosterIcon;
  engine::Ref<engine::UiImage> imgBoosterInner;
  engine::Ref<engine::UiImage> imgBoosterGlow;
  engine::Ref<engine::UiImage> imgBoosterOuterGlow;
  engine::Ref<engine::GameObject> ps;  // the charging particles: playing while active
  std::vector<engine::Ref<engine::GameObject>> glowImages;
  engine::Ref<engine::GameObject> boosterReadyAnimation;
  float boosterReadyClipLength = 0.f;  // seconds; 0: no clip

  // Seams. The rider's booster (default: none), and whether the race HUD is the current screen
  // (default: the navigator's current screen is a UIGameplay).
  static inline std::function<BoosterGaugeSource*()> FindBooster;
  static inline std::function<bool()> OnRaceHud;

  void SetActiveBoosterFillButton(bool active);
  void OnRewardedBoosterFill();
  void OnBoosterFilled();
  // The screen a failed fill video returns to.
  UI::BaseUIScreen* ParentScreen() const;

  // Tests and tools.
  bool ParticlesPlaying() const { return particlesPlaying_; }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  BoosterGaugeSource* Booster() const;
  void ShowGlows(bool on);
  void SetParticles(bool on);
  void FillBoosterButton();
  engine::Tween readyTween_;

  engine::Subscription maxFillSubscription_;
  bool particlesPlaying_ = false;
};

class UIBoosterDecorator : public engine::Component {
 public:
  // Authored.
  std::shared_ptr<BoosterVisualConsultant> visualConsultant;
  BoosterIconContext iconContext = BoosterIconContext::Garage;
  std::vector<engine::Ref<engine::UiImage>> gradientPrimaryTargets;
  std::vector<engine::Ref<engine::UiImage>> gradientSecondaryTargets;
  std::vector<engine::Ref<engine::UiImage>> auxiliarColorTargets;
  std::vector<engine::Ref<engine::UiImage>> iconTargets;
  engine::Ref<engine::Text> txtName;
  engine::Ref<engine::UiImage> ps;

  void SetVisuals(const std::string& boosterType) { SetVisuals(boosterType, iconContext); }
  void SetVisuals(const std::string& boosterType, BoosterIconContext context);
  // The context's sprite of a booster type; empty (no log) when the type has no visuals.
  engine::SpriteRef GetSprite(const std::string& boosterType, BoosterIconContext context) const;
};

}  // namespace game
