/*
 * Collects log messages from any thread and shows them in a window on the main thread. HandleLog
 * queues each message under a mutex, and the window drains the queue through TryTake only while it
 * is open, so a closed window costs no list work. Drained messages get a position and height in
 * one or more lists, and OnGUI uses these to draw just the entries near the view. Tabs, filter and
 * clear act on the lists, not on the queue.
 */
#include "game/devtools/ingame_log.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "game/devtools/dev_tools.h"

namespace game {

using LogData = ZUV_IngameLog::LogData;
using UI_LogTypes = ZUV_IngameLog::UI_LogTypes;

// ---------------------------------------------------------------- the collector

void ZUV_IngameLog::Subscribe() {
  // A second call would otherwise replace the live subscription.
  if (subscription_) return;
  // The callback holds this, so the subscription must not outlive the collector; the destructor
  // drops it.
  subscription_ = std::make_unique<engine::LogSubscription>(
      [this](engine::LogLevel level, const std::string& message) { HandleLog(message, {}, level); });
}

void ZUV_IngameLog::Unsubscribe() { subscription_.reset(); }

void ZUV_IngameLog::HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogLevel type) {
  // Called under the log's own lock, on any thread: it must never log.
  const bool error = type == engine::LogLevel::Error;
  LogData data;
  data.logType = error ? UI_LogTypes::Error : UI_LogTypes::Log;
  // The message is built before the lock is taken, which keeps other logging threads from waiting
  // on string work.
  data.log = (error ? kErrorPrefix : kLogPrefix) + logString;
  if (error && !stackTrace.empty()) data.log += "\n" + stackTrace;
  std::lock_guard<std::mutex> lock(mutex_);
  // When 2000 messages wait, the oldest makes room for the new one. A dropped error stays in
  // numberOfErrors_, so the count can exceed the errors still queued.
  if (cachedMessages_.size() >= kMaxPending) {
    cachedMessages_.pop_front();
    ++dropped_;
  }
  cachedMessages_.push_back(std::move(data));
  if (error) ++numberOfErrors_;
}

bool ZUV_IngameLog::TryTake(LogData& out) {
  // Taking one message per lock lets other threads log between two calls. out is left alone when
  // the queue is empty.
  std::lock_guard<std::mutex> lock(mutex_);
  if (cachedMessages_.empty()) return false;
  out = std::move(cachedMessages_.front());
  cachedMessages_.pop_front();
  return true;
}

size_t ZUV_IngameLog::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cachedMessages_.size();
}

int ZUV_IngameLog::NumberOfErrors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return numberOfErrors_;
}

void ZUV_IngameLog::ClearErrors() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Queued errors stay in the queue and are still listed later; only the count restarts.
  numberOfErrors_ = 0;
}

size_t ZUV_IngameLog::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

// ---------------------------------------------------------------- the window

void UI_ZUV_IngameLog::Awake() { engine::DontDestroyOnLoad(gameObject()); }

void UI_ZUV_IngameLog::OnEnable() {
  // Each enabling starts a new collector, so messages still queued in the old one and its error
  // count are lost, while entries already in the lists remain.
  inGameLog_ = std::make_unique<ZUV_IngameLog>(this);
  inGameLog_->Subscribe();
}

void UI_ZUV_IngameLog::OnDisable() {
  if (inGameLog_) inGameLog_->Unsubscribe();
}

void UI_ZUV_IngameLog::Update() {
  if (opened) ProcessMessages();
}

void UI_ZUV_IngameLog::ToggleWindow() {
  opened = !opened;
  if (opened) {
    followBottom_ = true;
    // Takes in what gathered while the window was closed, without waiting for the next Update.
    ProcessMessages();
  }
}

void UI_ZUV_IngameLog::ShowTab(UI_LogTypes type) {
  currentLogType_ = type;
  followBottom_ = true;
}

void UI_ZUV_IngameLog::EventsTabClick() {
  // An empty filter matches nothing, so the events tab would have no content to show.
  if (customFilter.empty()) {
    LogsTabClick();
    return;
  }
  ShowTab(UI_LogTypes::Event);
}

