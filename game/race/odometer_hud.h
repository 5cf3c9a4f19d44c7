#pragma once
// The odometer: speed and gear labels and the speed and rpm needles of a speedometer dial.
//
// OdometerHUD (content/ui/odometer.json, a widget the race HUD places):
//   - Speed label: the bike's km/h, or mph (x 0.621371) when the unit setting says so, rounded
//     halves to even and clamped to 0..999 (99.5 shows 100, 98.5 shows 98).
//   - Gear label: the gear index + 1, clamped to 1..999 (gear 0 and reverse both show 1).
//   - Needles: t = (value - range low) / (range high - range low), clamped to 0..1 (0 for an
//     empty range); the speed needle always reads km/h whatever the unit shown. The target is the
//     needle's rotation when first seen turned by t x amplitude degrees about z, and the needle
//     moves toward it by spherical interpolation with factor (scaled frame time x 10).
//   - Only while the race runs; stopped, the display freezes. On GameReset (and its first frame)
//     the labels read "0" and "N" and the needles go back to rest.
//   The labels are picked from 1000 strings made once, so no text is formatted per frame.
//
// GaugeNeedle: a UI graphic drawn rotated about its pivot by its object's local rotation about
// z (positive turns counter-clockwise on screen, as angles do with y up), with a sprite or as a
// solid bar. GaugeDial: a round dial drawn as vector shapes (a disc, a ring of ticks along the
// needle's sweep, the top end of the sweep in the accent colour), used while no dial picture is
// given; with `sprite` set it draws that instead.
#include <array>
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/ui/graphic.h"
#include "game/race/game_mode.h"

namespace game {

class OdometerHUD : public engine::Component {
 public:
  // What the odometer reads each frame.
  struct Reading {
    bool running = false;  // ManagerGameplay::GameplayEnabled
    float speedKmh = 0.f;
    float rpm = 0.f;
    int gear = 0;
    bool unitKmh = true;  // GameConfig::UnitSetToKMH
  };
  static constexpr float kMphPerKmh = 0.621371f;
  static constexpr float kNeedleRate = 10.f;

  engine::Ref<engine::Text> lblSpeed;
  engine::Ref<engine::GameObject> speedNeedle;
  float speedAngleAmplitude = -180.f;
  glm::vec2 speedRange{0.f, 300.f};
  engine::Ref<engine::Text> lblGear;
  engine::Ref<engine::GameObject> rpmNeedle;
  float rpmAngleAmplitude = -180.f;
  glm::vec2 rpmRange{0.f, 10000.f};

  // Tests: where the readings and the GameReset come from (unset: the race manager, the rider's
  // vehicle physics and the unit setting).
  std::function<Reading()> source;
  RaceEvents* race = nullptr;

  // The index into the number strings for a speed and a gear.
  static int SpeedIndex(float speedKmh, bool unitKmh);
  static int GearIndex(int gear);
  // The needle's share of its sweep for a value.
  static float NeedleFraction(float value, glm::vec2 range);

  void OnGameReset();
  const std::string& Number(int i) const { return numbers_[size_t(i)]; }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Reading Read() const;
  static void TurnNeedle(engine::GameObject* needle, const glm::quat& start, float t, float amplitude, float dt);

  std::array<std::string, 1000> numbers_;
  glm::quat startSpeedRotation_{1.f, 0.f, 0.f, 0.f};
  glm::quat startRPMRotation_{1.f, 0.f, 0.f, 0.f};
  engine::Subscription resetSubscription_;
};

class GaugeNeedle : public engine::Graphic {
 public:
  engine::SpriteRef sprite;
  // The needle's angle on screen in degrees (counter-clockwise), from its local rotation.
  float AngleDegrees() const;
  void Draw(engine::UiPainter& painter, const engine::UiElement& e) const override;
};

class GaugeDial : public engine::Graphic {
 public:
  engine::SpriteRef sprite;
  engine::Color ringColor = engine::Color::White();
  engine::Color accentColor = engine::Color(0xC1 / 255.f, 1.f, 0x32 / 255.f);
  float startAngle = 225.f;  // degrees, counter-clockwise from the right: where the needle rests
  float sweep = -270.f;      // degrees the needle turns at full swing
  int ticks = 10;            // intervals between the tick marks
  float accentFrom = 0.8f;   // share of the sweep from which the ticks are in the accent colour
  void Draw(engine::UiPainter& painter, const engine::UiElement& e) const override;
};

}  // namespace game
