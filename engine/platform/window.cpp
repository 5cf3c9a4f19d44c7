/*
 * Turns a set of options into a visible OpenGL window with ImGui on top, runs its frames and
 * events, and takes it all down again. Open builds in stages and records each one in a handle or
 * flag; Close reads those same members, so one teardown serves both a finished window and an Open
 * that failed halfway. Within a frame, inFrame_ and uiRendered_ carry the state: BeginFrame sets
 * up the back buffer and starts ImGui, RenderUi draws the UI at most once, and EndFrame or
 * SaveScreenshot may be the one that triggers it. The helpers at the top check the font file, the
 * video driver and the GL library before Open relies on them.
 */
#include "engine/platform/window.h"

#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "engine/core/log.h"
#include "engine/platform/image.h"

namespace engine {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontPixels = 18.f;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

// Latin-1, Latin Extended-A, general punctuation (dashes, ellipsis, bullets), currency signs,
// arrows: what menus and dialogs are likely to use. Must outlive the font atlas.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0,
};

// True when the file exists and starts like a TrueType / OpenType font. ImGui asserts on a file
// it cannot read, so we look before handing it over.
bool LooksLikeFont(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A file shorter than four bytes fails the read and counts as no font. The comparison has to be
  // memcmp, because one of the signatures contains zero bytes that would end a string comparison
  // early.
  unsigned char magic[4] = {};
  if (!in.read(reinterpret_cast<char*>(magic), 4)) return false;
  return std::memcmp(magic, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(magic, "true", 4) == 0 ||
         std::memcmp(magic, "OTTO", 4) == 0;
}

// Keeps the OpenGL driver (Mesa's */dri/*_dri.so and the like) loaded for the rest of the
// process. Closing the X display would otherwise unload it: a later Open pays for loading it
// again, drivers that register exit handlers can crash at exit, and leak checkers report as lost
// everything the driver's own globals still point at.
void PinGlDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name != nullptr && std::strstr(name, "/dri/") != nullptr) {
          // RTLD_NOLOAD with RTLD_NODELETE only marks the loaded library; the handle is dropped.
          if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
            dlclose(handle);
          }
        }
        // Zero tells dl_iterate_phdr to go on, so each loaded library with a matching path is
        // pinned, not just the first.
        return 0;
      },
      nullptr);
}

