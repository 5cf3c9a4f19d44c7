#pragma once
// Small stateless helpers shared by the whole game.
//
// Torvel::Coroutines builds routines for engine::Routines (each is run by a component's routine
// runner; none runs by itself) and turns a routine into a task:
// - DoAfterTime waits `time` seconds of scaled game time, then calls the action.
// - DoAfterFewFrames waits `frames` frames, then calls the action (at the first step when
//   `frames` is 0 or less, so with 2 frames the action runs at the third step).
// - WaitUntil waits until `pred` holds (checked once per frame), then calls the action at the
//   step after.
// - Wrap steps an inner routine by hand: after each of its steps that did not end it, calls
//   onProcess and yields what the inner routine yielded (so the runner honours its waits); when
//   the inner routine ends it sets `tcs` to true and ends. An inner routine that throws makes Wrap
//   throw too, so the runner logs and stops it and `tcs` never completes.
// - CoroutineTask starts Wrap on an owner and returns the task of its completion source. When the
//   owner stops its routines (disabled or destroyed) the task never completes.
// The action and onProcess may be empty.
//
// Torvel::TimeUtils formats times for the screens, Torvel::StringUtils formats numbers.
#include <functional>
#include <string>

#include "engine/core/routine.h"
#include "engine/core/task.h"

namespace game::Torvel {

namespace Coroutines {

engine::Coroutine DoAfterTime(float time, std::function<void()> action = {});
engine::Coroutine DoAfterFewFrames(int frames, std::function<void()> action = {});
engine::Coroutine WaitUntil(std::function<bool()> pred, std::function<void()> action = {});
engine::Coroutine Wrap(engine::Coroutine routine, engine::TaskCompletionSource<bool> tcs,
                       std::function<void()> onProcess = {});

// `owner` is anything with StartCoroutine(engine::Coroutine), such as a component.
template <class Owner>
engine::Task<bool> CoroutineTask(Owner& owner, engine::Coroutine routine, std::function<void()> onProcess = {}) {
  engine::TaskCompletionSource<bool> tcs;
  owner.StartCoroutine(Wrap(std::move(routine), tcs, std::move(onProcess)));
  return tcs.GetTask();
}

}  // namespace Coroutines

namespace TimeUtils {

// "mm:ss:hh": whole minutes, whole seconds of the minute, hundredths of the second, each at
// least two digits (100 minutes stay "100"). Single precision on purpose: 0.57 s shows 57
// hundredths. 75.456 gives "01:15:45".
std::string FormatTime(float timeSeconds);
// "m:ss": 75.4 gives "1:15".
std::string FormatTimeTwoDigits(float timeSeconds);

}  // namespace TimeUtils

namespace StringUtils {

// Digits grouped by three with "," and a leading "-": 1234567 gives "1,234,567".
std::string DotsFormat(int score);

}  // namespace StringUtils

}  // namespace game::Torvel
