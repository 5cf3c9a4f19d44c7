#pragma once
// A scripted rider: rides the race as a player would, through the game's own input path.
//
// An Autopilot owns a scripted gamepad and, on every Step, reads the race from the game's own
// objects (the bike's VehiclePhysics, the rider's collider, ManagerTraffic's lanes and their
// vehicles) and writes that pad's right trigger (throttle), left trigger (brake) and left stick
// (steering). The game then reads the pad as it reads a player's: the actions see the new values
// at the next input update, so the autopilot plays one frame behind, as a player does.
//
// Where it rides: on a lane's centre or, when it splits traffic, on the line between two lanes
// (which is what scores overtakes), whichever leaves the most time before it would reach the
// traffic ahead there at cruising speed (35 m/s at least, so a rider held behind a car does not
// see its own lane as clear); it keeps its line while that line is clear for its whole look-ahead.
//
// Skills:
//   Careful  splits lanes; plans every frame with a look-ahead of 2.2 s, moves to a neighbouring
//            line only when the band it sweeps across is clear, and brakes when its own line and
//            the one it heads for both close in under 0.4 s.
//   Poor     holds its lane (lane centres only, so it scores no overtakes beside it); looks 0.9 s
//            ahead and decides only every 0.8 s (it reacts late); never brakes and does not look
//            at the band it sweeps across.
// The same race with the same seeds and the same skill rides the same way: the autopilot has no
// random source of its own.
//
// Step is called once per frame before the frame runs (engine::App::Frame or a test's Step),
// with that frame's step. Without a race (no bike or no traffic) it holds the throttle and the
// stick straight. The pad is removed when the autopilot is destroyed.
#include <vector>

#include "engine/input/scripted_device.h"

namespace game {

class Autopilot {
 public:
  enum class Skill { Careful, Poor };

  explicit Autopilot(Skill skill);
  ~Autopilot();
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  // Reads the race and writes the pad for the next frame of `dt` seconds.
  void Step(float dt);
  // Lets go of everything (throttle, brake, stick).
  void Release();

  Skill skill() const { return skill_; }
  // Rides on with another skill, on the same pad (a second pad would be a second player's).
  void SetSkill(Skill skill) {
    Release();
    skill_ = skill;
  }
  // The x the rider is heading for, and whether it brakes now.
  float TargetX() const { return targetX_; }
  bool Braking() const { return braking_; }
  // The steering value written last (-1..1).
  float Stick() const { return stick_; }

 private:
  struct Obstacle {
    float minX, maxX, minZ, maxZ, speed;
  };
  // Seconds until the bike at x (half width hw) reaches the first obstacle ahead on that line,
  // capped at `horizon`; 0 when something is beside it there now.
  float TimeToTraffic(float x, float hw, float bikeMinZ, float bikeMaxZ, float speed, float horizon) const;
  // True when nothing is in the band the bike sweeps from x0 to x1 while it crosses.
  bool SweepClear(float x0, float x1, float hw, float bikeMinZ, float bikeMaxZ, float speed, float lateralSpeed) const;
  // Picks the line to head for: lines are judged at `cruise`, the sweep across at `speed`.
  void Plan(float bikeX, float hw, float bikeMinZ, float bikeMaxZ, float speed, float cruise, float lateralSpeed,
            float bound);

  Skill skill_;
  engine::ScriptedDevice pad_;
  std::vector<Obstacle> obstacles_;
  std::vector<float> lines_;
  float targetX_ = 0.f;
  bool hasTarget_ = false;
  bool braking_ = false;
  float stick_ = 0.f;
  float sinceDecision_ = 1e9f;
};

}  // namespace game