// SDL's video drivers that show nothing on any screen.
bool DrawsOffScreen(const char* driver) {
  return driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER (one name or a comma-separated list) names `driver`.
bool Requested(const char* driver) {
  const char* env = SDL_getenv("SDL_VIDEODRIVER");
  if (env == nullptr || driver == nullptr) return false;
  std::string list = env;
  size_t start = 0;
  // Cuts the list at its commas and compares each piece without regard to case. For
  // "x11,offscreen" the pieces are [0, 3) and [4, 13); after the last one start becomes 14, past
  // the size of 13, and the loop ends. Spaces are not trimmed, so a piece has to match the
  // driver's name exactly apart from case.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

// GL can hold several error flags and glGetError clears one per call, hence the loop. The cap of
// 64 keeps it finite if the driver goes on reporting an error forever.
void DrainGlErrors() {
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Leak checking in sanitizer builds ignores what the system libraries under the window keep:
// libdbus, which SDL's video subsystem opens for the desktop session, holds its allocations
// until dbus_shutdown (SDL calls that only on request, at SDL_Quit), and Mesa's drivers
// (*_dri.so) drop a few buffers of their own, once per process. Both are matched by library,
// so nothing allocated by our code is hidden.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:_dri.so\n";
}
#endif

Window::~Window() { Close(); }

bool Window::Open(const WindowOptions& options) {
  if (IsOpen()) {
    Log::Error("[WINDOW] Open called on a window that is already open");
    return false;
  }
  // Clears what an earlier session of the same object left behind. A stale closeRequested_ would
  // make PumpEvents return false from its first call on the new window. Listeners and the clear
  // colour are deliberately not touched here.
  closeRequested_ = false;
  inFrame_ = false;
  warnedUnbalancedFrame_ = false;
  noDisplay_ = false;

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log::Error("[WINDOW] could not start SDL video: {0}", SDL_GetError());
    noDisplay_ = true;
    return false;
  }
  // From here on SDL's video subsystem holds a reference that must be given back, so each later
  // failure goes through Close. The failure above returns directly because it has nothing to undo.
  videoInitialised_ = true;
  if (const char* driver = SDL_GetCurrentVideoDriver(); DrawsOffScreen(driver) && !Requested(driver)) {
    Log::Error("[WINDOW] there is no display: SDL offers only its '{0}' video driver, which shows nothing", driver);
    // Close leaves noDisplay_ alone, so the caller can still ask for the reason after Open has
    // returned false.
    noDisplay_ = true;
    Close();
    return false;
  }

  int width = options.width, height = options.height;
  // One bad dimension replaces both: 800x0 opens at 1280x720, not at 800x720.
  if (width <= 0 || height <= 0) {
    Log::Warning("[WINDOW] window size {0}x{1} is not usable, opening {2}x{3}", width, height, kDefaultWidth,
                 kDefaultHeight);
    width = kDefaultWidth;
    height = kDefaultHeight;
  }

  // These attributes are global to SDL and are read when the window and context are created, so
  // they must be set before SDL_CreateWindow. The reset drops values left by an earlier Open.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // A request for 4 samples sets one multisample buffer with 4 samples; 0 and 1 both set zero and
  // zero, which is plain rendering.
  const bool wantMsaa = options.msaaSamples > 1;
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, wantMsaa ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, wantMsaa ? options.msaaSamples : 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  // Only a multisampled request gets a second try, since otherwise the same attributes would just
  // fail again. The other attributes stay in force for the retry; only the two multisample ones
  // are cleared.
  if (window_ == nullptr && wantMsaa) {
    Log::Warning("[WINDOW] no {0}x multisampled window ({1}); opening without multisampling", options.msaaSamples,
                 SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  }
  if (window_ == nullptr) {
    Log::Error("[WINDOW] could not create the window: {0}", SDL_GetError());
    Close();
    return false;
  }

  if (!options.iconPath.empty()) SetIcon(options.iconPath);

  gl_ = SDL_GL_CreateContext(window_);
  if (gl_ == nullptr) {
    Log::Error("[WINDOW] could not create an OpenGL 3.3 core context: {0}", SDL_GetError());
    Close();
    return false;
  }
  if (SDL_GL_MakeCurrent(window_, gl_) != 0) {
    Log::Error("[WINDOW] could not make the OpenGL context current: {0}", SDL_GetError());
    Close();
    return false;
  }
  // Needs the context to exist, because creating it is what loads the driver. It comes before the
  // version check so that the driver stays loaded even when that check closes the window again.
  PinGlDriver();
  // epoxy encodes the version as ten times major plus minor, read from the current context: 3.3 is
  // 33, and a driver giving 21 is logged as 2.1.
  const int glVersion = epoxy_gl_version();
  if (glVersion < 33) {
    Log::Error("[WINDOW] OpenGL 3.3 is needed, the driver gives {0}.{1}", glVersion / 10, glVersion % 10);
    Close();
    return false;
  }
  // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent. A
  // refusal only costs the vsync setting and does not fail Open.
  if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0) {
    Log::Warning("[WINDOW] could not turn vsync {0}: {1}", options.vsync ? "on" : "off", SDL_GetError());
  }
  const auto glString = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "?";
  };
  Log::Info("[WINDOW] OpenGL {0} on {1}", glString(GL_VERSION), glString(GL_RENDERER));

  IMGUI_CHECKVERSION();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  LoadFont();

  if (!ImGui_ImplSDL2_InitForOpenGL(window_, gl_)) {
    Log::Error("[WINDOW] could not start ImGui's SDL2 backend");
    Close();
    return false;
  }
  // Set only once the backend has started, as is imguiGl_ below, so that Close never shuts down a
  // backend that was not initialised.
  imguiSdl_ = true;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    Log::Error("[WINDOW] could not start ImGui's OpenGL3 backend");
    Close();
    return false;
  }
  imguiGl_ = true;

  Log::Info("[WINDOW] opened {0}x{1} (drawable {2}x{3})", width, height, DrawableWidth(), DrawableHeight());
  return true;
}

void Window::SetIcon(const std::string& pngPath) {
  Image icon;
  if (!LoadPng(pngPath, icon) || icon.width <= 0 || icon.height <= 0 || (icon.channels != 3 && icon.channels != 4)) {
    Log::Warning("[WINDOW] no window icon: {0} is missing or not an RGB(A) PNG", pngPath);
    return;
  }
  // The surface borrows icon.pixels instead of copying them, so icon has to outlive it; freeing
  // the surface leaves the pixels to icon. The depth is in bits and the pitch in bytes: a 32 pixel
  // wide RGBA icon gives 32 and 128, an RGB one 24 and 96.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.width, icon.height, icon.channels * 8, icon.width * icon.channels,
      icon.channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) {
    Log::Warning("[WINDOW] no window icon from {0}: {1}", pngPath, SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window_, surface);  // SDL keeps its own copy
  SDL_FreeSurface(surface);
}

