#pragma once
// Easing curves: how a tween's progress (0..1 of its duration) maps to progress of its value.
//
// Each family comes as In (slow start), Out (slow end) and InOut (slow at both ends). All eases
// map 0 to 0 and 1 to 1; Back and Elastic overshoot in between (Back by the classic 1.70158
// factor), Bounce stays within 0..1. Input outside 0..1 is clamped; NaN reads as 0.
//
// Names (content files, tuning fields) are the enum names: "Linear", "InSine", "OutQuad",
// "InOutBack" ...; ParseEase ignores case and an optional "ease" prefix ("easeOutQuad").
#include <string_view>

namespace engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The eased progress for linear progress t (clamped to 0..1).
float EvaluateEase(Ease ease, float t);

// The enum name of an ease ("OutQuad").
const char* EaseName(Ease ease);

// Reads an ease name; false (and `out` untouched) for an unknown name.
bool ParseEase(std::string_view name, Ease& out);

}  // namespace engine
