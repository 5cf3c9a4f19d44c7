/*
 * Translates one SDL event at a time into a UiInput call and ignores the types it has no case for.
 */
#include "engine/ui/sdl_feed.h"

#include "engine/ui/event_system.h"

namespace engine {

namespace {
PointerButton ButtonOf(uint8_t b) {
  if (b == SDL_BUTTON_RIGHT) return PointerButton::Right;
  if (b == SDL_BUTTON_MIDDLE) return PointerButton::Middle;
  // Extra buttons, such as the side ones, also count as Left.
  return PointerButton::Left;
}
}  // namespace

void FeedUiFromSdl(const SDL_Event& e, int w, int h) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      // SDL can report a touch a second time as a mouse event; dropping those here and in the
      // button cases keeps one tap from arriving twice.
      if (e.motion.which != SDL_TOUCH_MOUSEID) UiInput::MouseMove({float(e.motion.x), float(e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which != SDL_TOUCH_MOUSEID)
        UiInput::MouseDown(ButtonOf(e.button.button), {float(e.button.x), float(e.button.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID)
        UiInput::MouseUp(ButtonOf(e.button.button), {float(e.button.x), float(e.button.y)});
      break;
    case SDL_MOUSEWHEEL: {
      // The wheel event is sent at the last known pointer position.
      glm::vec2 at = UiInput::MousePosition();
      UiInput::Scroll(at, {float(e.wheel.x), float(e.wheel.y)});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                  : TouchPhase::Moved;
      // Finger ids are 64-bit; the UI keeps small non-negative ids.
      int id = int(e.tfinger.fingerId & 0x3fffffff);
      // SDL gives finger positions as fractions of the window: 0.5 across a width of 1280 becomes
      // pixel 640.
      UiInput::Touch(id, phase, {e.tfinger.x * float(w), e.tfinger.y * float(h)});
      break;
    }
    case SDL_TEXTINPUT:
      UiInput::TextInput(e.text.text);
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_BACKSPACE) UiInput::Backspace();
      break;
    default:
      break;
  }
}

}  // namespace engine
