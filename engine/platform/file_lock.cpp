/*
 * Takes an exclusive flock without waiting and stores the descriptor only once the lock is held,
 * so Held is true just while the lock is owned and Release gives it up by closing.
 */
#include "engine/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

FileLock::Result FileLock::Acquire(const std::string& path, std::string* error) {
  if (Held()) {
    if (path == path_) return Result::Acquired;
    Release();
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return Result::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::Busy;
    if (error) *error = std::strerror(err);
    return Result::Failed;
  }
  fd_ = fd;
  path_ = path;
  return Result::Acquired;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
  path_.clear();
}

}  // namespace engine
