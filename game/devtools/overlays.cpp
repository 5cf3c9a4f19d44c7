/*
 * Draws two text overlays, the frame rate and the reserved memory, and limits how far one camera
 * draws a layer. Both overlays gather real frame time in Tick, rebuild their string once
 * REFRESH_TIME has passed, and redraw the kept string through DrawOverlay on each OnGUI.
 */
#include "game/devtools/overlays.h"

#include <imgui.h>

#include <cmath>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/memory_info.h"
#include "engine/render/components.h"
#include "game/devtools/dev_tools.h"

namespace game {

namespace {
// The overlays' text is this many reference pixels high.
constexpr float kOverlayTextSize = 16.f;

void DrawOverlay(const std::string& text, float factor, uint32_t colour) {
  if (!ImGui::GetCurrentContext()) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float scale = OverlayScale(display.y, factor);
  DrawRichText(ImGui::GetForegroundDrawList(), 0.f, 0.f, kOverlayTextSize * scale, text, colour);
}
}  // namespace

// The red test has to precede the yellow one, because 20 is also below 30. 30 to 35 inclusive
// falls through to white.
const char* FPSDebug::ColorFor(float fps) {
  if (fps > 35.f) return "#00ff00";
  if (fps < 25.f) return "#ff0000";
  if (fps < 30.f) return "#ffff00";
  return "#ffffff";
}

void FPSDebug::Tick(float dt) {
  ++frameCount_;
  timeAccum_ += dt;
  // With frames of 0.03 s the sum reaches 0.27 on the ninth, giving 9 / 0.27 = 33.3, shown as a
  // white 33.
  if (timeAccum_ < REFRESH_TIME) return;
  // The frames over the time they really took: a single long frame reads as slow as it was.
  fps_ = float(frameCount_) / timeAccum_;
  colorCode_ = ColorFor(fps_);
  fpsString_ = "      FPS:<color=" + colorCode_ + ">" + std::to_string(int(std::lround(fps_))) + "</color>";
  frameCount_ = 0;
  timeAccum_ = 0.f;
}

void FPSDebug::Update() { Tick(engine::Time::unscaledDeltaTime()); }

void FPSDebug::OnGUI() { DrawOverlay(fpsString_, factor, 0xFFFFFFFFu); }

std::string MemoryDebug::FormatTotal(uint64_t bytes) {
  // The shift rounds down, so 1.5 MiB shows as 1. The leading spaces keep the text clear of the
  // frame rate, which starts at the same corner.
  return "                   MEM: " + std::to_string(bytes >> 20);
}

void MemoryDebug::Tick(float dt, uint64_t totalBytes) {
  timeAccum_ += dt;
  if (timeAccum_ < REFRESH_TIME) return;
  totalMem_ = FormatTotal(totalBytes);
  timeAccum_ = 0.f;
}

void MemoryDebug::Update() {
  const float dt = engine::Time::unscaledDeltaTime();
  // The process's memory is read only for the frames that refresh the figure.
  Tick(dt, timeAccum_ + dt >= REFRESH_TIME ? engine::TotalReservedMemoryBytes() : 0);
}

void MemoryDebug::OnGUI() { DrawOverlay(totalMem_, factor, 0x9A9A9AFFu); }

void TestStuff::Start() {
  engine::Camera* camera = worldCamera.get();
  const int prop = engine::Layers::NameToLayer("Prop");
  if (!camera || prop < 0 || prop >= 32) return;
  // Starts from the camera's own distances, so the other layers keep theirs.
  cullDistances_ = camera->layerCullDistances();
  cullDistances_[size_t(prop)] = propCullingDistance;
  camera->SetLayerCullDistances(cullDistances_);
}

}  // namespace game
