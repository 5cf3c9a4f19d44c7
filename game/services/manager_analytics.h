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
// Logging an event while racing takes nothing from the heap once warmed up: names are views,
// the conversions for the services go into lists the manager keeps (of views into the caller's
// parameters), the user properties are texts and figures on the stack, and the services write
// them into their own kept slots (sdk/analytics_services.h). What the properties read from the
// stored preferences is kept by the manager: the A/B test's variant (chosen while the
// configuration loads, before the managers start), the installer package and the machine's
// memory are read at Init; the graphics quality and the controls at Init and again whenever
// GameConfig reports their change.
//
// The figures of the graphics-quality manager and the games-services sign-in come through
// `links` (unset: the quality figures read as missing, -2 and -1, and the player as signed out).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/event.h"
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
  void LogEvent(std::string_view eventName, AnalyticsParams* parameters, bool force = false);
  void LogEvent(std::string_view eventName, AnalyticsParams parameters) { LogEvent(eventName, &parameters); }
  void LogEvent(std::string_view eventName) { LogEvent(eventName, nullptr); }
  void SetUserProperties();

  // The parameters as service B's list; its texts are views into `map` (or literals).
  static std::vector<sdk::AnalyticsServiceB::Parameter> DictionaryToArray(const AnalyticsParams& map);
  static void DictionaryToArray(const AnalyticsParams& map, std::vector<sdk::AnalyticsServiceB::Parameter>& out);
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

  void Enqueue(std::string_view eventName, AnalyticsParams* parameters);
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
  // Kept between events: the lists handed to the services, and what Init read once.
  sdk::AnalyticsServiceA::Map paramsA_;
  std::vector<sdk::AnalyticsServiceB::Parameter> paramsB_;
  std::string installer_ = NullValue;
  std::string abTest_ = "None";
  int memoryBlock_ = 256;
  bool graphicHigh_ = false;
  bool gyro_ = false;
  engine::Subscription graphicChanged_, controlsChanged_;
};

}  // namespace game
