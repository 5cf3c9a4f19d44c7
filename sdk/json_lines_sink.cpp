/*
 * Collects lines from callers in one buffer and has a single worker thread append them to a
 * size-limited file. Callers add to pending_ under the mutex; Run swaps it with writing_, lets go
 * of the mutex and passes the batch to WriteOut, which splits it at line ends between Append and
 * Rotate. The counters queuedSeq_ and writtenSeq_ tell Flush when its lines have been dealt with.
 */
#include "sdk/json_lines_sink.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"

namespace sdk {

namespace fs = std::filesystem;

JsonLinesSink::JsonLinesSink(std::string path, uint64_t maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep < 0 ? 0 : keep) {
  for (int i = 1; i <= keep_; ++i) rotated_.push_back(path_ + "." + std::to_string(i));
  pending_.reserve(2 * kFlushBytes);
  writing_.reserve(2 * kFlushBytes);
  std::error_code ec;
  fs::create_directories(fs::path(path_).parent_path(), ec);
  fileBytes_ = fs::exists(path_, ec) ? uint64_t(fs::file_size(path_, ec)) : 0;
  // Started last, because Run uses the buffers, names and file size set above.
  worker_ = std::thread([this] { Run(); });
}

JsonLinesSink::~JsonLinesSink() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Run returns only once stop_ is set and pending_ is empty, so the join also waits for the last
  // lines; after it the file can be closed without a lock.
  worker_.join();
  CloseFile();
}

void JsonLinesSink::Write(std::string_view line) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += line;
    pending_ += '\n';
    ++queuedSeq_;
    wake = pending_.size() >= kFlushBytes;
  }
  if (wake) wake_.notify_all();
}

void JsonLinesSink::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Lines queued later are not waited for. A batch that failed advances writtenSeq_ too, so a file
  // that cannot be written does not hang the caller.
  const uint64_t target = queuedSeq_;
  flushRequested_ = true;
  wake_.notify_all();
  written_.wait(lock, [&] { return writtenSeq_ >= target; });
}

uint64_t JsonLinesSink::Dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

void JsonLinesSink::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kFlushInterval, [&] { return stop_ || flushRequested_ || pending_.size() >= kFlushBytes; });
    flushRequested_ = false;
    if (pending_.empty()) {
      writtenSeq_ = queuedSeq_;
      written_.notify_all();
      if (stop_) return;
      continue;
    }
    writing_.clear();
    writing_.swap(pending_);
    const uint64_t seq = queuedSeq_;
    lock.unlock();
    WriteOut(writing_);
    lock.lock();
    writtenSeq_ = seq;
    written_.notify_all();
  }
}

void JsonLinesSink::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool JsonLinesSink::Append(const char* data, size_t size) {
  if (!file_) file_ = std::fopen(path_.c_str(), "ab");
  bool ok = file_ && std::fwrite(data, 1, size, file_) == size;
  if (file_) ok = std::fflush(file_) == 0 && ok;
  // Opened again for the next batch.
  if (!ok) CloseFile();
  return ok;
}

void JsonLinesSink::Rotate() {
  CloseFile();
  if (keep_ == 0) {
    std::remove(path_.c_str());
  } else {
    std::remove(rotated_[size_t(keep_ - 1)].c_str());
    // Goes from old to new so that no rename hits a name still in use: with keep_ 3, .3 is
    // removed, .2 becomes .3, then .1 becomes .2.
    for (int i = keep_ - 1; i >= 1; --i) std::rename(rotated_[size_t(i - 1)].c_str(), rotated_[size_t(i)].c_str());
    std::rename(path_.c_str(), rotated_[0].c_str());
  }
  fileBytes_ = 0;
}

void JsonLinesSink::WriteOut(const std::string& batch) {
  // Whole lines only: a line that would take the file past its size starts a fresh one.
  size_t from = 0, lines = 0, failedLines = 0;
  auto append = [&](size_t to) {
    if (to == from) return;
    if (Append(batch.data() + from, to - from))
      fileBytes_ += to - from;
    else
      failedLines += lines;
    from = to;
    lines = 0;
  };
  for (size_t at = 0; at < batch.size();) {
    size_t nl = batch.find('\n', at);
    size_t next = nl == std::string::npos ? batch.size() : nl + 1;
    // With maxBytes_ 100, 90 bytes in the file and two lines of 8, the first makes 98 and stays;
    // the second would make 106, so the first is appended and the file rotated. The first
    // condition lets a line longer than the limit into an empty file.
    if (fileBytes_ + (at - from) > 0 && fileBytes_ + (next - from) > maxBytes_) {
      append(at);
      if (fileBytes_ > 0) Rotate();
    }
    ++lines;
    at = next;
  }
  append(batch.size());
  if (failedLines == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped_ += failedLines;
  if (!failedOnce_) {
    failedOnce_ = true;
    engine::Log::Warning("[ANALYTICS] Cannot write {0}: its events are dropped", path_);
  }
}

}  // namespace sdk
