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
//
// Events are logged while racing, so a service takes nothing from the heap for one once warmed
// up: names and texts come in as views, each service writes its JSON line by hand
// (sdk/json_text.h: the same bytes nlohmann's dump writes) into a buffer it keeps, the user
// properties sit in slots updated in place (their JSON text is rebuilt only when one changed),
// and the in-memory record is a bounded ring of the lines' bytes, parsed to JSON only when a test
// asks for Events().
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
  // The record keeps the latest kKept events whose lines fit in kKeptBytes together.
  static constexpr size_t kKept = 1000;
  static constexpr size_t kKeptBytes = 2 << 20;
  // `idName`: the name of the installation's id in the lines and of its file in the folder.
  AnalyticsRecorder(const AnalyticsFiles& files, const std::string& fileName, const std::string& idName);
  ~AnalyticsRecorder();

  std::vector<RecordedEvent> Events() const;
  nlohmann::ordered_json UserProperties() const;
  void Flush() { sink_.Flush(); }
  const std::string& path() const { return sink_.path(); }
  // The installation's id, or empty without consent.
  const std::string& installationId() const { return id_; }
  // Lines the file could not take.
  uint64_t DroppedLines() const { return sink_.Dropped(); }

 protected:
  // Sets the property to the typed value `write` appends (a JSON value) with its type's name.
  template <class F>
  void SetProperty(std::string_view name, std::string_view type, F&& write) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& typed = PropertySlot(name);
    scratch_.clear();
    WriteTypedHead(scratch_, type);
    write(scratch_);
    scratch_ += '}';
    if (scratch_ != typed) {
      typed.assign(scratch_);
      userChanged_ = true;
    }
  }
  // Records the event whose parameters `write` appends (the members of the JSON array).
  template <class F>
  void Record(std::string_view name, F&& write) {
    std::lock_guard<std::mutex> lock(mutex_);
    params_.clear();
    params_ += '[';
    write(params_);
    params_ += ']';
    RecordLocked(name);
  }
  // `{"type":"<type>","value":` for a property; `"type":"<type>","value":` for a parameter.
  static void WriteTypedHead(std::string& out, std::string_view type);
  static void WriteParamHead(std::string& out, std::string_view name, std::string_view type);

 private:
  struct Property {
    std::string name, typed;
  };
  struct Kept {
    size_t offset = 0, size = 0;
  };
  std::string& PropertySlot(std::string_view name);
  void RecordLocked(std::string_view name);
  void Keep(std::string_view line);

  mutable std::mutex mutex_;
  std::vector<Property> user_;  // in the order they were first set
  bool userChanged_ = true;
  std::string userJson_, params_, line_, scratch_;
  // The ring of the latest lines: their bytes and, oldest first from keptHead_, where they are.
  std::unique_ptr<char[]> keptBytes_;
  std::vector<Kept> kept_;
  size_t keptHead_ = 0, keptCount_ = 0, keptEnd_ = 0;
  std::string idName_, id_;
  JsonLinesSink sink_;
};

class AnalyticsServiceA : public AnalyticsRecorder {
 public:
  using Value = std::variant<std::string_view, bool, int32_t, int64_t, float, double>;
  struct Param {
    std::string_view name;
    Value value;
  };
  using Map = std::vector<Param>;
  using Property = std::variant<std::string_view, bool, int32_t, float>;

  explicit AnalyticsServiceA(const AnalyticsFiles& files) : AnalyticsRecorder(files, "service_a.jsonl", "device_id") {}
  // False (nothing starts) unless the key is 32 lower-case hexadecimal digits.
  bool Start(const std::string& apiKey);
  bool started() const { return started_; }
  void LogEvent(std::string_view name);
  void LogEvent(std::string_view name, std::span<const Param> values);
  void SetUserProperty(std::string_view name, const Property& value);

 private:
  bool started_ = false;
};

class AnalyticsServiceB : public AnalyticsRecorder {
 public:
  using Value = std::variant<std::string_view, int64_t, double>;
  struct Parameter {
    std::string_view name;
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
  void LogEvent(std::string_view name);
  void LogEvent(std::string_view name, std::span<const Parameter> parameters);
  void SetUserProperty(std::string_view name, std::string_view value);

 private:
  int checkMilliseconds_;
  DependencyStatus answer_;
  std::vector<std::thread> checks_;
};

}  // namespace sdk
