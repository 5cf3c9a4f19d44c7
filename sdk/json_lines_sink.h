#pragma once
// A file of JSON lines written on a worker thread.
//
// Write hands a finished line to the sink and returns at once; the worker appends the waiting
// lines to the file in batches (every kFlushInterval, or sooner once kFlushBytes wait). When the
// file would grow past `maxBytes`, it is rotated first: <file>.1 becomes <file>.2 and so on up to
// `keep` old files, the file becomes <file>.1, and a new one is started. Flush waits until every
// line written so far is in the file. The destructor flushes and stops the worker.
//
// A file that cannot be opened or written is logged once and its lines are dropped (counted):
// the sink never blocks the game and never throws.
//
// Writing takes nothing from the heap once the buffers have grown: the lines wait in one buffer
// while the worker writes the other, and the two are swapped (each keeps its capacity); the file
// stays open between batches and is opened again only after a rotation or a failed write.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sdk {

class JsonLinesSink {
 public:
  static constexpr size_t kFlushBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kFlushInterval{250};

  JsonLinesSink(std::string path, uint64_t maxBytes, int keep);
  ~JsonLinesSink();
  JsonLinesSink(const JsonLinesSink&) = delete;
  JsonLinesSink& operator=(const JsonLinesSink&) = delete;

  void Write(std::string_view line);
  void Flush();
  const std::string& path() const { return path_; }
  uint64_t Dropped() const;

 private:
  void Run();
  void WriteOut(const std::string& batch);
  // Appends the bytes to the file (opened when it is not); false when that failed.
  bool Append(const char* data, size_t size);
  void CloseFile();
  void Rotate();

  const std::string path_;
  const uint64_t maxBytes_;
  const int keep_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string pending_;               // lines waiting (the game's side)
  std::string writing_;               // the batch the worker writes (its side)
  std::vector<std::string> rotated_;  // <file>.1 ... <file>.keep
  FILE* file_ = nullptr;              // the worker's
  uint64_t queuedSeq_ = 0;            // lines handed over
  uint64_t writtenSeq_ = 0;           // lines in the file (or dropped)
  uint64_t dropped_ = 0;
  bool stop_ = false;
  bool flushRequested_ = false;
  bool failedOnce_ = false;
  uint64_t fileBytes_ = 0;
  std::thread worker_;
};

}  // namespace sdk
