/*
 * Screens a web address, then passes the program name and the address as an argument vector to the
 * replaceable launcher, or to a child process when none is set. A true result means the child was
 * started, not that a page was shown.
 */
#include "game/screens/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "engine/core/log.h"

extern char** environ;

namespace game {

namespace {
bool SpawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // waitpid blocks until the child ends, so it runs off the calling thread; EINTR means nothing
  // was reaped yet and the wait is repeated.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

UrlLauncher& Launcher() {
  static UrlLauncher launcher;
  return launcher;
}
}  // namespace

bool IsOpenableUrl(const std::string& url) {
  static const std::string kScheme = "https://";
  if (url.size() <= kScheme.size() || url.compare(0, kScheme.size(), kScheme) != 0) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool OpenUrl(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    engine::Log::Warning("[UI] A link that is not an https:// address is not opened");
    return false;
  }
  const std::vector<std::string> argv = {"xdg-open", url};
  const bool started = Launcher() ? Launcher()(argv) : SpawnDetached(argv);
  if (!started) engine::Log::Warning("[UI] The browser could not be started for {0}", url);
  return started;
}

void SetUrlLauncherForTests(UrlLauncher launcher) { Launcher() = std::move(launcher); }

}  // namespace game
