// Per-frame cost of the input step: the input update over the game's two action maps (all
// thirty-odd bindings of each resolved against a keyboard, a gamepad, a joystick and a sensor),
// then the reads the rider's controls make each frame. Also the cost of taking one SDL event.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/scripted_device.h"
#include "game/race/input_actions.h"

using namespace game;

namespace {

std::string ActionsJson() {
  std::ifstream in(std::string(LANESPLIT_CONTENT_DIR) + "/input/gameplay_actions.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_InputStep(benchmark::State& state) {
  engine::Input::Reset();
  ISActions actions(ActionsJson());
  auto kb = engine::ScriptedDevice::Keyboard();
  auto pad = engine::ScriptedDevice::Gamepad({"XInputController"});
  engine::ScriptedDevice::HidJoystick("Bigben Interactive Revolution Unlimited Pro Controller");
  auto accel = engine::ScriptedDevice::Accelerometer();
  engine::Input::EnableDevice(accel.device());
  actions.Player().Enable();
  actions.UI().Enable();
  int frame = 0;
  float sink = 0.f;
  for (auto _ : state) {
    // Some input changes every frame, as in a race.
    (frame & 8) ? kb.Press("d") : kb.Release("d");
    pad.SetVector("leftStick", {float(frame % 100) / 100.f, 0.f});
    accel.SetVector3("acceleration", {0.05f, -0.99f, 0.f});
    ++frame;
    engine::Input::BeginFrame();
    auto p = actions.Player();
    sink += p.LateralMovement().ReadFloat() + p.Tilt().ReadVector3().x;
    sink += p.Accelerate().IsPressed() + p.Brake().IsPressed() + p.ActivateBooster().WasPressedThisFrame() +
            p.FillBooster().WasPressedThisFrame() + p.ChangeBooster().WasPressedThisFrame() +
            p.Pause().WasPressedThisFrame();
    sink += actions.UI().Navigate().ReadVector2().x + actions.UI().Submit().WasPressedThisFrame();
    benchmark::DoNotOptimize(sink);
  }
  actions.Dispose();
  engine::Input::Reset();
}
BENCHMARK(BM_InputStep);

void BM_SdlKeyEvent(benchmark::State& state) {
  engine::Input::Reset();
  engine::Input::AddDevice(engine::DeviceKind::Keyboard, "Keyboard");
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  bool down = false;
  for (auto _ : state) {
    e.type = (down = !down) ? SDL_KEYDOWN : SDL_KEYUP;
    engine::Input::HandleSdlEvent(e);
  }
  engine::Input::Reset();
}
BENCHMARK(BM_SdlKeyEvent);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetStdoutLevel(engine::LogLevel::Warning);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
