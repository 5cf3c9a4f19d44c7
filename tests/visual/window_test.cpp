// The desktop window under Xvfb: what it puts on screen, how it follows a resize, how it hands
// out events and how it shuts down. Screenshots are kept in <build>/artifacts/visual/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "tests/support/xvfb.h"

namespace {

using engine::Image;
using engine::Window;
using engine::WindowOptions;

struct Rgb {
  int r, g, b;
};
// The tests that count pixels pass 0.2, 0.4, 0.6 to SetClearColor, and 0.2 * 255 = 51, 0.4 * 255 =
// 102, 0.6 * 255 = 153. Change one side only and IsClear stops recognising the background.
constexpr Rgb kClear{51, 102, 153};  // 0.2, 0.4, 0.6 exactly in 8 bits

struct Rect {
  float x0, y0, x1, y1;
  // Half open: a pixel at x0 is inside, one at x1 is outside.
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Allows 2 steps per channel, so a red of 49 to 53 still counts as background. There is no bounds
// check: x and y must lie inside the image.
bool IsClear(const Image& im, int x, int y) {
  const uint8_t* p = &im.pixels[im.Offset(x, y)];
  return std::abs(p[0] - kClear.r) <= 2 && std::abs(p[1] - kClear.g) <= 2 && std::abs(p[2] - kClear.b) <= 2;
}

// Only nearly solid glyph pixels pass. An anti-aliased edge halfway between the background and
// white has a red of about (51 + 255) / 2 = 153 and is neither bright nor clear.
bool IsBright(const Image& im, int x, int y) {
  const uint8_t* p = &im.pixels[im.Offset(x, y)];
  return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
}

// What a person would check: the background everywhere, white text inside `text` only.
struct Census {
  long clear = 0, total = 0, brightInside = 0, foreignOutside = 0;
};
// The counters overlap and do not add up to the total. Background pixels between the glyphs count
// as clear, blended glyph edges inside the rectangle only raise the total, and outside it anything
// that is not background is foreign, dark pixels included.
Census Count(const Image& im, const Rect& text) {
  Census c;
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      ++c.total;
      if (IsClear(im, x, y)) ++c.clear;
      if (text.Contains(x, y)) {
        if (IsBright(im, x, y)) ++c.brightInside;
      } else if (!IsClear(im, x, y)) {
        ++c.foreignOutside;
      }
    }
  }
  return c;
}

// Draws `text` in white at `pos` (ImGui display coordinates) on top of everything this frame
// and returns the rectangle it covers, with a pixel of slack for anti-aliasing.
Rect DrawText(const char* text, ImVec2 pos, float size) {
  // Needs a running ImGui frame, so call it between BeginFrame and EndFrame. AddText only queues
  // the glyphs; nothing is rasterised yet.
  ImFont* font = ImGui::GetFont();
  ImGui::GetForegroundDrawList()->AddText(font, size, pos, IM_COL32_WHITE, text);
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.f, text);
  // Two units of slack on each side: text at (40, 30) gives a rectangle starting at (38, 28).
  // Count compares it with image pixels, which works only while one display unit is one pixel.
  return {pos.x - 2, pos.y - 2, pos.x + extent.x + 2, pos.y + extent.y + 2};
}

// Only builds and prints the path; the caller still has to save the picture. Printing first means
// the log names the file even when saving fails.
std::string Screenshot(const std::string& name) {
  const std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
  std::cout << "[ screenshot ] " << path << std::endl;
  return path;
}

class WindowTest : public testsupport::XvfbTest {
 protected:
  // Also runs after a failed ASSERT has left a test early, and on a window the test has already
  // closed, so Close has to tolerate being repeated.
  void TearDown() override { window_.Close(); }

  // Pumps until the drawable has the given size (the X server answers a resize asynchronously).
  bool WaitForDrawable(int w, int h) {
    // Up to 300 tries with 10 ms between them, so it gives up after roughly three seconds instead
    // of hanging.
    for (int i = 0; i < 300; ++i) {
      window_.PumpEvents();
      if (window_.DrawableWidth() == w && window_.DrawableHeight() == h) return true;
      SDL_Delay(10);
    }
    return false;
  }

