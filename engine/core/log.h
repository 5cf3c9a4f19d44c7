#pragma once
// Logging.
//
// Every message has a level (Info, Warning, Error) and a text built from a format with numbered
// placeholders: Log::Info("[SAVE] wrote {0} in {1} ms", name, ms). "{0}" stands for the first
// argument; a placeholder may repeat or be left out; "{{" and "}}" are literal braces; a
// placeholder whose index has no argument is left as it is.
//
// Sinks: standard output, an optional log file (opened in the data folder at start-up), and
// subscribers. Any thread may log; sinks are called on the logging thread under one lock, so
// a subscriber must be quick and must not log itself. Secrets are never passed to the log.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

namespace detail {
template <class T>
std::string ToLogString(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else {
    std::ostringstream os;
    os << v;
    return os.str();
  }
}
}  // namespace detail

// Formats text with numbered placeholders ("{0}", "{1}" ...).
std::string FormatNumbered(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatNumbered(format, std::vector<std::string>{detail::ToLogString(args)...});
}

class Log {
 public:
  using Subscriber = std::function<void(LogLevel, const std::string&)>;

  template <class... Args>
  static void Info(std::string_view format, const Args&... args) {
    Write(LogLevel::Info, Format(format, args...));
  }
  template <class... Args>
  static void Warning(std::string_view format, const Args&... args) {
    Write(LogLevel::Warning, Format(format, args...));
  }
  template <class... Args>
  static void Error(std::string_view format, const Args&... args) {
    Write(LogLevel::Error, Format(format, args...));
  }

  static void Write(LogLevel level, const std::string& message);

  // Subscribers are called for every message, on the thread that logged it. Returns an id for
  // Unsubscribe.
  static int Subscribe(Subscriber subscriber);
  static void Unsubscribe(int id);

  // Opens (appends to) a log file; an empty path closes it.
  static bool OpenFile(const std::string& path);
  static void SetStdout(bool on);
  // Messages below this level are not written to stdout (file and subscribers get all).
  static void SetStdoutLevel(LogLevel level);
};

// Keeps a log subscription for its lifetime.
class LogSubscription {
 public:
  LogSubscription() = default;
  explicit LogSubscription(Log::Subscriber s) : id_(Log::Subscribe(std::move(s))) {}
  ~LogSubscription() { Reset(); }
  LogSubscription(const LogSubscription&) = delete;
  LogSubscription& operator=(const LogSubscription&) = delete;
  LogSubscription(LogSubscription&& o) noexcept : id_(o.id_) { o.id_ = -1; }
  LogSubscription& operator=(LogSubscription&& o) noexcept {
    if (this != &o) {
      Reset();
      id_ = o.id_;
      o.id_ = -1;
    }
    return *this;
  }
  void Reset() {
    if (id_ >= 0) Log::Unsubscribe(id_);
    id_ = -1;
  }

 private:
  int id_ = -1;
};

}  // namespace engine
