#pragma once
// A vehicle model and how it is put on what shows it.
//
// VehicleReferences sits on the root of every vehicle model (the race's and the garage's): where
// the model goes under its holder (`relativePosition`, its local position there), where the rider
// sits (`riderSeat`; the model's root when unset), and the parts the rider and the effects drive
// (handlebar, sparks on each side, the ad phone's mount, the wheels). Every reference may be
// unset on a model that lacks the part.
//
// InstallVehicleModel puts a loaded model on its holder the way every view of a bike shows it,
// the race's rig now and the garage's preview later: the model at its relativePosition (local 0
// when it has no VehicleReferences), and a rider made from the rider template seated on it as a
// child of the seat. The rider is part of the model from then on: it leans and turns with the
// bike, its renderers are the model's (they blink and hide with the bike) and it goes when the
// model goes.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class VehicleReferences : public engine::Component {
 public:
  glm::vec3 relativePosition{0.f};
  engine::Ref<engine::GameObject> riderSeat;
  engine::Ref<engine::GameObject> handlebarGraphics;
  engine::Ref<engine::ParticleSystem> leftSparks;
  engine::Ref<engine::ParticleSystem> rightSparks;
  engine::Ref<engine::GameObject> phonePivot;
  std::vector<engine::Ref<engine::GameObject>> wheels;

  // Where the rider sits: the seat, else the model's root.
  engine::Transform& Seat();
};

// Places `model` (already a child of its holder) at its relativePosition and seats a rider made
// from the template at `riderAddress` on it. Returns the rider; null when `riderAddress` is empty
// or the rider cannot be made (logged), the model being placed all the same.
engine::GameObject* InstallVehicleModel(engine::GameObject& model, const std::string& riderAddress);

}  // namespace game
