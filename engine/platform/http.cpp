/*
 * Sends HEAD requests from one worker thread that drives a curl multi handle, and reports each
 * result through a callback posted to the main thread. Head queues a request and starts the worker
 * on first need; Cancel flags a request and queues its id; both wake the worker, which takes the
 * two queues in one go and then moves the transfers forward. mutex_ guards the queues and flags
 * shared between the threads, while the map of running transfers belongs to the worker alone.
 * Shutdown stops the worker, which answers what is left, and is final: later requests fail at
 * once.
 */
#include "engine/platform/http.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cmath>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"

namespace engine {

// Shared by the worker's queues and the posted callback task. curl keeps raw pointers to the
// request and its errorBuffer, so the object must outlive its easy handle.
struct Http::Request {
  RequestId id = 0;
  std::string url;
  std::string userAgent;  // empty: none sent
  long timeoutMs = 0;
  HttpCallback done;  // touched on the main thread only
  std::atomic<bool> cancelled{false};
  CURL* easy = nullptr;  // worker only
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  // The lambda returns normally even when curl fails, so the failure is logged once and not tried
  // again.
  std::call_once(once, [] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) Log::Error("[HTTP] curl_global_init failed: {0}", curl_easy_strerror(rc));
  });
}

long TimeoutMs(double seconds, const std::string& url) {
  // Written as a negated comparison so that NaN is caught too. Infinity gets the default, not the
  // maximum.
  if (!(seconds > 0.0) || !std::isfinite(seconds)) {
    Log::Warning("[HTTP] time-out {0} s for {1} is not a positive number, using {2} s", seconds, url,
                 Http::kDefaultTimeoutSeconds);
    seconds = Http::kDefaultTimeoutSeconds;
  }
  if (seconds > Http::kMaxTimeoutSeconds) seconds = Http::kMaxTimeoutSeconds;
  // Rounds up, since curl reads a time-out of 0 as no limit: 0.0001 s becomes 1 ms, 2.5 s becomes
  // 2500 ms.
  long ms = long(std::ceil(seconds * 1000.0));
  return ms < 1 ? 1 : ms;
}

// Sets up a HEAD transfer. Returns an error text, empty on success.
std::string ConfigureHead(CURL* easy, const std::string& url, const std::string& userAgent, long timeoutMs,
                          char* errorBuffer, void* owner) {
  CURLcode rc = CURLE_OK;
  // The first failure sticks: once rc holds an error, the remaining options are skipped and that
  // error is the one returned.
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, opt, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PRIVATE, owner);
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_NOBODY, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, timeoutMs);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, Http::kMaxRedirects);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Certificates are always checked: a probe that accepts any certificate would call a
  // captive portal or an interception proxy "the internet".
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!userAgent.empty()) set(CURLOPT_USERAGENT, userAgent.c_str());
  if (rc != CURLE_OK) return curl_easy_strerror(rc);
  return {};
}

}  // namespace

Http::Http() = default;

Http::~Http() { Shutdown(); }

Http& Http::Default() {
  static Http instance;
  return instance;
}

void Http::SetUserAgent(std::string agent) {
  std::lock_guard<std::mutex> lock(mutex_);
  userAgent_ = std::move(agent);
}

void Http::Deliver(const std::shared_ptr<Request>& req, HttpResult result) {
  MainThread::Post([req, result = std::move(result)] {
    // Checked when the task runs, not when it is posted, so a Cancel made in between still
    // suppresses the callback.
    if (req->cancelled.load()) return;
    // Moved out first, so the request no longer owns the callback and whatever it captured is
    // released when this task ends.
    HttpCallback done = std::move(req->done);
    req->done = nullptr;
    if (done) done(result);
  });
}

RequestId Http::Head(const std::string& url, double timeoutSeconds, HttpCallback done) {
  auto req = std::make_shared<Request>();
  req->url = url;
  req->timeoutMs = TimeoutMs(timeoutSeconds, url);
  req->done = std::move(done);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    req->id = ++nextId_;
    req->userAgent = userAgent_;
    // Forget requests whose callbacks have run.
    for (auto it = live_.begin(); it != live_.end();) {
      if (it->second.expired())
        it = live_.erase(it);
      else
        ++it;
    }
    live_[req->id] = req;
    if (!shutDown_ && !worker_.joinable()) StartWorkerLocked();
    if (shutDown_ || !worker_.joinable()) {
      // This request was never counted in pending_, so it is delivered directly and the count
      // stays untouched.
      Deliver(req, HttpResult{false, 0, shutDown_ ? "shut down" : "http unavailable"});
      return req->id;
    }
    toAdd_.push_back(req);
    // Counted while the lock is held: the worker needs the same lock to take the request, so it
    // cannot decrease the count first.
    ++pending_;
    // Under the lock, so Shutdown cannot free the multi handle in between.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
  }
  return req->id;
}

