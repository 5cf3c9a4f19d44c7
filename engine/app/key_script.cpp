/*
 * Follows a text file of commands and turns them into SDL events, one Step per frame. Step
 * collects the newly finished lines, counts down the current wait, then runs queued lines until
 * the queue is empty or a command sets a new wait. Screenshot requests are only stored here, and
 * the caller fetches them with TakeScreenshotRequest.
 */
#include "engine/app/key_script.h"

#include <SDL.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "engine/core/log.h"

namespace engine {

namespace {

bool PushKey(const std::string& name, bool down) {
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
  if (scancode == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  if (SDL_Window* focus = SDL_GetKeyboardFocus()) e.key.windowID = SDL_GetWindowID(focus);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  e.key.keysym.mod = KMOD_NONE;
  return SDL_PushEvent(&e) == 1;
}

}  // namespace

bool KeyScript::Open(const std::string& path) {
  // Closing first drops the queue, the wait and the line count of an earlier script, so line
  // numbers start again from 1.
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    Log::Error("[APP] The key script \"{0}\" cannot be read ({1})", path, std::strerror(errno));
    return false;
  }
  path_ = path;
  return true;
}

void KeyScript::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  partial_.clear();
  lines_.clear();
  lineNumber_ = 0;
  wait_ = 0;
  screenshot_.clear();
}

void KeyScript::ReadNewLines() {
  char buffer[4096];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file_);
    partial_.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  // At the end for now; more may be written before the next frame.
  std::clearerr(file_);
  size_t start = 0;
  // Only finished lines are queued. From "down W\nup" the queue gets "down W", and "up" stays in
  // partial_ until its newline arrives.
  for (size_t at = partial_.find('\n'); at != std::string::npos; at = partial_.find('\n', start)) {
    lines_.push_back(partial_.substr(start, at - start));
    start = at + 1;
  }
  partial_.erase(0, start);
}

void KeyScript::Step() {
  if (!file_) return;
  ReadNewLines();
  // With "wait 2" run in frame 10, frame 11 lowers the count to 1 and frame 12 to 0, so the next
  // command runs in frame 12. "wait 0" does not interrupt the loop.
  if (wait_ > 0) --wait_;
  while (wait_ == 0 && !lines_.empty()) {
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Run(line))
      Log::Error("[APP] Key script \"{0}\" line {1} is not understood and is skipped: {2}", path_, lineNumber_, line);
  }
}

bool KeyScript::Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  if (!(in >> command) || command[0] == '#') return true;
  std::string argument;
  // The argument is the whole rest of the line, so key names with spaces, such as "Left Shift",
  // and file names with spaces work.
  std::getline(in >> std::ws, argument);
  while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t')) argument.pop_back();
  if (command == "down" || command == "up") return !argument.empty() && PushKey(argument, command == "down");
  if (command == "wait") {
    int64_t frames = 0;
    const char* end = argument.data() + argument.size();
    auto r = std::from_chars(argument.data(), end, frames);
    // The r.ptr test refuses trailing text: "wait 3x" parses 3 but stops before the end.
    if (argument.empty() || r.ec != std::errc() || r.ptr != end || frames < 0) return false;
    wait_ = frames;
    return true;
  }
  if (command == "shot") {
    if (argument.empty()) return false;
    screenshot_ = argument;
    return true;
  }
  if (command == "quit" && argument.empty()) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    e.quit.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e) == 1;
  }
  return false;
}

std::string KeyScript::TakeScreenshotRequest() {
  std::string out;
  out.swap(screenshot_);
  return out;
}

}  // namespace engine
