#pragma once
// Opening a web address in the player's browser.
//
// Only an address that starts with "https://" and has something after it, with no control
// characters or spaces, is opened; anything else ("http://", "javascript:", "xhttps://", a bare
// word) opens nothing and logs a warning. The browser is started as `xdg-open <address>` through
// posix_spawnp with an argument vector, never through a shell, and the child is reaped on a
// detached thread. Tests replace the launcher (`SetUrlLauncherForTests`) and see the argument
// vector that would have been started.
#include <functional>
#include <string>
#include <vector>

namespace game {

using UrlLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Whether `url` may be opened.
bool IsOpenableUrl(const std::string& url);
// Opens `url` when it may be opened; false when it was refused or could not be started.
bool OpenUrl(const std::string& url);
// Replaces the launcher (empty: the real one).
void SetUrlLauncherForTests(UrlLauncher launcher);

}  // namespace game
