#pragma once
// A tiny HTTP/1.1 server for tests.
//
// It listens on 127.0.0.1 at a port the system picks, and serves from its own thread until
// Stop() (or destruction), which wakes the thread and joins it. Every request is answered by
// the reply scripted for its path (the query is ignored): a status code, optionally after a
// delay, or no answer at all (the connection is dropped, or held open until the server
// stops). Paths with no script get 404. Each answer closes its connection, and HEAD answers
// carry no body. The server counts requests per path; scripts and counters may be used from
// any thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class HttpTestServer {
 public:
  struct Reply {
    int status = 200;
    std::chrono::milliseconds delay{0};  // wait this long before answering
    bool drop = false;                   // close the connection instead of answering
    bool hang = false;                   // never answer; the connection stays open
    std::string location;                // sent as a Location header when not empty
  };
  static Reply Status(int status) {
    Reply r;
    r.status = status;
    return r;
  }
  static Reply Delayed(int status, std::chrono::milliseconds delay) {
    Reply r = Status(status);
    r.delay = delay;
    return r;
  }
  static Reply Redirect(int status, std::string location) {
    Reply r = Status(status);
    r.location = std::move(location);
    return r;
  }
  static Reply Dropped() {
    Reply r;
    r.drop = true;
    return r;
  }
  static Reply Hanging() {
    Reply r;
    r.hang = true;
    return r;
  }

  struct Seen {
    std::string method;
    std::string path;
  };

  HttpTestServer();  // starts serving; throws std::runtime_error if it cannot listen
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  void Stop();  // idempotent; afterwards the port refuses connections

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string Url(std::string_view path) const;

  void SetReply(const std::string& path, Reply reply);

  int RequestCount(const std::string& path) const;
  int TotalRequests() const;
  std::vector<Seen> Requests() const;
  // Blocks until at least `count` requests have arrived, or `timeout` passes. Returns whether
  // they arrived. For ordering a test (e.g. "the request is in flight now"), not for timing.
  bool WaitForRequests(int count, std::chrono::milliseconds timeout) const;

 private:
  struct Conn;
  void Serve();
  Reply ReplyFor(const std::string& path);

  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd; written by Stop()
  uint16_t port_ = 0;
  std::thread thread_;
  bool stopped_ = false;

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Seen> seen_;
};

}  // namespace testsupport
