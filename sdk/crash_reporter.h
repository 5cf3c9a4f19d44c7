#pragma once
// Crash-report breadcrumbs.
//
// A crash reporter keeps a short trail of what the game did last, sent with a crash report. The
// desktop has no crash service: the stand-in writes each breadcrumb to the log with the tag
// "[BREADCRUMB]" and keeps the last ones in memory for tests and the in-game log.
#include <cstddef>
#include <string>
#include <vector>

namespace sdk {

class CrashReporter {
 public:
  static void Breadcrumb(const std::string& message);
  // The newest breadcrumbs, oldest first (at most kKept).
  static std::vector<std::string> Recent();
  static void Clear();
  static constexpr size_t kKept = 100;
};

}  // namespace sdk
