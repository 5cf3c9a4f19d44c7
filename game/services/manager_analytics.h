#pragma once
// The game's one door to the two analytics services (sdk/analytics_services.h).
//
// LogEvent(name, parameters) refreshes the 22 user properties on every ready service, marks the
// event "late_send" false (a queued one keeps its true), replaces missing values with
// "QORN_NONE", and sends the event to service A as a typed map and to service B as a list
// (DictionaryToArray: text stays text, a bool becomes "true"/"false", integers become 64-bit
// integers, floats 64-bit floats, an enumeration value its name). Events logged before a service
// is ready, or while older ones still wait, are queued ("late_send" true) and sent one per frame
// in order: an event never overtakes an older one. The queue keeps at most kMaxQueued events
// (the oldest go, with a warning).
//
// Init starts service A with the "analytics.apiKey" setting (none: "Amplitude API key not set"
// and A stays off) and, when the balance data's `firebaseEnabled` is on, runs service B's
// dependency check; B is ready only when the check says so (a failed check is logged and B
// stays off). The completion callback and then InitSuccess follow once the check has answered,
// whatever it answered; the manager never asks for a retry.
//
// The figures of the graphics-quality manager and the games-services sign-in come through
// `links` (unset: the quality figures read as missing, -2 and -1, and the player as signed out).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/analytics_params.h"
#include "game/core/manager_base.h"
#include "sdk/analytics_services.h"

namespace game {

class ManagerAnalytics : public ManagerBase {
 public:
  static constexpr const char* NullValue = "QORN_NONE";
  static constexpr const char* lateSendParamKey = "late_send";
  static constexpr size_t kMaxQueued = 1000;

  struct PendingEvent {
    std::string eventName;
    std::optional<AnalyticsParams> dictData;
  };
  // Figures of other managers the user properties carry.
  struct Links {
    std::function<float()> fps, gpuFps, cpuFps, temperatureLevel;  // unset: -2, -2, -2, -1
    std::function<int()> performanceBottleneck, warningLevel;      // unset: -1
    std::function<bool()> authenticated;                           // unset: false
    std::function<bool()> firebaseEnabled;                         // unset: the balance data's switch
  };
  static inline Links links;

  static ManagerAnalytics* Instance() { return instance_.get(); }

  void Init(std::function<void()> initCompleteCallback) override;
  // The caller's map is changed in place ("late_send" and the null markers are added).
  void LogEvent(const std::string& eventName, AnalyticsParams* parameters, bool force = false);
  void LogEvent(const std::string& eventName, AnalyticsParams parameters) { LogEvent(eventName, &parameters); }
  void LogEvent(const std::string& eventName) { LogEvent(eventName, nullptr); }
  void SetUserProperties();

  static std::vector<sdk::AnalyticsServiceB::Parameter> DictionaryToArray(const AnalyticsParams& map);
  // The machine's memory in MB as its block: 256 up to 256, else rounded up to a multiple of 512.
  static int GetSystemMemoryBlock(int megabytes);
  static std::optional<std::string> GetInstallerPackage();
  static bool SupportsASTC();

  bool amplitudeReady() const { return amplitudeReady_; }
  bool firebaseReady() const { return firebaseReady_; }
  size_t QueuedEvents() const { return queue_.size(); }
  // LogEvent calls since the manager was made (a queued event's late send counts again).
  size_t EventsLogged() const { return eventsLogged_; }
  sdk::AnalyticsServiceA* serviceA() { return serviceA_.get(); }
  sdk::AnalyticsServiceB* serviceB() { return serviceB_.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<ManagerAnalytics> instance_;

  void Enqueue(const std::string& eventName, AnalyticsParams* parameters);
  void FlushQueue();
  engine::Task<void> SendQueue();
  void FinishInit();

  bool amplitudeReady_ = false;
  bool firebaseReady_ = false;
  std::deque<PendingEvent> queue_;
  size_t eventsLogged_ = 0;
  bool flushing_ = false;
  std::function<void()> initCompleteCallback_;
  std::unique_ptr<sdk::AnalyticsServiceA> serviceA_;
  std::unique_ptr<sdk::AnalyticsServiceB> serviceB_;
};

}  // namespace game