void Http::Cancel(RequestId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(id);
  if (it == live_.end()) return;
  if (auto req = it->second.lock()) {
    // The flag silences the callback and makes the worker skip a request it has not started; the
    // queued id stops one that is already running.
    req->cancelled = true;
    if (worker_.joinable() && !stopping_) {
      toCancel_.push_back(id);
      curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
  }
  live_.erase(it);
}

// Call with mutex_ held. On failure worker_ stays unjoinable, which Head takes as "http
// unavailable", and the next Head tries again.
void Http::StartWorkerLocked() {
  GlobalInitOnce();
  CURLM* multi = curl_multi_init();
  if (!multi) {
    Log::Error("[HTTP] could not create a transfer handle; requests will fail");
    return;
  }
  multi_ = multi;
  stopping_ = false;
  worker_ = std::thread([this] { WorkerMain(); });
}

void Http::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutDown_ = true;
    // No worker was started, or an earlier Shutdown already joined it, so the destructor may
    // follow an explicit call.
    if (!worker_.joinable()) return;
    stopping_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
  }
  // Joined without the lock, because the worker needs mutex_ to see stopping_; holding it here
  // would deadlock. The multi handle is freed only after the join, as the worker uses it to the
  // end.
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  multi_ = nullptr;
}

bool Http::NetworkPresent() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (networkOverride_) return *networkOverride_;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    // Not knowing is no reason to stay offline: let the request find out.
    Log::Warning("[HTTP] could not list network interfaces; assuming a network is present");
    return true;
  }
  bool present = false;
  for (ifaddrs* a = list; a && !present; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    // Only an interface that is up and is not loopback counts: a machine with just "lo" and a
    // disabled adapter has no network. This says nothing about whether the internet can be
    // reached.
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    present = true;
  }
  freeifaddrs(list);
  return present;
}

void Http::OverrideNetworkPresent(std::optional<bool> present) {
  std::lock_guard<std::mutex> lock(mutex_);
  networkOverride_ = present;
}

size_t Http::PendingCount() const { return pending_.load(); }

void Http::WorkerMain() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  std::unordered_map<RequestId, std::shared_ptr<Request>> active;

  auto finish = [&](const std::shared_ptr<Request>& req, HttpResult result) {
    --pending_;
    Deliver(req, std::move(result));
  };
  // The handle must leave the multi before it is cleaned up, and both must happen while the map
  // still keeps the request alive. Returns the next iterator, so the shutdown loop can erase as it
  // goes.
  auto drop = [&](std::unordered_map<RequestId, std::shared_ptr<Request>>::iterator it) {
    curl_multi_remove_handle(multi, it->second->easy);
    curl_easy_cleanup(it->second->easy);
    it->second->easy = nullptr;
    return active.erase(it);
  };

  for (;;) {
    std::vector<std::shared_ptr<Request>> adds;
    std::vector<RequestId> cancels;
    bool stop;
    {
      // Queues and stop flag are taken together, so `stop` comes with all the requests accepted
      // before it was set.
      std::lock_guard<std::mutex> lock(mutex_);
      adds.swap(toAdd_);
      cancels.swap(toCancel_);
      stop = stopping_;
    }
    for (auto& req : adds) {
      // Such a request never enters `active`, so its queued id finds nothing in the cancel loop
      // and pending_ goes down only once.
      if (req->cancelled.load()) {
        --pending_;
        continue;
      }
      CURL* easy = curl_easy_init();
      if (!easy) {
        finish(req, HttpResult{false, 0, "could not create a transfer"});
        continue;
      }
      std::string error = ConfigureHead(easy, req->url, req->userAgent, req->timeoutMs, req->errorBuffer, req.get());
      if (error.empty()) {
        CURLMcode mc = curl_multi_add_handle(multi, easy);
        if (mc != CURLM_OK) error = curl_multi_strerror(mc);
      }
      // The handle is not in `active` yet, so it is cleaned up here and not through `drop`.
      if (!error.empty()) {
        curl_easy_cleanup(easy);
        finish(req, HttpResult{false, 0, error});
        continue;
      }
      req->easy = easy;
      active[req->id] = req;
    }
    // Runs after the additions, so a request added and cancelled in the same round is found.
    for (RequestId id : cancels) {
      auto it = active.find(id);
      if (it == active.end()) continue;
      drop(it);
      --pending_;
    }
    // Tested only now, so that the last batch is already in `active` or answered, and the loop
    // after this one can answer the rest.
    if (stop) break;

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      // Copied out because the message is no longer valid once its handle is removed in `drop`.
      CURLcode code = msg->data.result;
      char* priv = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
      auto* raw = reinterpret_cast<Request*>(priv);
      auto it = raw ? active.find(raw->id) : active.end();
      if (it == active.end()) continue;  // cannot happen: every handle we add is in `active`
      // Keeps the request alive after `drop` erases its map entry; the error text and the callback
      // are still needed.
      std::shared_ptr<Request> req = it->second;
      HttpResult result;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
      if (code != CURLE_OK) {
        result.error = req->errorBuffer[0] ? std::string(req->errorBuffer) : curl_easy_strerror(code);
      } else if (result.status >= 200 && result.status < 400) {
        result.ok = true;
      } else {
        result.error = "HTTP status " + std::to_string(result.status);
      }
      drop(it);
      finish(req, std::move(result));
    }
    // Sleeps until there is socket activity, a wake-up or one second has passed. A wake-up sent
    // before this call is not lost: it makes the call return at once.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  // Shutting down: every request still here is answered, so nobody waits for ever.
  for (auto it = active.begin(); it != active.end();) {
    std::shared_ptr<Request> req = it->second;
    it = drop(it);
    finish(req, HttpResult{false, 0, "shut down"});
  }
  std::vector<std::shared_ptr<Request>> late;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    late.swap(toAdd_);
  }
  for (auto& req : late) finish(req, HttpResult{false, 0, "shut down"});
}

}  // namespace engine
