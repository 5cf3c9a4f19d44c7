/*
 * Tests the HTTP transport against a small local server. A HEAD request is carried out by a
 * worker, its answer is queued for the main thread, and the callback runs when that queue is
 * drained. Tests therefore either drain until the answer arrives, or wait for the worker without
 * draining to look at the state in between. The main-thread queue is shared by the whole process,
 * so the tests that depend on it clear it before they begin.
 */
#include "engine/platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "engine/core/main_thread.h"
#include "tests/support/http_server.h"

namespace {

using engine::Http;
using engine::HttpResult;
using testsupport::HttpTestServer;
using namespace std::chrono_literals;

// Drains the main-thread queue until `done` holds; gives up after a generous while so a broken
// build fails instead of hanging.
template <class Pred>
bool DrainUntil(Pred done, std::chrono::milliseconds limit = 20s) {
  auto until = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so an answer that is already there counts even when
  // the limit has passed.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    engine::MainThread::Drain();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Waits (without draining) until the worker has nothing left.
bool WorkerIdle(const Http& http, std::chrono::milliseconds limit = 20s) {
  auto until = std::chrono::steady_clock::now() + limit;
  // The pending count falls to zero when the worker is finished, even though the callbacks still
  // sit in the queue. Draining here would deliver them and spoil the tests that check for exactly
  // that gap.
  while (http.PendingCount() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::MainThread::Clear(); }
  void TearDown() override {
    http_.Shutdown();
    engine::MainThread::Drain();
  }
  Http http_;
  HttpTestServer server_;
};

TEST_F(HttpTest, StatusAndTransportOutcomes) {
  // The empty braces stand for a default reply, which the cases below expect to be a 200.
  server_.SetReply("/ok", {});
  server_.SetReply("/no-content", HttpTestServer::Status(204));
  server_.SetReply("/missing", HttpTestServer::Status(404));
  server_.SetReply("/broken", HttpTestServer::Status(500));
  server_.SetReply("/moved", HttpTestServer::Redirect(301, "/ok"));
  server_.SetReply("/loop", HttpTestServer::Redirect(302, "/loop"));
  server_.SetReply("/drop", HttpTestServer::Dropped());
  server_.SetReply("/slow", HttpTestServer::Delayed(200, 150ms));

  struct Case {
    std::string url;
    bool ok;
    long status;
  };
  const std::vector<Case> cases = {
      {server_.Url("/ok"), true, 200},
      {server_.Url("/no-content"), true, 204},
      {server_.Url("/missing"), false, 404},
      {server_.Url("/broken"), false, 500},
      {server_.Url("/moved"), true, 200},  // one redirect is followed
      {server_.Url("/loop"), false, 302},  // endless redirects stop at the limit
      {server_.Url("/drop"), false, 0},    // connection closed without an answer
      {server_.Url("/slow"), true, 200},   // within the time-out
      {"", false, 0},                      // no URL at all
      {"not a url", false, 0},
      {"file:///etc/hostname", false, 0},  // only http and https are spoken
  };
  // There is one slot per request, so answers may arrive in any order. The callbacks hold a
  // reference to this vector, which must live until they have run.
  std::vector<std::optional<HttpResult>> results(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // The index is captured by value; by reference each callback would see the loop's later
    // values.
    http_.Head(cases[i].url, 5.0, [&results, i](const HttpResult& r) { results[i] = r; });
  }
  ASSERT_TRUE(DrainUntil([&] {
    for (auto& r : results)
      if (!r) return false;
    return true;
  }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    EXPECT_EQ(results[i]->ok, cases[i].ok);
    EXPECT_EQ(results[i]->status, cases[i].status);
    // The error text is empty exactly when the request succeeded, so a 404 or 500 carries a text
    // too, although the server did answer.
    EXPECT_EQ(results[i]->error.empty(), cases[i].ok) << results[i]->error;
  }
  // HEAD it is, and the redirect limit is small.
  for (auto& seen : server_.Requests()) EXPECT_EQ(seen.method, "HEAD") << seen.path;
  // The first request comes on top of the redirects that are followed, hence the one extra.
  EXPECT_EQ(server_.RequestCount("/loop"), int(Http::kMaxRedirects) + 1);
}

TEST_F(HttpTest, RefusedPortFails) {
  // The address is taken while the server still runs; stopping it leaves a port on which nobody
  // listens.
  std::string url = server_.Url("/ok");
  server_.Stop();
  std::optional<HttpResult> result;
  http_.Head(url, 5.0, [&](const HttpResult& r) { result = r; });
  ASSERT_TRUE(DrainUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->status, 0);
  EXPECT_FALSE(result->error.empty());
}

TEST_F(HttpTest, ServerThatNeverAnswersTimesOut) {
  server_.SetReply("/hang", HttpTestServer::Hanging());
  std::optional<HttpResult> result;
  // The 0.3 s time-out is far below the 20 s limit of the wait, so the transport has to end the
  // request itself. The request count of one shows that it does not try again.
  http_.Head(server_.Url("/hang"), 0.3, [&](const HttpResult& r) { result = r; });
  ASSERT_TRUE(DrainUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(server_.RequestCount("/hang"), 1);
}

TEST_F(HttpTest, CallbackRunsOnlyAtDrainOnTheDrainingThread) {
  server_.SetReply("/ok", {});
  int calls = 0;
  std::thread::id ranOn;
  http_.Head(server_.Url("/ok"), 5.0, [&](const HttpResult& r) {
    ++calls;
    ranOn = std::this_thread::get_id();
    EXPECT_TRUE(r.ok);
  });
  ASSERT_TRUE(WorkerIdle(http_));
  EXPECT_EQ(server_.RequestCount("/ok"), 1);
  EXPECT_EQ(calls, 0);  // finished, but not delivered until the frame loop drains
  engine::MainThread::Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  engine::MainThread::Drain();
  EXPECT_EQ(calls, 1);  // exactly once
}

TEST_F(HttpTest, CancelledRequestNeverCallsBack) {
  server_.SetReply("/ok", {});
  server_.SetReply("/slow", HttpTestServer::Delayed(200, 300ms));
  int cancelledCalls = 0;
  // Cancelled while in flight, and cancelled after it finished but before the drain.
  engine::RequestId inFlight = http_.Head(server_.Url("/slow"), 5.0, [&](const HttpResult&) { ++cancelledCalls; });
  engine::RequestId finished = http_.Head(server_.Url("/ok"), 5.0, [&](const HttpResult&) { ++cancelledCalls; });
  // Both requests must have reached the server before the cancel, otherwise the first might be
  // cancelled while still waiting its turn.
  ASSERT_TRUE(server_.WaitForRequests(2, 20s));
  http_.Cancel(inFlight);
  auto until = std::chrono::steady_clock::now() + 20s;
  while (http_.PendingCount() != 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  // The worker is done with this request, but nothing has drained the queue since, so the cancel
  // must hold back an answer that is already finished.
  http_.Cancel(finished);
  http_.Cancel(987654);  // unknown ids are ignored

  // A third request gives the test something to wait for: once its callback has run, the queue has
  // been drained after both cancels.
  bool marker = false;
  http_.Head(server_.Url("/ok"), 5.0, [&](const HttpResult&) { marker = true; });
  ASSERT_TRUE(DrainUntil([&] { return marker; }));
  EXPECT_EQ(cancelledCalls, 0);
}

TEST_F(HttpTest, ShutdownAnswersRequestsInFlightAndLaterOnes) {
  server_.SetReply("/hang", HttpTestServer::Hanging());
  std::optional<HttpResult> inFlight, later;
  http_.Head(server_.Url("/hang"), 60.0, [&](const HttpResult& r) { inFlight = r; });
  ASSERT_TRUE(server_.WaitForRequests(1, 20s));
  http_.Shutdown();  // must not wait for the 60 s time-out
  http_.Head(server_.Url("/hang"), 60.0, [&](const HttpResult& r) { later = r; });
  // Shutdown does not call back by itself; the answers to both requests wait for the drain like
  // ordinary ones.
  EXPECT_FALSE(inFlight.has_value());
  engine::MainThread::Drain();
  ASSERT_TRUE(inFlight.has_value());
  ASSERT_TRUE(later.has_value());
  EXPECT_FALSE(inFlight->ok);
  EXPECT_EQ(inFlight->error, "shut down");
  EXPECT_FALSE(later->ok);
  EXPECT_EQ(later->error, "shut down");
  // The count stays at one because the request made after the shutdown is answered without being
  // sent.
  EXPECT_EQ(server_.RequestCount("/hang"), 1);
  http_.Shutdown();  // twice is fine
}

TEST(HttpLifetime, ShutdownWithoutEverStarting) {
  Http http;
  http.Shutdown();
  http.Shutdown();
}

TEST(HttpLifetime, AnswerOutlivesTheTransport) {
  engine::MainThread::Clear();
  HttpTestServer server;
  server.SetReply("/ok", {});
  std::optional<HttpResult> result;
  {
    Http http;
    http.Head(server.Url("/ok"), 5.0, [&](const HttpResult& r) { result = r; });
    // The request must be finished before the scope ends, or the destructor could cut it short and
    // the answer would not be a success.
    ASSERT_TRUE(WorkerIdle(http));
  }
  engine::MainThread::Drain();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok);
}

TEST(HttpLifetime, BadTimeoutFallsBackToDefault) {
  engine::MainThread::Clear();
  HttpTestServer server;
  server.SetReply("/ok", {});
  Http http;
  std::vector<HttpResult> results;
  // Not-a-number needs its own case because each ordered comparison with it is false, so a plain
  // test for "zero or less" would let it through. The last value is far too large to be a usable
  // time-out.
  for (double t : {0.0, -1.0, std::nan(""), 1e300}) {
    http.Head(server.Url("/ok"), t, [&](const HttpResult& r) { results.push_back(r); });
  }
  ASSERT_TRUE(DrainUntil([&] { return results.size() == 4; }));
  for (auto& r : results) EXPECT_TRUE(r.ok) << r.error;
}

TEST(HttpNetworkPresence, OverrideWinsUntilCleared) {
  Http http;
  // Both values are forced in turn, so whichever state the machine is really in, one of them
  // contradicts it.
  http.OverrideNetworkPresent(false);
  EXPECT_FALSE(http.NetworkPresent());
  http.OverrideNetworkPresent(true);
  EXPECT_TRUE(http.NetworkPresent());
  http.OverrideNetworkPresent(std::nullopt);
  (void)http.NetworkPresent();  // asks the system; either answer is fine here
}

}  // namespace
