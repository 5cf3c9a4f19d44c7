/*
 * Records game events and player properties for two analytics services, holding events back until
 * at least one of them is ready. Init takes a snapshot of device and settings values, starts
 * service A during the call and asks service B for its dependency status, whose answer is posted
 * to the main thread; both paths end in FinishInit. LogEvent either sends at once or puts the
 * event in a queue, which a coroutine empties one event per frame so that order is kept. User
 * properties are sent again ahead of each event that goes out, so the event is recorded against
 * current figures.
 */
#include "game/services/manager_analytics.h"

#include <unistd.h>

#include <cctype>
#include <charconv>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "engine/render/render_system.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/services/cmp_launcher.h"

namespace game {

namespace {
using ServiceB = sdk::AnalyticsServiceB;

// Strips white space from both ends; text of nothing but white space comes back empty, which Init
// then treats as a missing key. The cast to unsigned char is needed because std::isspace is
// undefined for negative char values.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A float as text, the same on every machine (shortest form, '.' as the decimal point).
std::string_view FloatText(double v, char (&buffer)[32]) {
  // The returned view points into the caller's buffer, so it is good only while that buffer lives
  // and is not written again.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string_view(buffer, size_t(end - buffer)) : std::string_view("0");
}

// Fills `out` with views of the strings held in `map`, so `map` must stay alive and unchanged
// until the service has been given the result.
void ToServiceA(const AnalyticsParams& map, sdk::AnalyticsServiceA::Map& out) {
  out.clear();
  for (const auto& [key, value] : map) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>)
            out.push_back({key, std::string_view(ManagerAnalytics::NullValue)});
          else if constexpr (std::is_same_v<V, AnalyticsEnum>)
            out.push_back({key, std::string_view(v.name)});
          else if constexpr (std::is_same_v<V, std::string>)
            out.push_back({key, std::string_view(v)});
          else
            out.push_back({key, v});
        },
        value);
  }
}

int MemoryBlock() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // The product is taken in 64 bits, since a byte count passes the 32-bit range from 2 GB on; the
  // shift by 20 turns bytes into megabytes. If either sysconf call fails, 0 goes on and ends up as
  // the smallest block, 256.
  const int megabytes = pages > 0 && pageSize > 0 ? int((int64_t(pages) * pageSize) >> 20) : 0;
  return ManagerAnalytics::GetSystemMemoryBlock(megabytes);
}

// Any text other than the two unavailable names counts as Available, a misspelt one included.
ServiceB::DependencyStatus StatusSetting() {
  const std::string s = engine::Settings::Main().GetString("analytics.dependencyStatus", "Available");
  if (s == "UnavailableDisabled") return ServiceB::DependencyStatus::UnavailableDisabled;
  if (s == "UnavailableMissing") return ServiceB::DependencyStatus::UnavailableMissing;
  return ServiceB::DependencyStatus::Available;
}
}  // namespace

