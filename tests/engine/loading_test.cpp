// Loading: reflected fields from templates, references inside a file, load errors that name
// the file, the object and the field; content by address with asynchronous handles, reference
// counts and test hooks; scenes by build index.
#include <gtest/gtest.h>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/scene_manager.h"
#include "engine/core/template_loader.h"
#include "tests/support/engine_fixture.h"

using engine::Json;

namespace {

// Small JSON files written to a temporary directory are loaded through Templates, Content and
// SceneManager, and the resulting objects, handles and messages are checked. The types declared
// first are registered with Reflect under the names the JSON uses, which is how a field such as
// "laps" finds its member. Asynchronous requests make progress only when the test steps a frame,
// so a typical test starts a load, calls Step and then reads the handle. The catalog links these
// files: the outer template contains the rider template, which in turn uses the tuning asset.
enum class Mood { Calm, Angry };

// Used as a list element inside Rider, so that errors must spell out a nested path such as
// "wheels[0].radius".
struct Wheel {
  float radius = 0.f;
  std::vector<int> spokes;
};

class TuningAsset : public engine::DataAsset {
 public:
  int speed = 0;
  std::string label;
  // Counts OnEnable calls so a test can tell that a loaded asset was enabled exactly once. It is
  // not registered, so JSON cannot set it.
  int enables = 0;
  void OnEnable() override { ++enables; }
};

// Has a field for each kind of value the loader is tested with: numbers, a flag, text, a vector,
// an enum, a list of structs, references to an object and to a component, a shared asset and an
// asset reference that keeps a key.
class Rider : public engine::Component {
 public:
  int laps = 0;
  float grip = 0.f;
  bool brave = false;
  std::string nick;
  glm::vec3 offset{0.f};
  Mood mood = Mood::Calm;
  std::vector<Wheel> wheels;
  engine::Ref<engine::GameObject> buddy;
  engine::Ref<Rider> rival;
  std::shared_ptr<TuningAsset> tuning;
  engine::AssetRef<TuningAsset> later;
  bool sawBuddyInAwake = false;

 protected:
  // Records whether the reference was already filled in at this moment; checking it after the load
  // could not show the order.
  void Awake() override { sawBuddyInAwake = bool(buddy); }
};

// The strings are the keys used in the JSON below and in the expected error texts, so renaming one
// means changing those as well. This runs again before every LoadingTest.
void RegisterTestTypes() {
  using engine::Reflect;
  Reflect::Enum<Mood>("Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
  Reflect::Struct<Wheel>("Wheel").Field("radius", &Wheel::radius).Field("spokes", &Wheel::spokes);
  Reflect::Asset<TuningAsset>("TuningAsset").Field("speed", &TuningAsset::speed).Field("label", &TuningAsset::label);
  Reflect::Component<Rider>("Rider")
      .Field("laps", &Rider::laps)
      .Field("grip", &Rider::grip)
      .Field("brave", &Rider::brave)
      .Field("nick", &Rider::nick)
      .Field("offset", &Rider::offset)
      .Field("mood", &Rider::mood)
      .Field("wheels", &Rider::wheels)
      .Field("buddy", &Rider::buddy)
      .Field("rival", &Rider::rival)
      .Field("tuning", &Rider::tuning)
      .Field("later", &Rider::later);
}

class LoadingTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, then the type names, then the files, and Content and
    // SceneManager are initialised last, when the directory they are given is complete.
    EngineFixture::SetUp();
    RegisterTestTypes();
    content_.Write("catalog.json", R"({"entries": [
      {"address": "tuning/fast", "guid": "g-fast", "type": "TuningAsset", "file": "fast.json"},
      {"address": "prefab/rider", "type": "Template", "file": "rider.json"},
      {"address": "prefab/outer", "type": "Template", "file": "outer.json"},
      {"address": "prefab/broken", "type": "Template", "file": "broken.json"},
      {"address": "text/readme", "type": "TextAsset", "file": "readme.txt"}
    ]})");
    content_.Write("fast.json", R"({"type": "TuningAsset", "fields": {"speed": 99, "label": "fast"}})");
    content_.Write("readme.txt", "hello");
    // The tuning is named by its address, so creating a rider also brings in fast.json.
    content_.Write("rider.json", R"({"objects": [{"name": "Rider", "position": [1, 2, 3],
      "components": [{"type": "Rider", "fields": {"laps": 3, "tuning": "tuning/fast"}}]}]})");
    // The nested entry overrides the name and position of the rider template; the components still
    // come from rider.json.
    content_.Write("outer.json", R"({"objects": [{"name": "Outer", "children": [
      {"instance": "prefab/rider", "name": "Inner", "position": [0, 0, 7]}]}]})");
    content_.Write("broken.json",
                   R"({"objects": [{"name": "B", "components": [{"type": "Rider", "fields": {"laps": "x"}}]}]})");
    content_.Write("build.json", R"({"scenes": ["s0.json", "s1.json"]})");
    content_.Write("s0.json", R"({"objects": [{"name": "Zero"}]})");
    content_.Write("s1.json", R"({"objects": [{"name": "One"}]})");
    engine::Content::Init(content_.path());
    engine::SceneManager::Init(content_.path());
  }
  void TearDown() override {
    // Objects are destroyed while the engine fixture is still set up, and their components let go
    // of shared assets at this point.
    engine::World::Clear();
    EngineFixture::TearDown();
  }

  testing_support::TempDir content_;
};

