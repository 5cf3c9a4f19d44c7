#pragma once
// Testing overlays and components (see dev_tools.h):
//   FPSDebug    the frame rate in the top-left corner: over each quarter second of real time,
//               frames / elapsed time, shown as "      FPS:<n>" in green above 35, red below 25,
//               yellow below 30, else white.
//   MemoryDebug the memory the process holds, "                   MEM: <MiB>" in grey, to the right
//               of the frame rate.
//   TestStuff   the world camera stops drawing objects on the "Prop" layer beyond
//               `propCullingDistance`.
// Both overlays scale with the screen height (reference `factor`).
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "engine/render/components.h"

namespace game {

class FPSDebug : public engine::Component {
 public:
  static constexpr float REFRESH_TIME = 0.25f;
  float factor = 640.f;

  // "#00ff00" above 35, "#ff0000" below 25, "#ffff00" below 30, else "#ffffff".
  static const char* ColorFor(float fps);
  // One frame of `unscaledDeltaTime` seconds (Update calls it).
  void Tick(float unscaledDeltaTime);
  float fps() const { return fps_; }
  const std::string& fpsString() const { return fpsString_; }

 protected:
  void Update() override;
  void OnGUI() override;

 private:
  int frameCount_ = 0;
  float timeAccum_ = 0.f;
  float fps_ = 0.f;
  std::string colorCode_ = "#ffffff";
  std::string fpsString_;
};

class MemoryDebug : public engine::Component {
 public:
  static constexpr float REFRESH_TIME = 0.25f;
  float factor = 640.f;

  // The text shown for `bytes`: the MiB after nineteen spaces and "MEM: ".
  static std::string FormatTotal(uint64_t bytes);
  void Tick(float unscaledDeltaTime, uint64_t totalBytes);
  const std::string& totalMem() const { return totalMem_; }

 protected:
  void Update() override;
  void OnGUI() override;

 private:
  float timeAccum_ = 0.f;
  std::string totalMem_;
};

class TestStuff : public engine::Component {
 public:
  engine::Ref<engine::Camera> worldCamera;
  float propCullingDistance = 100.f;

 protected:
  void Start() override;

 private:
  std::array<float, 32> cullDistances_{};
};

}  // namespace game
