#pragma once
// The age gate (UICoppa): a panel that start-up shows on the first run until the player
// accepts it once on this installation.
//
// The panel is a UI template (content/ui/coppa.json) with its own root canvas and event system:
// start-up shows it from the boot scene, before any screen system exists. On its first frame the
// panel selects its accept button (so Enter, Space and the gamepad's A accept, and a click on it
// does) and pulses the "press to start" prompt endlessly: scale to minMaxScale.x over
// timeScalingDown, back to minMaxScale.y over timeScalingUp, both on the real clock, under the
// component's instance id; every tween with that id is killed when the panel is destroyed.
//
// AcceptCoppa hides `coppaPanel`, stores "COPPA_ACCEPTED" = true (and saves the preferences),
// then completes CoppaAccepted, once. A click on the notice text (`txtCoppa`) opens the link
// under the pointer when it is an https:// address (url_opener.h); elsewhere it does nothing.
// The canvases draw straight onto the screen, so the link is found by the text's own hit test;
// there is no panel camera to switch off.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/ui.h"
#include "game/core/startup_steps.h"

namespace game {

class UICoppa : public AgeGateScreen, public engine::IPointerClickHandler {
 public:
  static constexpr const char* COPPA_ACCEPTED_KEY = "COPPA_ACCEPTED";

  // Authored.
  engine::Ref<engine::GameObject> coppaPanel;
  engine::Ref<engine::Text> txtCoppa;
  engine::Ref<engine::RectTransform> trPressToStart;
  engine::Ref<engine::GameObject> acceptButton;
  glm::vec2 minMaxScale{0.5f, 1.f};
  float timeScalingDown = 0.3f;
  std::string scalingDownEasing = "Linear";
  float timeScalingUp = 0.3f;
  std::string scalingUpEasing = "Linear";

  engine::Task<void> CoppaAccepted() override;
  void AcceptCoppa();
  bool Accepted() const { return accepted_.IsCompleted(); }
  void OnPointerClick(engine::PointerEventData& e) override;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  engine::TaskCompletionSource<void> accepted_;
};

void RegisterCoppaTypes();

}  // namespace game