bool UI_ZUV_IngameLog::Matches(const std::string& text, const std::string& filter) {
  // Needed because std::search finds an empty pattern at the start of any non-empty text.
  if (filter.empty()) return false;
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char above 127 can be.
  auto lower = [](unsigned char c) { return char(std::tolower(c)); };
  return std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

void UI_ZUV_IngameLog::UpdateFilter(const std::string& newFilter) {
  customFilter = newFilter;
  ClearClick(UI_LogTypes::Event);
  if (customFilter.empty()) {
    LogsTabClick();
    return;
  }
  engine::Log::Info("Update filter {0}", customFilter);
  // The event list is rebuilt from the entries All still keeps, so older matches that were trimmed
  // do not come back. Place works on a copy and gives it a new position.
  for (const LogData& entry : lists_[size_t(UI_LogTypes::All)])
    if (Matches(entry.log, customFilter)) Place(entry, UI_LogTypes::Event);
  EventsTabClick();
}

void UI_ZUV_IngameLog::ClearClick() {
  if (inGameLog_) inGameLog_->ClearErrors();
  for (UI_LogTypes t : {UI_LogTypes::All, UI_LogTypes::Error, UI_LogTypes::Event, UI_LogTypes::Log}) ClearClick(t);
}

void UI_ZUV_IngameLog::ClearClick(UI_LogTypes logType) {
  lists_[size_t(logType)].clear();
  // Height and entries are cleared together, since Place adds to this sum and the scroll area is
  // sized from it.
  contentHeight_[size_t(logType)] = 0.f;
}

// Each entry starts where the previous one ends: after a two-line entry at 0 with height 36, the
// next starts at -36, and if that has one line, the third at -54. Trimming the front does not
// shift the others, so tops must be read relative to the first entry kept.
void UI_ZUV_IngameLog::Place(LogData entry, UI_LogTypes list) {
  auto& entries = lists_[size_t(list)];
  const float lines = float(1 + std::count(entry.log.begin(), entry.log.end(), '\n'));
  const float y = entries.empty() ? 0.f : entries.back().posAndSize[0] - entries.back().posAndSize[1];
  entry.posAndSize = {y, lines * kLineHeight};
  contentHeight_[size_t(list)] += entry.posAndSize[1];
  entries.push_back(std::move(entry));
  if (entries.size() > kMaxEntries) {
    contentHeight_[size_t(list)] -= entries.front().posAndSize[1];
    entries.pop_front();
  }
}

void UI_ZUV_IngameLog::ProcessMessages() {
  if (!inGameLog_) return;
  LogData entry;
  while (inGameLog_->TryTake(entry)) {
    const bool event = Matches(entry.log, customFilter);
    // Read before the last call, because moving entry and reading its type in the same argument
    // list would depend on evaluation order.
    const UI_LogTypes bucket = entry.logType;
    if (event) Place(entry, UI_LogTypes::Event);
    Place(entry, UI_LogTypes::All);
    // The move comes last, after the other lists have taken their copies.
    Place(std::move(entry), bucket);
  }
}

std::string UI_ZUV_IngameLog::ToggleLabel() const {
  if (opened) return "close";
  const int errors = inGameLog_ ? inGameLog_->NumberOfErrors() : 0;
  return errors > 0 ? std::to_string(errors) : "Log";
}

bool UI_ZUV_IngameLog::ToggleRed() const { return !opened && inGameLog_ && inGameLog_->NumberOfErrors() > 0; }

// Works in list units, with the view's top edge at 0 and its bottom at -viewHeight. With ten
// entries 18 high, a view of 90 and a scroll of 45, entry 3 is the first to start below the top
// edge (-9) and entry 7 the first to end below the bottom (-99), so the result is {2, 7}.
std::pair<int, int> UI_ZUV_IngameLog::VisibleRange(const std::deque<LogData>& entries, float scroll, float viewHeight) {
  const int n = int(entries.size());
  if (n == 0) return {0, -1};
  // Tops are measured from the window's top edge, negative further down; the list may have
  // lost its oldest entries, so positions count from the first one kept.
  const float base = entries.front().posAndSize[0];
  float total = 0.f;
  for (const LogData& e : entries) total += e.posAndSize[1];
  int firstBelow = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    const float top = scroll + (entries[size_t(i)].posAndSize[0] - base);
    const float bottom = top - entries[size_t(i)].posAndSize[1];
    if (firstBelow < 0 && top < 0.f) firstBelow = i;
    if (last < 0 && bottom < -viewHeight) {
      last = i;
      break;
    }
  }
  // The entry before the first one starting below the top edge may straddle it, so the range
  // begins there.
  int first = firstBelow < 0 ? std::max(0, n - 2) : std::max(0, firstBelow - 1);
  if (total < viewHeight) {
    last = n - 1;
  } else if (last < 0) {
    // No entry ends past the bottom, so the view is at the list's end. One more entry is included
    // above: in the same list, a scroll of 90 gives {4, 9}.
    last = n - 1;
    if (firstBelow >= 0) first = std::max(0, first - 1);
  }
  return {first, last};
}

