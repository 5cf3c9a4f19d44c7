#pragma once
// The screens' links to outside managers (audio, ads, analytics, games services), and the one set
// of presence checks every screen asks before it calls them. Sounds and mixer calls go to the
// audio manager when it exists. Events go to the analytics manager through the race's
// AnalyticsLink (game/race/race_analytics.h, where every event is built, typed and in order)
// unless a test fills analyticsEvent. The in-app review is a link the game connects to the
// games-services manager, with a check that the manager exists now; an empty link means "no
// games-services manager" (tests fill it and clear the check).
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/core/config/content_refs.h"
#include "game/core/manager_audio.h"
#include "game/race/race_analytics.h"

namespace game {

struct ScreenServices {
  using Params = AnalyticsParams;
  // Where the screens' events go. Unset: the race's AnalyticsLink (ManagerAnalytics::LogEvent,
  // force false, while that manager exists).
  std::function<void(const std::string& name, Params params)> analyticsEvent;
  // ManagerSocial::ShowInAppReview(completion): the completion runs once the review flow has
  // been launched or has failed. Empty: no games-services manager.
  std::function<void(std::function<void()> completion)> showInAppReview;
  // Whether the games-services manager exists now. Unset: whenever showInAppReview is set.
  std::function<bool()> gamesServicesExists;
  // ManagerSocial::ShowLeaderboard. Empty: no games-services manager.
  std::function<void()> showLeaderboard;

  static ScreenServices& Get() {
    static ScreenServices services;
    return services;
  }
};

// The ads manager's calls, filled by the game while it links the screens to it. `exists` empty or
// false: there is no ads manager.
struct ScreenAds {
  std::function<bool()> exists;
  std::function<void()> loadBanner, showBanner, hideBanner, loadInterstitial, loadRewardedVideo;
  // ManagerAds::ShowInterstitial(onClosed): onClosed always comes.
  std::function<void(std::function<void()> onClosed)> showInterstitial;
  // ManagerAds::ShowRewardedVideoWithIttFallbackOrAdFailed(onRewarded, onAdFailedScreenCallback).
  std::function<bool(std::function<void()> onRewarded, std::function<void()> onAdFailed)> showRewarded;

  static ScreenAds& Get() {
    static ScreenAds ads;
    return ads;
  }
};

namespace hooks {
// Presence of the outside managers. This is the one place the screens ask; ads, analytics and
// games services exist once their links are filled (and, for ads, while the manager lives).
inline bool AudioManagerExists() { return ManagerAudio::Instance() != nullptr; }
inline bool AdsManagerExists() { return ScreenAds::Get().exists && ScreenAds::Get().exists(); }
inline bool AnalyticsManagerExists() { return ScreenServices::Get().analyticsEvent || AnalyticsLink::Get().Exists(); }
inline bool GamesServicesManagerExists() {
  const ScreenServices& s = ScreenServices::Get();
  return s.showInAppReview && (!s.gamesServicesExists || s.gamesServicesExists());
}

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
inline void LogEvent(AnalyticsEvent event) {
  if (auto& send = ScreenServices::Get().analyticsEvent)
    send(std::string(event.name), std::move(event.params));
  else
    AnalyticsLink::Get().Send(std::move(event));
}
// The same with every value a text.
inline void LogEvent(const char* name, std::initializer_list<std::pair<const char*, std::string>> params) {
  if (!AnalyticsManagerExists()) return;
  AnalyticsEvent event{name, {}};
  for (const auto& [key, value] : params) event.params.InsertOrAssign(key, value);
  LogEvent(std::move(event));
}
// ManagerAds::ShowInterstitial(then), when the ads manager exists; else `then` at once.
inline void ShowInterstitial(std::function<void()> then) {
  if (AdsManagerExists() && ScreenAds::Get().showInterstitial)
    ScreenAds::Get().showInterstitial(std::move(then));
  else if (then)
    then();
}
// ManagerAds::ShowRewardedVideoWithIttFallbackOrAdFailed; false without an ads manager.
inline bool ShowRewardedVideo(std::function<void()> onRewarded, std::function<void()> onAdFailed) {
  if (!AdsManagerExists() || !ScreenAds::Get().showRewarded) return false;
  return ScreenAds::Get().showRewarded(std::move(onRewarded), std::move(onAdFailed));
}
}  // namespace hooks

}  // namespace game
