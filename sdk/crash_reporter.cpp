/*
 * Keeps a bounded trail of messages in one mutex-guarded queue that drops its oldest entries, and
 * hands out copies of it.
 */
#include "sdk/crash_reporter.h"

#include <deque>
#include <mutex>

#include "engine/core/log.h"

namespace sdk {

namespace {
std::mutex gMutex;
std::deque<std::string> gTrail;
}  // namespace

void CrashReporter::Breadcrumb(const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gTrail.push_back(message);
    while (gTrail.size() > kKept) gTrail.pop_front();
  }
  // Logged after the lock is released, so writing the log never holds up the trail.
  engine::Log::Info("[BREADCRUMB] {0}", message);
}

std::vector<std::string> CrashReporter::Recent() {
  std::lock_guard<std::mutex> lock(gMutex);
  return {gTrail.begin(), gTrail.end()};
}

void CrashReporter::Clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gTrail.clear();
}

}  // namespace sdk
