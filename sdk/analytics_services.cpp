/*
 * Turns analytics events and user properties into lines of JSON text, which go to a sink and to a
 * fixed ring buffer in memory. Both services build their parameters as text; RecordLocked joins
 * these with the time, the installation id and the user properties, and hands the same finished
 * line to Keep and the sink. Events() parses the kept lines back, so building JSON values costs
 * the reader, not the recording. Service A drops calls until Start accepts a key, while service B
 * takes them at once.
 */
#include "sdk/analytics_services.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "sdk/json_text.h"

namespace sdk {

using Json = nlohmann::ordered_json;
namespace jt = json_text;

namespace {
// The time of now as "2026-12-27T23:00:00Z".
void AppendNowUtc(std::string& out) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  out.append(stamp, n);
}

// A type added to a service's variant needs its own line here, and a look at AppendValue, whose
// last branch takes whatever is left for a floating-point number.
template <class... T>
std::string_view TypeName(const std::variant<T...>& v) {
  return std::visit(
      [](const auto& x) -> std::string_view {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string_view>) return "string";
        if constexpr (std::is_same_v<X, bool>) return "bool";
        if constexpr (std::is_same_v<X, int32_t>) return "int32";
        if constexpr (std::is_same_v<X, int64_t>) return "int64";
        if constexpr (std::is_same_v<X, float>) return "float";
        if constexpr (std::is_same_v<X, double>) return "double";
      },
      v);
}

template <class... T>
void AppendValue(std::string& out, const std::variant<T...>& v) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string_view>)
          jt::AppendString(out, x);
        else if constexpr (std::is_same_v<X, bool>)
          jt::AppendBool(out, x);
        else if constexpr (std::is_same_v<X, int32_t> || std::is_same_v<X, int64_t>)
          jt::AppendInt(out, int64_t(x));
        else
          jt::AppendDouble(out, double(x));
      },
      v);
}

// The installation's id kept in `path`, made (32 hexadecimal digits) when there is none.
std::string InstallationId(const std::string& path) {
  // Text that is not exactly 32 lowercase hexadecimal digits, once its line ends are cut, counts
  // as no id and is replaced. If the write fails, the new id is still returned but is not kept for
  // the next start. The path must hold a '/', as what precedes the last one is made as the folder.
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

}  // namespace

// Without personalData the id stays empty, its file is neither read nor made, and RecordLocked
// leaves the field out.
AnalyticsRecorder::AnalyticsRecorder(const AnalyticsFiles& files, const std::string& fileName,
                                     const std::string& idName)
    : keptBytes_(new char[kKeptBytes]),
      kept_(kKept),
      idName_(idName),
      id_(files.personalData ? InstallationId(files.folder + "/" + idName) : std::string()),
      sink_(files.folder + "/" + fileName, files.maxFileBytes, files.keep) {
  // Room for the usual line, so that the first events do not grow the buffers step by step.
  user_.reserve(32);
  userJson_.reserve(2048);
  params_.reserve(2048);
  line_.reserve(4096);
  scratch_.reserve(128);
}

AnalyticsRecorder::~AnalyticsRecorder() = default;

// Leaves the object open: the value and the closing brace are the caller's to add.
void AnalyticsRecorder::WriteTypedHead(std::string& out, std::string_view type) {
  out += "{\"type\":";
  jt::AppendString(out, type);
  out += ",\"value\":";
}

void AnalyticsRecorder::WriteParamHead(std::string& out, std::string_view name, std::string_view type) {
  out += "{\"name\":";
  jt::AppendString(out, name);
  out += ",\"type\":";
  jt::AppendString(out, type);
  out += ",\"value\":";
}

// The reference points into user_, so it holds only until another new name makes the vector grow.
// userChanged_ is set here for a new name alone; a slot found again comes back with the flag
// untouched.
std::string& AnalyticsRecorder::PropertySlot(std::string_view name) {
  for (Property& p : user_)
    if (p.name == name) return p.typed;
  user_.push_back({std::string(name), std::string()});
  user_.back().typed.reserve(64);  // any typed figure or the usual text
  userChanged_ = true;
  return user_.back().typed;
}

// The caller holds mutex_, under which Events() reads the same kept lines, and has params_
// complete, as it is pasted in unchecked. The user properties' text is rebuilt only after a change
// and otherwise reused.
void AnalyticsRecorder::RecordLocked(std::string_view name) {
  if (userChanged_) {
    userJson_.clear();
    userJson_ += '{';
    for (size_t i = 0; i < user_.size(); ++i) {
      if (i) userJson_ += ',';
      jt::AppendString(userJson_, user_[i].name);
      userJson_ += ':';
      userJson_ += user_[i].typed;
    }
    userJson_ += '}';
    userChanged_ = false;
  }
  line_.clear();
  line_ += "{\"time\":\"";
  AppendNowUtc(line_);
  line_ += '"';
  if (!id_.empty()) {
    line_ += ',';
    jt::AppendString(line_, idName_);
    line_ += ':';
    jt::AppendString(line_, id_);
  }
  line_ += ",\"event\":";
  jt::AppendString(line_, name);
  line_ += ",\"params\":";
  line_ += params_;
  line_ += ",\"user\":";
  line_ += userJson_;
  line_ += '}';
  Keep(line_);
  sink_.Write(line_);
}