void ManagerAnalytics::Awake() {
  // The first instance stays: a later one destroys its own game object and never registers.
  // OnDestroy checks for the same reason, so the end of a duplicate does not clear the live
  // instance.
  if (instance_ && instance_.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
}

void ManagerAnalytics::OnDestroy() {
  if (instance_.get() == this) instance_ = nullptr;
}

void ManagerAnalytics::Init(std::function<void()> initCompleteCallback) {
  initCompleteCallback_ = std::move(initCompleteCallback);
  installer_ = GetInstallerPackage().value_or(NullValue);
  memoryBlock_ = MemoryBlock();
  abTest_ = GameConfig::ActiveTestAB();
  graphicHigh_ = GameConfig::GraphicIndex() != 0;
  gyro_ = GameConfig::ControlSetToGyro();
  // The graphics level and the control choice are cached and kept current by these events, because
  // SetUserProperties reads them for every event sent.
  graphicChanged_ = GameConfig::OnGraphicIndexChanged.Subscribe([this](int level) { graphicHigh_ = level != 0; });
  controlsChanged_ = GameConfig::OnControlSetToGyroChanged.Subscribe([this](bool gyro) { gyro_ = gyro; });
  sdk::AnalyticsFiles files;
  files.folder = engine::DataFolder::Join("analytics");
  // The limit is raised to at least 4096 before the cast, so a negative setting cannot wrap round
  // to a huge unsigned size; a setting of 100 gives 4096.
  files.maxFileBytes = uint64_t(std::max(4096, engine::Settings::Main().GetInt("analytics.maxFileBytes", 1 << 20)));
  files.keep = std::max(0, engine::Settings::Main().GetInt("analytics.keepFiles", 3));
  // The installation's id goes out only with the player's accept-all.
  files.personalData = CMPLauncher::ConsentGiven();
  if (!serviceA_ && !files.personalData)
    engine::Log::Info("[ANALYTICS] No consent to personal data: events are recorded without the installation's id");

  // A repeated Init keeps the service it already has, along with the file settings that service
  // was made with.
  if (!serviceA_) {
    serviceA_ = std::make_unique<sdk::AnalyticsServiceA>(files);
    const std::string key = Trim(engine::Settings::Main().GetString("analytics.apiKey"));
    if (key.empty()) {
      engine::Log::Error("[ANALYTICS] Amplitude API key not set");
    } else if (!serviceA_->Start(key)) {
      // The key itself is never logged.
      engine::Log::Error(
          "[ANALYTICS] The Amplitude API key is not 32 lower-case hexadecimal digits: service A stays off");
    }
    amplitudeReady_ = serviceA_->started();
  }

  const GameConfig* config = GameConfig::Instance();
  // The link, when set, decides alone; without it the configuration does, and with neither service
  // B is not wanted.
  const bool firebaseWanted =
      links.firebaseEnabled ? links.firebaseEnabled() : config && config->GetGameSetupControl().firebaseEnabled;
  // With service B already made, its dependencies are not checked a second time and firebaseReady_
  // keeps its value.
  if (!firebaseWanted || serviceB_) {
    FinishInit();
    return;
  }
  serviceB_ = std::make_unique<ServiceB>(
      files, std::max(0, engine::Settings::Main().GetInt("analytics.dependencyCheckMs", 30)), StatusSetting());
  engine::Ref<ManagerAnalytics> self(this);
  // The answer reaches the manager only after a post to the main thread, and the manager may be
  // gone by then, hence the check on `self`. The ready flag has to be set before FinishInit, which
  // uses it to decide whether to send properties and flush the queue.
  serviceB_->CheckDependencies([self](ServiceB::DependencyStatus status) {
    engine::MainThread::Post([self, status] {
      ManagerAnalytics* m = self.get();
      if (!m) return;
      m->firebaseReady_ = status == ServiceB::DependencyStatus::Available;
      if (!m->firebaseReady_)
        engine::Log::Error("[ANALYTICS] Service B's dependencies are not available ({0}): it stays off",
                           status == ServiceB::DependencyStatus::UnavailableDisabled ? "disabled" : "missing");
      m->FinishInit();
    });
  });
}

// Runs even when no service came up, so start-up is never held back by analytics; events then go
// on collecting in the queue.
void ManagerAnalytics::FinishInit() {
  SetUserProperties();
  if (amplitudeReady_ || firebaseReady_) FlushQueue();
  if (auto callback = std::move(initCompleteCallback_)) callback();
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  initCompleteCallback_ = nullptr;
  Initialized();
}

// Takes one of three ways: queue when no service is ready, queue behind older events and start the
// flush, or send directly. `force` is for SendQueue, whose event is already the oldest. The
// caller's map is changed on the way: it gains the late-send mark, and null values become text
// when sent.
void ManagerAnalytics::LogEvent(std::string_view eventName, AnalyticsParams* parameters, bool force) {
  ++eventsLogged_;
  if (!amplitudeReady_ && !firebaseReady_) {
    Enqueue(eventName, parameters);
    return;
  }
  if (!queue_.empty() && !force) {
    // Never ahead of an older event.
    Enqueue(eventName, parameters);
    FlushQueue();
    return;
  }
  SetUserProperties();
  if (!parameters) {
    if (amplitudeReady_) serviceA_->LogEvent(eventName);
    if (firebaseReady_) serviceB_->LogEvent(eventName);
    return;
  }
  // An event that waited already carries true from Enqueue, and TryAdd leaves that in place; only
  // one sent directly gets false.
  parameters->TryAdd(lateSendParamKey, false);
  for (size_t i = 0; i < parameters->size(); ++i)
    if (std::holds_alternative<std::monostate>(parameters->at(i).second)) parameters->SetText(i, NullValue);
  if (amplitudeReady_) {
    ToServiceA(*parameters, paramsA_);
    serviceA_->LogEvent(eventName, paramsA_);
  }
  if (firebaseReady_) {
    DictionaryToArray(*parameters, paramsB_);
    serviceB_->LogEvent(eventName, paramsB_);
  }
}

// Marks the event as sent late and stores its own copy of name and parameters, so the caller's may
// go away. An event without parameters has no map to carry the mark. A full queue loses its oldest
// entry, so it never grows beyond kMaxQueued.
void ManagerAnalytics::Enqueue(std::string_view eventName, AnalyticsParams* parameters) {
  if (parameters) parameters->InsertOrAssign(lateSendParamKey, true);
  if (queue_.size() >= kMaxQueued) {
    if (queue_.size() == kMaxQueued)
      engine::Log::Warning("[ANALYTICS] {0} events wait for a service: the oldest are dropped", kMaxQueued);
    queue_.pop_front();
  }
  queue_.push_back({std::string(eventName), parameters ? std::optional<AnalyticsParams>(*parameters) : std::nullopt});
}

// The flag allows one sender at a time; a second would interleave with the first. Events added
// during a flush are picked up by the sender already running.
void ManagerAnalytics::FlushQueue() {
  if (queue_.empty() || flushing_) return;
  flushing_ = true;
  TaskTools::Forget(SendQueue());
}

engine::Task<void> ManagerAnalytics::SendQueue() {
  co_await engine::Await::OwnedBy(this);
  for (;;) {
    if (queue_.empty()) {
      flushing_ = false;
      co_return;
    }
    // The event is moved out and popped before it is sent, so the pointer given to LogEvent refers
    // to this local and not to a queue entry. Without `force`, LogEvent would see the remaining
    // entries and put this event at the back again, breaking the order.
    PendingEvent event = std::move(queue_.front());
    queue_.pop_front();
    LogEvent(event.eventName, event.dictData ? &*event.dictData : nullptr, true);
    co_await engine::Await::NextFrame();
  }
}

// The text values in the result are views into `map`, which must outlive the returned vector.
std::vector<sdk::AnalyticsServiceB::Parameter> ManagerAnalytics::DictionaryToArray(const AnalyticsParams& map) {
  std::vector<ServiceB::Parameter> out;
  DictionaryToArray(map, out);
  return out;
}

void ManagerAnalytics::DictionaryToArray(const AnalyticsParams& map, std::vector<ServiceB::Parameter>& out) {
  out.clear();
  for (const auto& [key, value] : map) {
    // Narrows the parameter types to text, 64-bit integer and double: booleans become "true" or
    // "false", and enums go by name. The return type is spelled out because the branches return
    // different types.
    ServiceB::Value v = std::visit(
        [](const auto& x) -> ServiceB::Value {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, std::string>) return std::string_view(x);
          if constexpr (std::is_same_v<X, std::monostate>) return std::string_view(NullValue);
          if constexpr (std::is_same_v<X, bool>) return std::string_view(x ? "true" : "false");
          if constexpr (std::is_same_v<X, int32_t> || std::is_same_v<X, int64_t>) return int64_t(x);
          if constexpr (std::is_same_v<X, float> || std::is_same_v<X, double>) return double(x);
          if constexpr (std::is_same_v<X, AnalyticsEnum>) return std::string_view(x.name);
        },
        value);
    out.push_back({key, v});
  }
}

