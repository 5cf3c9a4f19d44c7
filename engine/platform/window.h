#pragma once
// The desktop window.
//
// A Window is the one OS window the game draws into: an SDL2 window with an OpenGL 3.3 core
// profile context (entry points through libepoxy) and the Dear ImGui context that the retained
// UI and the developer tools draw through. It knows nothing of the game: the frame loop drives
// it and reads its events through the listeners.
//
// A display. A window is only opened where someone can see it: when SDL can offer nothing but a
// video driver that draws off screen ("offscreen", "dummy"), Open fails (NoDisplay() then tells
// why), unless SDL_VIDEODRIVER names that driver, which is how a user asks for it. A failed start
// of SDL's video (no driver at all) counts as no display too.
//
// Full screen is the desktop's: the window covers its display at the desktop's own resolution
// (WindowOptions::fullscreen at Open, SetFullscreen later); the windowed size is kept for the way
// back. The icon is a PNG (RGBA or RGB) handed to the window manager at Open; a missing or
// unreadable icon is a warning, never a failure.
//
// Life cycle. Open creates, in order, SDL's video subsystem, the window, the GL context and the
// ImGui context with its SDL2 and OpenGL3 backends and the UI font (DejaVu Sans; ImGui's own
// font, with a warning, when that file is missing or unreadable). Any failure logs one clear
// error, undoes what was already made and returns false. Close tears everything down in reverse
// order, may be called any number of times and is called by the destructor. Only one Window may
// be open at a time: it owns the process's current ImGui context while open. The ImGui context
// keeps no settings file (no imgui.ini is written into the working directory).
//
// A frame is BeginFrame (viewport set to the current drawable size, colour and depth cleared,
// ImGui frame started), then the caller's drawing and ImGui calls, then EndFrame (ImGui drawn
// over everything, buffers swapped). The viewport is taken from the drawable every frame, so a
// resized window simply draws at its new size.
//
// Events. PumpEvents takes every pending SDL event, hands it to ImGui, then to the event
// listener; window focus changes also go to the focus listener. Once a quit or the window's
// close request is seen, PumpEvents returns false, then and on every later call; the window
// stays open until Close, so the caller can still shut down in order. A listener may replace
// itself or close the window; pumping stops at once after a Close. Listeners stay set across
// Close and a later Open; set an empty one to drop it.
//
// Screenshots. SaveScreenshot captures the frame being drawn: call it between BeginFrame and
// EndFrame, after all drawing and ImGui calls of that frame. It draws this frame's ImGui output
// right away (EndFrame then only presents), reads the back buffer before the swap, and writes
// an RGB PNG, top row first, creating missing folders. No ImGui call may follow it in that
// frame. Outside a frame it fails with an error: after a swap the back buffer's contents are
// undefined, and the front buffer reads as black under Xvfb with Mesa's llvmpipe, where the
// visual tests run.
//
// Every method other than Open is a safe no-op (returning false or 0) on a window that is not
// open. All calls belong on the main thread.
#include <functional>
#include <string>

#include <SDL.h>

struct ImGuiContext;

namespace engine {

struct WindowOptions {
  std::string title;  // the program's (the frame loop passes AppOptions::windowTitle)
  int width = 1280, height = 720;  // window size in screen coordinates; non-positive: default
  bool vsync = true;
  int msaaSamples = 0;  // 0 or 1: no multisampling; falls back to none if the driver refuses
  bool resizable = true;
  bool fullscreen = false;  // desktop full screen from the start
  std::string iconPath;     // PNG; empty: no icon
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window, its GL context and ImGui. False, with an error logged, on any failure or
  // when this window is already open.
  bool Open(const WindowOptions& options);
  // Tears down ImGui, the GL context, the window and SDL's video subsystem. Idempotent.
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  // The last Open failed because there is no display to show a window on (see above).
  bool NoDisplay() const { return noDisplay_; }

  // Desktop full screen on or off; false (logged) when SDL refuses.
  bool SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;

  // Polls all pending events (see above). False once the window was asked to close.
  bool PumpEvents();
  void SetEventListener(std::function<void(const SDL_Event&)> listener);
  // Called with true when the window gains input focus, false when it loses it.
  void SetFocusListener(std::function<void(bool)> listener);

  // Viewport to the drawable size, clear colour and depth, start the ImGui frame.
  void BeginFrame();
  // Draw ImGui over the frame and present it.
  void EndFrame();

  // Writes the frame being drawn (see above) as an RGB PNG at `pngPath`; call before EndFrame.
  bool SaveScreenshot(const std::string& pngPath);

  // Size of the GL drawable in pixels (may differ from the window size on high-DPI screens).
  int DrawableWidth() const;
  int DrawableHeight() const;
  void SetClearColor(float r, float g, float b);

  // The SDL window, for the few callers that need SDL directly (input, resizing in tests).
  SDL_Window* Handle() const { return window_; }

 private:
  void LoadFont();
  void RenderUi();
  void SetIcon(const std::string& pngPath);

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  bool videoInitialised_ = false;
  ImGuiContext* imgui_ = nullptr;
  bool imguiSdl_ = false;
  bool imguiGl_ = false;
  bool inFrame_ = false;
  bool uiRendered_ = false;  // this frame's ImGui output is already drawn
  bool closeRequested_ = false;
  bool noDisplay_ = false;
  bool warnedUnbalancedFrame_ = false;
  float clear_[3] = {0.f, 0.f, 0.f};
  std::function<void(const SDL_Event&)> eventListener_;
  std::function<void(bool)> focusListener_;
};

}  // namespace engine
