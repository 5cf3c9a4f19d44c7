#include "tools/autopilot/autopilot.h"

#include <algorithm>
#include <cmath>

#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/world/manager_traffic.h"
#include "game/world/traffic_vehicle.h"

namespace game {

namespace {

// How each skill reads the road.
struct SkillTable {
  float horizon;        // seconds ahead it looks
  float decisionEvery;  // seconds between two decisions (0: every frame)
  float margin;         // metres kept free beside the bike
  float switchGain;     // seconds a new line must win by before it moves there
  float brakeBelow;     // seconds to the traffic ahead below which it brakes (0: never)
  bool checksSweep;     // looks at the band it crosses before it moves
  bool neighboursOnly;  // considers only the lines next to its own
  bool splits;          // rides the lines between lanes too, not only lane centres
};

constexpr SkillTable kCareful{2.2f, 0.f, 0.05f, 0.1f, 0.4f, true, true, true};
constexpr SkillTable kPoor{0.9f, 0.8f, 0.05f, 0.f, 0.f, false, true, false};

const SkillTable& TableOf(Autopilot::Skill skill) { return skill == Autopilot::Skill::Careful ? kCareful : kPoor; }

// Steering: the lateral speed asked for per metre off the target line, and how far ahead (in
// seconds of the current slide) the bike's place is read.
constexpr float kSteerGain = 4.f;
constexpr float kSteerLead = 0.18f;
constexpr float kSteerDeadband = 0.03f;
// Traffic further than this behind or ahead is not read.
constexpr float kLookBehind = 20.f;
constexpr float kLookAhead = 160.f;
// The speed lines are judged at (m/s, about 126 km/h), at least.
constexpr float kCruiseSpeed = 35.f;

}  // namespace

Autopilot::Autopilot(Skill skill) : skill_(skill), pad_(engine::ScriptedDevice::Gamepad()) {
  obstacles_.reserve(256);
  lines_.reserve(16);
}

Autopilot::~Autopilot() { pad_.Remove(); }

void Autopilot::Release() {
  pad_.Set("rightTrigger", 0.f);
  pad_.Set("leftTrigger", 0.f);
  pad_.SetVector("leftStick", glm::vec2(0.f));
  stick_ = 0.f;
  braking_ = false;
}

float Autopilot::TimeToTraffic(float x, float hw, float bikeMinZ, float bikeMaxZ, float speed, float horizon) const {
  const float margin = TableOf(skill_).margin;
  float best = horizon;
  for (const Obstacle& o : obstacles_) {
    if (o.maxX < x - hw - margin || o.minX > x + hw + margin) continue;
    if (o.maxZ < bikeMinZ) continue;  // behind
    if (o.minZ <= bikeMaxZ) return 0.f;
    float closing = speed - o.speed;
    if (closing <= 0.1f) continue;
    best = std::min(best, (o.minZ - bikeMaxZ) / closing);
  }
  return best;
}

bool Autopilot::SweepClear(float x0, float x1, float hw, float bikeMinZ, float bikeMaxZ, float speed,
                           float lateralSpeed) const {
  const float margin = TableOf(skill_).margin;
  // The band crossed, with the margin on the side it moves to (what lies on the side it leaves
  // cannot be reached).
  const float lo = x1 < x0 ? x1 - hw - margin : x0 - hw;
  const float hi = x1 < x0 ? x0 + hw : x1 + hw + margin;
  // The crossing's length in time, with the bike's slide building up and dying down.
  const float crossing = std::fabs(x1 - x0) / std::max(0.5f, 0.6f * lateralSpeed) + 0.35f;
  constexpr float kZMargin = 0.8f;
  for (const Obstacle& o : obstacles_) {
    if (o.maxX < lo || o.minX > hi) continue;
    // A car on the bike's own line, ahead of it, is left behind by moving off that line (the brake
    // looks after it); only the cars beside the way across count.
    if (o.minZ > bikeMaxZ && o.maxX >= x0 - hw && o.minX <= x0 + hw) continue;
    // The car's place relative to the bike over the crossing: ahead = front gap, rear = how far
    // its rear end is ahead of the bike's rear; both fall at the closing speed.
    float closing = speed - o.speed;
    float gap0 = o.minZ - bikeMaxZ, rear0 = o.maxZ - bikeMinZ;
    // Times at which the boxes (with the margin) overlap along z: gap(t) < m and rear(t) > -m.
    float from = 0.f, to = crossing;
    if (std::fabs(closing) < 1e-3f) {
      if (!(gap0 < kZMargin && rear0 > -kZMargin)) continue;
    } else if (closing > 0.f) {
      from = std::max(from, (gap0 - kZMargin) / closing);
      to = std::min(to, (rear0 + kZMargin) / closing);
    } else {
      to = std::min(to, (gap0 - kZMargin) / closing);
      from = std::max(from, (rear0 + kZMargin) / closing);
    }
    if (from <= to) return false;
  }
  return true;
}

void Autopilot::Plan(float bikeX, float hw, float bikeMinZ, float bikeMaxZ, float speed, float cruise,
                     float lateralSpeed, float bound) {
  const SkillTable& table = TableOf(skill_);
  auto* traffic = ManagerTraffic::Instance();
  const int lanes = traffic ? traffic->laneCount : 4;
  const float width = traffic ? traffic->laneWidth : 2.85f;
  // Lane centres and the lines between them, left to right.
  lines_.clear();
  for (int i = 0; i < lanes; ++i) {
    float centre = width * float(1 - lanes) * 0.5f + width * float(i);
    lines_.push_back(std::clamp(centre, -bound, bound));
    if (table.splits && i + 1 < lanes) lines_.push_back(std::clamp(centre + width * 0.5f, -bound, bound));
  }
  if (!hasTarget_) {
    // Start on the line nearest the bike.
    float best = 1e9f;
    for (float x : lines_)
      if (std::fabs(x - bikeX) < best) best = std::fabs(x - bikeX), targetX_ = x;
    hasTarget_ = true;
  }
  int current = 0;
  for (int i = 0; i < int(lines_.size()); ++i)
    if (std::fabs(lines_[size_t(i)] - targetX_) < std::fabs(lines_[size_t(current)] - targetX_)) current = i;

  const float horizon = table.horizon;
  auto score = [&](int i, float t) {
    float x = lines_[size_t(i)];
    bool between = table.splits && i % 2 == 1;
    // Lines between lanes score overtakes (worth a quarter more time, so a clear lane still beats
    // a closing line); nearer lines are quicker to reach; the middle of the road leaves room both
    // ways.
    return t * (between ? 1.25f : 1.f) - 0.05f * std::fabs(x - bikeX) - 0.02f * std::fabs(x);
  };
  const float currentTime = TimeToTraffic(targetX_, hw, bikeMinZ, bikeMaxZ, cruise, horizon);
  if (currentTime >= horizon) return;  // holds its line while it is clear
  float currentScore = score(current, currentTime);
  int best = current;
  float bestScore = currentScore;
  for (int i = 0; i < int(lines_.size()); ++i) {
    if (i == current) continue;
    if (table.neighboursOnly && std::abs(i - current) > 1) continue;
    if (table.checksSweep && !SweepClear(bikeX, lines_[size_t(i)], hw, bikeMinZ, bikeMaxZ, speed, lateralSpeed))
      continue;
    float s = score(i, TimeToTraffic(lines_[size_t(i)], hw, bikeMinZ, bikeMaxZ, cruise, horizon));
    if (s > bestScore + table.switchGain || (best != current && s > bestScore)) {
      best = i;
      bestScore = s;
    }
  }
  targetX_ = lines_[size_t(best)];
}

void Autopilot::Step(float dt) {
  const SkillTable& table = TableOf(skill_);
  auto* bike = VehiclePhysics::Instance();
  auto* traffic = ManagerTraffic::Instance();
  if (!bike || !traffic) {
    pad_.Set("rightTrigger", 1.f);
    pad_.Set("leftTrigger", 0.f);
    pad_.SetVector("leftStick", glm::vec2(0.f));
    return;
  }

  const glm::vec3 p = bike->position;
  float hw = 0.3f, minZ = p.z - 1.f, maxZ = p.z + 1.f;
  if (auto* rider = PlayerController::Instance())
    if (auto* collider = rider->PlayerCollider()) {
      engine::Aabb box = CurrentWorldBox(*collider);
      hw = 0.5f * (box.max.x - box.min.x);
      minZ = box.min.z;
      maxZ = box.max.z;
    }

  // The traffic around the bike, as boxes with their speeds along +z.
  obstacles_.clear();
  for (auto& lane : traffic->Lanes())
    for (auto& ref : lane->SpawnedVehicles()) {
      TrafficVehicle* v = ref.get();
      if (!v || !v->gameObject()->activeInHierarchy()) continue;
      engine::Aabb box;
      if (auto* c = v->BoxCollider())
        box = CurrentWorldBox(*c);
      else
        box = engine::Aabb{v->BoxCenter() - v->HalfExtents(), v->BoxCenter() + v->HalfExtents()};
      if (box.max.z < p.z - kLookBehind || box.min.z > p.z + kLookAhead) continue;
      Obstacle o{box.min.x, box.max.x, box.min.z, box.max.z, lane->Backwards() ? -v->Speed() : v->Speed()};
      // A car changing lane moves towards the rider's side: it is read as covering both lanes.
      if (v->ChangingLane()) {
        if (p.x < o.minX)
          o.minX -= traffic->laneWidth;
        else
          o.maxX += traffic->laneWidth;
      }
      obstacles_.push_back(o);
    }

  const float speed = bike->Speed();
  const float lateralSpeed = std::max(0.5f, bike->lateralSpeed);
  const float bound = bike->MaxLateralOffset() > 0.f ? bike->MaxLateralOffset() : 1e6f;
  sinceDecision_ += dt;
  if (sinceDecision_ >= table.decisionEvery) {
    sinceDecision_ = 0.f;
    // Lines are judged at the speed the rider wants to ride, not the one it was held to: a rider
    // stuck behind a car at its speed would otherwise see its own lane as clear.
    Plan(p.x, hw, minZ, maxZ, speed, std::max(speed, kCruiseSpeed), lateralSpeed, bound);
  }

  // The brake: when the bike's own line closes in too fast and the line it heads for is no better.
  braking_ = false;
  if (table.brakeBelow > 0.f) {
    float here = TimeToTraffic(p.x, hw, minZ, maxZ, speed, table.horizon);
    float there = TimeToTraffic(targetX_, hw, minZ, maxZ, speed, table.horizon);
    braking_ = here < table.brakeBelow && there < table.brakeBelow;
  }
  pad_.Set("rightTrigger", braking_ ? 0.f : 1.f);
  pad_.Set("leftTrigger", braking_ ? 1.f : 0.f);

  // Steering: the slide speed asked for grows with the distance to the target line; the stick
  // value that gives it follows the bike's slide law (speed = lateralSpeed * t * |t|).
  const float slide = bike->lateralSpeed * bike->LateralThrottle() * std::fabs(bike->LateralThrottle());
  const float error = targetX_ - (p.x + slide * kSteerLead);
  float stick = 0.f;
  if (std::fabs(error) > kSteerDeadband) {
    float wanted = std::clamp(kSteerGain * error, -lateralSpeed, lateralSpeed);
    stick = (wanted < 0.f ? -1.f : 1.f) * std::sqrt(std::fabs(wanted) / lateralSpeed);
  }
  stick_ = std::clamp(stick, -1.f, 1.f);
  pad_.SetVector("leftStick", glm::vec2(stick_, 0.f));
}

}  // namespace game