bool Window::SetFullscreen(bool fullscreen) {
  if (!IsOpen()) return false;
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Warning("[WINDOW] could not turn full screen {0}: {1}", fullscreen ? "on" : "off", SDL_GetError());
    return false;
  }
  Log::Info("[WINDOW] full screen {0}", fullscreen ? "on" : "off");
  return true;
}

bool Window::IsFullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP is made of more than one bit and shares one with
  // SDL_WINDOW_FULLSCREEN. Testing for a non-zero result would also accept the exclusive mode, so
  // the whole mask is compared.
  return IsOpen() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::LoadFont() {
  ImGuiIO& io = ImGui::GetIO();
  if (LooksLikeFont(kFontPath)) {
    // Adding the font only registers it; Build does the rasterising, and either can fail. On
    // failure the atlas is cleared first, so that the default font is built alone and not next to
    // the one that failed.
    if (io.Fonts->AddFontFromFileTTF(kFontPath, kFontPixels, nullptr, kGlyphRanges) != nullptr && io.Fonts->Build()) {
      return;
    }
    Log::Warning("[WINDOW] could not build the UI font from {0}; using ImGui's default font", kFontPath);
    io.Fonts->Clear();
  } else {
    Log::Warning("[WINDOW] UI font {0} is missing or not a font; using ImGui's default font", kFontPath);
  }
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
}

// Each step checks its own handle or flag and then resets it, which is what lets this run after a
// partial Open or twice in a row. The order follows the dependencies: ImGui's backends need the GL
// context and the window, the context needs the window, and the window needs SDL's video
// subsystem.
void Window::Close() {
  if (imgui_ != nullptr) {
    ImGui::SetCurrentContext(imgui_);
    // A listener or the caller may close the window in the middle of a frame, so the open ImGui
    // frame is ended before its context goes away.
    if (inFrame_) ImGui::EndFrame();
    if (imguiGl_) {
      // The backend deletes its GL objects, so the context must still be current.
      if (gl_ != nullptr) SDL_GL_MakeCurrent(window_, gl_);
      ImGui_ImplOpenGL3_Shutdown();
    }
    if (imguiSdl_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui_);
  }
  imgui_ = nullptr;
  imguiGl_ = imguiSdl_ = false;
  inFrame_ = false;
  uiRendered_ = false;

  if (gl_ != nullptr) {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    Log::Info("[WINDOW] closed");
  }
  if (videoInitialised_) {
    // Reference-counted by SDL: audio and controllers opened elsewhere stay up.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoInitialised_ = false;
  }
}

bool Window::PumpEvents() {
  if (!IsOpen()) return false;
  // Only window events carrying this id can request a close or report focus here. ImGui and the
  // event listener still receive events for other windows.
  const Uint32 id = SDL_GetWindowID(window_);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Repeated for each event, since a listener that ran for the previous one may have made
    // another ImGui context current.
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplSDL2_ProcessEvent(&event);

    // Stays empty unless this event is a focus change of this window. It is filled before the
    // event listener runs, so if that listener installs a new focus listener, the old one still
    // gets this event and the new one starts with the next.
    std::function<void(bool)> focus;
    if (event.type == SDL_QUIT) {
      closeRequested_ = true;
    } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == id) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closeRequested_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focus = focusListener_;
          break;
        default:
          break;
      }
    }
    // Copies, so a listener may replace itself; and a listener may close the window.
    if (eventListener_) {
      auto listener = eventListener_;
      listener(event);
      // After a Close inside the listener there is no window or ImGui context left to process
      // events with, so the rest of the queue is left to SDL.
      if (!IsOpen()) return false;
    }
    if (focus) {
      focus(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
      if (!IsOpen()) return false;
    }
  }
  // Checked only after the queue is empty, so events queued behind a close request still reach the
  // listeners.
  return !closeRequested_;
}

void Window::SetEventListener(std::function<void(const SDL_Event&)> listener) { eventListener_ = std::move(listener); }

void Window::SetFocusListener(std::function<void(bool)> listener) { focusListener_ = std::move(listener); }

