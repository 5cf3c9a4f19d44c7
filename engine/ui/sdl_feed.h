#pragma once
// Window events into the UI: mouse, touch, wheel and text entry (typed text and Backspace).
// Positions are converted to window pixels, y down. The keys and gamepad buttons that move the
// selection, submit and cancel reach the UI through the input devices instead
// (ui_navigation_input.h), so a key is read once whether SDL or a script pressed it.
#include <SDL.h>

namespace engine {
void FeedUiFromSdl(const SDL_Event& event, int windowWidth, int windowHeight);
}
