// The start-up sequence and the manager retry queue, with stand-in managers, age gate,
// consent launcher and a probe whose answers the test decides.
#include <gtest/gtest.h>

#include "engine/core/content.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/app/app.h"
#include "engine/platform/http.h"
#include "engine/platform/prefs.h"
#include "game/core/internet_connection_utility.h"
#include "game/core/manager_initialization.h"
#include "sdk/crash_reporter.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

std::vector<std::string> gEvents;

// A manager that answers its Init as the test scripts it: succeed or fail, at once or later.
class FakeManager : public ManagerBase {
 public:
  std::string id = "m";
  bool succeed = true;
  bool answerLater = false;
  int inits = 0;
  std::function<void()> pending;

  void Init(std::function<void()> done) override {
    ++inits;
    gEvents.push_back(id + ".Init");
    auto answer = [this, done] {
      if (succeed) Initialized();
      else NeedSomeHelp();
      if (done) done();
    };
    if (answerLater) pending = answer;
    else answer();
  }
  void Answer() {
    auto p = std::move(pending);
    pending = nullptr;
    if (p) p();
  }
};

class FakeAgeGate : public AgeGateScreen {
 public:
  static inline engine::TaskCompletionSource<void>* accept = nullptr;
  engine::TaskCompletionSource<void> tcs;
  engine::Task<void> CoppaAccepted() override {
    gEvents.push_back("agegate.shown");
    accept = &tcs;
    return tcs.GetTask();
  }
  void OnDestroy() override {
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
    engine::MainThread::Post([done, r] { done(r); });
    return ++next;
  }
  void Cancel(engine::RequestId) override {}
  engine::RequestId next = 0;
};

class StartupTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gEvents.clear();
    content.Write("catalog.json", R"({"entries": [{"address": "ui/coppa", "type": "Template", "file": "coppa.json"}]})");
    content.Write("coppa.json", R"({"objects": [{"name": "Coppa", "active": false, "components": [{"type": "FakeAgeGate"}]}]})");
    content.Write("build.json", R"({"scenes": ["boot.json", "main.json"]})");
    content.Write("main.json", R"({"objects": [{"name": "MainMarker"}]})");
    content.Write("settings.json", "{}");
    StartEngine(content.path());
    engine::Reflect::Component<FakeManager>("FakeManager").Base<ManagerBase>();
    engine::Reflect::Component<FakeAgeGate>("FakeAgeGate").Base<AgeGateScreen>();
    engine::Reflect::Component<FakeConsent>("FakeConsent").Base<ConsentLauncher>();
  }

  // Boot scene: entry point, initializer with the probe, config absent, two managers before
  // consent and one after.
  void WriteBoot(bool withGate, bool withConsent, const std::string& pre = R"([{"ref": "Init/A"}, {"ref": "Init/B"}])",
                 const std::string& post = R"([{"ref": "Init/C"}])") {
    std::string fields = R"("preCoppaManagers": )" + pre + R"(, "postCoppaManagers": )" + post;
    if (withGate) fields += R"(, "uiCoppa": "ui/coppa")";
    if (withConsent) fields += R"(, "cmpLauncher": {"ref": "Init/Consent"})";
    content.Write("boot.json", R"({"objects": [
      {"name": "Entry", "components": [{"type": "EntryPoint", "fields": {"managerInitialization": {"ref": "Init"}}}]},
      {"name": "Init", "components": [{"type": "ManagerInitialization", "fields": {)" + fields + R"(}}],
       "children": [
         {"name": "Probe", "components": [{"type": "InternetConnectionUtility"}]},
         {"name": "Consent", "components": [{"type": "FakeConsent"}]},
         {"name": "A", "components": [{"type": "FakeManager"}]},
         {"name": "B", "components": [{"type": "FakeManager"}]},
         {"name": "C", "components": [{"type": "FakeManager"}]}]}]})");
  }

  void Boot() {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
    init = ManagerInitialization::Instance();
    ASSERT_TRUE(init);
    probe = InternetConnectionUtility::Instance();
    ASSERT_TRUE(probe);
    probe->SetTransport(&transport);
    probe->SetNetworkPresent([] { return true; });
    auto* root = &init->transform();
    a = root->Find("A")->gameObject()->GetComponent<FakeManager>();
    b = root->Find("B")->gameObject()->GetComponent<FakeManager>();
    c = root->Find("C")->gameObject()->GetComponent<FakeManager>();
    a->id = "A";
    b->id = "B";
    c->id = "C";
  }

  testing_support::TempDir content;
  FakeTransport transport;
  ManagerInitialization* init = nullptr;
  InternetConnectionUtility* probe = nullptr;
  FakeManager *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(StartupTest, SequenceRunsInOrderThenLoadsTheNextScene) {
  WriteBoot(true, true);
  Boot();
  Step(1);
  EXPECT_TRUE(gEvents.empty()) << "the entry point waits one frame";
  Step(1);
  Step(3);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "B.Init", "agegate.shown"}));
  ASSERT_TRUE(FakeAgeGate::accept);
  EXPECT_EQ(init->coppaInstance->transform().parent(), &init->transform()) << "made under the initializer";
  FakeAgeGate::accept->SetResult();
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "B.Init", "agegate.shown", "consent", "C.Init"}));
  Step(1);
  EXPECT_TRUE(engine::World::Find("MainMarker")) << "the next scene in build order";
  EXPECT_EQ(init->gameObject()->scene(), engine::World::persistentScene());
  EXPECT_TRUE(a->IsAlive()) << "managers under the initializer survive the load";
  EXPECT_FALSE(init->coppaInstance) << "the age gate is gone";
}

