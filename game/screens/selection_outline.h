#pragma once
// SelectionOutline: shows `outline` (a lime frame around a button) exactly while the button's
// object is the event system's selected object, so keyboard and gamepad users see where they are.
#include "engine/core/object.h"

namespace game {

class SelectionOutline : public engine::Component {
 public:
  engine::Ref<engine::GameObject> outline;

 protected:
  void Update() override;
  void OnDisable() override;
};

}  // namespace game
