/*
 * Queues work posted from any thread and runs it, in posting order, on the thread that calls
 * Drain.
 */
#include "engine/core/main_thread.h"

#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
std::vector<std::function<void()>> gRunning;
std::thread::id gMainId = std::this_thread::get_id();
}  // namespace

void MainThread::Post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(gMutex);
  gQueue.push_back(std::move(work));
}

int MainThread::Drain() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gQueue.empty()) return 0;
    // Swapping under the lock lets the work run without it, so a callback may call Post; that new
    // work waits for the next Drain.
    gRunning.swap(gQueue);
  }
  int n = 0;
  for (auto& w : gRunning) {
    if (w) w();
    // Empty functions are skipped but still counted.
    ++n;
  }
  gRunning.clear();
  return n;
}

void MainThread::MarkCurrent() { gMainId = std::this_thread::get_id(); }
bool MainThread::IsCurrent() { return std::this_thread::get_id() == gMainId; }

void MainThread::Clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gQueue.clear();
}

}  // namespace engine