  Window window_;
};

TEST_F(WindowTest, ClearColourFillsTheFrameAndTextShowsWhereItWasDrawn) {
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  window_.SetClearColor(0.2f, 0.4f, 0.6f);
  // Searches for a part of the name, so whatever else ImGui's debug name holds does not matter.
  EXPECT_NE(std::string(ImGui::GetIO().Fonts->Fonts[0]->GetDebugName()).find("DejaVuSans"), std::string::npos);

  window_.PumpEvents();
  window_.BeginFrame();
  // Near the top left: a screenshot with rows the wrong way up puts it at the bottom.
  const Rect text = DrawText("Lanesplit 0123", ImVec2(40, 30), 40.f);
  const std::string path = Screenshot("window_clear_and_text");
  // Must come before EndFrame. The text is only queued at this point, so finding it in the picture
  // also shows that taking a screenshot draws the pending UI first.
  ASSERT_TRUE(window_.SaveScreenshot(path));
  window_.EndFrame();

  Image im;
  ASSERT_TRUE(engine::LoadPng(path, im));
  EXPECT_EQ(im.width, 1280);
  EXPECT_EQ(im.height, 720);
  EXPECT_EQ(im.width, window_.DrawableWidth());
  EXPECT_EQ(im.height, window_.DrawableHeight());
  ASSERT_EQ(im.channels, 3);

  const Census c = Count(im, text);
  // Of 1280 * 720 = 921600 pixels more than 875520 must be background, which leaves the text just
  // under 5 % of the frame.
  EXPECT_GT(c.clear, c.total * 95 / 100) << "the clear colour should cover the frame";
  EXPECT_GT(c.brightInside, 100) << "no text where it was drawn";
  EXPECT_EQ(c.foreignOutside, 0) << "pixels other than the background outside the text";
}

TEST_F(WindowTest, ViewportUiAndScreenshotFollowAResize) {
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  window_.SetClearColor(0.2f, 0.4f, 0.6f);
  SDL_SetWindowSize(window_.Handle(), 640, 400);
  // BeginFrame must not run before the new size has arrived, or the viewport and ImGui's display
  // size below could still be the old ones.
  ASSERT_TRUE(WaitForDrawable(640, 400)) << "drawable stayed " << window_.DrawableWidth() << "x"
                                         << window_.DrawableHeight();

  window_.BeginFrame();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // GL_VIEWPORT yields x, y, width, height, so the size sits at indices 2 and 3.
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 400);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640.f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 400.f);
  // In the bottom right corner, which only exists at the new size's scale.
  const char* label = "resized";
  const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(32.f, FLT_MAX, 0.f, label);
  // The label ends 12 units from each edge, so with DrawText's slack the rectangle ends at (630,
  // 390), still inside the 640x400 image.
  const Rect text = DrawText(label, ImVec2(640 - extent.x - 12, 400 - extent.y - 12), 32.f);
  const std::string path = Screenshot("window_resized");
  ASSERT_TRUE(window_.SaveScreenshot(path));
  window_.EndFrame();

  Image im;
  ASSERT_TRUE(engine::LoadPng(path, im));
  EXPECT_EQ(im.width, 640);
  EXPECT_EQ(im.height, 400);
  const Census c = Count(im, text);
  EXPECT_GT(c.brightInside, 50);
  EXPECT_EQ(c.foreignOutside, 0);
}

