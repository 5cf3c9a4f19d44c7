#pragma once
// The screens' links to outside managers the game does not have yet (audio, ads, analytics,
// games services). Sounds and mixer calls are one-line hooks that do nothing today. Analytics and
// the in-app review are links that stay empty until their managers exist: an empty link means
// "that manager does not exist", and the screens test for it before every call (tests fill them).
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/core/config/content_refs.h"
#include "game/core/manager_audio.h"

namespace game {

namespace hooks {
// ManagerAudio::PlaySound, when there is an audio manager.
inline void PlaySound(const AudioClipRef& clip) {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->PlaySound(clip);
}
// ManagerAudio::PlayClickSfx / PlayClickErrorSfx, when the audio manager exists.
inline void PlayClick() {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->PlayClickSfx();
}
inline void PlayClickError() {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->PlayClickErrorSfx();
}
inline void PlayClickSfx() { PlayClick(); }
inline void PlayClickErrorSfx() { PlayClickError(); }
// ManagerAudio plays a one-shot clip (a currency roll), when the audio manager exists.
inline void PlayOneShot(const std::string& clipAddress) {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->PlaySound(clipAddress);
}
// ManagerAudio::PlayMusic(clip, loop false).
inline void PlayMusic(const AudioClipRef& clip) {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->PlayMusic(clip, false);
}
// ManagerAudio::SetXposedParameterFloat / RecoverXposedParameterValue.
inline void SetMixerParameter(const char* name, float value) {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->SetXposedParameterFloat(name, value);
}
inline void RecoverMixerParameter(const char* name) {
  if (ManagerAudio* audio = ManagerAudio::Instance()) audio->RecoverXposedParameterValue(name);
}
// ManagerAnalytics::LogEvent(name, parameters, force false), when there is an analytics manager.
inline void LogEvent(const char*, std::initializer_list<std::pair<const char*, std::string>>) {}
// Whether the ads manager exists (rewarded videos and their fallbacks start there).
inline bool AdsManagerExists() { return false; }
}  // namespace hooks

struct ScreenServices {
  using Params = std::vector<std::pair<std::string, std::string>>;
  // The analytics manager's event call. Empty: no analytics manager.
  std::function<void(const std::string& name, const Params& params)> analyticsEvent;
  // ManagerSocial::ShowInAppReview(completion): the completion runs once the review flow has
  // been launched or has failed. Empty: no games-services manager.
  std::function<void(std::function<void()> completion)> showInAppReview;

  static ScreenServices& Get() {
    static ScreenServices services;
    return services;
  }
};

}  // namespace game
