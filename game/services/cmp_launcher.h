#pragma once
// The consent step of start-up, on the consent SDK (sdk/consent.h).
//
// Init initialises the SDK. On an initialisation error the step ends at once and nothing is
// stored. When the SDK is ready, the stored answer ("CMP_RESPONSE_KEY" in the preferences)
// counts as missing unless it is exactly "AcceptAll" (a lax parse would read "0" as accept-all);
// the first-layer dialog shows only when the location requires the banner and either the SDK
// asks to collect consent or the stored answer is missing. The player's answer is stored as
// "AcceptAll" for accept-all and "Granular" for everything else (deny, customise, close), and
// the preferences are saved. An SDK that neither becomes ready nor fails within
// `readyTimeoutSeconds` of real time ends the step with a warning, so start-up goes on. The
// completion callback runs exactly once, when the step has ended; `initialized` is set then.
//
// The answer is read by the analytics manager at its start (ConsentGiven) and by the ads.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "game/core/startup_steps.h"
#include "sdk/consent.h"

namespace game {

class CMPLauncher : public ConsentLauncher {
 public:
  static constexpr const char* CMP_RESPONSE_KEY = "CMP_RESPONSE_KEY";
  static CMPLauncher* Instance() { return instance_.get(); }

  engine::Ref<sdk::ConsentSdk> consentSdk;
  float readyTimeoutSeconds = 10.f;
  bool initialized = false;

  void Init(std::function<void()> initCompleteCallback) override;

  // The rules of the step, on their own.
  static bool StoredAnswerMissing(const std::string& stored);
  static bool ShouldShowDialog(const sdk::ConsentReadyStatus& status, bool storedAnswerMissing);
  static const char* StoredTextFor(sdk::ConsentInteraction interaction);
  // Whether the stored answer is "AcceptAll".
  static bool ConsentGiven();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnReady(const sdk::ConsentReadyStatus& status);
  void End();

  static inline engine::Ref<CMPLauncher> instance_;
  bool running_ = false;
  std::function<void()> callback_;
  std::shared_ptr<int> attempt_;  // the running step; answers of an ended one are dropped
};

void RegisterConsentLauncherTypes();

}  // namespace game
