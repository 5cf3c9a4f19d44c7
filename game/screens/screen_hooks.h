#pragma once
// The screens' links to outside managers (audio, ads, analytics, games services), and the one set
// of presence checks every screen asks before it calls them. Sounds and mixer calls go to the
// audio manager when it exists. Analytics and the in-app review are links that stay empty until
// their managers are connected: an empty link means "that manager does not exist" (tests fill
// them).
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/core/config/content_refs.h"
#include "game/core/manager_audio.h"

namespace game {

struct ScreenServices {
  using Params = std::vector<std::pair<std::string, std::string>>;
  // The analytics manager's event call. Empty: no analytics manager.
  std::function<void(const std::string& name, const Params& params)> analyticsEvent;
  // ManagerSocial::ShowInAppReview(completion): the completion runs once the review flow has
  // been launched or has failed. Empty: no games-services manager.
  std::function<void(std::function<void()> completion)> showInAppReview;
  // ManagerSocial::ShowLeaderboard. Empty: no games-services manager.
  std::function<void()> showLeaderboard;

  static ScreenServices& Get() {
    static ScreenServices services;
    return services;
  }
};

namespace hooks {
// Presence of the outside managers. This is the one place the screens ask; ads do not exist
// yet, analytics and games services exist once their links are filled.
inline bool AudioManagerExists() { return ManagerAudio::Instance() != nullptr; }
inline bool AdsManagerExists() { return false; }
inline bool AnalyticsManagerExists() { return bool(ScreenServices::Get().analyticsEvent); }
inline bool GamesServicesManagerExists() { return bool(ScreenServices::Get().showInAppReview); }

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
inline void LogEvent(const char* name, std::initializer_list<std::pair<const char*, std::string>> params) {
  if (!AnalyticsManagerExists()) return;
  ScreenServices::Params values;
  for (const auto& [key, value] : params) values.emplace_back(key, value);
  ScreenServices::Get().analyticsEvent(name, values);
}
}  // namespace hooks

}  // namespace game
