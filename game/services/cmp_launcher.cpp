/*
 * Runs the start-up consent step as a chain of callbacks: Init starts the SDK and a timer, OnReady
 * decides whether the dialog is needed, and the paths that finish the step meet in End. What ties
 * them together is attempt_, a token that the callbacks hold weakly. Once the token is dropped or
 * replaced, callbacks of the earlier stage find it expired and do nothing.
 */
#include "game/services/cmp_launcher.h"

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/task.h"
#include "game/core/custom_prefs.h"
#include "game/core/task_tools.h"

namespace game {

void CMPLauncher::Awake() {
  if (instance_ && instance_.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
}

void CMPLauncher::OnDestroy() {
  attempt_.reset();
  // A duplicate destroyed by Awake comes through here too; the test keeps it from clearing the
  // first launcher's registration.
  if (instance_.get() == this) instance_ = nullptr;
}

bool CMPLauncher::StoredAnswerMissing(const std::string& stored) {
  sdk::ConsentInteraction parsed;
  return !sdk::ParseInteraction(stored, parsed) || parsed != sdk::ConsentInteraction::AcceptAll;
}

bool CMPLauncher::ShouldShowDialog(const sdk::ConsentReadyStatus& status, bool storedAnswerMissing) {
  // With the banner required, shouldCollectConsent false and "Granular" stored, the answer counts
  // as missing and the dialog is shown again.
  return status.bannerRequiredAtLocation && (status.shouldCollectConsent || storedAnswerMissing);
}

const char* CMPLauncher::StoredTextFor(sdk::ConsentInteraction interaction) {
  return interaction == sdk::ConsentInteraction::AcceptAll ? "AcceptAll" : "Granular";
}

bool CMPLauncher::ConsentGiven() {
  return CustomPrefs::HasKey(CMP_RESPONSE_KEY) &&
         !StoredAnswerMissing(CustomPrefs::GetString(CMP_RESPONSE_KEY, "None"));
}

void CMPLauncher::Init(std::function<void()> initCompleteCallback) {
  if (running_) {
    engine::Log::Warning("[CMP] The consent step is already running");
    return;
  }
  callback_ = std::move(initCompleteCallback);
  running_ = true;
  if (!consentSdk) {
    engine::Log::Error("[CMP] No consent SDK set on the consent launcher: consent step skipped");
    End();
    return;
  }
  auto attempt = std::make_shared<int>(0);
  attempt_ = attempt;
  // The callbacks must hold the token weakly; a strong copy in any of them would keep it from
  // expiring.
  std::weak_ptr<int> token = attempt;
  engine::Ref<CMPLauncher> self(this);
  consentSdk->Initialize(
      [self, token](sdk::ConsentReadyStatus status) {
        if (self && !token.expired()) self->OnReady(status);
      },
      [self, token](const std::string& error) {
        if (!self || token.expired()) return;
        engine::Log::Error("[CMP] The consent SDK could not start: {0}", error);
        self->End();
      });
  // A SDK that never answers must not hold start-up for ever.
  const float timeout = readyTimeoutSeconds;
  TaskTools::Forget([](engine::Ref<CMPLauncher> me, std::weak_ptr<int> waiting, float seconds) -> engine::Task<void> {
    co_await engine::Await::RealSeconds(seconds);
    // Comparing with attempt_ also catches a token that is still held somewhere but no longer
    // belongs to the current stage.
    if (!me || waiting.expired() || me->attempt_ != waiting.lock()) co_return;
    engine::Log::Warning("[CMP] The consent SDK did not answer within {0} s: consent step skipped", seconds);
    me->End();
  }(self, token, timeout));
}

void CMPLauncher::OnReady(const sdk::ConsentReadyStatus& status) {
  const bool missing = StoredAnswerMissing(CustomPrefs::GetString(CMP_RESPONSE_KEY, "None"));
  if (!ShouldShowDialog(status, missing) || !consentSdk) {
    End();
    return;
  }
  // The player answers in their own time: the time-out covers the SDK's start only.
  auto attempt = std::make_shared<int>(0);
  // Replacing attempt_ lets go of Init's token, which is what makes the pending timer return
  // without ending the step.
  attempt_ = attempt;
  std::weak_ptr<int> token = attempt;
  engine::Ref<CMPLauncher> self(this);
  consentSdk->ShowFirstLayer([self, token](sdk::ConsentInteraction interaction) {
    if (!self || token.expired()) return;
    // Stored and saved before End, so the completion callback already finds the answer in the
    // preferences.
    CustomPrefs::SetString(CMP_RESPONSE_KEY, StoredTextFor(interaction));
    CustomPrefs::Save();
    self->End();
  });
}

void CMPLauncher::End() {
  attempt_.reset();
  running_ = false;
  initialized = true;
  // The state is cleared and the callback moved to a local before it runs, so a callback that
  // calls Init again is accepted and its new callback is not overwritten.
  auto done = std::move(callback_);
  callback_ = nullptr;
  if (done) done();
}

void RegisterConsentLauncherTypes() {
  using engine::Reflect;
  sdk::RegisterStandInDialogTypes();
  sdk::RegisterConsentTypes();
  Reflect::Component<CMPLauncher>("CMPLauncher")
      .Base<ConsentLauncher>()
      .Field("consentSdk", &CMPLauncher::consentSdk)
      .Field("readyTimeoutSeconds", &CMPLauncher::readyTimeoutSeconds);
}

}  // namespace game
