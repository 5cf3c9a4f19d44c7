#pragma once
// The connectivity probe.
//
// InternetConnectionUtility tells start-up whether the internet can be reached, so managers
// whose start failed are retried only when they have a chance to succeed. It lives in the
// boot scene and is off until ActivateService(). While on, it sends one HTTP HEAD request
// every 13 seconds of real time (the 12-second time-out plus one), to one of the addresses in
// `urlsToCheckConnection` in turn, and raises OnInternetConnectionChanged when the answer
// differs from the one before.
//
// Rules:
//   - The cadence follows Time::realtimeSinceStartup(): it keeps going at time scale 0 and is
//     not slowed by slow motion.
//   - A probe is true only when the request completes with a 2xx/3xx status; a time-out, a
//     connection or TLS error, an HTTP error status or an exception are all false. Failures
//     are folded into that false: nothing is logged or thrown.
//   - A false probe moves to the next address (wrapping to the first); a true one stays.
//   - With no network interface at all, no request is sent, the answer is false and the
//     address stays where it is.
//   - InternetAvailable keeps its last value while the probe is off.
//   - There is one instance; a second one destroys its own object.
// The transport and the network check can be replaced (tests); by default they are the
// process-wide engine::Http.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace engine {
class HttpTransport;
}

namespace game {

class InternetConnectionUtility : public engine::Component {
 public:
  static constexpr int timeout = 12;  // request time-out, seconds

  // The single instance, or null.
  static InternetConnectionUtility* Instance() { return instance_.get(); }

  // HTTPS addresses probed in turn; a setting (the boot scene fills it from the settings).
  std::vector<std::string> urlsToCheckConnection = DefaultUrls();

  // Raised with the new value when a probe's answer differs from the one before.
  engine::Event<bool> OnInternetConnectionChanged;

  // The answer of the latest probe; false before the first one ends.
  bool InternetAvailable() const { return internetAvailable_; }

  // Turns the probe on with a probe due at once; does nothing if it is on already.
  void ActivateService();
  // Turns the probe off: no further probes start (one in flight still ends and reports).
  void DeactivateService();

  // One probe.
  engine::Task<void> CheckInternetConnection();

  // Replacements for tests. Null / empty go back to the defaults.
  void SetTransport(engine::HttpTransport* transport) { transport_ = transport; }
  void SetNetworkPresent(std::function<bool()> present) { networkPresent_ = std::move(present); }

  int UrlIndex() const { return urlIndex_; }
  float NextTimeToCheckConnection() const { return nextTimeToCheckConnection_; }

  static std::vector<std::string> DefaultUrls();

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<InternetConnectionUtility> instance_;

  engine::HttpTransport& Transport() const;
  bool NetworkPresent() const;

  bool internetAvailable_ = false;
  bool previousInvernetValue_ = false;     // InternetAvailable when the latest probe began
  int urlIndex_ = 0;                       // address of the next request
  float nextTimeToCheckConnection_ = 0.f;  // real time at which the next probe is due
  bool activated_ = false;                 // between ActivateService and DeactivateService
  engine::HttpTransport* transport_ = nullptr;
  std::function<bool()> networkPresent_;
};

// Registers the component and its fields for loading from the boot scene.
void RegisterInternetConnectionUtilityTypes();

}  // namespace game
