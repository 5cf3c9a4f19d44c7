// The object model: life-cycle order, deferred destruction, weak references, routines owned
// by components, and changes made from inside the frame walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "tests/support/engine_fixture.h"

using engine::Component;
using engine::GameObject;
using engine::Ref;
using engine::World;

namespace {

// Probe components append "tag.Callback" to this shared list, and the tests compare the whole
// sequence, so a missing, extra or misplaced call shows up. The fixture empties the list before
// each test, and tests clear it midway to look at one phase. Frame() advances the engine by one
// step, which is when starts, updates and deferred destruction happen. Coroutine tests count ticks
// and destroyed frames instead.
std::vector<std::string> gCalls;

class Probe : public Component {
 public:
  // A tag assigned after AddComponent on an active object comes too late for Awake and OnEnable,
  // which are then logged as "p".
  std::string tag = "p";
  std::function<void(Probe&)> onUpdate;
  std::function<void(Probe&)> onAwake;

 protected:
  void Awake() override {
    gCalls.push_back(tag + ".Awake");
    // The hook runs after the entry is logged, so whatever it triggers appears behind this Awake
    // in the list.
    if (onAwake) onAwake(*this);
  }
  void OnEnable() override { gCalls.push_back(tag + ".OnEnable"); }
  void Start() override { gCalls.push_back(tag + ".Start"); }
  void Update() override {
    gCalls.push_back(tag + ".Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { gCalls.push_back(tag + ".LateUpdate"); }
  void OnDisable() override { gCalls.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { gCalls.push_back(tag + ".OnDestroy"); }
};

// Lives inside a coroutine frame to show when that frame is destroyed. Moving it empties the
// source, so one guard adds one to the count however often it is moved.
struct DtorCounter {
  int* count;
  explicit DtorCounter(int* c) : count(c) {}
  DtorCounter(DtorCounter&& o) noexcept : count(o.count) { o.count = nullptr; }
  ~DtorCounter() {
    if (count) ++*count;
  }
};

// Sets the tag before the component is attached, so even Awake is logged under it. The object owns
// the component; the returned pointer is just for access.
Probe* AddProbe(GameObject* go, const std::string& tag) {
  auto p = std::make_unique<Probe>();
  p->tag = tag;
  return static_cast<Probe*>(go->AddComponent(std::move(p)));
}

class ObjectTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gCalls.clear();
  }
  void TearDown() override {
    World::Clear();
    EngineFixture::TearDown();
  }
  void Frame() { Step(1); }
};

TEST_F(ObjectTest, LifeCycleRunsInOrder) {
  GameObject* go = GameObject::Create("a");
  auto* p = go->AddComponent<Probe>();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  Frame();
  Frame();
  // Start runs once, just before the first Update, and the second frame does not repeat it.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.LateUpdate",
                                              "p.Update", "p.LateUpdate"}));
  gCalls.clear();
  p->SetEnabled(false);
  Frame();
  p->SetEnabled(true);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
  gCalls.clear();
  World::Destroy(go);
  EXPECT_TRUE(gCalls.empty()) << "destruction waits for the end of the frame";
  Frame();
  // An object marked for destruction still gets its full last frame before OnDisable and
  // OnDestroy.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
}

TEST_F(ObjectTest, AwakeRunsForDisabledComponentsAndInactiveObjectsWaitForActivation) {
  GameObject* go = GameObject::Create("a");
  // Deactivating first postpones Awake, which would otherwise run inside AddComponent.
  go->SetActive(false);
  auto* p = go->AddComponent<Probe>();
  EXPECT_TRUE(gCalls.empty());
  p->SetEnabled(false);
  go->SetActive(true);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Awake"}));
  Frame();
  EXPECT_EQ(gCalls.size(), 1u) << "a disabled component neither starts nor updates";
  p->SetEnabled(true);
  Frame();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(ObjectTest, DeactivatingAParentDisablesTheSubtree) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", &parent->transform());
  child->AddComponent<Probe>()->tag = "c";
  gCalls.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  // activeSelf is the child's own flag and stays set; activeInHierarchy also depends on the
  // parents.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(gCalls, (std::vector<std::string>{"c.OnDisable"}));
  parent->SetActive(true);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));
}

TEST_F(ObjectTest, RefsReadNullOnceTheObjectIsDestroyed) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", &parent->transform());
  Ref<GameObject> pr(parent), cr(child);
  Ref<Probe> comp(child->AddComponent<Probe>());
  World::Destroy(parent);
  EXPECT_TRUE(pr && cr && comp) << "still alive until the end of the frame";
  Frame();
  EXPECT_FALSE(pr);
  EXPECT_FALSE(cr) << "children go with their parent";
  EXPECT_FALSE(comp);
  // Going through a dead reference throws instead of reaching freed memory.
  EXPECT_THROW(comp->tag, std::logic_error);
  World::Destroy(pr.get());  // null once destroyed: harmless
}

TEST_F(ObjectTest, ObjectsMadeAndDestroyedDuringUpdateDoNotBreakTheWalk) {
  GameObject* a = GameObject::Create("a");
  auto* pa = a->AddComponent<Probe>();
  pa->tag = "a";
  GameObject* b = GameObject::Create("b");
  auto* pb = b->AddComponent<Probe>();
  pb->tag = "b";
  // Gets Start out of the way so the list below holds only the frame under test.
  Frame();
  gCalls.clear();
  // a destroys b and spawns c during its Update; b still updates this frame (destruction is
  // deferred), c starts and updates from the next frame.
  pa->onUpdate = [&](Probe&) {
    World::Destroy(b);
    AddProbe(GameObject::Create("c"), "c");
    pa->onUpdate = nullptr;
  };
  Frame();
  // c is awakened and enabled inside a's Update but does not join the running walk, and b, already
  // marked for destruction, finishes the frame.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a.Update", "c.Awake", "c.OnEnable", "b.Update", "a.LateUpdate",
                                              "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
  gCalls.clear();
  Frame();
  // Pending starts run ahead of all updates, so c.Start comes before a.Update although c is the
  // newer object.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"c.Start", "a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate"}));
}

