// The start-up sequence and the manager retry queue, with stand-in managers, age gate,
// consent launcher and a probe whose answers the test decides.
#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "engine/platform/prefs.h"
#include "game/core/internet_connection_utility.h"
#include "game/core/manager_initialization.h"
#include "sdk/crash_reporter.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// The fakes append to this log in call order, so one vector comparison checks both which steps ran
// and in what sequence. It is global and outlives a test, which is why SetUp clears it.
std::vector<std::string> gEvents;

// A manager that answers its Init as the test scripts it: succeed or fail, at once or later.
class FakeManager : public ManagerBase {
 public:
  // Boot replaces this with A, B or C after the scene has loaded, so that log entries read
  // "A.Init" and so on.
  std::string id = "m";
  bool succeed = true;
  bool answerLater = false;
  int inits = 0;
  // Holds the answer still owed when answerLater was set at the time of Init; empty otherwise.
  std::function<void()> pending;

  void Init(std::function<void()> done) override {
    ++inits;
    gEvents.push_back(id + ".Init");
    // The lambda reads succeed when it runs, not when Init is called, so a test can still change
    // the outcome of a pending answer. Status is reported first and done is called afterwards in
    // both cases, which means a failing manager also lets the start-up sequence move on.
    auto answer = [this, done] {
      if (succeed)
        Initialized();
      else
        NeedSomeHelp();
      // Init accepts an empty callback; calling an empty std::function would throw
      // std::bad_function_call.
      if (done) done();
    };
    if (answerLater)
      pending = answer;
    else
      answer();
  }
  void Answer() {
    // The callback is moved out before it runs, so an Init triggered from inside it can store a
    // new pending answer without being overwritten. A second Answer with nothing owed does
    // nothing.
    auto p = std::move(pending);
    pending = nullptr;
    if (p) p();
  }
};

class FakeAgeGate : public AgeGateScreen {
 public:
  // Points at the completion source of the gate on show, giving the test a way to accept it. Null
  // until CoppaAccepted has been called and again once that gate is destroyed.
  static inline engine::TaskCompletionSource<void>* accept = nullptr;
  engine::TaskCompletionSource<void> tcs;
  // The returned task stays open until the test calls SetResult through accept, which holds the
  // sequence at the gate for as long as the test likes.
  engine::Task<void> CoppaAccepted() override {
    gEvents.push_back("agegate.shown");
    accept = &tcs;
    return tcs.GetTask();
  }
  void OnDestroy() override {
    // Cleared only if it still points at this gate's own source, so a gate destroyed late cannot
    // wipe the pointer set by a newer one.
    if (accept == &tcs) accept = nullptr;
  }
};

class FakeConsent : public ConsentLauncher {
 public:
  void Init(std::function<void()> done) override {
    gEvents.push_back("consent");
    done();
  }
};

// Answers every HEAD at once with the scripted reachability.
class FakeTransport : public engine::HttpTransport {
 public:
  bool online = false;
  engine::RequestId Head(const std::string&, double, engine::HttpCallback done) override {
    engine::HttpResult r;
    r.ok = online;
    r.status = online ? 200 : 0;
    // The answer is posted instead of being called from inside Head. The result is captured by
    // copy because r is a local that is gone by the time the posted call runs.
    engine::MainThread::Post([done, r] { done(r); });
    return ++next;
  }
  // Cancelling does nothing here, so an answer already posted still reaches its callback.
  void Cancel(engine::RequestId) override {}
  engine::RequestId next = 0;
};

class StartupTest : public testing_support::EngineFixture {
 protected:
  // The content files are written before StartEngine is given their folder, and the component
  // types are registered before Boot loads a scene that names them as strings. Keep that order
  // when adding a fake.
  void SetUp() override {
    EngineFixture::SetUp();
    gEvents.clear();
    content_.Write("catalog.json",
                   R"({"entries": [{"address": "ui/coppa", "type": "Template", "file": "coppa.json"}]})");
    content_.Write("coppa.json",
                   R"({"objects": [{"name": "Coppa", "active": false, "components": [{"type": "FakeAgeGate"}]}]})");
    // Scene order matters: Boot loads index 0, and main.json is the one the finished sequence is
    // expected to load next.
    content_.Write("build.json", R"({"scenes": ["boot.json", "main.json"]})");
    content_.Write("main.json", R"({"objects": [{"name": "MainMarker"}]})");
    content_.Write("settings.json", "{}");
    StartEngine(content_.path());
    engine::Reflect::Component<FakeManager>("FakeManager").Base<ManagerBase>();
    engine::Reflect::Component<FakeAgeGate>("FakeAgeGate").Base<AgeGateScreen>();
    engine::Reflect::Component<FakeConsent>("FakeConsent").Base<ConsentLauncher>();
  }

