#pragma once
// Synthetic key presses for the game's window, for tests of the real program: --key-script FILE
// names a text file of commands, one a line, which the frame loop reads before each frame's
// events are pumped. Keys go through SDL's event queue (SDL_PushEvent), so the game sees them
// exactly as it sees a real keyboard's; nothing else in the program is called.
//
//   down KEY    the key goes down (SDL_KEYDOWN)
//   up KEY      the key comes up (SDL_KEYUP)
//   wait N      the commands after this one wait N frames
//   shot FILE   a screenshot of this frame, written to FILE (logged as the --screenshot one is)
//   quit        the window is asked to close (SDL_QUIT), as its close button does
//
// KEY is SDL's name of the key's scancode ("Return", "Escape", "Down", "W"). Blank lines and
// lines starting with '#' are skipped. The file is followed as it grows: a test appends the next
// commands once the game has reached the step it waited for. A line counts once it ends with a
// newline; a line that is not understood is logged and skipped.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace engine {

class KeyScript {
 public:
  KeyScript() = default;
  ~KeyScript() { Close(); }
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // Opens the script; false (with the reason logged) if it cannot be read.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // One frame: reads what was appended and runs the commands that are due.
  void Step();
  // The screenshot asked for this frame, handed out once; empty when none.
  std::string TakeScreenshotRequest();

 private:
  void ReadNewLines();
  // Runs one line; false when it was not understood.
  bool Run(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string partial_;  // the start of a line whose newline has not been written yet
  std::deque<std::string> lines_;
  int64_t lineNumber_ = 0;
  int64_t wait_ = 0;
  std::string screenshot_;
};

}  // namespace engine
