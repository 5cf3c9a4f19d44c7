/*
 * Serves canned HTTP replies on the loopback interface from one background thread, so tests can
 * exercise a client without a network. Serve polls the listening socket, an eventfd that Stop
 * writes to, and every open connection; each request is read up to the end of its headers,
 * recorded, matched to a reply by path, held for the reply's delay and then answered, dropped or
 * left hanging. The test's thread and the server's share the reply table and the request record,
 * both under mutex_. The connections belong to the server thread alone and need no lock.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A status without a case still gets a valid status line: 418 is sent as "418 Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

// One client connection, which moves through three stages: reading into `in` until parsed is set,
// waiting until answerAt, then sending `out` from offset `sent` once answering is set. An fd of -1
// marks it closed, to be erased at the end of the round.
struct HttpTestServer::Conn {
  int fd = -1;
  std::string in;
  bool parsed = false;
  std::string method;
  Reply reply;
  Clock::time_point answerAt;
  bool answering = false;  // `out` is built
  std::string out;
  size_t sent = 0;
};

HttpTestServer::HttpTestServer() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("test server: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below, so servers
  // running side by side do not collide.
  addr.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 64) != 0) {
    close(listenFd_);
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    // The destructor does not run when the constructor throws, so the listening socket is closed
    // by hand.
    close(listenFd_);
    throw std::runtime_error("test server: eventfd failed");
  }
  // Started last, because Serve uses both descriptors at once.
  thread_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

// A second call returns at once, so a test may stop the server early and leave the destructor to
// call this again. The thread is joined before the descriptors are closed, as it polls them until
// it sees the wake-up.
void HttpTestServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  thread_.join();
  close(listenFd_);
  close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

std::string HttpTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Requests are matched with their query removed, so a path given here with a '?' would never be
// found. A later call for the same path replaces the reply.
void HttpTestServer::SetReply(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

// Returns a copy, so a request already parsed keeps its reply when the test sets another one.
HttpTestServer::Reply HttpTestServer::ReplyFor(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = replies_.find(path);
  if (it != replies_.end()) return it->second;
  Reply notFound;
  notFound.status = 404;
  return notFound;
}

int HttpTestServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (auto& s : seen_) n += s.path == path ? 1 : 0;
  return n;
}

int HttpTestServer::TotalRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(seen_.size());
}

std::vector<HttpTestServer::Seen> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

// The count covers all paths since the server was built, not since this call.
bool HttpTestServer::WaitForRequests(int count, std::chrono::milliseconds timeout) const {
  auto until = Clock::now() + timeout;
  while (TotalRequests() < count) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void HttpTestServer::Serve() {
  std::vector<std::unique_ptr<Conn>> conns;
  auto closeConn = [](Conn& c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  };

  for (;;) {
    // What to wait for, and until when.
    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    std::optional<Clock::time_point> due;
    for (auto& c : conns) {
      short events = 0;
      if (!c->parsed) events |= POLLIN;
      // Asked for only while there is output: an idle socket is nearly always writable, and poll
      // would return at once each round.
      if (c->answering) events |= POLLOUT;
      // A hanging reply sets no due time, so it never wakes the loop.
      if (c->parsed && !c->answering && !c->reply.hang) {
        if (!due || c->answerAt < *due) due = c->answerAt;
      }
      fds.push_back({c->fd, events, 0});
    }
    int timeoutMs = -1;
    if (due) {
      // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin until the
      // reply is due. A time already past becomes 0, while -1 above waits without limit.
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
      timeoutMs = ms < 0 ? 0 : int(ms);
    }
    int rc = poll(fds.data(), fds.size(), timeoutMs);
    if (rc < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;

    if (fds[1].revents & POLLIN) {
      for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        conns.push_back(std::move(c));
      }
    }

    // conns[i] belongs to fds[i + 2], after the wake and listening entries. Connections accepted
    // just above have no entry yet, so the bound on fds leaves them to the next round.
    for (size_t i = 0; i < conns.size() && i + 2 < fds.size(); ++i) {
      Conn& c = *conns[i];
      short rev = fds[i + 2].revents;
      if (!c.parsed && (rev & (POLLIN | POLLHUP | POLLERR))) {
        char buf[2048];
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closeConn(c);
          continue;
        }
        c.in.append(buf, size_t(n));
        if (c.in.find("\r\n\r\n") != std::string::npos) {
          // Request line: METHOD SP target SP version.
          size_t sp1 = c.in.find(' ');
          size_t sp2 = sp1 == std::string::npos ? sp1 : c.in.find(' ', sp1 + 1);
          // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, the target is "/a?x=1" and the
          // path "/a".
          std::string target = sp2 == std::string::npos ? "/" : c.in.substr(sp1 + 1, sp2 - sp1 - 1);
          c.method = sp1 == std::string::npos ? "" : c.in.substr(0, sp1);
          std::string path = target.substr(0, target.find('?'));
          {
            // The block releases the mutex before ReplyFor locks it again. Recording comes before
            // answering, so a client that has its reply finds its request counted; dropped and
            // hanging requests count too.
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({c.method, path});
          }
          c.reply = ReplyFor(path);
          c.parsed = true;
          c.answerAt = Clock::now() + c.reply.delay;
        }
      } else if (c.parsed && !c.answering && (rev & (POLLHUP | POLLERR))) {
        closeConn(c);  // the client went away while we were waiting
      }
    }

    auto now = Clock::now();
    for (auto& cp : conns) {
      Conn& c = *cp;
      if (c.fd < 0 || !c.parsed || c.reply.hang) continue;
      if (!c.answering && now >= c.answerAt) {
        if (c.reply.drop) {
          closeConn(c);
          continue;
        }
        std::string body = c.method == "HEAD" ? "" : "ok\n";
        c.out = "HTTP/1.1 " + std::to_string(c.reply.status) + " " + ReasonPhrase(c.reply.status) +
                "\r\nContent-Length: 3\r\nContent-Type: text/plain\r\nConnection: close\r\n";
        if (!c.reply.location.empty()) c.out += "Location: " + c.reply.location + "\r\n";
        c.out += "\r\n" + body;
        c.answering = true;
      }
      if (c.answering) {
        while (c.sent < c.out.size()) {
          // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
          // which would end the test process. When the socket's buffer is full, `sent` keeps the
          // position and POLLOUT resumes the sending.
          ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          if (n <= 0) {
            closeConn(c);  // the client is gone
            break;
          }
          c.sent += size_t(n);
        }
        if (c.fd >= 0 && c.sent >= c.out.size()) {
          shutdown(c.fd, SHUT_WR);
          closeConn(c);
        }
      }
    }
    // Erased only here, so the indexes shared with fds hold through the round.
    std::erase_if(conns, [](const std::unique_ptr<Conn>& c) { return c->fd < 0; });
  }

  // Ends the connections still waiting or hanging when the server stops.
  for (auto& c : conns) closeConn(*c);
}

}  // namespace testsupport
