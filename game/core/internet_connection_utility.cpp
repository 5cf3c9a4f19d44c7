/*
 * Polls for a reachable internet while the component is enabled. Update starts a probe whenever
 * the due time has passed; the probe awaits one request, stores the answer, moves to another
 * address on failure and raises the event on a change. Awake leaves the component off unless it
 * was already activated, and ActivateService both enables it and makes the first probe due.
 */
#include "game/core/internet_connection_utility.h"

#include <limits>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "engine/platform/settings.h"
#include "game/core/task_tools.h"

namespace game {

std::vector<std::string> InternetConnectionUtility::DefaultUrls() {
  // The build setting "probe.urls" names the addresses; these are its fallback.
  static const std::vector<std::string> fallback = {
      "https://www.google.com",
      "https://www.cloudflare.com",
      "https://www.microsoft.com",
      "https://www.apple.com",
  };
  auto urls = engine::Settings::Main().GetStringList("probe.urls", fallback);
  // A setting that is present but empty counts as unset, so the list returned is never without
  // addresses.
  if (urls.empty()) return fallback;
  return urls;
}

void InternetConnectionUtility::Awake() {
  if (InternetConnectionUtility* existing = Instance(); existing && existing != this) {
    SetEnabled(false);
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  if (urlsToCheckConnection.empty()) {
    engine::Log::Warning("[INTERNET] no addresses to check the connection with; using the defaults");
    urlsToCheckConnection = DefaultUrls();
  }
  // Off until the initializer turns it on.
  if (!activated_) SetEnabled(false);
}

void InternetConnectionUtility::OnDestroy() {
  // Only the registered instance clears the pointer; a duplicate destroyed by Awake must leave the
  // first one in place.
  if (instance_.get() == this) instance_.reset();
}

void InternetConnectionUtility::ActivateService() {
  // Both flags count: a component that was activated but later disabled by other means is started
  // again.
  if (activated_ && enabled()) return;
  activated_ = true;
  nextTimeToCheckConnection_ = std::numeric_limits<float>::lowest();
  SetEnabled(true);
}

void InternetConnectionUtility::DeactivateService() {
  activated_ = false;
  SetEnabled(false);
}

void InternetConnectionUtility::Update() {
  double now = engine::Time::realtimeSinceStartup();
  if (double(nextTimeToCheckConnection_) < now) {
    // Set before the probe starts, so the frames that pass while it is in flight do not start
    // more. At 100 seconds the next is due at 113, one second after a full time-out.
    nextTimeToCheckConnection_ = float(now + double(timeout + 1));
    TaskTools::Forget(CheckInternetConnection());
  }
}

engine::HttpTransport& InternetConnectionUtility::Transport() const {
  return transport_ ? *transport_ : engine::Http::Default();
}

bool InternetConnectionUtility::NetworkPresent() const {
  return networkPresent_ ? networkPresent_() : engine::Http::Default().NetworkPresent();
}

engine::Task<void> InternetConnectionUtility::CheckInternetConnection() {
  // The probe may outlive this component (the answer can take up to the time-out): bound to it,
  // the rest of the check never runs once it is gone.
  co_await engine::Await::OwnedBy(this).OrReturn();
  previousInvernetValue_ = internetAvailable_;

  bool network = false;
  try {
    network = NetworkPresent();
  } catch (...) {
    network = false;
  }
  if (!network) {
    internetAvailable_ = false;
    if (previousInvernetValue_) OnInternetConnectionChanged.Raise(false);
    co_return;
  }

  if (urlsToCheckConnection.empty()) urlsToCheckConnection = DefaultUrls();
  const int count = int(urlsToCheckConnection.size());
  if (urlIndex_ < 0 || urlIndex_ >= count) urlIndex_ = 0;

  bool result = false;
  try {
    engine::TaskCompletionSource<bool> answer;
    Transport().Head(urlsToCheckConnection[size_t(urlIndex_)], double(timeout),
                     [answer](const engine::HttpResult& r) mutable { answer.TrySetResult(r.ok); });
    result = co_await answer.GetTask();
  } catch (...) {
    result = false;
  }
  internetAvailable_ = result;
  if (!result) {
    // The list is public and may have changed during the wait, so its size is read anew, and an
    // empty one must not reach the modulo. With four addresses, index 3 wraps to 0.
    const int n = int(urlsToCheckConnection.size());
    urlIndex_ = n > 0 ? (urlIndex_ + 1) % n : 0;
  }
  if (result != previousInvernetValue_) OnInternetConnectionChanged.Raise(result);
}

void RegisterInternetConnectionUtilityTypes() {
  engine::Reflect::Component<InternetConnectionUtility>("InternetConnectionUtility")
      .Field("urlsToCheckConnection", &InternetConnectionUtility::urlsToCheckConnection);
}

}  // namespace game