TEST_F(LoadingTest, TemplatesFillFieldsAndResolveReferencesBeforeAwake) {
  // A refers to Root/B, which appears later in the file, so references can be resolved only after
  // all objects have been created. B is also inactive and its Rider disabled, which must not stop
  // it from being found.
  Json doc = Json::parse(R"({"objects": [
    {"name": "Root", "layer": 5, "children": [
      {"name": "A", "components": [{"type": "Rider", "fields": {
         "laps": 2, "grip": 0.5, "brave": true, "nick": "ace", "offset": [1, 2, 3], "mood": "Angry",
         "wheels": [{"radius": 0.3, "spokes": [1, 2]}, {"radius": 0.4}],
         "buddy": {"ref": "Root/B"}, "rival": {"ref": "Root/B"}, "tuning": "tuning/fast",
         "later": {"address": "tuning/fast", "guid": "g-fast"}}}]},
      {"name": "B", "active": false, "components": [{"type": "Rider", "enabled": false}]}
    ]}]})");
  auto roots = engine::Templates::Instantiate(doc, "test.json", nullptr);
  ASSERT_EQ(roots.size(), 1u);
  auto* a = roots[0]->transform().Find("A")->gameObject()->GetComponent<Rider>();
  auto* b = roots[0]->transform().Find("B")->gameObject();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->laps, 2);
  EXPECT_FLOAT_EQ(a->grip, 0.5f);
  EXPECT_TRUE(a->brave);
  EXPECT_EQ(a->nick, "ace");
  EXPECT_EQ(a->offset, glm::vec3(1, 2, 3));
  EXPECT_EQ(a->mood, Mood::Angry);
  ASSERT_EQ(a->wheels.size(), 2u);
  EXPECT_EQ(a->wheels[0].spokes, (std::vector<int>{1, 2}));
  EXPECT_TRUE(a->sawBuddyInAwake) << "references are resolved before the life cycle runs";
  EXPECT_EQ(a->buddy.get(), b);
  // The same path serves both kinds of reference: an object field gets the object itself, a
  // component field gets the Rider on it.
  EXPECT_EQ(a->rival.get(), b->GetComponent<Rider>());
  ASSERT_TRUE(a->tuning);
  EXPECT_EQ(a->tuning->speed, 99);
  EXPECT_EQ(a->tuning->enables, 1);
  // The JSON gives both an address and a guid, and the address is what serves as the key.
  EXPECT_EQ(a->later.Key(), "tuning/fast");
  EXPECT_FALSE(b->activeSelf());
  EXPECT_FALSE(b->GetComponent<Rider>()->enabled());
  EXPECT_EQ(roots[0]->layer, 5);
}

TEST_F(LoadingTest, LoadErrorsNameTheFileTheObjectAndTheField) {
  struct Case {
    const char* doc;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "R", "children": [{"name": "C", "components": [{"type": "Rider", "fields": {"laps": "three"}}]}]}]})",
       "bad.json: R/C field 'Rider.laps': expected a whole number"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"lapz": 1}}]}]})",
       "bad.json: R field 'Rider.lapz': Rider has no field of that name"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"wheels": [{"radius": "big"}]}}]}]})",
       "bad.json: R field 'Rider.wheels[0].radius': expected a number"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"buddy": {"ref": "Nope"}}}]}]})",
       "no object at path 'Nope'"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"mood": "Sleepy"}}]}]})",
       "unknown enum value 'Sleepy'"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Ghost"}]}]})", "unknown component type 'Ghost'"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"tuning": "tuning/none"}}]}]})",
       "no content at address 'tuning/none'"},
      {R"({"objects": [{"name": "R", "layer": "Nowhere"}]})", "unknown layer 'Nowhere'"},
      {R"({"objects": [{"name": 7}]})", "bad.json: <file> field 'name': expected a string"},
      {R"({"objects": [{"name": "R", "children": [{"name": ["C"]}]}]})", "bad.json: R field 'name': expected a string"},
      {R"({"objects": [{"name": "R", "layer": 4294967297}]})", "expected a layer name or a number 0..31"},
      // Numbers a field cannot hold (converting them would be undefined).
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"laps": 4294967296}}]}]})",
       "bad.json: R field 'Rider.laps': the number is out of range"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"wheels": [{"radius": 1e300}]}}]}]})",
       "bad.json: R field 'Rider.wheels[0].radius': the number is out of range"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rider", "fields": {"mood": 99999999999}}]}]})",
       "the enum number is out of range"},
  };
  for (const Case& c : cases) {
    size_t before = engine::World::activeScene()->rootCount();
    try {
      engine::Templates::Instantiate(Json::parse(c.doc), "bad.json", nullptr);
      ADD_FAILURE() << "no error for " << c.doc;
    } catch (const engine::LoadError& e) {
      // Only part of the message is compared, so rows may leave out the location where it is not
      // the point.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // Destruction is deferred to the end of the frame, so objects built before the error are gone
    // only after this call. Counting earlier could still include them.
    engine::World::EndOfFrame();
    EXPECT_EQ(engine::World::activeScene()->rootCount(), before) << "a failed load leaves nothing behind";
  }
}