int ManagerAnalytics::GetSystemMemoryBlock(int megabytes) {
  if (megabytes <= 256) return 256;
  // Rounds up to a multiple of 512 by clearing the low nine bits; subtracting 1 first keeps exact
  // multiples where they are. So 1024 stays 1024, 1025 becomes 1536, and 7800 gives 7680 + 512 =
  // 8192.
  return ((megabytes - 1) & ~511) + 512;
}

std::optional<std::string> ManagerAnalytics::GetInstallerPackage() {
  // A desktop build has no store that installed it unless the packager says so.
  std::string installer = engine::Settings::Main().GetString("analytics.installerPackage");
  // An empty setting means unknown; Init then reports NullValue as the installer.
  if (installer.empty()) return std::nullopt;
  return installer;
}

bool ManagerAnalytics::SupportsASTC() {
  // The desktop build ships its textures uncompressed and never asks the driver for ASTC.
  return false;
}

void ManagerAnalytics::SetUserProperties() {
  if (!amplitudeReady_ && !firebaseReady_) return;
  const GameConfig* config = GameConfig::Instance();
  std::shared_ptr<ProgressionData> progress =
      ManagerSave::Instance() ? ManagerSave::Instance()->GetData<ProgressionData>() : nullptr;
  auto figure = [](const std::function<float()>& f, float missing) { return f ? f() : missing; };
  // An unset link gives -1, which lies outside both name tables and is therefore reported as
  // NullValue. The range checks below must match the table lengths: bottleneck 3 is
  // "TargetFrameRate", while warning 3 is already out of range.
  auto code = [](const std::function<int()>& f) { return f ? f() : -1; };
  static const char* kBottlenecks[] = {"Unknown", "CPU", "GPU", "TargetFrameRate"};
  static const char* kWarnings[] = {"NoWarning", "ThrottlingImminent", "Throttling"};
  const int bottleneck = code(links.performanceBottleneck), warning = code(links.warningLevel);

  using P = sdk::AnalyticsServiceA::Property;
  using V = std::string_view;
  // One list serves both services, so they get the same figures. Without saved progress, the
  // counts and currency go out as 0 and ftue_completed as false.
  const std::pair<const char*, P> props[] = {
      {"project_id", V(engine::App::Options().name)},
      {"ab_test_delivered_info", V(abTest_)},
      {"support_instancing", engine::RenderSystem::HasGL()},
      {"support_astc", SupportsASTC()},
      {"graphic_quality", V(graphicHigh_ ? "High" : "Low")},
      {"total_memory", int32_t(memoryBlock_)},
      {"cpu_fps", figure(links.cpuFps, -2.f)},
      {"gpu_fps", figure(links.gpuFps, -2.f)},
      {"fps", figure(links.fps, -2.f)},
      {"performance_bottleneck", V(bottleneck < 0 || bottleneck > 3 ? NullValue : kBottlenecks[bottleneck])},
      {"temperature_level", figure(links.temperatureLevel, -1.f)},
      {"warning_level", V(warning < 0 || warning > 2 ? NullValue : kWarnings[warning])},
      {"package_installer", V(installer_)},
      {"authenticated", links.authenticated ? links.authenticated() : false},
      {"vehicles_unlocked", int32_t(config ? config->GetUnlockedVehiclesAmount() : 0)},
      {"vehicles_owned", int32_t(progress ? progress->GetAmountOfOwnedVehicles() : 0)},
      {"total_currency_earned", int32_t(progress ? progress->TotalCurrencyEarned() : 0)},
      {"total_currency_spent", int32_t(progress ? progress->TotalCurrencySpent() : 0)},
      {"current_currency", int32_t(progress ? progress->Currency() : 0)},
      {"days_played", int32_t(progress ? progress->AmountOfDaysPlayed() : 0)},
      {"selected_controls", V(gyro_ ? "Gyro" : "Arrows")},
      {"ftue_completed", progress ? progress->FtueCompleted() : false},
  };
  if (amplitudeReady_)
    for (const auto& [name, value] : props) serviceA_->SetUserProperty(name, value);
  if (firebaseReady_) {
    for (const auto& [name, value] : props) {
      // Service B is given properties as text, so numbers are written here, 512 as "512". The
      // buffer sits outside the visitor because the returned view may point into it until
      // SetUserProperty is called.
      char buffer[32];
      const std::string_view text = std::visit(
          [&](const auto& v) -> std::string_view {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) return v;
            if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
            if constexpr (std::is_same_v<T, int32_t>) {
              auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
              return std::string_view(buffer, ec == std::errc() ? size_t(end - buffer) : 0);
            }
            if constexpr (std::is_same_v<T, float>) return FloatText(v, buffer);
          },
          value);
      serviceB_->SetUserProperty(name, text);
    }
  }
}

}  // namespace game
