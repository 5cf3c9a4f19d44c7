/*
 * Drives the internet probe one frame at a time and checks which address it asks, when it asks,
 * and which changes it reports. A scripted transport takes the place of the network and posts its
 * answers to the main-thread queue, so an answer reaches the probe in a later frame than its
 * request. The engine state is global, so the fixture resets it before and after each test, and
 * the tests that loop over cases do the same for each case. Real time is passed in by hand, which
 * lets half a minute of probing run without waiting. The last test uses the real HTTP client
 * against a local server.
 */
#include "game/core/internet_connection_utility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>

#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "tests/support/http_server.h"

using namespace game;

namespace {

using namespace std::chrono_literals;

// Ok answers 200 and Fail 503. Throw leaves Head by an exception before anything is posted, and
// NoNetwork means that no request is made at all.
enum class Answer { Ok, Fail, Throw, NoNetwork };

// Answers HEAD requests from a script, at the next drain as the real transport does. The
// network check consumes a NoNetwork entry; every other entry is consumed by a request.
class ScriptedTransport : public engine::HttpTransport {
 public:
  std::deque<Answer> script;
  // Filled before the script is looked at, so a request that throws is recorded as well.
  std::vector<std::string> urls;
  std::vector<double> timeouts;
  int networkChecks = 0;

  // Removes the front entry only if it is NoNetwork; otherwise the entry stays for the Head call
  // that follows. One probe thus uses up one entry, whichever way it ends.
  bool NetworkPresent() {
    ++networkChecks;
    if (!script.empty() && script.front() == Answer::NoNetwork) {
      script.pop_front();
      return false;
    }
    return true;
  }

  engine::RequestId Head(const std::string& url, double timeoutSeconds, engine::HttpCallback done) override {
    urls.push_back(url);
    timeouts.push_back(timeoutSeconds);
    // A probe beyond the script fails the test but does not stop it. No answer is ever posted for
    // it.
    if (script.empty()) {
      ADD_FAILURE() << "unexpected request to " << url;
      return 0;
    }
    Answer a = script.front();
    script.pop_front();
    if (a == Answer::Throw) throw std::runtime_error("transport exploded");
    bool ok = a == Answer::Ok;
    // Posted and not called directly, so the probe never gets its answer inside its own Head call.
    // done and ok are captured by value because Head has returned by the time this runs.
    engine::MainThread::Post([done, ok] { done(engine::HttpResult{ok, ok ? 200 : 503, ok ? "" : "HTTP status 503"}); });
    return engine::RequestId(urls.size());
  }
  void Cancel(engine::RequestId) override {}
};

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::Clear();
    engine::TaskScheduler::Reset();
    engine::MainThread::Clear();
    engine::Time::Reset();
  }
  void TearDown() override {
    engine::World::Clear();
    engine::TaskScheduler::Reset();
    engine::MainThread::Clear();
    engine::Time::Reset();
  }

  // Returns a probe that is wired up but still off until ActivateService. It holds the address of
  // transport_, so a test may assign a fresh transport to that member without connecting it again.
  InternetConnectionUtility* MakeProbe(const std::string& name = "Initializer") {
    auto* go = engine::GameObject::Create(name);
    auto* probe = go->AddComponent<InternetConnectionUtility>();
    probe->urlsToCheckConnection = {"https://a.test", "https://b.test", "https://c.test", "https://d.test"};
    probe->SetTransport(&transport_);
    probe->SetNetworkPresent([this] { return transport_.NetworkPresent(); });
    events_.clear();
    subscription_ = probe->OnInternetConnectionChanged.Subscribe([this](bool v) { events_.push_back(v); });
    return probe;
  }

  // One frame, in the frame loop's order.
  void Frame(float dt, double realtime) {
    engine::Time::BeginFrame(dt, realtime);
    // Runs ahead of Update and the tasks, so what they post in this frame is delivered at the
    // start of the next.
    engine::MainThread::Drain();
    engine::World::Update();
    engine::TaskScheduler::Step();
    engine::World::EndOfFrame();
  }
  // Turns an address back into its place in the list given by MakeProbe; the two lists must keep
  // the same order. An unknown address gives -1, which matches no expected index.
  int IndexOf(const std::string& url) const {
    static const std::vector<std::string> all = {"https://a.test", "https://b.test", "https://c.test",
                                                 "https://d.test"};
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == url) return int(i);
    return -1;
  }

  ScriptedTransport transport_;
  std::vector<bool> events_;
  engine::Subscription subscription_;
};

