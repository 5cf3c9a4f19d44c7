/*
 * Expands numbered placeholders and delivers each finished message to stdout or stderr, the log
 * file and the subscribers, in that order. All sinks and settings live in one state object whose
 * mutex is held for the whole delivery, so messages from different threads do not interleave.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace engine {

namespace {
struct LogState {
  std::mutex mutex;
  std::vector<std::pair<int, Log::Subscriber>> subscribers;
  // Ids start at 1 and are not reused, so they stay clear of the -1 that LogSubscription keeps for
  // no subscription.
  int nextId = 1;
  FILE* file = nullptr;
  bool toStdout = true;
  LogLevel stdoutLevel = LogLevel::Info;
};
LogState& State() {
  static LogState* s = new LogState();  // never destroyed: logging works during shutdown
  return *s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "?";
}

// Works in a single pass, so braces inside an argument's text are not expanded again. "{{{0}}}"
// with the argument x gives "{x}": the doubled braces are consumed as pairs on either side of the
// placeholder.
std::string FormatNumbered(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        index = index * 10 + size_t(format[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < format.size() && format[j] == '}' && index < args.size()) {
        out += args[index];
        i = j;
        continue;
      }
    }
    // A brace that starts no usable placeholder also lands here and is copied as is; "{7}" with
    // two arguments stays "{7}".
    out += c;
  }
  return out;
}

void Log::Write(LogLevel level, const std::string& message) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.toStdout && level >= s.stdoutLevel) {
    FILE* out = level == LogLevel::Info ? stdout : stderr;
    std::fprintf(out, "[%s] %s\n", LogLevelName(level), message.c_str());
    std::fflush(out);
  }
  if (s.file) {
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(s.file, "%s [%s] %s\n", stamp, LogLevelName(level), message.c_str());
    std::fflush(s.file);
  }
  // The mutex is still held and is not recursive, so a subscriber must not call Subscribe,
  // Unsubscribe or any other Log function that locks it.
  for (auto& [id, sub] : s.subscribers) sub(level, message);
}

int Log::Subscribe(Subscriber subscriber) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextId++;
  s.subscribers.emplace_back(id, std::move(subscriber));
  return id;
}

void Log::Unsubscribe(int id) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Waiting for the lock means no delivery is in progress on another thread, so the subscriber is
  // not called once this returns. An unknown id removes nothing.
  std::erase_if(s.subscribers, [id](auto& e) { return e.first == id; });
}

bool Log::OpenFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The old file is closed before the new one is tried, so a failed open leaves no log file at
  // all.
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void Log::SetStdout(bool on) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.toStdout = on;
}

void Log::SetStdoutLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stdoutLevel = level;
}

}  // namespace engine
