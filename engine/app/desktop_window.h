#pragma once
// The desktop conventions of the game's window, as the frame loop applies them.
//
// Full screen. The window opens in desktop full screen when the command line asks for it
// (--fullscreen) or when the player left it that way: the state is the preference
// "windowFullscreen" (1 full screen, 0 windowed), written whenever it changes (a start with
// --fullscreen, F11, Alt+Enter) and saved at once, so a later start, even after a crash, opens
// the way the player last had it. F11 and Alt with either Enter key toggle it; a held key's
// repeats do not, and the toggle keys go no further (neither the game's input nor the UI sees
// them).
//
// No display. A windowed start on a machine without a display (see Window::NoDisplay) ends with
// one message that says so and names --headless, and a non-zero exit code.
#include <string>

#include <SDL.h>

namespace engine {

struct AppOptions;
class Window;

namespace desktop {

inline constexpr const char* kFullscreenPref = "windowFullscreen";

// Whether the window opens full screen: asked for, or remembered.
bool StartsFullscreen(const AppOptions& options);
// F11, or Alt+Enter, pressed now (not a key repeat).
bool IsFullscreenToggle(const SDL_Event& event);
// Puts the window in or out of desktop full screen and remembers it. False when SDL refuses (the
// preference then keeps the state the window is really in).
bool SetFullscreen(Window& window, bool fullscreen);
// The window's share of an event: a full-screen toggle is handled here and true is returned (the
// event goes no further); anything else gives false.
bool HandleEvent(Window& window, const SDL_Event& event);
// Remembers the state a window opened in (after a start with --fullscreen).
void RememberFullscreen(bool fullscreen);

// What a windowed start without a display says.
std::string NoDisplayMessage();

}  // namespace desktop
}  // namespace engine
