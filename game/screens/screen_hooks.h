#pragma once
// Calls into managers the game does not have yet (audio, analytics, ads). Each is a hook that does
// nothing today; the race screens call them where those managers would act.
#include <initializer_list>
#include <string>
#include <utility>

#include "game/core/config/content_refs.h"

namespace game::hooks {

// ManagerAudio::PlaySound, when there is an audio manager.
inline void PlaySound(const AudioClipRef&) {}
// ManagerAudio::PlayClickSfx / PlayClickErrorSfx.
inline void PlayClick() {}
inline void PlayClickError() {}
// ManagerAudio::PlayMusic(clip, loop false).
inline void PlayMusic(const AudioClipRef&) {}
// ManagerAudio::SetXposedParameterFloat / RecoverXposedParameterValue.
inline void SetMixerParameter(const char*, float) {}
inline void RecoverMixerParameter(const char*) {}
// ManagerAnalytics::LogEvent(name, parameters, force false), when there is an analytics manager.
inline void LogEvent(const char*, std::initializer_list<std::pair<const char*, std::string>>) {}
// ManagerAds::Instance exists.
inline bool AdsManagerExists() { return false; }

}  // namespace game::hooks
