#include "sdk/analytics_services.h"

#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace sdk {

using Json = nlohmann::ordered_json;

namespace {
std::string NowUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return stamp;
}

Json Typed(const char* type, Json value) {
  Json j = Json::object();
  j["type"] = type;
  j["value"] = std::move(value);
  return j;
}

template <class... T>
Json TypedOf(const std::variant<T...>& v) {
  return std::visit(
      [](const auto& x) -> Json {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string>) return Typed("string", x);
        if constexpr (std::is_same_v<X, bool>) return Typed("bool", x);
        if constexpr (std::is_same_v<X, int32_t>) return Typed("int32", x);
        if constexpr (std::is_same_v<X, int64_t>) return Typed("int64", x);
        if constexpr (std::is_same_v<X, float>) return Typed("float", x);
        if constexpr (std::is_same_v<X, double>) return Typed("double", x);
      },
      v);
}

// The installation's id kept in `path`, made (32 hexadecimal digits) when there is none.
std::string InstallationId(const std::string& path) {
  std::string text;
  if (engine::Files::ReadAll(path, text) == engine::ReadResult::Ok) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos) return text;
  }
  std::random_device seed;
  std::mt19937_64 draw((uint64_t(seed()) << 32) ^ seed());
  static const char* kHex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id.push_back(kHex[draw() & 15]);
  engine::Files::CreateDirectories(path.substr(0, path.find_last_of('/')));
  if (!engine::Files::WriteAtomic(path, id + "\n")) engine::Log::Warning("[ANALYTICS] {0} could not be written", path);
  return id;
}

Json Param(const std::string& name, Json typed) {
  Json j = Json::object();
  j["name"] = name;
  j["type"] = typed["type"];
  j["value"] = typed["value"];
  return j;
}
}  // namespace

AnalyticsRecorder::AnalyticsRecorder(const AnalyticsFiles& files, const std::string& fileName,
                                     const std::string& idName)
    : idName_(idName),
      id_(files.personalData ? InstallationId(files.folder + "/" + idName) : std::string()),
      sink_(files.folder + "/" + fileName, files.maxFileBytes, files.keep) {}

std::vector<RecordedEvent> AnalyticsRecorder::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {events_.begin(), events_.end()};
}

Json AnalyticsRecorder::UserProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_;
}

void AnalyticsRecorder::SetProperty(const std::string& name, Json typed) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_[name] = std::move(typed);
}

void AnalyticsRecorder::Record(const std::string& name, Json params) {
  RecordedEvent e;
  e.name = name;
  e.params = std::move(params);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    e.user = user_;
    events_.push_back(e);
    if (events_.size() > kKept) events_.pop_front();
  }
  Json line = Json::object();
  line["time"] = NowUtc();
  if (!id_.empty()) line[idName_] = id_;
  line["event"] = e.name;
  line["params"] = e.params;
  line["user"] = e.user;
  // Texts from the game are UTF-8; anything else is replaced rather than thrown on.
  sink_.Write(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool AnalyticsServiceA::Start(const std::string& apiKey) {
  if (apiKey.size() != 32) return false;
  for (char c : apiKey)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  started_ = true;
  return true;
}

void AnalyticsServiceA::LogEvent(const std::string& name) {
  if (started_) Record(name, Json::array());
}

void AnalyticsServiceA::LogEvent(const std::string& name, const Map& values) {
  if (!started_) return;
  Json params = Json::array();
  for (const auto& [key, value] : values) params.push_back(Param(key, TypedOf(value)));
  Record(name, std::move(params));
}

void AnalyticsServiceA::SetUserProperty(const std::string& name, const Property& value) {
  if (started_) SetProperty(name, TypedOf(value));
}

AnalyticsServiceB::~AnalyticsServiceB() {
  for (std::thread& t : checks_) t.join();
}

void AnalyticsServiceB::CheckDependencies(std::function<void(DependencyStatus)> done) {
  const int ms = checkMilliseconds_;
  const DependencyStatus answer = answer_;
  checks_.emplace_back([ms, answer, done = std::move(done)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (done) done(answer);
  });
}

void AnalyticsServiceB::LogEvent(const std::string& name) { Record(name, Json::array()); }

void AnalyticsServiceB::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
  Json params = Json::array();
  for (const Parameter& p : parameters) params.push_back(Param(p.name, TypedOf(p.value)));
  Record(name, std::move(params));
}

void AnalyticsServiceB::SetUserProperty(const std::string& name, const std::string& value) {
  SetProperty(name, Typed("string", value));
}

}  // namespace sdk
