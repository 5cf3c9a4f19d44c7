#pragma once
// The development tools, for testers: the cheat panel (chetos.h), the in-game log window
// (ingame_log.h), the frame-rate and memory overlays and the prop culling test (overlays.h).
//
// None of them is there for a player. The boot scene holds them under an inactive "DevTools"
// object; DevToolsSwitch activates it only when the "devTools" setting or the --dev-tools flag
// is on (both off by default), and the tools then survive scene loads. They draw with the
// immediate-mode GUI (OnGUI), over the game's own screens.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

struct ImDrawList;

namespace game {

// The "devTools" setting or the --dev-tools flag.
bool DevToolsEnabled();

class DevToolsSwitch : public engine::Component {
 public:
  // Scene data: the inactive object holding the tools.
  engine::Ref<engine::GameObject> tools;

 protected:
  void Awake() override;
};

// The tools' rich text: runs of "<color=#rrggbb>" or "<color=#rrggbbaa>" ... "</color>" in
// plain text. Colours are 0xRRGGBBAA; unknown or broken tags are shown as text.
struct RichRun {
  std::string_view text;
  uint32_t rgba;
};
std::vector<RichRun> ParseColorTags(std::string_view text, uint32_t defaultRgba);
// Draws rich text with its top-left at (x, y), `pixelSize` high, onto an ImGui draw list.
void DrawRichText(ImDrawList* list, float x, float y, float pixelSize, std::string_view text, uint32_t defaultRgba);
// The overlays' scale: text keeps its size relative to the screen height (`factor` is the
// reference height).
float OverlayScale(float screenHeight, float factor);

}  // namespace game
