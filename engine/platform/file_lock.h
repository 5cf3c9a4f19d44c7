#pragma once
// An advisory lock on a file, held for as long as the process wants it.
//
// The data folder belongs to one running copy of the game at a time: start-up takes the lock
// on a lock file in the folder before it reads or writes anything there, and a second copy
// started on the same folder finds it taken and stops without touching a file. The lock is
// flock(2) on the open file: the system drops it when the process ends in any way (a crash or
// a kill included), so a lock file left on the disk never blocks the next start. The file's
// content means nothing; it is created if missing and never removed.
//
// Main thread only.
#include <string>

namespace engine {

class FileLock {
 public:
  enum class Result {
    Acquired,  // this process holds the lock now
    Busy,      // another process (or another FileLock of this one) holds it
    Failed,    // the lock file cannot be opened or locked (`error` says why)
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `path` without waiting. Holding it already (on the same path) is
  // Acquired; a lock held on another path is released first.
  Result Acquire(const std::string& path, std::string* error = nullptr);
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace engine
