#pragma once
// Window events into the UI: mouse, touch, wheel, text entry and the keys that submit, cancel
// and move the selection. Positions are converted to window pixels, y down.
#include <SDL.h>

namespace engine {
void FeedUiFromSdl(const SDL_Event& event, int windowWidth, int windowHeight);
}