void AnalyticsRecorder::Keep(std::string_view line) {
  // A line too big for the ring is absent from Events(), yet RecordLocked still writes it to the
  // sink.
  if (line.size() > kKeptBytes) return;  // never the case for the game's events
  size_t at = keptEnd_;
  const bool wrap = at + line.size() > kKeptBytes;
  if (wrap) at = 0;
  // The oldest lines go: past the kept count, those left at the end of the buffer when the
  // writing starts again at its head, and those the new line writes over.
  while (keptCount_ > 0) {
    const Kept& oldest = kept_[keptHead_];
    const bool overlaps = oldest.offset < at + line.size() && at < oldest.offset + oldest.size;
    // Say the ring held 100 bytes, writing stood at 70 and the round before had left a line at 75.
    // A new line of 40 wraps to 0 and does not touch that one, but it is the oldest: if it stayed,
    // the loop would stop there, and newer lines in bytes 0 to 39 would be overwritten while still
    // listed.
    const bool leftAtTheEnd = wrap && oldest.offset >= keptEnd_;
    if (!overlaps && !leftAtTheEnd && keptCount_ < kKept) break;
    keptHead_ = (keptHead_ + 1) % kKept;
    --keptCount_;
  }
  std::memcpy(keptBytes_.get() + at, line.data(), line.size());
  kept_[(keptHead_ + keptCount_) % kKept] = {at, line.size()};
  ++keptCount_;
  keptEnd_ = at + line.size();
}

// The lock is held through the parsing, because a new event may write over the bytes being read.
std::vector<RecordedEvent> AnalyticsRecorder::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedEvent> out;
  out.reserve(keptCount_);
  for (size_t i = 0; i < keptCount_; ++i) {
    const Kept& k = kept_[(keptHead_ + i) % kKept];
    const char* begin = keptBytes_.get() + k.offset;
    Json line = Json::parse(begin, begin + k.size);
    RecordedEvent e;
    e.name = line["event"].get<std::string>();
    e.params = std::move(line["params"]);
    e.user = std::move(line["user"]);
    out.push_back(std::move(e));
  }
  return out;
}

Json AnalyticsRecorder::UserProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json user = Json::object();
  for (const Property& p : user_) user[p.name] = Json::parse(p.typed);
  return user;
}

// A refused key leaves started_ as it was, so a bad key does not stop a service already started.
bool AnalyticsServiceA::Start(const std::string& apiKey) {
  if (apiKey.size() != 32) return false;
  for (char c : apiKey)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  started_ = true;
  return true;
}

void AnalyticsServiceA::LogEvent(std::string_view name) {
  if (started_) Record(name, [](std::string&) {});
}

void AnalyticsServiceA::LogEvent(std::string_view name, std::span<const Param> values) {
  if (!started_) return;
  Record(name, [&](std::string& out) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      WriteParamHead(out, values[i].name, TypeName(values[i].value));
      AppendValue(out, values[i].value);
      out += '}';
    }
  });
}

void AnalyticsServiceA::SetUserProperty(std::string_view name, const Property& value) {
  if (started_) SetProperty(name, TypeName(value), [&](std::string& out) { AppendValue(out, value); });
}

// Waits for checks still asleep, whose callbacks run before the join returns. A callback must not
// destroy the service, since a thread cannot join itself.
AnalyticsServiceB::~AnalyticsServiceB() {
  for (std::thread& t : checks_) t.join();
}

// Delay and answer are copied, so later changes do not reach a check already begun. done runs on
// the check's own thread, and each call adds a thread that is joined only in the destructor.
void AnalyticsServiceB::CheckDependencies(std::function<void(DependencyStatus)> done) {
  const int ms = checkMilliseconds_;
  const DependencyStatus answer = answer_;
  checks_.emplace_back([ms, answer, done = std::move(done)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (done) done(answer);
  });
}

void AnalyticsServiceB::LogEvent(std::string_view name) {
  Record(name, [](std::string&) {});
}

// An empty span writes nothing, which gives the same parameters as the overload without any.
void AnalyticsServiceB::LogEvent(std::string_view name, std::span<const Parameter> parameters) {
  Record(name, [&](std::string& out) {
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (i) out += ',';
      WriteParamHead(out, parameters[i].name, TypeName(parameters[i].value));
      AppendValue(out, parameters[i].value);
      out += '}';
    }
  });
}

void AnalyticsServiceB::SetUserProperty(std::string_view name, std::string_view value) {
  SetProperty(name, "string", [&](std::string& out) { jt::AppendString(out, value); });
}

}  // namespace sdk
