#pragma once
// The rider's controls as the bike reads them.

namespace game {

class VehicleInputSource {
 public:
  virtual ~VehicleInputSource() = default;
  virtual bool Accelerate() const = 0;
  virtual bool Brake() const = 0;
  // Steering, -1 (left) .. 1 (right).
  virtual float LateralMovement() const = 0;
};

}  // namespace game
