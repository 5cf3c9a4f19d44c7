#include "engine/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/core/log.h"

namespace engine {

namespace {

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}
std::string& CurrentFolder() {
  static std::string folder;
  return folder;
}
std::string& FolderName() {
  static std::string name = ENGINE_DEFAULT_DATA_FOLDER_NAME;
  return name;
}

std::string ErrnoText(int err) { return std::strerror(err); }

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteFully(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

bool FsyncRetry(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

void DataFolder::SetName(const std::string& name) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderName() = name;
}

std::string DataFolder::Name() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  return FolderName();
}

std::string DataFolder::Resolve(const std::string& overrideDir) {
  if (!overrideDir.empty()) return overrideDir;
  const std::string name = Name();
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return Files::JoinPath(xdg, name);
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return Files::JoinPath(Files::JoinPath(home, ".local/share"), name);
  return {};
}

bool DataFolder::Init(const std::string& overrideDir) {
  std::string path = Resolve(overrideDir);
  if (path.empty()) {
    Log::Error("[FILES] No data folder: neither --data-dir, XDG_DATA_HOME nor HOME is set.");
    return false;
  }
  return Set(path);
}

bool DataFolder::Set(const std::string& path) {
  if (path.empty() || !Files::CreateDirectories(path)) {
    Log::Error("[FILES] Cannot use data folder \"{0}\".", path);
    return false;
  }
  std::lock_guard<std::mutex> lock(FolderMutex());
  CurrentFolder() = path;
  return true;
}

void DataFolder::Clear() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  CurrentFolder().clear();
}

std::string DataFolder::Path() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  return CurrentFolder();
}

std::string DataFolder::Join(std::string_view relative) {
  std::string base = Path();
  if (base.empty()) return {};
  return Files::JoinPath(base, relative);
}

const char* ReadResultName(ReadResult result) {
  switch (result) {
    case ReadResult::Ok: return "ok";
    case ReadResult::NotFound: return "not found";
    case ReadResult::Error: return "error";
  }
  return "?";
}

std::string Files::JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  if (out.back() != '/') out += '/';
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out += b;
  return out;
}

bool Files::WriteAtomic(const std::string& path, std::string_view bytes) {
  if (path.empty()) {
    Log::Error("[FILES] Write refused: empty path.");
    return false;
  }
  const std::string folder = ParentOf(path);
  std::string tmpl = path + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Log::Error("[FILES] Cannot create a temporary file for \"{0}\": {1}", path, ErrnoText(errno));
    return false;
  }
  const std::string tmp(name.data());

  auto fail = [&](const char* step, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    Log::Error("[FILES] Cannot write \"{0}\" ({1}): {2}", path, step, ErrnoText(err));
    return false;
  };

  if (!WriteFully(fd, bytes)) return fail("write", errno);
  if (!FsyncRetry(fd)) return fail("flush", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);

  // The rename is durable once the folder's entry is on the disk. Failing to flush the folder
  // does not undo the write (the new content is in place), so it is only logged.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    if (!FsyncRetry(dirFd)) {
      Log::Warning("[FILES] Could not flush folder \"{0}\": {1}", folder, ErrnoText(errno));
    }
    ::close(dirFd);
  } else {
    Log::Warning("[FILES] Could not open folder \"{0}\" to flush it: {1}", folder,
                 ErrnoText(errno));
  }
  return true;
}

ReadResult Files::ReadAll(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return ReadResult::NotFound;
    Log::Error("[FILES] Cannot open \"{0}\": {1}", path, ErrnoText(err));
    return ReadResult::Error;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    Log::Error("[FILES] Cannot read \"{0}\": not a regular file", path);
    return ReadResult::Error;
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      Log::Error("[FILES] Cannot read \"{0}\": {1}", path, ErrnoText(err));
      return ReadResult::Error;
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

bool Files::Exists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool Files::CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  std::error_code statEc;
  if (std::filesystem::is_directory(path, statEc)) return true;
  Log::Error("[FILES] Cannot create folder \"{0}\": {1}", path,
             ec ? ec.message() : std::string("a file is in the way"));
  return false;
}

}  // namespace engine