// The rules behind the table: a failure moves on to the next address and wraps after the fourth,
// while success or a missing network keeps the address. Events mark changes only, and the state
// starts as false. So Ok, Fail, Fail asks 0, 0, 1, ends at index 2 and raises true, then false
// once.
TEST_F(ProbeTest, ScriptedProbes) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;  // one per probe
    std::vector<bool> events;
    // Shorter than answers where the network is missing, since those probes send nothing.
    std::vector<int> requestedIndices;
    int finalIndex;
    bool finalAvailable;
  };
  using A = Answer;
  const std::vector<Case> cases = {
      {"ok,ok raise one event", {A::Ok, A::Ok}, {true}, {0, 0}, 0, true},
      {"ok,fail raise false once and move on", {A::Ok, A::Fail, A::Fail}, {true, false}, {0, 0, 1}, 2, false},
      {"the next probe uses the new address", {A::Ok, A::Fail, A::Ok}, {true, false, true}, {0, 0, 1}, 1, true},
      {"four failures come back to the first", {A::Fail, A::Fail, A::Fail, A::Fail}, {}, {0, 1, 2, 3}, 0, false},
      {"and carry on round", {A::Fail, A::Fail, A::Fail, A::Fail, A::Fail}, {}, {0, 1, 2, 3, 0}, 1, false},
      {"no network keeps the address",
       {A::Ok, A::NoNetwork, A::NoNetwork, A::Ok},
       {true, false, true},
       {0, 0},
       0,
       true},
      {"no network from the start", {A::NoNetwork, A::NoNetwork}, {}, {}, 0, false},
      {"no network after a failure", {A::Fail, A::NoNetwork, A::Fail}, {}, {0, 1}, 2, false},
      {"a throwing transport is a failure", {A::Ok, A::Throw, A::Ok}, {true, false, true}, {0, 0, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's own calls surround the whole test, so each case resets the engine state for
    // itself.
    SetUp();
    transport_ = ScriptedTransport{};
    transport_.script.assign(c.answers.begin(), c.answers.end());
    InternetConnectionUtility* probe = MakeProbe();
    probe->ActivateService();
    // Half-second frames until the script is used up, then a few more for the last answer.
    double t = 0.0;
    int extra = 0;
    // Four frames more are two seconds, enough for the last answer but far short of the next
    // probe, which would find the script empty. guard ends the loop if the script is never used
    // up.
    for (int guard = 0; guard < 10000 && extra < 4; ++guard, t += 0.5) {
      Frame(0.5f, t);
      if (transport_.script.empty()) ++extra;
    }
    // The network is asked about once per probe, also when no request follows.
    EXPECT_EQ(transport_.networkChecks, int(c.answers.size()));
    EXPECT_EQ(events_, c.events);
    std::vector<int> indices;
    for (auto& u : transport_.urls) indices.push_back(IndexOf(u));
    EXPECT_EQ(indices, c.requestedIndices);
    EXPECT_EQ(probe->UrlIndex(), c.finalIndex);
    EXPECT_EQ(probe->InternetAvailable(), c.finalAvailable);
    for (double to : transport_.timeouts) EXPECT_EQ(to, 12.0);
    // Dropped before TearDown clears the world and with it the probe whose event it listens to.
    subscription_.Reset();
    TearDown();
  }
}

TEST_F(ProbeTest, FirstProbeStartsOnTheFirstFrameAndReportsLater) {
  transport_.script = {Answer::Ok};
  InternetConnectionUtility* probe = MakeProbe();
  Frame(0.5f, 0.5);
  EXPECT_TRUE(transport_.urls.empty());  // off until activated
  probe->ActivateService();
  Frame(0.5f, 1.0);
  ASSERT_EQ(transport_.urls.size(), 1u);
  EXPECT_FALSE(probe->InternetAvailable());  // the answer is not in yet
  EXPECT_TRUE(events_.empty());
  // The answer is given two frames to arrive.
  Frame(0.5f, 1.5);
  Frame(0.5f, 2.0);
  EXPECT_TRUE(probe->InternetAvailable());
  EXPECT_EQ(events_, std::vector<bool>{true});
  // The probe went out at 1.0, and the next is due 13 seconds later.
  EXPECT_FLOAT_EQ(probe->NextTimeToCheckConnection(), 14.f);
}

// Only the real clock may decide when a probe is due. In the last case the game runs through 300
// seconds while 30 pass in real time, and there are still three probes.
TEST_F(ProbeTest, CadenceFollowsRealTimeNotGameTime) {
  struct Case {
    float timeScale;
    float dt;         // game-time step per frame (before scaling)
    double realStep;  // real-time step per frame
    int frames;
    int probes;
  };
  const std::vector<Case> cases = {
      {1.f, 0.5f, 0.5, 60, 3},   // 30 s: at 0.5, 14, 27.5
      {0.f, 0.5f, 0.5, 60, 3},   // paused game, real clock runs on
      {0.1f, 0.5f, 0.5, 60, 3},  // slow motion changes nothing
      {1.f, 5.0f, 0.5, 60, 3},   // game time racing ahead of the real clock changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeScale);
    SetUp();
    transport_ = ScriptedTransport{};
    // More answers than the three probes expected, so one probe too many shows up as a wrong count
    // and not as an empty script.
    transport_.script = std::deque<Answer>(10, Answer::Ok);
    InternetConnectionUtility* probe = MakeProbe();
    // Set after SetUp, which resets engine::Time.
    engine::Time::setTimeScale(c.timeScale);
    probe->ActivateService();
    for (int i = 1; i <= c.frames; ++i) Frame(c.dt, i * c.realStep);
    EXPECT_EQ(int(transport_.urls.size()), c.probes);
    subscription_.Reset();
    TearDown();
  }
}

TEST_F(ProbeTest, DeactivateStopsProbesAndKeepsTheAnswer) {
  transport_.script = {Answer::Ok, Answer::Ok, Answer::Ok};
  InternetConnectionUtility* probe = MakeProbe();
  probe->ActivateService();
  double t = 0.5;
  // Six frames, from 0.5 to 3.0. The only probe goes out in the first, which makes 13.5 the next
  // due time.
  for (; t <= 3.0; t += 0.5) Frame(0.5f, t);
  ASSERT_TRUE(probe->InternetAvailable());
  probe->ActivateService();  // on already: the due time stays
  EXPECT_FLOAT_EQ(probe->NextTimeToCheckConnection(), 13.5f);
  probe->DeactivateService();
  // Runs well past 13.5, so a probe that was still on would have sent more requests. t is left at
  // 60.5.
  for (; t <= 60.0; t += 0.5) Frame(0.5f, t);
  EXPECT_EQ(transport_.urls.size(), 1u);
  EXPECT_TRUE(probe->InternetAvailable());
  probe->ActivateService();  // a probe is due at once again...
  Frame(0.5f, t);
  EXPECT_EQ(transport_.urls.size(), 2u);
  probe->DeactivateService();  // ...even when the last one was only a moment ago
  probe->ActivateService();
  // Half a second after the previous probe: switching off and on again discards the due time.
  Frame(0.5f, t + 0.5);
  EXPECT_EQ(transport_.urls.size(), 3u);
}

TEST_F(ProbeTest, OneInstanceAndSafeAfterDestruction) {
  InternetConnectionUtility* first = MakeProbe("Initializer");
  EXPECT_EQ(InternetConnectionUtility::Instance(), first);
  auto* second = MakeProbe("Initializer (2)");
  // A Ref turns false once its object is destroyed, so the duplicate can be checked without
  // touching a dangling pointer.
  engine::Ref<engine::GameObject> secondRef(second->gameObject());
  Frame(0.5f, 0.5);
  EXPECT_FALSE(secondRef);  // the duplicate removed its own object
  EXPECT_EQ(InternetConnectionUtility::Instance(), first);

  // Destroyed while a request is out: the late answer must touch nothing.
  std::vector<engine::HttpCallback> held;
  // Keeps the callback and answers nothing, so the test decides when the answer comes. The pointer
  // is needed because a local struct cannot use the variables of the function around it.
  struct Holding : engine::HttpTransport {
    std::vector<engine::HttpCallback>* held;
    engine::RequestId Head(const std::string&, double, engine::HttpCallback done) override {
      held->push_back(std::move(done));
      return 1;
    }
    void Cancel(engine::RequestId) override {}
  } holding;
  holding.held = &held;
  first->SetTransport(&holding);
  // It was last bound to the duplicate's event, which is gone; the new subscription below listens
  // to the first probe.
  subscription_.Reset();
  int raised = 0;
  auto sub = first->OnInternetConnectionChanged.Subscribe([&](bool) { ++raised; });
  first->ActivateService();
  Frame(0.5f, 1.0);
  ASSERT_EQ(held.size(), 1u);
  engine::Destroy(first->gameObject());
  // Destroy takes effect as the frame runs, so the frame must pass before Instance is checked.
  Frame(0.5f, 1.5);
  EXPECT_EQ(InternetConnectionUtility::Instance(), nullptr);
  // A success, which would have raised true on a living probe. Two frames follow so that anything
  // the callback posts gets its turn as well.
  held[0](engine::HttpResult{true, 200, ""});
  Frame(0.5f, 2.0);
  Frame(0.5f, 2.5);
  EXPECT_EQ(raised, 0);
}

TEST_F(ProbeTest, AddressesAreAReflectedSetting) {
  RegisterInternetConnectionUtilityTypes();
  const engine::TypeInfo* type = engine::Reflect::Find("InternetConnectionUtility");
  ASSERT_NE(type, nullptr);
  auto* go = engine::GameObject::Create("Boot");
  // Being inactive holds Awake back, so the fields can be read into the component before it wakes.
  go->SetActive(false);  // as a loader does: fields first, then Awake
  auto* probe = go->AddComponent<InternetConnectionUtility>();
  EXPECT_EQ(probe->urlsToCheckConnection.size(), 4u);
  for (auto& url : probe->urlsToCheckConnection) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;

  engine::LoadContext ctx("boot.json");
  // The list read replaces the four defaults and is not added to them.
  engine::Reflect::ReadFields(*type, probe,
                              engine::Json{{"urlsToCheckConnection", {"https://x.test", "https://y.test"}}}, ctx);
  EXPECT_EQ(probe->urlsToCheckConnection, (std::vector<std::string>{"https://x.test", "https://y.test"}));

  // An empty list is no list: the defaults come back (with a warning) when it wakes.
  probe->urlsToCheckConnection.clear();
  // Activating the object wakes the component, and that is where the empty list is noticed.
  go->SetActive(true);
  EXPECT_EQ(probe->urlsToCheckConnection, InternetConnectionUtility::DefaultUrls());
}

// The probe over the real transport, against a local server.
TEST_F(ProbeTest, RealTransportAgainstLocalServer) {
  testsupport::HttpTestServer server;
  server.SetReply("/down", testsupport::HttpTestServer::Status(500));
  server.SetReply("/up", testsupport::HttpTestServer::Status(200));
  engine::Http http;

  auto* go = engine::GameObject::Create("Initializer");
  auto* probe = go->AddComponent<InternetConnectionUtility>();
  // Only the second address works, so the probe must fail once and move on to find it.
  probe->urlsToCheckConnection = {server.Url("/down"), server.Url("/up"), server.Url("/down"), server.Url("/down")};
  probe->SetTransport(&http);
  probe->SetNetworkPresent([] { return true; });
  std::vector<bool> seen;
  auto sub = probe->OnInternetConnectionChanged.Subscribe([&](bool v) { seen.push_back(v); });
  probe->ActivateService();

  // Frames at a fixed real time until `done`, with a wall-clock limit so a fault fails.
  auto runUntil = [&](double realtime, auto done) {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      Frame(0.f, realtime);
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  ASSERT_TRUE(runUntil(0.5, [&] { return probe->UrlIndex() == 1; }));  // /down failed
  EXPECT_FALSE(probe->InternetAvailable());
  // Failing from the initial state is no change, so nothing is raised.
  EXPECT_TRUE(seen.empty());
  // Past the due time of 13.5, so the second probe goes out, now to /up.
  ASSERT_TRUE(runUntil(14.0, [&] { return !seen.empty(); }));  // /up answered
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_TRUE(probe->InternetAvailable());
  EXPECT_EQ(probe->UrlIndex(), 1);
  // One request each: waiting through many frames did not repeat either of them.
  EXPECT_EQ(server.RequestCount("/down"), 1);
  EXPECT_EQ(server.RequestCount("/up"), 1);
  for (auto& r : server.Requests()) EXPECT_EQ(r.method, "HEAD");
  http.Shutdown();
  // Runs what the client may still have queued while the probe and the test's locals are alive.
  engine::MainThread::Drain();
}

}  // namespace
