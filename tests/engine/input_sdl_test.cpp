// SDL's events into devices, without opening any SDL subsystem: keys by physical position,
// repeats ignored, mouse deltas and scroll summed per frame, touch-made mouse events and events
// of pads that were never opened ignored.
#include <gtest/gtest.h>

#include "engine/input/input.h"

namespace {

using engine::DeviceKind;
using engine::Input;

// Hand-built SDL_Event structs go straight into Input::HandleSdlEvent, and the tests read the
// outcome back through the keyboard and mouse objects or the device list. Input is static state
// shared by these tests, so the fixture resets it before adding its two devices and again
// afterwards. BeginFrame marks the frame boundary: keys are checked after it, while mouse sums are
// checked on both sides of it.
class InputSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    kb_ = Input::AddDevice(DeviceKind::Keyboard, "Keyboard");
    mouse_ = Input::AddDevice(DeviceKind::Mouse, "Mouse");
  }
  void TearDown() override { Input::Reset(); }
  // The event starts zeroed and only the scancode is filled in, so the keycode stays 0 and a key
  // can be recognised here by its physical position alone.
  static SDL_Event Key(Uint32 type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  glm::vec3 Value(engine::InputDevice* d, const char* path) { return d->control(d->FindControl(path)).value; }
  engine::InputDevice* kb_ = nullptr;
  engine::InputDevice* mouse_ = nullptr;
};

TEST_F(InputSdl, KeysPressAndReleaseAndRepeatsAreNotPresses) {
  int presses = 0;
  auto sub = Input::ButtonPressed().Subscribe([&](const engine::InputDevice*) { ++presses; });
  Input::HandleSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_W));
  Input::HandleSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_W, true));
  Input::HandleSdlEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_UP));
  Input::BeginFrame();
  EXPECT_TRUE(kb_->IsPressed("w"));
  EXPECT_TRUE(kb_->WasPressedThisFrame("upArrow"));
  // Three key-down events went in, but the second W carries the repeat flag, so W and the up arrow
  // give two presses.
  EXPECT_EQ(presses, 2);
  Input::HandleSdlEvent(Key(SDL_KEYUP, SDL_SCANCODE_W));
  Input::BeginFrame();
  EXPECT_FALSE(kb_->IsPressed("w"));
  EXPECT_TRUE(kb_->WasReleasedThisFrame("w"));
  EXPECT_STREQ(Input::KeyName(SDL_SCANCODE_RETURN), "enter");
  EXPECT_STREQ(Input::KeyName(SDL_SCANCODE_ESCAPE), "escape");
}

TEST_F(InputSdl, MouseDeltaAndScrollAreSummedPerFrame) {
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 100;
  m.motion.y = 50;
  m.motion.xrel = 3;
  m.motion.yrel = -1;
  Input::HandleSdlEvent(m);
  Input::HandleSdlEvent(m);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 1;
  Input::HandleSdlEvent(w);
  // The copy keeps xrel 3 and yrel -1, so if it were counted the delta below would be (9, -3) and
  // the position x would be 999.
  SDL_Event touchMade = m;
  touchMade.motion.which = SDL_TOUCH_MOUSEID;
  touchMade.motion.x = 999;
  Input::HandleSdlEvent(touchMade);
  EXPECT_EQ(Value(mouse_, "position"), glm::vec3(100, 50, 0));
  // Two motions of (3, -1) add up to (6, -2), whereas the position is simply the latest one
  // reported.
  EXPECT_EQ(Value(mouse_, "delta"), glm::vec3(6, -2, 0));
  EXPECT_EQ(Value(mouse_, "scroll"), glm::vec3(0, 1, 0));
  Input::BeginFrame();
  // Delta and scroll start again from zero with the new frame; the position is lasting state and
  // must survive it.
  EXPECT_EQ(Value(mouse_, "delta"), glm::vec3(0.f));
  EXPECT_EQ(Value(mouse_, "scroll"), glm::vec3(0.f));
  EXPECT_EQ(Value(mouse_, "position"), glm::vec3(100, 50, 0));
}

TEST_F(InputSdl, EventsOfUnopenedPadsAndSensorsAreIgnored) {
  size_t before = Input::Devices().size();
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = 7;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Input::HandleSdlEvent(e);
  e = {};
  e.type = SDL_CONTROLLERDEVICEADDED;  // headless: SDL's pads are never opened
  e.cdevice.which = 0;
  Input::HandleSdlEvent(e);
  e = {};
  e.type = SDL_SENSORUPDATE;
  e.sensor.which = 3;
  Input::HandleSdlEvent(e);
  EXPECT_EQ(Input::Devices().size(), before);
}

}  // namespace
