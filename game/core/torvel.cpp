/*
 * Builds small coroutines that wait and then call back, and turns times and integers into text.
 * The coroutines take their callbacks by value, so these live in the coroutine frame across the
 * waits. Both time formats take their numbers from Split and their leading zeros from Padded.
 */
#include "game/core/torvel.h"

#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace game::Torvel {

namespace Coroutines {

engine::Coroutine DoAfterTime(float time, std::function<void()> action) {
  co_yield engine::WaitForSeconds{time};
  if (action) action();
}

engine::Coroutine DoAfterFewFrames(int frames, std::function<void()> action) {
  for (int counter = 0; counter < frames; ++counter) co_yield nullptr;
  if (action) action();
}

engine::Coroutine WaitUntil(std::function<bool()> pred, std::function<void()> action) {
  co_yield engine::WaitUntil{std::move(pred)};
  if (action) action();
}

engine::Coroutine Wrap(engine::Coroutine routine, engine::TaskCompletionSource<bool> tcs,
                       std::function<void()> onProcess) {
  for (;;) {
    if (!routine.MoveNext()) {
      tcs.SetResult(true);
      co_return;
    }
    if (onProcess) onProcess();
    co_yield std::move(routine.Current());
  }
}

}  // namespace Coroutines

namespace {

// Truncation toward zero that stays defined for values outside the int range.
int TruncToInt(float v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^31, which a float holds exactly, while INT_MAX would round up to it. The next
  // float below, 2147483520, still fits an int.
  if (v >= 2147483648.f) return INT_MAX;
  if (v <= -2147483648.f) return INT_MIN;
  return int(v);
}

// An int written with at least `digits` digits, the sign in front ("-05").
std::string Padded(int value, size_t digits) {
  const bool negative = value < 0;
  // Negated as unsigned because -INT_MIN overflows an int; this way it gives 2147483648.
  const unsigned magnitude = negative ? 0u - unsigned(value) : unsigned(value);
  std::string text = std::to_string(magnitude);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return negative ? "-" + text : text;
}

struct MinSecHundredths {
  int minutes, seconds, hundredths;
};

MinSecHundredths Split(float t) {
  if (!std::isfinite(t)) {
    engine::Log::Warning("[TimeUtils] cannot format a non-finite time; showing zero");
    t = 0.f;
  }
  // All in single precision, as the timers have always shown it.
  const float minutes = t / 60.f;
  const float seconds = std::fmod(t, 60.f);
  const float hundredths = (t - std::floor(t)) * 100.f;
  // Cut, not rounded: 59.999 shows 59 seconds and 99 hundredths and does not carry into 60.
  return {TruncToInt(minutes), TruncToInt(seconds), TruncToInt(hundredths)};
}

}  // namespace

namespace TimeUtils {

std::string FormatTime(float timeSeconds) {
  const MinSecHundredths p = Split(timeSeconds);
  return Padded(p.minutes, 2) + ":" + Padded(p.seconds, 2) + ":" + Padded(p.hundredths, 2);
}

std::string FormatTimeTwoDigits(float timeSeconds) {
  const MinSecHundredths p = Split(timeSeconds);
  // Minutes do not roll over into hours: 3675 seconds give "61:15".
  return Padded(p.minutes, 1) + ":" + Padded(p.seconds, 2);
}

}  // namespace TimeUtils

namespace StringUtils {

std::string DotsFormat(int score) {
  const bool negative = score < 0;
  const unsigned magnitude = negative ? 0u - unsigned(score) : unsigned(score);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits left form whole groups of three: 1234567 gets one at i = 1
    // (6 left) and at i = 4 (3 left). The i > 0 test keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace StringUtils

}  // namespace game::Torvel