  // Boot scene: entry point, initializer with the probe, config absent, two managers before
  // consent and one after.
  void WriteBoot(bool withGate, bool withConsent, const std::string& pre = R"([{"ref": "Init/A"}, {"ref": "Init/B"}])",
                 const std::string& post = R"([{"ref": "Init/C"}])") {
    // The field list is assembled as text. A false flag leaves its key out entirely, which is how
    // a test gets an unset step; the refs are paths from the scene's root, such as Init/A for the
    // child A below Init.
    std::string fields = R"("preCoppaManagers": )" + pre + R"(, "postCoppaManagers": )" + post;
    if (withGate) fields += R"(, "uiCoppa": "ui/coppa")";
    if (withConsent) fields += R"(, "cmpLauncher": {"ref": "Init/Consent"})";
    content_.Write("boot.json", R"({"objects": [
      {"name": "Entry", "components": [{"type": "EntryPoint", "fields": {"managerInitialization": {"ref": "Init"}}}]},
      {"name": "Init", "components": [{"type": "ManagerInitialization", "fields": {)" +
                                    fields + R"(}}],
       "children": [
         {"name": "Probe", "components": [{"type": "InternetConnectionUtility"}]},
         {"name": "Consent", "components": [{"type": "FakeConsent"}]},
         {"name": "A", "components": [{"type": "FakeManager"}]},
         {"name": "B", "components": [{"type": "FakeManager"}]},
         {"name": "C", "components": [{"type": "FakeManager"}]}]}]})");
  }

  // Loads the boot scene and wires up the fakes without stepping a frame. Since the entry point
  // waits a frame, a test can still alter the managers after Boot and before its first Step. A
  // failed ASSERT in here returns from Boot only, not from the calling test.
  void Boot() {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
    init_ = ManagerInitialization::Instance();
    ASSERT_TRUE(init_);
    probe_ = InternetConnectionUtility::Instance();
    ASSERT_TRUE(probe_);
    probe_->SetTransport(&transport_);
    // The network is reported as present throughout, so whether the probe finds itself online
    // depends on transport_.online alone.
    probe_->SetNetworkPresent([] { return true; });
    auto* root = &init_->transform();
    a_ = root->Find("A")->gameObject()->GetComponent<FakeManager>();
    b_ = root->Find("B")->gameObject()->GetComponent<FakeManager>();
    c_ = root->Find("C")->gameObject()->GetComponent<FakeManager>();
    a_->id = "A";
    b_->id = "B";
    c_->id = "C";
  }

  testing_support::TempDir content_;
  FakeTransport transport_;
  ManagerInitialization* init_ = nullptr;
  InternetConnectionUtility* probe_ = nullptr;
  FakeManager *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

TEST_F(StartupTest, SequenceRunsInOrderThenLoadsTheNextScene) {
  WriteBoot(true, true);
  Boot();
  Step(1);
  EXPECT_TRUE(gEvents.empty()) << "the entry point waits one frame";
  Step(1);
  Step(3);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "B.Init", "agegate.shown"}));
  // An ASSERT, because the pointer is dereferenced just below.
  ASSERT_TRUE(FakeAgeGate::accept);
  EXPECT_EQ(init_->coppaInstance->transform().parent(), &init_->transform()) << "made under the initializer";
  FakeAgeGate::accept->SetResult();
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "B.Init", "agegate.shown", "consent", "C.Init"}));
  Step(1);
  EXPECT_TRUE(engine::World::Find("MainMarker")) << "the next scene in build order";
  // The initializer now belongs to the persistent scene, and its children go with it; that is why
  // A is still alive after main.json has replaced the boot scene.
  EXPECT_EQ(init_->gameObject()->scene(), engine::World::persistentScene());
  EXPECT_TRUE(a_->IsAlive()) << "managers under the initializer survive the load";
  EXPECT_FALSE(init_->coppaInstance) << "the age gate is gone";
}

TEST_F(StartupTest, AcceptedAgeGateIsSkippedButConsentStillRuns) {
  // The stored flag stands for an earlier acceptance. WriteBoot still sets the gate's address, so
  // the gate stays away because of the flag and not for lack of a screen.
  engine::Prefs().SetInt("KT1_0COPPA_ACCEPTED", 1);
  WriteBoot(true, true, "[]", "[]");
  Boot();
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"consent"}));
}

TEST_F(StartupTest, UnsetStepsWarnAndArePassedOver) {
  WriteBoot(false, false, "[]", "[]");
  Boot();
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
  EXPECT_TRUE(log_.Contains("age gate skipped"));
  EXPECT_TRUE(log_.Contains("consent step skipped"));
  EXPECT_TRUE(log_.Contains("configuration step skipped"));
}

TEST_F(StartupTest, ADisabledManagerIsNeverStartedAndTheSequenceGoesOn) {
  WriteBoot(false, true);
  Boot();
  // Switched off before the first frame. B never calls back, so C.Init in the log shows that the
  // sequence does not wait for a disabled manager.
  b_->managerEnabled = false;
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
  EXPECT_EQ(b_->inits, 0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "consent", "C.Init"}));
}

