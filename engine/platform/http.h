#pragma once
// Non-blocking HTTP.
//
// An HttpTransport sends small requests (HEAD only, for now) and answers each with an
// HttpResult through a callback that runs on the main thread, at the frame loop's
// MainThread::Drain, never inside Head() itself and never on another thread.
//
// engine::Http is the real transport: one worker thread owns a libcurl multi handle and drives
// every transfer; the main thread only queues requests and cancellations. The worker starts
// with the first request. Rules it keeps:
//   - TLS peer and host verification are always on; there is no switch to turn them off.
//   - Only http and https are spoken, on the first request and on redirects; at most
//     kMaxRedirects redirects are followed.
//   - HEAD asks for no body.
//   - A request's callback runs exactly once, unless the request was cancelled first: then it
//     never runs (even if the answer was already on its way to the main thread).
//   - Shutdown() stops the worker and joins it; requests still in flight are aborted and
//     answered with ok=false and error "shut down". Requests made after Shutdown() fail the
//     same way. Shutdown() is safe to call twice and when the worker never started.
//
// HttpResult.ok means the transfer completed and the final status was 2xx or 3xx; a 4xx/5xx
// status, a time-out, a refused connection or a TLS failure are all ok=false, with `error`
// saying which (empty when ok).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

using RequestId = uint64_t;  // 0 is never a valid request

struct HttpResult {
  bool ok = false;    // completed with a 2xx/3xx status
  long status = 0;    // final HTTP status, 0 when no answer came
  std::string error;  // why it failed; empty when ok
};

using HttpCallback = std::function<void(const HttpResult&)>;

// What game code talks to, so tests can hand in a fake.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends a HEAD request. `done` runs later on the main thread. Returns the request's id.
  virtual RequestId Head(const std::string& url, double timeoutSeconds, HttpCallback done) = 0;
  // The request's callback will not run. Unknown or finished ids are ignored.
  virtual void Cancel(RequestId id) = 0;
};

class Http final : public HttpTransport {
 public:
  static constexpr long kMaxRedirects = 5;
  // A time-out that is not a positive number falls back to this (seconds).
  static constexpr double kDefaultTimeoutSeconds = 30.0;
  static constexpr double kMaxTimeoutSeconds = 3600.0;

  Http();
  ~Http() override;  // Shutdown()
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // The process-wide instance (the frame loop names its user agent at start-up and shuts it
  // down on exit).
  static Http& Default();

  // The User-Agent header of requests made from now on (the program's name); empty sends none.
  void SetUserAgent(std::string agent);

  RequestId Head(const std::string& url, double timeoutSeconds, HttpCallback done) override;
  void Cancel(RequestId id) override;
  void Shutdown();

  // Whether the machine has a network interface other than loopback that is up and has an
  // address. Tests may force the answer; std::nullopt goes back to asking the system.
  bool NetworkPresent() const;
  void OverrideNetworkPresent(std::optional<bool> present);

  // Requests queued or in flight on the worker (for tests and diagnostics).
  size_t PendingCount() const;

 private:
  struct Request;
  void StartWorkerLocked();
  void WorkerMain();
  static void Deliver(const std::shared_ptr<Request>& req, HttpResult result);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Request>> toAdd_;  // queued by Head, taken by the worker
  // Every request whose callback has not run yet, so Cancel can reach it wherever it is.
  std::unordered_map<RequestId, std::weak_ptr<Request>> live_;
  std::vector<RequestId> toCancel_;  // queued by Cancel
  std::atomic<size_t> pending_{0};
  bool stopping_ = false;
  bool shutDown_ = false;
  std::thread worker_;
  void* multi_ = nullptr;  // CURLM*, owned by the worker while it runs
  RequestId nextId_ = 0;
  std::string userAgent_;
  std::optional<bool> networkOverride_;
};

}  // namespace engine
