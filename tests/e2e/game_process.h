#pragma once
// Runs the real game executable as a child process and looks at what it leaves behind: its exit
// code and output, and the files of its data folder byte for byte.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace game_process {

struct Result {
  int exitCode = -1;   // -1 when the process did not exit by itself
  std::string output;  // stdout and stderr, in the order written

  // The last line the process wrote.
  std::string LastLine() const {
    std::string text = output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    size_t at = text.find_last_of('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
  }
};

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// The arguments that run `program` as the unprivileged user "nobody" when the tests run as root
// (permissions mean nothing to root), else as the current user.
inline std::vector<std::string> Unprivileged(std::vector<std::string> argv) {
  if (!RunningAsRoot()) return argv;
  std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// Gives a folder and everything in it to "nobody" when the tests run as root, so an unprivileged
// run can use it.
inline void GiveToUnprivileged(const std::string& path) {
  if (!RunningAsRoot()) return;
  ::chown(path.c_str(), 65534, 65534);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::lchown(it->path().c_str(), 65534, 65534);
}

// Starts `argv` with stdout (and stderr, unless `quietErrors`) on a new pipe; returns the pid
// and the read end in `outFd`, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, int& outFd, bool quietErrors = false) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (quietErrors)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  outFd = fds[0];
  return pid;
}

inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs `argv` to its end (argv[0] is a path, nothing goes through a shell).
inline Result RunProgram(const std::vector<std::string>& argv) {
  Result r;
  int fd = -1;
  pid_t pid = Spawn(argv, fd);
  if (pid < 0) return r;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.output.append(buffer, size_t(n));
  }
  ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.exitCode = ExitCodeOf(status);
  return r;
}

// The game with these arguments.
inline Result RunGame(std::vector<std::string> args, bool unprivileged = false) {
  args.insert(args.begin(), LANESPLIT_BINARY);
  return RunProgram(unprivileged ? Unprivileged(args) : args);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file and folder under `folder` by relative path: a file's bytes, "<folder>" for a folder.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), folder).string();
    out[rel] = it->is_directory() ? std::string("<folder>") : ReadBytes(it->path().string());
  }
  return out;
}

// The names in `folder` that start with `prefix`.
inline std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace game_process