TEST_F(StartupTest, TheSequenceWaitsForEachCompletionCallback) {
  WriteBoot(false, true);
  Boot();
  a_->answerLater = true;
  Step(10);
  // Ten frames have passed and B has still not been started, because A has not called done.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init"}));
  a_->Answer();
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
}

TEST_F(StartupTest, RetryWaitsGrowPerFailureAndQueueHoldsOneEntryPerManager) {
  // The wait table, one queuing after another.
  const float expected[] = {10, 10, 60, 180, 360, 720, 720};
  WriteBoot(false, true, R"([{"ref": "Init/A"}])", "[]");
  Boot();
  // Clearing the queue makes room for the next entry while the failure count behind the wait lives
  // on. The duplicate raise must not advance that count: if it did, the waits would skip through
  // the table two entries at a time instead of matching it one by one.
  for (float wait : expected) {
    init_->pendingManagers.clear();
    a_->NeedSomeHelpHehe.Raise(a_);
    a_->NeedSomeHelpHehe.Raise(a_);  // a second failure before the retry adds nothing
    ASSERT_EQ(init_->pendingManagers.size(), 1u);
    EXPECT_FLOAT_EQ(init_->pendingManagers[0].waitTime, wait);
  }
}

TEST_F(StartupTest, RetriesWaitScaledTimeAndOnlyRunWhileOnline) {
  WriteBoot(false, true, R"([{"ref": "Init/A"}, {"ref": "Init/B"}])", "[]");
  Boot();
  a_->succeed = false;
  // A fails but still calls done, so the sequence finishes and A alone is left in the queue.
  EXPECT_TRUE(StepUntil([&] { return init_->Initialized(); }));
  ASSERT_EQ(init_->pendingManagers.size(), 1u);
  EXPECT_TRUE(init_->enabled());
  int before = a_->inits;

  // Offline: the wait passes, nothing is retried.
  Step(11 * 10, 0.1f);
  // 110 frames of 0.1 s make 11 s, past the first wait of 10 s, so only the offline probe can be
  // holding the retry back.
  EXPECT_EQ(a_->inits, before);
  // Time scale 0 stops the waits altogether.
  float counter = init_->pendingManagers[0].counter;
  engine::Time::setTimeScale(0.f);
  Step(30, 0.1f);
  EXPECT_FLOAT_EQ(init_->pendingManagers[0].counter, counter);
  // The time scale is global; left at 0 it would freeze the waits for the rest of the test.
  engine::Time::setTimeScale(1.f);

  // Back online: the probe reports it and the retry runs; a manager that fails again at once
  // is queued again with the next wait.
  transport_.online = true;
  EXPECT_TRUE(StepUntil([&] { return a_->inits > before; }, 20 * 60, 0.1f));
  ASSERT_EQ(init_->pendingManagers.size(), 1u) << "failed again, so queued again";
  EXPECT_EQ(init_->pendingManagers[0].Retries, 1);

  // Success on the next retry, with every other manager done: all initialised, probe stops.
  bool all = false;
  auto sub = init_->OnAllManagersInitialized.Subscribe([&] { all = true; });
  // The fake reads succeed when it answers, so the change takes effect on the retry already
  // queued.
  a_->succeed = true;
  EXPECT_TRUE(StepUntil([&] { return all; }, 20 * 60, 0.1f));
  Step(2);
  EXPECT_FALSE(init_->enabled()) << "idle once the queue is empty";
  EXPECT_FALSE(probe_->enabled()) << "the probe stops when every manager has started";
}

TEST_F(StartupTest, ASecondInitializerDestroysItselfAndLowMemoryLeavesABreadcrumb) {
  WriteBoot(false, true, "[]", "[]");
  Boot();
  auto* extra = engine::GameObject::Create("Second");
  extra->AddComponent<ManagerInitialization>();
  // The object is destroyed during the next frame. A Ref tests false afterwards, while the raw
  // pointer extra would dangle.
  engine::Ref<engine::GameObject> second(extra);
  Step(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(ManagerInitialization::Instance(), init_);
  // Emptied first, so that the count of one below covers the low-memory event alone.
  sdk::CrashReporter::Clear();
  engine::App::LowMemory().Raise();
  auto crumbs = sdk::CrashReporter::Recent();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0], "LOW MEMORY");
}

TEST_F(StartupTest, AFailingStepEndsTheSequenceWithALogLine) {
  // Overwrites the template from SetUp before the scene is loaded, so the gate is created but the
  // component lookup on it fails.
  content_.Write("coppa.json", R"({"objects": [{"name": "Coppa"}]})");  // no age-gate component
  WriteBoot(true, true, "[]", "[]");
  Boot();
  // A fixed number of frames, since the test checks for something that must not happen and has no
  // condition to wait for.
  Step(30);
  EXPECT_FALSE(init_->Initialized());
  EXPECT_TRUE(log_.Contains("no age-gate screen component"));
  EXPECT_FALSE(engine::World::Find("MainMarker"));
}

}  // namespace