void UI_ZUV_IngameLog::OnGUI() {
  if (!ImGui::GetCurrentContext() || !appFocus_) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float scale = OverlayScale(display.y, 720.f);
  // The toggle sits on the right, under the race HUD's pause button.
  ImGui::SetNextWindowPos(ImVec2(display.x - 8.f * scale, 130.f * scale), ImGuiCond_Always, ImVec2(1.f, 0.f));
  ImGui::SetNextWindowBgAlpha(0.f);
  const ImGuiWindowFlags bare = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("##logtoggle", nullptr, bare)) {
    ImGui::SetWindowFontScale(scale);
    // Kept in a variable because a click changes opened and with it ToggleRed; the style push and
    // pop must see the same answer.
    const bool red = ToggleRed();
    if (red) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1.f, 0.f, 0.f, 1.f));
    const std::string label = ToggleLabel() + "##toggle";
    if (ImGui::Button(label.c_str(), ImVec2(90.f * scale, 0.f))) ToggleWindow();
    if (red) ImGui::PopStyleColor();
  }
  ImGui::End();
  // opened is read after the button, so a click shows or hides the window in this same frame.
  if (!opened) return;

  // The window takes the bottom right, leaving the left to the cheat panel.
  ImGui::SetNextWindowPos(ImVec2(display.x - 8.f * scale, display.y - 8.f * scale), ImGuiCond_Always, ImVec2(1.f, 1.f));
  ImGui::SetNextWindowSize(ImVec2(display.x * 0.56f, 0.f), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.88f);
  if (ImGui::Begin("Log##window", nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_NoMove)) {
    ImGui::SetWindowFontScale(scale);
    auto tab = [&](const char* name, UI_LogTypes type, void (UI_ZUV_IngameLog::*click)()) {
      // Fixed before the click, which may change the current tab, so that push and pop stay
      // paired.
      const bool current = currentLogType_ == type;
      if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      if (ImGui::Button(name)) (this->*click)();
      if (current) ImGui::PopStyleColor();
      ImGui::SameLine();
    };
    tab("Log", UI_LogTypes::Log, &UI_ZUV_IngameLog::LogsTabClick);
    tab("Errors", UI_LogTypes::Error, &UI_ZUV_IngameLog::ErrorsTabClick);
    tab("All", UI_LogTypes::All, &UI_ZUV_IngameLog::AllTabClick);
    const std::string events = (customFilter.empty() ? std::string("Events") : customFilter) + "##events";
    tab(events.c_str(), UI_LogTypes::Event, &UI_ZUV_IngameLog::EventsTabClick);
    if (ImGui::Button("Clear")) ClearClick();
    ImGui::SameLine();
    char filter[128] = {};
    customFilter.copy(filter, sizeof filter - 1);
    ImGui::SetNextItemWidth(200.f * scale);
    // Returns true on Enter only, so the lists are not searched again at each keystroke. A filter
    // typed here holds at most 127 characters.
    if (ImGui::InputText("filter", filter, sizeof filter, ImGuiInputTextFlags_EnterReturnsTrue)) UpdateFilter(filter);

    const float line = ImGui::GetTextLineHeight();
    // With text 27 pixels high a unit is 1.5 pixels, and the 360-unit view takes 540.
    const float unit = line / kLineHeight;  // screen pixels per list unit
    ImGui::BeginChild("##list", ImVec2(0.f, kViewHeight * unit), true);
    const auto& entries = lists_[size_t(currentLogType_)];
    const float scroll = ImGui::GetScrollY() / unit;
    const auto [first, last] = VisibleRange(entries, scroll, kViewHeight);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float base = entries.empty() ? 0.f : entries.front().posAndSize[0];
    // An empty list gives {0, -1}, so the loop body never indexes it.
    for (int i = first; i <= last; ++i) {
      const LogData& e = entries[size_t(i)];
      // Tops decrease downwards while screen y grows, hence the subtraction: a top of -36 with
      // base 0 and unit 1.5 lands 54 pixels below origin.
      DrawRichText(ImGui::GetWindowDrawList(), origin.x, origin.y - (e.posAndSize[0] - base) * unit, line, e.log,
                   0xFFFFFFFFu);
    }
    // Text put on the draw list takes no layout space, so this reserves the full list's height and
    // gives the scroll bar its range.
    ImGui::Dummy(ImVec2(1.f, contentHeight_[size_t(currentLogType_)] * unit));
    if (followBottom_) ImGui::SetScrollHereY(1.f);
    // Scrolling up by more than a pixel stops the following, and returning to the end resumes it.
    followBottom_ = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.f;
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace game