TEST_F(LoadingTest, AsyncLoadsCompleteOnALaterFrameAndCountReferences) {
  auto h = engine::Content::LoadAssetAsync<TuningAsset>("tuning/fast");
  EXPECT_EQ(h.Status(), engine::AsyncStatus::None) << "never completes inside the call";
  Step(1);
  ASSERT_EQ(h.Status(), engine::AsyncStatus::Succeeded);
  EXPECT_EQ(h.Result()->label, "fast");
  // The guid leads to the same catalog entry as the address, so both handles share one asset and
  // the count kept under the address rises to 2.
  auto byGuid = engine::Content::LoadAssetAsync<TuningAsset>("g-fast");
  Step(1);
  EXPECT_EQ(byGuid.Result().get(), h.Result().get()) << "one asset, shared";
  EXPECT_EQ(engine::Content::RefCount("tuning/fast"), 2);
  h.Release();
  byGuid.Release();
  EXPECT_EQ(engine::Content::RefCount("tuning/fast"), 0);
  // A second release through the same handle must not take away a reference held by someone else;
  // it is logged instead.
  byGuid.Release();
  EXPECT_TRUE(log_.Contains("Release of an invalid content handle"));

  // The address exists but holds a TuningAsset, so asking for another type fails just as an
  // unknown address does.
  auto wrongType = engine::Content::LoadAssetAsync<engine::TextAsset>("tuning/fast");
  auto missing = engine::Content::LoadAssetAsync<TuningAsset>("tuning/none");
  Step(1);
  EXPECT_EQ(wrongType.Status(), engine::AsyncStatus::Failed);
  EXPECT_EQ(missing.Status(), engine::AsyncStatus::Failed);
  EXPECT_FALSE(missing.Result());
}

TEST_F(LoadingTest, TestHooksDelayAndFailLoads) {
  // The delay comes on top of the usual one frame: after three steps the load is still pending,
  // and the fourth completes it.
  engine::Content::SetTestDelay("text/readme", 3);
  auto h = engine::Content::LoadAssetAsync<engine::TextAsset>("text/readme");
  Step(3);
  EXPECT_FALSE(h.IsDone());
  Step(1);
  ASSERT_EQ(h.Status(), engine::AsyncStatus::Succeeded);
  EXPECT_EQ(h.Result()->text, "hello");
  // The failure is set for an address, and it reaches an instantiation of that template as well as
  // plain loads.
  engine::Content::SetTestFailure("prefab/rider", true);
  auto inst = engine::Content::InstantiateAsync("prefab/rider");
  Step(1);
  EXPECT_EQ(inst.Status(), engine::AsyncStatus::Failed);
  EXPECT_NE(inst.Error().find("test failure"), std::string::npos);
}