void Window::BeginFrame() {
  if (!IsOpen()) return;
  ImGui::SetCurrentContext(imgui_);
  if (inFrame_) {
    // The flag is shared with EndFrame and reset by Open, so a loop with unbalanced calls logs one
    // warning per session instead of one per frame.
    if (!warnedUnbalancedFrame_) {
      Log::Warning("[WINDOW] BeginFrame called twice without EndFrame; dropping the open frame");
      warnedUnbalancedFrame_ = true;
    }
    ImGui::EndFrame();  // a no-op when a screenshot already rendered the frame
    inFrame_ = false;
  }
  uiRendered_ = false;
  SDL_GL_MakeCurrent(window_, gl_);
  // The caller may have left a render target bound, so the window's own framebuffer is selected
  // before its viewport and clear.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, DrawableWidth(), DrawableHeight());
  // The scissor test and the depth mask both limit what glClear touches. Left over from the last
  // frame, they would leave part of the colour or all of the old depth in place.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear_[0], clear_[1], clear_[2], 1.f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The two backends go first because they supply what ImGui::NewFrame reads, such as the display
  // size, elapsed time and input.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  inFrame_ = true;
}

void Window::EndFrame() {
  if (!IsOpen()) return;
  if (!inFrame_) {
    if (!warnedUnbalancedFrame_) {
      Log::Warning("[WINDOW] EndFrame called without BeginFrame; nothing presented");
      warnedUnbalancedFrame_ = true;
    }
    return;
  }
  // Does nothing when SaveScreenshot has already drawn the UI in this frame; the swap then
  // presents exactly what was captured.
  RenderUi();
  SDL_GL_SwapWindow(window_);
  inFrame_ = false;
  uiRendered_ = false;
}

void Window::RenderUi() {
  // ImGui::Render closes the ImGui frame, and drawing its data twice would blend translucent
  // panels over themselves. BeginFrame, EndFrame and Close clear the flag.
  if (uiRendered_) return;
  ImGui::SetCurrentContext(imgui_);
  ImGui::Render();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  uiRendered_ = true;
}

bool Window::SaveScreenshot(const std::string& pngPath) {
  if (!IsOpen()) {
    Log::Error("[WINDOW] no screenshot {0}: the window is not open", pngPath);
    return false;
  }
  if (!inFrame_) {
    Log::Error("[WINDOW] no screenshot {0}: call SaveScreenshot between BeginFrame and EndFrame", pngPath);
    return false;
  }
  const int w = DrawableWidth(), h = DrawableHeight();
  if (w <= 0 || h <= 0) {
    Log::Error("[WINDOW] no screenshot {0}: the drawable is empty ({1}x{2})", pngPath, w, h);
    return false;
  }
  SDL_GL_MakeCurrent(window_, gl_);
  RenderUi();
  // Errors left by the caller's drawing would otherwise be taken for a failed read further down.
  DrainGlErrors();

  // Read from the window itself, byte-packed, into client memory; put the caller's state back.
  GLint readFbo = 0, readBuffer = 0, packBuffer = 0, packAlignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  // The read buffer setting belongs to the bound framebuffer, so framebuffer 0 is bound before the
  // setting is queried.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
  // instead of writing to rows.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The usual alignment of 4 pads each row: at a width of 1279 a row is 3837 bytes but would take
  // 3840, and the read would run past the end of rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);

  Image image;
  image.width = w;
  image.height = h;
  image.channels = 3;
  image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  std::vector<uint8_t> rows(image.pixels.size());
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  const GLenum error = glGetError();

  // Restored while framebuffer 0 is still bound, because the saved value is that framebuffer's;
  // the caller's framebuffer comes back last.
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));

  if (error != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    Log::Error("[WINDOW] no screenshot {0}: reading the frame failed (GL error {1})", pngPath, code);
    return false;
  }
  // GL's rows run bottom-up; PNG's top-down.
  const size_t stride = static_cast<size_t>(w) * 3;
  // With h = 720, image row 0 comes from GL row 719 and image row 719 from GL row 0.
  for (int y = 0; y < h; ++y) {
    std::memcpy(image.pixels.data() + static_cast<size_t>(y) * stride,
                rows.data() + static_cast<size_t>(h - 1 - y) * stride, stride);
  }

  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(pngPath).parent_path();
  // A bare file name has no parent and skips this. The error code overload reports failure without
  // throwing, and ec is not examined: if the folder could not be made, the result depends on
  // SavePng.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (!SavePng(pngPath, image)) return false;
  Log::Info("[WINDOW] screenshot {0} ({1}x{2})", pngPath, w, h);
  return true;
}

int Window::DrawableWidth() const {
  if (!IsOpen()) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int Window::DrawableHeight() const {
  if (!IsOpen()) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

// Takes effect at the next BeginFrame, which is where the colour is handed to GL, with alpha fixed
// at 1.
void Window::SetClearColor(float r, float g, float b) {
  clear_[0] = r;
  clear_[1] = g;
  clear_[2] = b;
}

}  // namespace engine