TEST_F(StartupTest, AcceptedAgeGateIsSkippedButConsentStillRuns) {
  engine::Prefs().SetInt("KT1_0COPPA_ACCEPTED", 1);
  WriteBoot(true, true, "[]", "[]");
  Boot();
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"consent"}));
}

TEST_F(StartupTest, UnsetStepsWarnAndArePassedOver) {
  WriteBoot(false, false, "[]", "[]");
  Boot();
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
  EXPECT_TRUE(log.Contains("age gate skipped"));
  EXPECT_TRUE(log.Contains("consent step skipped"));
  EXPECT_TRUE(log.Contains("configuration step skipped"));
}

TEST_F(StartupTest, ADisabledManagerIsNeverStartedAndTheSequenceGoesOn) {
  WriteBoot(false, true);
  Boot();
  b->managerEnabled = false;
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
  EXPECT_EQ(b->inits, 0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init", "consent", "C.Init"}));
}

TEST_F(StartupTest, TheSequenceWaitsForEachCompletionCallback) {
  WriteBoot(false, true);
  Boot();
  a->answerLater = true;
  Step(10);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"A.Init"}));
  a->Answer();
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
}

TEST_F(StartupTest, RetryWaitsGrowPerFailureAndQueueHoldsOneEntryPerManager) {
  // The wait table, one queuing after another.
  const float expected[] = {10, 10, 60, 180, 360, 720, 720};
  WriteBoot(false, true, R"([{"ref": "Init/A"}])", "[]");
  Boot();
  for (float wait : expected) {
    init->pendingManagers.clear();
    a->NeedSomeHelpHehe.Raise(a);
    a->NeedSomeHelpHehe.Raise(a);  // a second failure before the retry adds nothing
    ASSERT_EQ(init->pendingManagers.size(), 1u);
    EXPECT_FLOAT_EQ(init->pendingManagers[0].waitTime, wait);
  }
}

TEST_F(StartupTest, RetriesWaitScaledTimeAndOnlyRunWhileOnline) {
  WriteBoot(false, true, R"([{"ref": "Init/A"}, {"ref": "Init/B"}])", "[]");
  Boot();
  a->succeed = false;
  EXPECT_TRUE(StepUntil([&] { return init->Initialized(); }));
  ASSERT_EQ(init->pendingManagers.size(), 1u);
  EXPECT_TRUE(init->enabled());
  int before = a->inits;

  // Offline: the wait passes, nothing is retried.
  Step(11 * 10, 0.1f);
  EXPECT_EQ(a->inits, before);
  // Time scale 0 stops the waits altogether.
  float counter = init->pendingManagers[0].counter;
  engine::Time::setTimeScale(0.f);
  Step(30, 0.1f);
  EXPECT_FLOAT_EQ(init->pendingManagers[0].counter, counter);
  engine::Time::setTimeScale(1.f);

  // Back online: the probe reports it and the retry runs; a manager that fails again at once
  // is queued again with the next wait.
  transport.online = true;
  EXPECT_TRUE(StepUntil([&] { return a->inits > before; }, 20 * 60, 0.1f));
  ASSERT_EQ(init->pendingManagers.size(), 1u) << "failed again, so queued again";
  EXPECT_EQ(init->pendingManagers[0].Retries, 1);

  // Success on the next retry, with every other manager done: all initialised, probe stops.
  bool all = false;
  auto sub = init->OnAllManagersInitialized.Subscribe([&] { all = true; });
  a->succeed = true;
  EXPECT_TRUE(StepUntil([&] { return all; }, 20 * 60, 0.1f));
  Step(2);
  EXPECT_FALSE(init->enabled()) << "idle once the queue is empty";
  EXPECT_FALSE(probe->enabled()) << "the probe stops when every manager has started";
}

TEST_F(StartupTest, ASecondInitializerDestroysItselfAndLowMemoryLeavesABreadcrumb) {
  WriteBoot(false, true, "[]", "[]");
  Boot();
  auto* extra = engine::GameObject::Create("Second");
  extra->AddComponent<ManagerInitialization>();
  engine::Ref<engine::GameObject> second(extra);
  Step(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(ManagerInitialization::Instance(), init);
  sdk::CrashReporter::Clear();
  engine::App::LowMemory().Raise();
  auto crumbs = sdk::CrashReporter::Recent();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0], "LOW MEMORY");
}

TEST_F(StartupTest, AFailingStepEndsTheSequenceWithALogLine) {
  content.Write("coppa.json", R"({"objects": [{"name": "Coppa"}]})");  // no age-gate component
  WriteBoot(true, true, "[]", "[]");
  Boot();
  Step(30);
  EXPECT_FALSE(init->Initialized());
  EXPECT_TRUE(log.Contains("no age-gate screen component"));
  EXPECT_FALSE(engine::World::Find("MainMarker"));
}

}  // namespace