TEST_F(LoadingTest, InstantiateUnderAParentAndReleaseDestroysTheInstance) {
  engine::GameObject* parent = engine::GameObject::Create("Parent");
  // The offset makes the later world position tell whether the instance really sits under this
  // parent.
  parent->transform().localPosition = {100, 0, 0};
  auto h = engine::Content::InstantiateAsync("prefab/outer", &parent->transform());
  bool awaited = false;
  engine::Ref<engine::GameObject> got;
  // Captureless, with everything passed in: the coroutine outlives this statement.
  auto waiter = [](engine::Task<engine::Ref<engine::GameObject>> t, engine::Ref<engine::GameObject>* out,
                   bool* done) -> engine::Task<void> {
    *out = co_await t;
    *done = true;
  }(h.AsTask(), &got, &awaited);
  // Both the load and the coroutine waiting on it have to finish here; got is filled by the
  // coroutine, not by the handle.
  Step(2);
  ASSERT_TRUE(awaited);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->transform().parent(), &parent->transform());
  auto* inner = got->transform().Find("Inner");
  ASSERT_TRUE(inner) << "a nested instance takes the entry's name";
  // This is the position from outer.json; the rider template's own (1, 2, 3) is replaced, not
  // added.
  EXPECT_EQ(inner->localPosition, glm::vec3(0, 0, 7));
  EXPECT_EQ(inner->gameObject()->GetComponent<Rider>()->laps, 3);
  // Parent x 100 plus 0 for Outer and 0 for Inner gives 100.
  EXPECT_FLOAT_EQ(inner->position().x, 100.f) << "local placement kept under the parent";
  // Releasing an instantiation handle also destroys the object it created, and the weak reference
  // reads null after the next frame.
  h.Release();
  Step(1);
  EXPECT_FALSE(got);
}

TEST_F(LoadingTest, ResourceLocationsMatchTypesAndEmptyListsSucceed) {
  auto found = engine::Content::LoadResourceLocationsAsync("tuning/fast", "TuningAsset");
  auto base = engine::Content::LoadResourceLocationsAsync("tuning/fast", "DataAsset");
  // Asking for locations is a query, so a type that does not match gives an empty list and still
  // succeeds, unlike loading with the wrong type.
  auto none = engine::Content::LoadResourceLocationsAsync("tuning/fast", "TextAsset");
  Step(1);
  EXPECT_EQ(found.Result().size(), 1u);
  EXPECT_EQ(none.Status(), engine::AsyncStatus::Succeeded);
  EXPECT_TRUE(none.Result().empty());
  (void)base;
}

TEST_F(LoadingTest, ScenesLoadByBuildIndexAtTheEndOfTheFrame) {
  // LoadSceneNow takes effect within the call, while LoadScene below only queues the change until
  // the frame ends.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 0);
  engine::Ref<engine::GameObject> zero(engine::World::Find("Zero"));
  ASSERT_TRUE(zero);
  engine::SceneManager::LoadScene(1);
  EXPECT_TRUE(zero) << "deferred";
  Step(1);
  EXPECT_FALSE(zero);
  EXPECT_TRUE(engine::World::Find("One"));
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), 1);
  // An index outside the two listed scenes returns false and logs an error instead of throwing.
  EXPECT_FALSE(engine::SceneManager::LoadSceneNow(7));
  EXPECT_TRUE(log_.Contains("No scene at build index 7"));
}

}  // namespace

TEST_F(LoadingTest, UnloadUnusedLetsGoOfWhatNoHandleOrHolderKeeps) {
  // This handle is what keeps the rider document cached through the first unload.
  auto held = engine::Content::LoadTemplateAsync("prefab/rider");
  Step(1);
  ASSERT_EQ(held.Status(), engine::AsyncStatus::Succeeded);
  // The outer template contains the rider, so two documents are now cached. The instance stays
  // alive to the end of the test, and its Rider holds the tuning through a shared pointer.
  engine::GameObject* outer = engine::Content::InstantiateNow("prefab/outer");
  ASSERT_TRUE(outer);
  {
    auto readme = engine::Content::LoadAssetAsync<engine::TextAsset>("text/readme");
    Step(1);
    // Releasing the last handle does not clear out the entry at once; that is left to the unload.
    readme.Release();
  }
  EXPECT_EQ(engine::Content::CachedTemplateCount(), 2u);
  const size_t assets = engine::Content::CachedAssetCount();

  // Like a load, the unload is a request that is carried out on a later frame, and its result is
  // the number of things let go.
  auto unload = engine::Content::UnloadUnusedAsync();
  EXPECT_FALSE(unload.IsDone()) << "never completes inside the call";
  Step(1);
  ASSERT_EQ(unload.Status(), engine::AsyncStatus::Succeeded);
  EXPECT_EQ(unload.Result(), 2) << "the outer template's document and the dropped text's entry";
  EXPECT_EQ(engine::Content::CachedTemplateCount(), 1u) << "the held template stays";
  EXPECT_EQ(engine::Content::CachedAssetCount(), assets) << "the rider's tuning is still in use";

  // With the handle gone, nothing holds the rider document any more. Live instances do not count
  // as holders of the document they were made from.
  held.Release();
  auto again = engine::Content::UnloadUnusedAsync();
  Step(1);
  EXPECT_EQ(again.Result(), 2) << "the rider's document and its reference count";
  EXPECT_EQ(engine::Content::CachedTemplateCount(), 0u);
  EXPECT_TRUE(engine::Content::InstantiateNow("prefab/outer")) << "a released template is read again when needed";
}
