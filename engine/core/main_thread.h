#pragma once
// The main-thread post queue.
//
// Game code runs on the main thread. Work that finishes on another thread (an HTTP answer, a
// stand-in service's callback) is handed back with MainThread::Post and runs when the frame
// loop drains the queue, once per frame, in posting order. Work posted while draining runs in
// the next drain.
#include <functional>

namespace engine {

class MainThread {
 public:
  static void Post(std::function<void()> work);
  // Frame loop (and tests): runs everything posted before the call. Returns how many ran.
  static int Drain();
  // Marks the calling thread as the main thread (done by the frame loop at start-up).
  static void MarkCurrent();
  static bool IsCurrent();
  // Drops everything queued (shutdown and tests).
  static void Clear();
};

}  // namespace engine
