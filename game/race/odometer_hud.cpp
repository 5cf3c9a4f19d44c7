/*
 * Shows speed, gear and engine speed as two texts and two turning needles, and paints the gauges.
 * Each frame of a running race OdometerHUD takes one Reading, picks ready-made texts from numbers_
 * and eases the needles towards angles measured from their starting rotations. Start must fill the
 * texts and save those rotations before the first reset, which writes them back. GaugeNeedle
 * paints from the rotation that TurnNeedle leaves on its transform, and both gauge elements fall
 * back to plain shapes when their sprite cannot be drawn.
 */
#include "game/race/odometer_hud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"
#include "game/core/game_config.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"

namespace game {

// ------------------------------------------------------------------ OdometerHUD

int OdometerHUD::SpeedIndex(float speedKmh, bool unitKmh) {
  float v = unitKmh ? speedKmh : speedKmh * kMphPerKmh;
  if (!(v > 0.f)) return 0;  // negative or NaN
  // Capping before the rounding keeps a huge or infinite speed from overflowing the conversion to
  // int. The cap also means numbers_ must hold at least 1000 texts.
  v = std::min(v, 999.f);
  return std::clamp(RoundToEvenInt(v), 0, 999);
}

// Gear index 0 shows as 1, and negative indices do too. Widening first keeps the + 1 from
// overflowing at the largest int.
int OdometerHUD::GearIndex(int gear) { return int(std::clamp<long long>(static_cast<long long>(gear) + 1, 1, 999)); }

// A reversed range works as well: 60 in (240, 0) gives -180 / -240 = 0.75. An empty range or a
// non-finite value rests the needle at 0.
float OdometerHUD::NeedleFraction(float value, glm::vec2 range) {
  const float span = range.y - range.x;
  if (span == 0.f || !std::isfinite(value)) return 0.f;
  return std::clamp((value - range.x) / span, 0.f, 1.f);
}

OdometerHUD::Reading OdometerHUD::Read() const {
  // A set source replaces the whole reading, including whether the race is running.
  if (source) return source();
  Reading r;
  r.running = ManagerGameplay::Instance() && ManagerGameplay::Instance()->GameplayEnabled();
  VehiclePhysics* physics = PlayerController::Instance() ? PlayerController::Instance()->Physics() : nullptr;
  // The rider's own physics comes first; the shared instance serves when there is no rider or it
  // has none. With neither, the Reading keeps its defaults.
  if (!physics) physics = VehiclePhysics::Instance();
  if (physics) {
    r.speedKmh = physics->SpeedKmh();
    r.rpm = physics->Rpm();
    r.gear = physics->GearIndex();
  }
  r.unitKmh = GameConfig::UnitSetToKMH();
  return r;
}

void OdometerHUD::Start() {
  for (size_t i = 0; i < numbers_.size(); ++i) numbers_[i] = std::to_string(i);
  if (speedNeedle) startSpeedRotation_ = speedNeedle->transform().localRotation;
  if (rpmNeedle) startRPMRotation_ = rpmNeedle->transform().localRotation;
  OnGameReset();
  // An assigned race takes precedence over the manager. With neither, the display is reset only
  // once, here in Start.
  RaceEvents* r = race ? race : ManagerGameplay::Instance();
  if (r) resetSubscription_ = r->GameReset().Subscribe([this] { OnGameReset(); });
}

// The subscribed lambda holds this, so the link must end before the object does.
void OdometerHUD::OnDestroy() { resetSubscription_.Reset(); }

void OdometerHUD::OnGameReset() {
  if (lblSpeed) lblSpeed->text = numbers_[0];
  // N stays up until the next Update in a running race, which writes the gear number over it.
  if (lblGear) lblGear->text.assign(1, 'N');  // assign, not "N": GCC 12 sees a false -Wrestrict in it
  if (speedNeedle) speedNeedle->transform().localRotation = startSpeedRotation_;
  if (rpmNeedle) rpmNeedle->transform().localRotation = startRPMRotation_;
}

void OdometerHUD::TurnNeedle(engine::GameObject* needle, const glm::quat& start, float t, float amplitude, float dt) {
  // The target is built from the starting rotation, not the current one, so errors do not add up
  // over frames. A t of 0.5 with an amplitude of -180 aims 90 degrees clockwise from the start.
  const glm::quat target = start * glm::angleAxis(glm::radians(t * amplitude), glm::vec3(0.f, 0.f, 1.f));
  const float k = std::clamp(dt * kNeedleRate, 0.f, 1.f);
  needle->transform().localRotation = glm::slerp(needle->transform().localRotation, target, k);
}

void OdometerHUD::Update() {
  const Reading r = Read();
  // While the race is stopped, texts and needles hold their last values until a reset.
  if (!r.running) return;
  const float dt = engine::Time::deltaTime();
  if (lblSpeed) {
    const std::string& s = numbers_[size_t(SpeedIndex(r.speedKmh, r.unitKmh))];
    if (lblSpeed->text != s) lblSpeed->text = s;
  }
  if (speedNeedle)
    TurnNeedle(speedNeedle.get(), startSpeedRotation_, NeedleFraction(r.speedKmh, speedRange), speedAngleAmplitude, dt);
  if (lblGear) {
    const std::string& s = numbers_[size_t(GearIndex(r.gear))];
    if (lblGear->text != s) lblGear->text = s;
  }
  if (rpmNeedle) TurnNeedle(rpmNeedle.get(), startRPMRotation_, NeedleFraction(r.rpm, rpmRange), rpmAngleAmplitude, dt);
}

// ------------------------------------------------------------------ drawing

namespace {

// Screen pixels (y down) of a point at `angle` degrees (counter-clockwise, y up) and radius `r`
// around `c`.
glm::vec2 Polar(glm::vec2 c, float r, float angleDeg) {
  const float a = glm::radians(angleDeg);
  // Sine is subtracted because screen y grows downwards: 90 degrees gives a point r above c.
  return {c.x + r * std::cos(a), c.y - r * std::sin(a)};
}

void Disc(engine::UiPainter& painter, glm::vec2 c, float r, const engine::Color& color) {
  constexpr int kSides = 48;
  std::array<glm::vec2, kSides> pts;
  for (int i = 0; i < kSides; ++i) pts[size_t(i)] = Polar(c, r, 360.f * float(i) / kSides);
  painter.Polygon(pts, {}, color, nullptr);
}

// A bar from radius r0 to r1 along `angle`, `w` pixels wide.
void Spoke(engine::UiPainter& painter, glm::vec2 c, float r0, float r1, float angleDeg, float w,
           const engine::Color& color) {
  // r0 and r1 must differ, since a bar of zero length has no direction to normalize. n is the half
  // width at right angles to the bar.
  const glm::vec2 a = Polar(c, r0, angleDeg), b = Polar(c, r1, angleDeg);
  const glm::vec2 d = glm::normalize(b - a);
  const glm::vec2 n(-d.y * w * 0.5f, d.x * w * 0.5f);
  const std::array<glm::vec2, 4> bar{a + n, b + n, b - n, a - n};
  painter.Polygon(bar, {}, color, nullptr);
}

// False means nothing was painted, which tells the caller to draw its own shape. The quad's corner
// order must match the uvs below or the picture turns or mirrors.
bool DrawSprite(engine::UiPainter& painter, const engine::SpriteRef& sprite, std::span<const glm::vec2> quad,
                const engine::Color& color) {
  if (!sprite.RuntimeKeyIsValid()) return false;
  engine::UiTexture tex;
  glm::vec4 uv;
  if (!painter.ResolveSprite(sprite, tex, uv)) return false;
  // quad: bottom-left, top-left, top-right, bottom-right of the picture.
  const std::array<glm::vec2, 4> uvs{glm::vec2(uv.x, uv.w), glm::vec2(uv.x, uv.y), glm::vec2(uv.z, uv.y),
                                     glm::vec2(uv.z, uv.w)};
  painter.Polygon(quad, uvs, color, &tex);
  return true;
}

engine::Color Multiply(engine::Color c, float a) {
  c.a *= a;
  return c;
}

}  // namespace

float GaugeNeedle::AngleDegrees() const {
  const glm::quat q = transform().localRotation;
  // For a turn about z, q.z and q.w are the sine and cosine of half the angle. At 90 degrees both
  // are about 0.707, atan2 gives 45, and doubling restores 90.
  return glm::degrees(2.f * std::atan2(q.z, q.w));
}

void GaugeNeedle::Draw(engine::UiPainter& painter, const engine::UiElement& e) const {
  const engine::Color c = DrawColor(e);
  if (c.a <= 0.f) return;
  // The pivot counts from the bottom left, so (0.5, 0) puts the turning point at the middle of the
  // bottom edge; without a rect transform it is the centre.
  const glm::vec2 pivot = e.rt ? e.rt->pivot : glm::vec2(0.5f);
  // The pivot point on screen, then the rectangle's corners around it, turned.
  const glm::vec2 p(e.screen.xMin + pivot.x * e.screen.width(), e.screen.yMax - pivot.y * e.screen.height());
  const float a = glm::radians(AngleDegrees()), ca = std::cos(a), sa = std::sin(a);
  // Rotates in y-up space and flips y only when adding to p, so positive angles turn
  // counter-clockwise on screen.
  auto turn = [&](float x, float y) {  // x right, y up, relative to the pivot
    return glm::vec2(p.x + x * ca - y * sa, p.y - (x * sa + y * ca));
  };
  // These are offsets from the pivot: a width of 10 with pivot.x 0.5 runs from -5 to 5.
  const float x0 = -pivot.x * e.screen.width(), x1 = x0 + e.screen.width();
  const float y0 = -pivot.y * e.screen.height(), y1 = y0 + e.screen.height();
  const std::array<glm::vec2, 4> quad{turn(x0, y0), turn(x0, y1), turn(x1, y1), turn(x1, y0)};
  if (!DrawSprite(painter, sprite, quad, c)) {
    // A tapered bar with a round hub.
    const std::array<glm::vec2, 4> bar{turn(x0, y0), turn(x0 * 0.35f, y1), turn(x1 * 0.35f, y1), turn(x1, y0)};
    painter.Polygon(bar, {}, c, nullptr);
    Disc(painter, p, e.screen.width() * 1.1f, c);
  }
}

void GaugeDial::Draw(engine::UiPainter& painter, const engine::UiElement& e) const {
  const engine::Color c = DrawColor(e);
  const glm::vec2 center = e.screen.center();
  const float r = std::min(e.screen.width(), e.screen.height()) * 0.5f;
  const std::array<glm::vec2, 4> quad{glm::vec2(e.screen.xMin, e.screen.yMax), glm::vec2(e.screen.xMin, e.screen.yMin),
                                      glm::vec2(e.screen.xMax, e.screen.yMin), glm::vec2(e.screen.xMax, e.screen.yMax)};
  if (DrawSprite(painter, sprite, quad, c)) return;
  // A transparent face skips only the disc; the ticks below take their alpha from the tint and the
  // group.
  if (c.a > 0.f) Disc(painter, center, r, c);
  const float alpha = tint.a * e.group.alpha;
  // At least one interval keeps the division below from being by zero. Eight ticks give 17 spokes,
  // with the even ones long and the odd ones short between them.
  const int n = std::max(1, ticks);
  for (int i = 0; i <= n * 2; ++i) {
    const float share = float(i) / float(n * 2);
    const bool major = i % 2 == 0;
    // The small tolerance lets a tick that sits right on accentFrom take the accent colour despite
    // float rounding.
    const engine::Color tc = Multiply(share >= accentFrom - 1e-4f ? accentColor : ringColor, alpha);
    Spoke(painter, center, r * (major ? 0.74f : 0.82f), r * 0.9f, startAngle + sweep * share,
          r * (major ? 0.045f : 0.025f), tc);
  }
}

}  // namespace game
