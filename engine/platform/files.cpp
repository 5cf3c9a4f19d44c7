/*
 * Keeps the process-wide data folder path and does the file work around it: atomic replacement,
 * whole reads, moving files aside and clearing leftovers. DataFolder resolves a path, creates it
 * through Files and stores it behind one mutex; Join then builds paths from that stored value.
 * Files holds no state of its own, so its calls depend only on their arguments and the disk. The
 * names WriteAtomic gives its temporary files are the ones IsTemporaryName recognises, so the two
 * must change together.
 */
#include "engine/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/core/log.h"

namespace engine {

namespace {

// Guards both strings below. It is not recursive, so a function holding it must not call Name() or
// Path(), which lock it too. Being function-local statics, all three are built on first use,
// whatever the start-up order of other globals.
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

// The folder part of a path: "a.sav" gives ".", "/a.sav" gives "/", "/x/a.sav" gives "/x".
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A single write may take only part of the bytes, so this goes on from where the last one stopped.
// On failure errno still holds the reason for the caller.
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
  // Name() locks and unlocks by itself, so the rest of the function runs on a copy.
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
  // The folder is created before the mutex is taken, so slow disk work does not hold up other
  // threads asking for the path.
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
  // Without a base the result must be empty: returning `relative` alone would point into the
  // working directory.
  if (base.empty()) return {};
  return Files::JoinPath(base, relative);
}

const char* ReadResultName(ReadResult result) {
  switch (result) {
    case ReadResult::Ok:
      return "ok";
    case ReadResult::NotFound:
      return "not found";
    case ReadResult::Error:
      return "error";
  }
  return "?";
}

// An empty piece gives the other one unchanged. Otherwise the leading slashes of `b` are dropped,
// so "/x/" and "/y" give "/x/y", and an absolute `b` still lands under `a`.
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
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string tmpl = path + ".tmp-XXXXXX";
  // mkostemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Log::Error("[FILES] Cannot create a temporary file for \"{0}\": {1}", path, ErrnoText(errno));
    return false;
  }
  const std::string tmp(name.data());

  // `err` is a parameter so that errno is read at the failing step, before close and unlink here
  // can change it.
  auto fail = [&](const char* step, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    Log::Error("[FILES] Cannot write \"{0}\" ({1}): {2}", path, step, ErrnoText(err));
    return false;
  };

  if (!WriteFully(fd, bytes)) return fail("write", errno);
  // The data must reach the disk before the rename; otherwise a power loss could leave the new
  // name on incomplete content.
  if (!FsyncRetry(fd)) return fail("flush", errno);
  int closed = ::close(fd);
  // Marks the descriptor as gone, so that `fail` does not close it a second time when close or
  // rename fails.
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
    Log::Warning("[FILES] Could not open folder \"{0}\" to flush it: {1}", folder, ErrnoText(errno));
  }
  return true;
}

ReadResult Files::ReadAll(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // ENOTDIR means a parent in the path is a plain file, so nothing can exist at the path either.
    if (err == ENOENT || err == ENOTDIR) return ReadResult::NotFound;
    Log::Error("[FILES] Cannot open \"{0}\": {1}", path, ErrnoText(err));
    return ReadResult::Error;
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so the type is checked on the open descriptor. If fstat
  // itself fails, the read below is still tried.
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
      // Drops the part already read, so an error never leaves half a file in `out`.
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
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as absent, as does a path that
  // cannot be examined.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string Files::MoveAside(const std::string& path, std::string_view why, std::string* error) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + "." + std::string(why) + "-" + stamp;
  int err = 0;
  // The first try uses the plain stamped name, the second adds "-2", and so on up to "-100". If
  // all are taken, the file stays where it is and EEXIST is the reported reason.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Never over an existing name; where the file system cannot refuse a replacement itself,
    // look first.
    int rc = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st {};
      // lstat does not follow links, so even a dangling link counts as a taken name. Setting
      // EEXIST sends the loop on to the next suffix.
      if (::lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
      } else {
        rc = ::rename(path.c_str(), target.c_str());
      }
    }
    if (rc == 0) return target;
    err = errno;
    // Only a taken name is worth another attempt; a missing source or a denied permission would
    // fail the same way under any suffix.
    if (err != EEXIST) break;
  }
  if (error) *error = ErrnoText(err);
  return {};
}

bool Files::IsTemporaryName(std::string_view fileName) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr size_t kRandom = 6;  // mkostemp's XXXXXX
  // The mark and the random part take 11 characters, and at least one must come before them:
  // "a.tmp-Ab12Cd" has 12 and passes with the mark at index 1, while ".tmp-Ab12Cd" is refused.
  if (fileName.size() <= kMark.size() + kRandom) return false;
  const size_t at = fileName.size() - kRandom - kMark.size();
  if (fileName.substr(at, kMark.size()) != kMark) return false;
  for (char c : fileName.substr(fileName.size() - kRandom))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

int Files::RemoveLeftoverTemporaries(const std::string& folder) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::vector<fs::path> folders = {fs::path(folder)};
  // The list grows while it is walked, hence the index: a push may move the elements and would
  // invalidate iterators.
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code ec;
    for (fs::directory_iterator it(folders[i], ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      // The status of the entry itself, not of a link's target, so links are neither entered nor
      // removed.
      const fs::file_status status = it->symlink_status(typeEc);
      if (typeEc) continue;
      if (fs::is_directory(status)) {
        if (i == 0) folders.push_back(it->path());  // one level down: the save folder
        continue;
      }
      if (!fs::is_regular_file(status) || !IsTemporaryName(it->path().filename().string())) continue;
      if (::unlink(it->path().c_str()) == 0) {
        ++removed;
      } else {
        Log::Warning("[FILES] Cannot remove the leftover temporary file \"{0}\": {1}", it->path().string(),
                     ErrnoText(errno));
      }
    }
  }
  return removed;
}

bool Files::CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  std::error_code statEc;
  // The outcome is judged by whether a folder is there now, not by `ec`, so an existing folder
  // counts as success.
  if (std::filesystem::is_directory(path, statEc)) return true;
  Log::Error("[FILES] Cannot create folder \"{0}\": {1}", path,
             ec ? ec.message() : std::string("a file is in the way"));
  return false;
}

}  // namespace engine
