#pragma once
// The retained UI: trees of rectangles under canvases, drawn every frame, fed by pointer input.
//
// An element is a GameObject with a RectTransform (rect_transform.h) under a root Canvas.
// Graphics (graphic.h: Image, RawImage, Text) draw it; controls (selectable.h: Button, Toggle,
// Slider, ScrollRect, InputField) react to the event system (event_system.h), which turns
// UiInput's pointer, touch and navigation input into handler calls on the objects under the
// pointer. Templates bind control events to methods by name (handlers.h).
//
// Rules that hold everywhere:
//   - Draw order is the ray-cast order reversed: root canvases by sortingOrder, then each tree
//     in sibling order, a parent before its children. The last drawn is the first hit.
//   - Canvas units follow a 1920x1080 reference; the screen size comes from the frame loop.
//   - Layout, text measurement, hit tests and events need no window; only drawing needs ImGui
//     (ui_draw.h).
//   - All of it runs on the main thread.
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/handlers.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text_layout.h"

namespace engine {

// Registers every UI component, struct and enum with engine::Reflect (once, at start-up).
void RegisterUiTypes();

}  // namespace engine
