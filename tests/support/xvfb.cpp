/*
 * Runs a private Xvfb process and launches commands against its display, each by fork, exec and a
 * polled waitpid. The fixture's static hooks share one state object: suite setup starts the server
 * and then swaps DISPLAY and SDL_VIDEODRIVER, each test's SetUp turns a recorded reason into a
 * skip or a failure, and suite teardown puts the variables back before it destroys the server.
 * RunWithDisplay uses none of that state: it takes the display as an argument and builds the
 * child's environment itself. Argument and environment arrays are made before fork, so the child
 * has nothing to allocate.
 */
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long Xvfb may take to come up, and to go down before it is killed.
constexpr int kStartSeconds = 30;
constexpr int kStopSeconds = 5;

// Waits for `pid` up to `seconds`; true with its status if it ended.
bool WaitFor(pid_t pid, int seconds, int* status) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // WNOHANG returns 0 while the child still runs, so this polls every 20 ms. The deadline is
    // tested after the call, so a child that has already ended is reaped even with `seconds` at 0.
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not our child any more
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReadTail(const std::string& path, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  // With maxBytes 2000, a 5000-byte log gives its last 2000 bytes; a file that cannot be opened
  // gives an empty string.
  return s.size() > maxBytes ? s.substr(s.size() - maxBytes) : s;
}