TEST_F(WindowTest, OpensAndDrawsWithEachOptionSet) {
  struct Case {
    const char* name;
    WindowOptions options;
    int width, height;
  };
  WindowOptions msaa;
  msaa.msaaSamples = 4;
  WindowOptions fixed;
  fixed.vsync = false;
  fixed.resizable = false;
  fixed.width = 800;
  fixed.height = 600;
  fixed.title = "fixed size";
  // A zero and a negative size: Open must still succeed and use 1280x720, as the table expects.
  WindowOptions badSize;
  badSize.width = 0;
  badSize.height = -5;
  const std::vector<Case> cases = {
      {"multisampled", msaa, 1280, 720},
      {"fixed_no_vsync", fixed, 800, 600},
      {"bad_size_falls_back", badSize, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window_.Open(c.options));
    EXPECT_EQ(window_.DrawableWidth(), c.width);
    EXPECT_EQ(window_.DrawableHeight(), c.height);
    window_.SetClearColor(0.2f, 0.4f, 0.6f);
    window_.PumpEvents();
    window_.BeginFrame();
    const Rect text = DrawText("options", ImVec2(20, 20), 24.f);
    const std::string path = Screenshot(std::string("window_options_") + c.name);
    ASSERT_TRUE(window_.SaveScreenshot(path));
    window_.EndFrame();
    Image im;
    ASSERT_TRUE(engine::LoadPng(path, im));
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
    const Census census = Count(im, text);
    EXPECT_GT(census.brightInside, 20);
    EXPECT_EQ(census.foreignOutside, 0);
    // The cases share one window, and Open fails on a window that is still open.
    window_.Close();
  }
}