TEST_F(ObjectTest, AComponentAddedDuringAwakeIsAwakenedToo) {
  GameObject* go = GameObject::Create("a");
  go->SetActive(false);
  auto* p = go->AddComponent<Probe>();
  p->onAwake = [](Probe& self) { AddProbe(self.gameObject(), "late"); };
  go->SetActive(true);
  // The object is already active while p awakens, so the added component goes through Awake and
  // OnEnable at once, before p gets its own OnEnable.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"p.Awake", "late.Awake", "late.OnEnable", "p.OnEnable"}));
}

TEST_F(ObjectTest, SurvivingObjectsOutliveSceneUnloads) {
  GameObject* keep = GameObject::Create("keep");
  GameObject* child = GameObject::Create("child", &keep->transform());
  GameObject* lose = GameObject::Create("lose");
  World::DontDestroyOnLoad(child);  // applies to the root, with a warning
  Ref<GameObject> k(keep), l(lose);
  // No frame is stepped here: the unload destroys the unprotected objects within the call. The
  // whole tree of keep survives because the request on child was applied to its root.
  World::UnloadScenes();
  EXPECT_TRUE(k);
  EXPECT_FALSE(l);
  EXPECT_TRUE(log_.Contains("only works for root objects"));
}

// Ticks once per resume and never ends by itself, so the guard is destroyed only when someone
// destroys the coroutine's frame.
engine::Coroutine Ticker(int* ticks, int* destroyed, engine::TaskCompletionSource<bool>* never) {
  DtorCounter guard(destroyed);
  for (;;) {
    ++*ticks;
    co_yield nullptr;
  }
}

TEST_F(ObjectTest, RoutinesStopWithTheirOwnerAndFreeTheirFrames) {
  int ticks = 0, destroyed = 0;
  GameObject* go = GameObject::Create("owner");
  auto* p = go->AddComponent<Probe>();
  p->StartCoroutine(Ticker(&ticks, &destroyed, nullptr));
  EXPECT_EQ(ticks, 1) << "the first step runs at once";
  Frame();
  Frame();
  // One tick on starting and one for each of the two frames.
  EXPECT_EQ(ticks, 3);
  p->SetEnabled(false);
  EXPECT_EQ(destroyed, 1) << "disabling the owner stops the routine and frees its frame";
  p->SetEnabled(true);
  // Enabling the component again does not bring the old routine back, so a new one is started.
  p->StartCoroutine(Ticker(&ticks, &destroyed, nullptr));
  World::Destroy(go);
  Frame();
  EXPECT_EQ(destroyed, 2) << "destroying the owner frees the frame";
  EXPECT_EQ(engine::Routines::Count(), 0);
}

TEST_F(ObjectTest, StartingARoutineOnAnInactiveComponentWarnsAndNeverRuns) {
  int ticks = 0, destroyed = 0;
  GameObject* go = GameObject::Create("owner");
  auto* p = go->AddComponent<Probe>();
  go->SetActive(false);
  // The returned id 0 means that no routine was started.
  EXPECT_EQ(p->StartCoroutine(Ticker(&ticks, &destroyed, nullptr)), 0u);
  EXPECT_EQ(ticks, 0);
  // The guard is created by the first statement of the body, so a coroutine that never runs has
  // none to count, even when its frame is freed.
  EXPECT_EQ(destroyed, 0) << "the body never began";
  EXPECT_EQ(engine::Routines::Count(), 0);
  EXPECT_TRUE(log_.Contains("couldn't be started"));
}

TEST_F(ObjectTest, TransformsComposeAndKeepWorldPlacementWhenReparented) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  a->transform().localPosition = {10, 0, 0};
  a->transform().SetLocalEulerAngles({0, 90, 0});
  b->transform().localPosition = {0, 0, 5};
  // With true, b keeps its world position (0, 0, 5). Had its local position been kept instead, the
  // turned parent would place it at (15, 0, 0).
  b->transform().SetParent(&a->transform(), true);
  glm::vec3 p = b->transform().position();
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  // A quarter turn about y maps local forward (+z) onto world +x.
  glm::vec3 f = a->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
  // Converting to a rotation and back must give the same angles, which depends on both functions
  // using the same axis order.
  glm::vec3 e = engine::ToEulerDegrees(engine::EulerDegrees({30, 45, 60}));
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  EXPECT_NEAR(e.z, 60, 1e-3);
}

TEST_F(ObjectTest, ExceptionsInCallbacksAreLoggedAndTheFrameGoesOn) {
  GameObject* a = GameObject::Create("a");
  auto* pa = a->AddComponent<Probe>();
  pa->tag = "a";
  pa->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
  GameObject* b = GameObject::Create("b");
  b->AddComponent<Probe>()->tag = "b";
  Frame();
  EXPECT_TRUE(log_.Contains("boom"));
  // a was created first and threw in its Update, so finding b.Update shows that the walk went on
  // past it.
  EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), "b.Update"), gCalls.end());
}

}  // namespace