// The environment with `overrides` ("NAME=value") replacing or adding entries.
std::vector<std::string> BuildEnv(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    // Whole names are compared: an override "DISPLAY=:5" drops "DISPLAY=:0" but would keep
    // "DISPLAY_X=1".
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& o : overrides) {
      if (o.substr(0, o.find('=')) == name) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

// The pointers lead into the strings' own buffers and end with the null that exec requires, so
// `strings` must outlive the result and stay unchanged.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The suite's server and the environment it replaced.
struct SuiteState {
  std::unique_ptr<XvfbServer> server;
  std::string skipReason;
  std::string failReason;
  // Empty optional means the variable was unset, which RestoreEnv keeps distinct from set to an
  // empty value.
  std::optional<std::string> savedDisplay;
  std::optional<std::string> savedVideoDriver;
};
SuiteState& State() {
  static SuiteState state;
  return state;
}

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  // Copied, because a later setenv may invalidate the pointer getenv returned.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    // Directories can pass the X_OK test too, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

bool XvfbServer::Start(std::string* error) {
  // A repeated Start first ends the earlier server, whose pid would otherwise be overwritten and
  // never reaped.
  Stop();
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) {
    if (error) *error = "Xvfb is not installed";
    return false;
  }
  // The pid keeps test processes running side by side from sharing a log; Stop builds the same
  // name again to remove it.
  const std::string logPath = ArtifactsDir("xvfb") + "/xvfb-" + std::to_string(getpid()) + ".log";

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The number stays valid in the child, since fork copies the descriptor table.
  const std::string fdArg = std::to_string(fds[1]);
  std::vector<std::string> args = {xvfb,         "-displayfd", fdArg,       "-screen", "0",       "1280x720x24",
                                   "+extension", "GLX",        "-nolisten", "tcp",     "-noreset"};
  std::vector<char*> argv = CStrings(args);

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    if (logFd >= 0) close(logFd);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal will come; the changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(127);
    fcntl(fds[1], F_SETFD, 0);  // Xvfb writes its display number here
    if (logFd >= 0) {
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held a write end, a dead Xvfb would give no EOF and the loop below would run
  // to its deadline.
  close(fds[1]);
  if (logFd >= 0) close(logFd);
  pid_ = pid;

  // Xvfb writes "N\n" once it accepts connections; EOF means it died.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
  bool done = false;
  while (!done) {
    // Recomputed each round, so interrupted polls and partial reads do not extend the total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The number may come in pieces: "1" and then "2\n" gives "12". Bytes after the newline are
    // ignored.
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n')
        done = true;
      else if (!done)
        number += buf[i];
    }
  }
  close(fds[0]);
  // Reached with `done` false after a timeout, an error or EOF.
  if (!done || number.empty()) {
    Stop();  // display_ is still empty, so the log stays for a look
    if (error) {
      *error = "Xvfb did not start (log " + logPath + "):\n" + ReadTail(logPath, 2000);
    }
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XvfbServer::Stop() {
  if (pid_ > 0) {
    int status = 0;
    kill(pid_, SIGTERM);
    if (!WaitFor(pid_, kStopSeconds, &status)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // Only a successful Start sets display_, so only the log of a server that came up is deleted.
    if (!display_.empty()) {
      const std::string logPath = ArtifactsDir("xvfb") + "/xvfb-" + std::to_string(getpid()) + ".log";
      std::error_code ec;
      // The error_code form does not throw on a failed removal, which matters because the
      // destructor calls Stop.
      fs::remove(logPath, ec);
    }
  }
  pid_ = -1;
  display_.clear();
}

int RunWithDisplay(const std::string& display, const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) return 127;
  std::vector<std::string> args = argv;
  if (args[0].find('/') == std::string::npos) {
    const std::string found = FindInPath(args[0]);
    if (found.empty()) return 127;
    args[0] = found;
  }
  // A process with a display runs the GL driver, whose threads are alive at exit, when the leak
  // checker of sanitizer builds stops the world to scan it; the two do not mix (the checker's
  // tracer can crash after the test has passed). Such a process does no leak check: the same
  // game code is leak-checked by the headless tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: "halt_on_error=1" becomes
  // "halt_on_error=1:detect_leaks=0", and the later entry wins.
  std::vector<std::string> overrides = {"DISPLAY=" + display,
                                        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                                            "detect_leaks=0"};
  overrides.insert(overrides.end(), options.env.begin(), options.env.end());
  std::vector<std::string> env = BuildEnv(overrides);
  std::vector<char*> cargv = CStrings(args);
  std::vector<char*> cenv = CStrings(env);

  int outFd = -1;
  if (!options.outputPath.empty()) {
    outFd = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0) return 127;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    if (outFd >= 0) close(outFd);
    return 127;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so a timeout takes its children down too
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (outFd >= 0) {
      dup2(outFd, STDOUT_FILENO);
      dup2(outFd, STDERR_FILENO);
    }
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  if (outFd >= 0) close(outFd);
  // The group must exist before kill(-pid) below can reach it. If the child has already called
  // exec, this call fails harmlessly, as the child made the group first.
  setpgid(pid, pid);  // also from here, whichever runs first

  int status = 0;
  if (!WaitFor(pid, options.timeoutSeconds, &status)) {
    // The negative pid signals the whole group. Returning -1 afterwards tells a timeout from a
    // command killed by someone else's SIGKILL, which gives 128 + 9 = 137.
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string ArtifactsDir(const std::string& name) {
  fs::path root;
  // A variable set to an empty value counts as unset.
  if (const char* env = std::getenv("LANESPLIT_ARTIFACTS_DIR"); env != nullptr && *env) {
    root = env;
  } else {
#ifdef LANESPLIT_BUILD_DIR
    root = fs::path(LANESPLIT_BUILD_DIR) / "artifacts";
#else
    // Test executables live in <build>/tests/.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // For example /b/tests/foo gives /b/artifacts.
    root = ec ? fs::temp_directory_path() / "lanesplit-artifacts" : exe.parent_path().parent_path() / "artifacts";
#endif
  }
  const fs::path dir = root / name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

void XvfbTest::SetUpTestSuite() {
  SuiteState& s = State();
  // The state outlives a suite, so reasons left by an earlier one must not skip or fail this one.
  s.skipReason.clear();
  s.failReason.clear();
  s.server = std::make_unique<XvfbServer>();
  std::string error;
  // Looked up before Start, whose plain false could not tell a missing program (skip) from a
  // broken one (failure).
  if (FindInPath("Xvfb").empty()) {
    s.skipReason = "Xvfb is not installed";
    s.server.reset();
    return;
  }
  if (!s.server->Start(&error)) {
    s.failReason = error;
    s.server.reset();
    return;
  }
  // Saved only once the server runs; the early returns above leave `server` null, and teardown
  // then restores nothing.
  s.savedDisplay = GetEnv("DISPLAY");
  s.savedVideoDriver = GetEnv("SDL_VIDEODRIVER");
  setenv("DISPLAY", s.server->Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

void XvfbTest::TearDownTestSuite() {
  SuiteState& s = State();
  if (s.server) {
    RestoreEnv("DISPLAY", s.savedDisplay);
    RestoreEnv("SDL_VIDEODRIVER", s.savedVideoDriver);
    s.server.reset();
  }
}

void XvfbTest::SetUp() {
  const SuiteState& s = State();
  // GTEST_SKIP and FAIL return from this function only, so a derived SetUp must check the outcome
  // before it goes on.
  if (!s.skipReason.empty()) GTEST_SKIP() << s.skipReason;
  if (!s.failReason.empty()) FAIL() << s.failReason;
  ASSERT_TRUE(s.server && s.server->IsRunning());
}

const std::string& XvfbTest::Display() {
  // Static, so the returned reference stays valid when there is no server.
  static const std::string none;
  const SuiteState& s = State();
  return s.server ? s.server->Display() : none;
}

int XvfbTest::RunCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  return RunWithDisplay(Display(), argv, options);
}

}  // namespace testsupport
