#pragma once
// Stand-ins for the two product-analytics services the game reports to.
//
// Service A starts with an API key (32 lower-case hexadecimal digits) and takes events as a name
// with an ordered map of typed values, and user properties with typed values. Service B starts
// after a dependency check that answers later, on a worker thread, and takes events as a name
// with an ordered list of parameters (text, 64-bit integer or 64-bit float) and user properties
// as text. Nothing leaves the machine: each service writes every event as one JSON line, with
// its parameters in order and typed and with the user properties as they stand, to its own file
// in the data folder (analytics/service_a.jsonl, analytics/service_b.jsonl; see json_lines_sink.h
// for the writing and the rotation), and keeps the latest events in memory for tests.
//
// A line looks like
//   {"time":"2026-12-27T23:00:00Z","event":"end_game",
//    "params":[{"name":"level_id","type":"string","value":"career_01"},...],
//    "user":{"fps":{"type":"float","value":-2.0},...}}
// where a type is one of "string", "bool", "int32", "int64", "float", "double".
//
// Like the real services, each one identifies the installation: service A by a "device_id",
// service B by an "app_instance_id", a random id made once and kept in the analytics folder
// (device_id, app_instance_id) and written at the head of every line. These ids are the only
// personal identifiers the services record (the user properties and event parameters describe
// the device and the game, never the person). They are there only when the player agreed
// (`AnalyticsFiles::personalData`, from the stored consent answer): without it no id is made,
// read or written, and the lines carry none.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/json_lines_sink.h"

namespace sdk {

struct AnalyticsFiles {
  std::string folder;               // the files' folder (the data folder's "analytics")
  uint64_t maxFileBytes = 1 << 20;  // a file is rotated past this size
  int keep = 3;                     // rotated files kept
  bool personalData = false;        // the player agreed: the installation's id is recorded
};

struct RecordedEvent {
  std::string name;
  nlohmann::ordered_json params = nlohmann::ordered_json::array();
  nlohmann::ordered_json user = nlohmann::ordered_json::object();
};

// What both services share: the user properties, the file and the in-memory record.
class AnalyticsRecorder {
 public:
  static constexpr size_t kKept = 1000;
  // `idName`: the name of the installation's id in the lines and of its file in the folder.
  AnalyticsRecorder(const AnalyticsFiles& files, const std::string& fileName, const std::string& idName);

  std::vector<RecordedEvent> Events() const;
  nlohmann::ordered_json UserProperties() const;
  void Flush() { sink_.Flush(); }
  const std::string& path() const { return sink_.path(); }
  // The installation's id, or empty without consent.
  const std::string& installationId() const { return id_; }

 protected:
  void SetProperty(const std::string& name, nlohmann::ordered_json typed);
  void Record(const std::string& name, nlohmann::ordered_json params);

 private:
  mutable std::mutex mutex_;
  nlohmann::ordered_json user_ = nlohmann::ordered_json::object();
  std::deque<RecordedEvent> events_;
  std::string idName_, id_;
  JsonLinesSink sink_;
};

class AnalyticsServiceA : public AnalyticsRecorder {
 public:
  using Value = std::variant<std::string, bool, int32_t, int64_t, float, double>;
  using Map = std::vector<std::pair<std::string, Value>>;
  using Property = std::variant<std::string, bool, int32_t, float>;

  explicit AnalyticsServiceA(const AnalyticsFiles& files) : AnalyticsRecorder(files, "service_a.jsonl", "device_id") {}
  // False (nothing starts) unless the key is 32 lower-case hexadecimal digits.
  bool Start(const std::string& apiKey);
  bool started() const { return started_; }
  void LogEvent(const std::string& name);
  void LogEvent(const std::string& name, const Map& values);
  void SetUserProperty(const std::string& name, const Property& value);

 private:
  bool started_ = false;
};

class AnalyticsServiceB : public AnalyticsRecorder {
 public:
  using Value = std::variant<std::string, int64_t, double>;
  struct Parameter {
    std::string name;
    Value value;
  };
  enum class DependencyStatus { Available, UnavailableDisabled, UnavailableMissing };

  // `checkMilliseconds`: how long the dependency check takes; `answer`: what it answers.
  AnalyticsServiceB(const AnalyticsFiles& files, int checkMilliseconds, DependencyStatus answer)
      : AnalyticsRecorder(files, "service_b.jsonl", "app_instance_id"),
        checkMilliseconds_(checkMilliseconds),
        answer_(answer) {}
  ~AnalyticsServiceB();
  // Answers on a worker thread after the check's time.
  void CheckDependencies(std::function<void(DependencyStatus)> done);
  void LogEvent(const std::string& name);
  void LogEvent(const std::string& name, const std::vector<Parameter>& parameters);
  void SetUserProperty(const std::string& name, const std::string& value);

 private:
  int checkMilliseconds_;
  DependencyStatus answer_;
  std::vector<std::thread> checks_;
};

}  // namespace sdk