TEST_F(WindowTest, QuitAndCloseRequestsEndPumpingButLeaveTheWindowOpen) {
  struct Case {
    const char* name;
    bool windowClose;  // the window's own close event rather than SDL_QUIT
  };
  for (const Case c : {Case{"quit", false}, Case{"window_close", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window_.Open(WindowOptions{}));
    // Handles what opening the window queued before the listener is set, so `seen` starts with
    // later events.
    window_.PumpEvents();
    std::vector<Uint32> seen;
    window_.SetEventListener([&](const SDL_Event& e) { seen.push_back(e.type); });

    SDL_Event e{};
    if (c.windowClose) {
      e.type = SDL_WINDOWEVENT;
      // The close event has to carry this window's id, as a real one from SDL would.
      e.window.windowID = SDL_GetWindowID(window_.Handle());
      e.window.event = SDL_WINDOWEVENT_CLOSE;
    } else {
      e.type = SDL_QUIT;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_FALSE(window_.PumpEvents());
    EXPECT_NE(std::find(seen.begin(), seen.end(), e.type), seen.end())
        << "the listener should see the event that closed the window";
    // Nothing new was pushed, so this false can only come from the remembered request.
    EXPECT_FALSE(window_.PumpEvents()) << "a close request stays";
    EXPECT_TRUE(window_.IsOpen());
    window_.SetEventListener(nullptr);  // `seen` ends with this iteration
    window_.Close();
  }
}

TEST_F(WindowTest, FocusChangesReachTheFocusListener) {
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  // Lets focus events caused by opening the window pass before the listener starts recording.
  for (int i = 0; i < 5; ++i) window_.PumpEvents();
  std::vector<bool> focus;
  window_.SetFocusListener([&](bool gained) { focus.push_back(gained); });
  for (Uint8 kind : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window_.Handle());
    e.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Losing the focus is not a close request, so pumping goes on.
  EXPECT_TRUE(window_.PumpEvents());
  // A real focus change may be recorded too, so the test asks for at least two entries and
  // compares only the last two, in the order pushed.
  ASSERT_GE(focus.size(), 2u);
  EXPECT_TRUE(focus[focus.size() - 2]);
  EXPECT_FALSE(focus.back());
}

TEST_F(WindowTest, AListenerMayReplaceItselfOrCloseTheWindow) {
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  window_.PumpEvents();
  std::vector<std::string> calls;
  // Captured by value, so the closure lives on the heap and a window that called the stored
  // function itself, not a copy, would read freed memory below.
  const std::string tag = "the first listener, which replaces itself";
  window_.SetEventListener([&, tag](const SDL_Event&) {
    window_.SetEventListener([&](const SDL_Event&) {
      calls.push_back("second");
      window_.Close();
    });
    // Reads the captured tag after this listener has been replaced, which is the access that needs
    // the running closure to be still alive.
    calls.push_back(tag);
  });
  // Three events for two calls: the first reaches the original listener, the second its
  // replacement, which closes the window, and the third must not be delivered.
  for (int i = 0; i < 3; ++i) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  EXPECT_FALSE(window_.PumpEvents());
  EXPECT_EQ(calls, (std::vector<std::string>{tag, "second"})) << "pumping should stop as soon as the window is closed";
  EXPECT_FALSE(window_.IsOpen());
  // The window belongs to the fixture and outlives `calls`, which the listener refers to.
  window_.SetEventListener(nullptr);
}

TEST_F(WindowTest, AClosedWindowIsInertAndCanBeOpenedAgain) {
  std::vector<std::string> errors;
  engine::LogSubscription sub([&](engine::LogLevel level, const std::string& m) {
    if (level == engine::LogLevel::Error) errors.push_back(m);
  });
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  EXPECT_FALSE(window_.Open(WindowOptions{})) << "a second Open on an open window";
  window_.Close();
  window_.Close();
  EXPECT_FALSE(window_.IsOpen());
  EXPECT_FALSE(window_.PumpEvents());
  window_.BeginFrame();
  window_.EndFrame();
  EXPECT_EQ(window_.DrawableWidth(), 0);
  const std::string path = Screenshot("window_closed_should_not_exist");
  // Removes a leftover from an earlier run, so the existence check below speaks for this run
  // alone.
  std::remove(path.c_str());
  EXPECT_FALSE(window_.SaveScreenshot(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The exact count also shows that the repeated Close, the pump and the empty frame on a closed
  // window log no error.
  EXPECT_EQ(errors.size(), 2u) << "one error for the second Open, one for the screenshot";

  // Everything was torn down: ImGui's backends and SDL start again from scratch. Two frames, so
  // the second shows that a screenshot leaves the next frame's UI pass alone.
  ASSERT_TRUE(window_.Open(WindowOptions{}));
  window_.SetClearColor(0.2f, 0.4f, 0.6f);
  Rect text{};
  std::string again;
  for (int frame = 0; frame < 2; ++frame) {
    window_.BeginFrame();
    // The text moves from x = 100 to x = 300, so anything left over from the first frame would
    // count as foreign in the second picture.
    text = DrawText("again", ImVec2(100.f + 200.f * frame, 100), 30.f);
    again = Screenshot("window_reopened_" + std::to_string(frame));
    ASSERT_TRUE(window_.SaveScreenshot(again));
    window_.EndFrame();
  }
  Image im;
  ASSERT_TRUE(engine::LoadPng(again, im));
  const Census c = Count(im, text);
  EXPECT_GT(c.brightInside, 20);
  EXPECT_EQ(c.foreignOutside, 0);

  // The window is open this time, but EndFrame has run, so the call must fail and log the third
  // error.
  EXPECT_FALSE(window_.SaveScreenshot(path)) << "outside a frame the back buffer is undefined";
  EXPECT_EQ(errors.size(), 3u);
}

// No fixture: an X display that is not there.
TEST(WindowOpen, FailsWithAClearErrorWhenThereIsNoDisplay) {
  // Copies the value, since the pointer from getenv may not survive a later setenv. An unset
  // variable becomes nullopt, which restore turns back into unset rather than empty.
  auto save = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  const auto display = save("DISPLAY");
  const auto driver = save("SDL_VIDEODRIVER");
  setenv("DISPLAY", ":4711", 1);
  // Pins the driver, so SDL cannot fall back to another one that needs no X display.
  setenv("SDL_VIDEODRIVER", "x11", 1);

  std::vector<std::string> errors;
  engine::LogSubscription sub([&](engine::LogLevel level, const std::string& m) {
    if (level == engine::LogLevel::Error) errors.push_back(m);
  });
  Window window;
  EXPECT_FALSE(window.Open(WindowOptions{}));
  EXPECT_FALSE(window.IsOpen());
  window.Close();
  // Restored before the ASSERT below, which would leave the test early and hand the broken display
  // to later tests in this process.
  restore("DISPLAY", display);
  restore("SDL_VIDEODRIVER", driver);
  // Exactly one error: the failed Open reports once, and Close on a window that never opened adds
  // nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("[WINDOW]"), std::string::npos) << errors[0];
}

}  // namespace
