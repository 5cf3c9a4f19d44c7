/*
 * Decides whether the game window starts in full screen, switches it at run time and keeps the
 * choice in the preferences. An event passes from HandleEvent through IsFullscreenToggle to
 * SetFullscreen, which asks the window for the change and then stores the state the window
 * reports.
 */
#include "engine/app/desktop_window.h"

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/platform/prefs.h"
#include "engine/platform/window.h"

namespace engine::desktop {

bool StartsFullscreen(const AppOptions& options) {
  return options.fullscreen || Prefs().GetInt(kFullscreenPref, 0) != 0;
}

bool IsFullscreenToggle(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return false;
  const SDL_Keycode key = event.key.keysym.sym;
  if (key == SDLK_F11) return true;
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0;
}

void RememberFullscreen(bool fullscreen) {
  // The default of -1 equals neither 0 nor 1, so a first call with nothing stored still writes the
  // preference. Later calls with an unchanged state skip the save.
  if (Prefs().GetInt(kFullscreenPref, -1) == (fullscreen ? 1 : 0)) return;
  Prefs().SetInt(kFullscreenPref, fullscreen ? 1 : 0);
  Prefs().Save();
}

bool SetFullscreen(Window& window, bool fullscreen) {
  const bool ok = window.SetFullscreen(fullscreen);
  RememberFullscreen(window.IsFullscreen());
  return ok;
}

bool HandleEvent(Window& window, const SDL_Event& event) {
  if (!IsFullscreenToggle(event)) return false;
  SetFullscreen(window, !window.IsFullscreen());
  return true;
}

std::string NoDisplayMessage() {
  return "There is no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY leads to one). "
         "Run it with --headless to play without a window.";
}

}  // namespace engine::desktop
