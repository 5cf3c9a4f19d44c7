#pragma once
// The in-game log window (see dev_tools.h).
//
// ZUV_IngameLog collects every message the log reports, from any thread: errors go to the
// Error bucket, warnings and information to the Log bucket, each behind its coloured prefix. It
// queues them and counts errors under one lock; the queue keeps at most kMaxPending messages
// (the oldest go first, and are counted as dropped).
//
// UI_ZUV_IngameLog is the window: a toggle button reading "Log", "close" or (red) the count of
// errors since the last clear, and when open four tabs (log, errors, all, and events: the
// messages holding `customFilter`, "#EVENT_" by default, matched without regard to case), a
// clear button and the list. While the window is open, the queued messages are placed into
// their lists on the main thread: each into its bucket's list, into All, and into Event when it
// matches the filter (whichever tab is shown, so the events tab never goes stale). Each list
// keeps its last kMaxEntries entries. Only the entries in view are drawn.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace game {

class UI_ZUV_IngameLog;

class ZUV_IngameLog {
 public:
  enum class UI_LogTypes { Log = 0, Error = 1, All = 2, Event = 3 };
  struct LogData {
    std::string log;
    UI_LogTypes logType = UI_LogTypes::Log;
    // The entry's top in its list (0 for the first, decreasing downwards) and its height.
    std::array<float, 2> posAndSize{};
  };
  static constexpr size_t kMaxPending = 2000;

  static constexpr const char* kLogPrefix = "<color=#ffff00ff> Log </color>\t\t\t";
  static constexpr const char* kErrorPrefix = "<color=#ff0000ff> Log </color>\t\t\t";

  explicit ZUV_IngameLog(UI_ZUV_IngameLog* window = nullptr) : uiInGameLog_(window) {}
  ~ZUV_IngameLog() { Unsubscribe(); }
  ZUV_IngameLog(const ZUV_IngameLog&) = delete;
  ZUV_IngameLog& operator=(const ZUV_IngameLog&) = delete;

  void Subscribe();
  void Unsubscribe();
  // One message of the log, on the thread that logged it. Never logs.
  void HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogLevel type);

  // Main thread: the oldest queued message, false when none.
  bool TryTake(LogData& out);
  size_t Pending() const;
  int NumberOfErrors() const;
  void ClearErrors();
  size_t Dropped() const;

 private:
  UI_ZUV_IngameLog* uiInGameLog_;
  mutable std::mutex mutex_;
  std::deque<LogData> cachedMessages_;
  int numberOfErrors_ = 0;
  size_t dropped_ = 0;
  std::unique_ptr<engine::LogSubscription> subscription_;
};

class UI_ZUV_IngameLog : public engine::Component {
 public:
  using UI_LogTypes = ZUV_IngameLog::UI_LogTypes;
  static constexpr int AMOUNT_OF_TEXTS_IN_POOL = 24;
  static constexpr size_t kMaxEntries = 2000;
  // The list's window, in list units (one line of text is kLineHeight).
  static constexpr float kViewHeight = 360.f;
  static constexpr float kLineHeight = 18.f;

  std::string customFilter = "#EVENT_";
  bool opened = false;

  void ToggleWindow();
  void LogsTabClick() { ShowTab(UI_LogTypes::Log); }
  void ErrorsTabClick() { ShowTab(UI_LogTypes::Error); }
  void AllTabClick() { ShowTab(UI_LogTypes::All); }
  void EventsTabClick();
  void UpdateFilter(const std::string& newFilter);
  void ClearClick();
  void ClearClick(UI_LogTypes logType);
  void OnApplicationFocus(bool focus) override { appFocus_ = focus; }

  // Places every queued message (the window's frame does this while it is open).
  void ProcessMessages();
  // The toggle button's label: "close" while open, else "Log", or the error count when errors
  // wait (then the button is red).
  std::string ToggleLabel() const;
  bool ToggleRed() const;
  UI_LogTypes currentLogType() const { return currentLogType_; }
  const std::deque<ZUV_IngameLog::LogData>& Entries(UI_LogTypes type) const { return lists_[size_t(type)]; }
  ZUV_IngameLog* inGameLog() { return inGameLog_.get(); }

  // The entries of `entries` a view scrolled down by `scroll` list units shows, first and last
  // (inclusive); {0, -1} when there are none.
  static std::pair<int, int> VisibleRange(const std::deque<ZUV_IngameLog::LogData>& entries, float scroll,
                                          float viewHeight);
  static bool Matches(const std::string& text, const std::string& filter);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Awake() override;
  void Update() override;
  void OnGUI() override;

 private:
  void ShowTab(UI_LogTypes type);
  void Place(ZUV_IngameLog::LogData entry, UI_LogTypes list);

  std::unique_ptr<ZUV_IngameLog> inGameLog_;
  std::array<std::deque<ZUV_IngameLog::LogData>, 4> lists_;
  std::array<float, 4> contentHeight_{};
  UI_LogTypes currentLogType_ = UI_LogTypes::Log;
  bool appFocus_ = true;
  bool followBottom_ = true;
  std::string filterEdit_;
};

}  // namespace game
