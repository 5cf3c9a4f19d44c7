// Screen navigation: switches by class and by instance, the screen cache and template loads,
// pop-up backgrounds, cameras, back actions, the ScreenChange event (once per switch, nested
// switches included) and the errors and dropped requests that are logged.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "game/ui/register_ui_framework_types.h"
#include "game/ui/ui_system.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using UI::UISystem;
// The engine creates the screens from templates, so a test cannot hand them its own trace; they
// reach it through this pointer. It is set only between the fixture's SetUp and TearDown, and
// while it is null Note drops the text.
std::vector<std::string>* gTrace = nullptr;
void Note(const std::string& s) {
  if (gTrace) gTrace->push_back(s);
}

// The only screen here that notes its exit as well as its entry and frames. The expected traces
// therefore show "exit Menu" but nothing when, say, League or a pop-up is left.
class UINavMenu : public UI::UIScreen<> {
 public:
  void EnterScreen() override { Note("enter Menu"); }
  void ExitScreen() override { Note("exit Menu"); }
  void UpdateScreen() override { Note("update Menu"); }
  void Back() override {}
};
class UINavTimeUp : public UI::UIScreen<> {
 public:
  void EnterScreen() override { Note("enter TimeUp"); }
  void Back() override {}
};
// Derives from another concrete screen so that one object matches two classes. The tests use this
// to tell "is the current screen already of this class" (a base class counts) from "which cached
// screen serves this class" (only the exact class counts).
class UINavLeague : public UINavTimeUp {
 public:
  void EnterScreen() override { Note("enter League"); }
};
// Two objects carry this class, so it notes the object's name rather than a fixed text; otherwise
// P1 and P2 could not be told apart in a trace.
class UINavPopUp : public UI::UIScreen<> {
 public:
  void EnterScreen() override { Note("enter " + gameObject()->name); }
  void UpdateScreen() override { Note("update " + gameObject()->name); }
  void Back() override {}
};
class UINavGarage : public UI::UIScreenOneParam<std::string> {
 public:
  void EnterScreen(std::string id) override { Note("enter Garage " + id); }
};
class UINavUnlock : public UI::UIScreenTwoParam<int, bool> {
 public:
  void EnterScreen(int i, bool b) override { Note("enter Unlock " + std::to_string(i) + (b ? " yes" : " no")); }
};
class UINavThree : public UI::UIScreenThreeParam<int, int, std::string> {
 public:
  void EnterScreen(int a, int b, std::string c) override { Note("enter Three " + std::to_string(a + b) + c); }
};
// Has no Back of its own, unlike the screens derived from UIScreen: the one inherited from
// UIScreenBack runs the back action that came with the switch.
class UINavStore : public UI::UIScreenBack<> {
 public:
  void EnterScreen() override { Note("enter Store"); }
};
// Takes an action as its ordinary parameter besides the back action every UIScreenBack variant
// gets. Running the parameter during entry shows that the two, though of the same type, are not
// swapped.
class UINavRetry : public UI::UIScreenBackOneParam<UI::BackAction> {
 public:
  void EnterScreen(UI::BackAction retry) override {
    Note("enter Retry");
    if (retry) retry();
  }
};
class UINavBackTwo : public UI::UIScreenBackTwoParam<int, int> {
 public:
  void EnterScreen(int a, int b) override { Note("enter BackTwo " + std::to_string(a * b)); }
};
class UINavBackThree : public UI::UIScreenBackThreeParam<int, int, int> {
 public:
  void EnterScreen(int a, int b, int c) override { Note("enter BackThree " + std::to_string(a + b + c)); }
};
// Hands over to the menu from inside its own entry.
class UINavHandOver : public UI::UIScreen<> {
 public:
  void EnterScreen() override {
    // Noted before the nested request, so the trace shows where the outer entry began. The nested
    // switch then starts while the outer SetScreen call is still running.
    Note("enter HandOver");
    (void)UISystem::Instance()->SetScreen<UINavMenu>();
  }
  void Back() override {}
};
class UINavFaulty : public UI::UIScreen<> {
 public:
  // Throws without noting anything, so a trace has no "enter Faulty" even though the switch to it
  // completes.
  void EnterScreen() override { throw std::runtime_error("no entry"); }
  void ExitScreen() override { throw std::runtime_error("no exit"); }
  void Back() override {}
};
// Neither placed nor loadable: one has no catalogue entry, the other a template without it.
class UINavLost : public UI::UIScreen<> {
 public:
  void Back() override {}
};
class UINavHollow : public UI::UIScreenBack<> {};
// The navigator only switches the enabled flag of its offCameras in these tests, so a bare
// component is enough.
class FakeCamera : public engine::Component {};

// Templates name their components by these strings, so this has to run before a template that uses
// them is instantiated. The second template argument is the direct base, which is why League names
// UINavTimeUp and not UIScreen<>.
void RegisterNavScreens() {
  using UI::RegisterScreen;
  RegisterScreen<UINavMenu, UI::UIScreen<>>("UINavMenu");
  RegisterScreen<UINavTimeUp, UI::UIScreen<>>("UINavTimeUp");
  RegisterScreen<UINavLeague, UINavTimeUp>("UINavLeague");
  RegisterScreen<UINavPopUp, UI::UIScreen<>>("UINavPopUp");
  RegisterScreen<UINavGarage, UI::UIScreenOneParam<std::string>>("UINavGarage");
  RegisterScreen<UINavUnlock, UI::UIScreenTwoParam<int, bool>>("UINavUnlock");
  RegisterScreen<UINavThree, UI::UIScreenThreeParam<int, int, std::string>>("UINavThree");
  RegisterScreen<UINavStore, UI::UIScreenBack<>>("UINavStore");
  RegisterScreen<UINavRetry, UI::UIScreenBackOneParam<UI::BackAction>>("UINavRetry");
  RegisterScreen<UINavBackTwo, UI::UIScreenBackTwoParam<int, int>>("UINavBackTwo");
  RegisterScreen<UINavBackThree, UI::UIScreenBackThreeParam<int, int, int>>("UINavBackThree");
  RegisterScreen<UINavHandOver, UI::UIScreen<>>("UINavHandOver");
  RegisterScreen<UINavFaulty, UI::UIScreen<>>("UINavFaulty");
  RegisterScreen<UINavLost, UI::UIScreen<>>("UINavLost");
  RegisterScreen<UINavHollow, UI::UIScreenBack<>>("UINavHollow");
}

// A screen object of one type; `extra` adds fields of the screen base.
std::string ScreenJson(const std::string& name, const std::string& type, const std::string& extra = "") {
  // The "In" clip fades alpha from 0 to 1 in 0.5 s and "Out" fades it back. Every screen owns
  // both, but a switch uses them only if `extra` names them in inAnimation or outAnimation.
  // `extra` is pasted between the braces of the fields object, so several fields need their own
  // commas, and an empty one leaves valid JSON.
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"},
    {"type": "UIAnimation", "fields": {"clips": [
      {"name": "In", "length": 0.5, "curves": [{"path": "CanvasGroup.alpha", "keys": [[0, 0], [0.5, 1]]}]},
      {"name": "Out", "length": 0.5, "curves": [{"path": "CanvasGroup.alpha", "keys": [[0, 1], [0.5, 0]]}]}]}},
    {"type": ")" +
         type + R"(", "fields": {)" + extra + R"(}}]})";
}

// Builds a navigator with twelve placed screens, one plain child and a catalogue for the screens
// that have to be loaded. Screens and the ScreenChange subscriber write to the same trace, so a
// test checks the order of calls and events together.
class NavigationTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gTrace = &trace_;
    // Four addresses can be loaded: three templates and the UI catalogue that maps class names to
    // them. The two lists in ui_catalog.json run in parallel: "UINavGarage" is the second key, so
    // it gets the second value, "screens/garage".
    content_.Write("catalog.json", R"({"entries": [
      {"address": "screens/timeup", "type": "Template", "file": "timeup.json"},
      {"address": "screens/garage", "type": "Template", "file": "garage.json"},
      {"address": "screens/hollow", "type": "Template", "file": "hollow.json"},
      {"address": "ui/catalog", "type": "UICatalog", "file": "ui_catalog.json"}]})");
    content_.Write("build.json", R"({"scenes": []})");
    content_.Write("timeup.json", R"({"objects": [)" + ScreenJson("TimeUp", "UINavTimeUp") + "]}");
    content_.Write("garage.json",
                   R"({"objects": [)" + ScreenJson("Garage", "UINavGarage", R"("inAnimation": "In")") + "]}");
    content_.Write("hollow.json", R"({"objects": [{"name": "Hollow", "components": [{"type": "RectTransform"}]}]})");
    // UINavMenu is listed too, with an address that is never used: it is placed in the scene.
    content_.Write("ui_catalog.json", R"({"type": "UICatalog", "fields": {
      "typesKeys": ["UINavTimeUp", "UINavGarage", "UINavHollow", "UINavMenu"],
      "stringValues": ["screens/timeup", "screens/garage", "screens/hollow", "screens/none"]}})");
    // The order matters from here on: the files are already written, the types are registered
    // next, and only then are the catalogue and the scene created from JSON that names those
    // types.
    StartEngine(content_.path());
    RegisterUiFrameworkTypes();
    RegisterNavScreens();
    // Kept in a member so that the catalogue stays alive for the whole test; the navigator finds
    // it through UICatalog::Instance().
    catalog_ = engine::Content::LoadNow<UI::UICatalog>("ui/catalog");
    ASSERT_TRUE(catalog_);
    ASSERT_EQ(UI::UICatalog::Instance(), catalog_.get());

    // Object names and class names differ on purpose. Traces use the object's name, while
    // GetCurrentScreenStr gives the class name without its leading "UI": the object "Menu" of
    // class UINavMenu is reported as "NavMenu". Only Menu has an exit clip, and the object "Dark"
    // carries UINavUnlock and is the one that turns the cameras off.
    std::string placed = ScreenJson("Menu", "UINavMenu", R"("inAnimation": "In", "outAnimation": "Out")") + "," +
                         ScreenJson("League", "UINavLeague") + "," +
                         ScreenJson("P1", "UINavPopUp", R"("isPopUp": true, "inAnimation": "In")") + "," +
                         ScreenJson("P2", "UINavPopUp", R"("isPopUp": true, "inAnimation": "In")") + "," +
                         ScreenJson("Dark", "UINavUnlock", R"("turnOffCameras": true)") + "," +
                         ScreenJson("Three", "UINavThree") + "," + ScreenJson("Store", "UINavStore") + "," +
                         ScreenJson("Retry", "UINavRetry") + "," + ScreenJson("BackTwo", "UINavBackTwo") + "," +
                         ScreenJson("BackThree", "UINavBackThree") + "," + ScreenJson("HandOver", "UINavHandOver") +
                         "," + ScreenJson("Faulty", "UINavFaulty") + R"(, {"name": "Decor"})";
    // The navigator's screensParent refers to its own object, so placed and loaded screens end up
    // as siblings under "Screens".
    auto roots = engine::Templates::Instantiate(engine::Json::parse(R"({"objects": [
      {"name": "Screens", "components": [{"type": "RectTransform"},
        {"type": "UISystem", "fields": {"screensParent": {"ref": "Screens"}}}], "children": [)" +
                                                                    placed + "]}]}"),
                                                "nav.json", nullptr);
    ASSERT_EQ(roots.size(), 1u);
    root_ = roots[0];
    nav_ = root_->GetComponent<UISystem>();
    ASSERT_EQ(UISystem::Instance(), nav_);
    camera_ = engine::GameObject::Create("Camera")->AddComponent<FakeCamera>();
    nav_->offCameras = {camera_};
    // Subscribed after the scene exists, so creation leaves nothing in the trace. The callback
    // captures the fixture and reads nav_, which is why TearDown cancels it before anything else.
    changes_ = UISystem::ScreenChange.Subscribe([this](UI::BaseUIScreen* prev, UI::BaseUIScreen* cur) {
      trace_.push_back("change " + Name(prev) + ">" + Name(cur));
      // Subscribers see the state the event describes.
      EXPECT_EQ(nav_->PreviousScreen(), prev);
      EXPECT_EQ(nav_->CurrentScreen(), cur);
    });
  }
  // Takes things down in reverse: the subscription first, then the catalogue while the engine
  // still runs. The trace pointer is cleared before the base class ends the engine, so screens
  // that go with it can no longer write to this fixture.
  void TearDown() override {
    changes_.Reset();
    catalog_.reset();
    gTrace = nullptr;
    EngineFixture::TearDown();
  }
  // No screen is written as "-", so the first switch of a test reads "change ->Menu": from nothing
  // to Menu.
  static std::string Name(UI::BaseUIScreen* s) { return s ? s->gameObject()->name : "-"; }
  // Looks a child up by object name and then takes its component. The child must exist, because
  // the result of Find is used without a check.
  template <class T>
  T* Placed(const std::string& name) {
    return root_->transform().Find(name)->gameObject()->GetComponent<T>();
  }
  bool Active(const std::string& name) { return root_->transform().Find(name)->gameObject()->activeSelf(); }
  // Returns the trace and leaves it empty, so each comparison covers only what happened since the
  // previous Take. A bare Take() throws away the entries of a set-up step.
  std::vector<std::string> Take() { return std::exchange(trace_, {}); }

  testing_support::TempDir content_;
  std::shared_ptr<UI::UICatalog> catalog_;
  engine::GameObject* root_ = nullptr;
  UISystem* nav_ = nullptr;
  FakeCamera* camera_ = nullptr;
  engine::Subscription changes_;
  std::vector<std::string> trace_;
};

using Trace = std::vector<std::string>;

// Nothing has been requested yet, so this is the state the creation of the navigator alone leaves:
// screens hidden, other children untouched, no current screen.
TEST_F(NavigationTest, PlacedScreensAreRegisteredAndHiddenAtCreation) {
  EXPECT_EQ(nav_->LoadedScreenCount(), 12u) << "every child with a screen, not the decor";
  EXPECT_FALSE(Active("Menu"));
  EXPECT_TRUE(Active("Decor"));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "");
  EXPECT_EQ(nav_->CurrentScreen(), nullptr);
}

TEST_F(NavigationTest, SwitchesByClassReuseTheCachedScreenAndIgnoreTheSameClass) {
  auto t = nav_->SetScreen<UINavMenu>();
  EXPECT_TRUE(t.IsCompleted()) << "a cached screen switches within the call";
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavMenu");
  EXPECT_TRUE(Placed<UINavMenu>("Menu")->CanvasGroup()->interactable);
  EXPECT_TRUE(nav_->SetScreen<UINavMenu>().IsCompleted());
  EXPECT_EQ(Take(), (Trace{"enter Menu", "change ->Menu"})) << "the same class again does nothing";

  (void)nav_->SetScreen<UINavLeague>();
  // Drops the entries of the switch to League, so that the next comparison can show an empty trace
  // for the request that follows.
  Take();
  (void)nav_->SetScreen<UINavTimeUp>();
  EXPECT_EQ(Take(), Trace{}) << "a base class of the current screen does nothing";
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavLeague");

  // League is current and inherits no UpdateScreen from UINavTimeUp either, so a frame has to pass
  // without an entry.
  Step(1);
  EXPECT_EQ(Take(), Trace{}) << "a screen with no UpdateScreen override gets the empty one";
  (void)nav_->SetScreen<UINavMenu>();
  Take();
  Step(2);
  EXPECT_EQ(Take(), (Trace{"update Menu", "update Menu"}));
  // The ignored request for UINavTimeUp did not touch the history either: League is still the
  // screen before Menu.
  EXPECT_EQ(nav_->GetPreviousScreenStr(), "NavLeague");
}

TEST_F(NavigationTest, ACachedDerivedScreenNeverServesItsBaseClass) {
  (void)nav_->SetScreen<UINavMenu>();
  // League is cached and is also a UINavTimeUp, so a lookup that accepted derived classes would
  // return it. Menu was made current first, because with League current the request would be
  // ignored as already fulfilled.
  auto* league = Placed<UINavLeague>("League");
  auto task = nav_->SetScreen<UINavTimeUp>();
  EXPECT_FALSE(task.IsCompleted()) << "UINavTimeUp is loaded from its address";
  EXPECT_TRUE(nav_->IsLoading());
  ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }, 10));
  EXPECT_FALSE(task.IsFaulted());
  UI::BaseUIScreen* loaded = nav_->CurrentScreen();
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, league);
  // Compares the dynamic type, since a League object would also pass as a UINavTimeUp pointer.
  EXPECT_EQ(typeid(*loaded), typeid(UINavTimeUp));
  EXPECT_EQ(loaded->transform().parent(), &root_->transform()) << "instantiated under screensParent";
  // The twelve placed screens plus the loaded one. The placed ones hold no content handle, so the
  // handle count is 1 and not 13.
  EXPECT_EQ(nav_->LoadedScreenCount(), 13u);
  EXPECT_EQ(nav_->LoadHandleCount(), 1u);

  (void)nav_->SetScreen<UINavMenu>();
  EXPECT_TRUE(nav_->SetScreen<UINavTimeUp>().IsCompleted()) << "cached now";
  EXPECT_EQ(nav_->CurrentScreen(), loaded);
  // A second load would have raised this to 2; the cached instance needs no new handle.
  EXPECT_EQ(nav_->LoadHandleCount(), 1u);
}

TEST_F(NavigationTest, ASwitchByClassDuringALoadIsDroppedAndLogged) {
  (void)nav_->SetScreen<UINavMenu>();
  // Garage is not placed, so this request stays pending for the next few statements. Its parameter
  // has to survive until the load ends, which "enter Garage bike-1" in the final trace proves.
  auto loading = nav_->SetScreen<UINavGarage>("bike-1");
  auto dropped = nav_->SetScreen<UINavLeague>();
  // A dropped request still returns a finished task, so a caller waiting for it is not held up by
  // the load of another screen.
  EXPECT_TRUE(dropped.IsCompleted());
  EXPECT_TRUE(log_.Contains("[UI SYSTEM] Switch to UINavLeague dropped: another screen is loading"));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavMenu") << "dropped, although League is cached";
  nav_->SetScreen(Placed<UINavStore>("Store"), nullptr);
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavStore") << "switches by instance are not affected";
  ASSERT_TRUE(StepUntil([&] { return loading.IsCompleted(); }, 10));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavGarage") << "the loaded screen replaces what is current then";
  EXPECT_FALSE(nav_->IsLoading());
  (void)nav_->SetScreen<UINavLeague>();
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavLeague");
  // The event for Garage names Store as the previous screen, not Menu, which was current when the
  // load began. The dropped League request has left no entry; the one at the end comes from the
  // request made after the load.
  EXPECT_EQ(Take(), (Trace{"enter Menu", "change ->Menu", "exit Menu", "enter Store", "change Menu>Store",
                           "enter Garage bike-1", "change Store>Garage", "enter League", "change Garage>League"}));
}

TEST_F(NavigationTest, LoadFailuresAndMissingEntries) {
  (void)nav_->SetScreen<UINavMenu>();
  // Makes loads of this address fail until it is switched off again below.
  engine::Content::SetTestFailure("screens/timeup", true);
  auto failed = nav_->SetScreen<UINavTimeUp>();
  ASSERT_TRUE(StepUntil([&] { return failed.IsCompleted(); }, 10));
  EXPECT_TRUE(failed.IsFaulted()) << "the task ends with the load's error";
  EXPECT_FALSE(nav_->IsLoading());
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavMenu");
  // The failed load adds no screen to the cache. If it did, the retry would have something broken
  // to find instead of loading again.
  EXPECT_EQ(nav_->LoadedScreenCount(), 12u);

  engine::Content::SetTestFailure("screens/timeup", false);
  auto retry = nav_->SetScreen<UINavTimeUp>();
  ASSERT_TRUE(StepUntil([&] { return retry.IsCompleted(); }, 10));
  EXPECT_FALSE(retry.IsFaulted());
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavTimeUp") << "the next request loads again";

  // Not in the catalogue.
  EXPECT_TRUE(nav_->SetScreen<UINavLost>().IsCompleted());
  EXPECT_TRUE(log_.Contains("UI Asset of type UINavLost not found in UICatalog."));
  // A template without the screen: reported, and its instance does not stay behind.
  auto hollow = nav_->SetScreen<UINavHollow>(nullptr);
  ASSERT_TRUE(StepUntil([&] { return hollow.IsCompleted(); }, 10));
  // One more frame after the task has ended, so that an instance queued for destruction is gone
  // before the world is searched for it.
  Step(1);
  EXPECT_TRUE(log_.Contains("[UI SYSTEM] The template at 'screens/hollow' carries no UINavHollow"));
  EXPECT_EQ(engine::World::Find("Hollow"), nullptr);
  // The one handle belongs to the TimeUp screen loaded above; the one for the hollow template has
  // been given back.
  EXPECT_EQ(nav_->LoadHandleCount(), 1u);
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavTimeUp");

  // No catalogue: cached screens still switch, loads fail with a message.
  catalog_->Destroy();
  // The fixture still owns the catalogue object at this point, but Destroy has already withdrawn
  // it as the instance.
  EXPECT_EQ(UI::UICatalog::Instance(), nullptr);
  (void)nav_->SetScreen<UINavLeague>();
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavLeague");
  // Garage has not been loaded in this test, so it cannot come from the cache and needs the
  // catalogue.
  EXPECT_TRUE(nav_->SetScreen<UINavGarage>("x").IsCompleted());
  EXPECT_TRUE(log_.Contains("UICatalog not found!"));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavLeague");
}

TEST_F(NavigationTest, PopUpsKeepTheirBackgroundsVisibleUntilAFullScreen) {
  auto* menu = Placed<UINavMenu>("Menu");
  auto* p1 = Placed<UINavPopUp>("P1");
  auto* p2 = Placed<UINavPopUp>("P2");
  nav_->SetScreen(menu);
  // Lets Menu's 0.5 s enter clip run out. The later checks on "In" would otherwise see this first
  // entry instead of the return from the pop-up.
  Step(40);
  Take();

  // P over A, then back to A.
  nav_->SetScreen(p1);
  EXPECT_TRUE(menu->gameObject()->activeSelf());
  EXPECT_FALSE(menu->CanvasGroup()->interactable);
  // Menu does have an exit clip configured, so its absence here is due to the pop-up and not to
  // missing data.
  EXPECT_FALSE(menu->Animation()->IsPlaying("Out")) << "no exit clip under a pop-up";
  EXPECT_EQ(nav_->PopUpBackgroundCount(), 1u);
  nav_->SetScreen(menu);
  EXPECT_FALSE(menu->Animation()->IsPlaying("In")) << "coming back from a pop-up replays no enter clip";
  EXPECT_TRUE(menu->CanvasGroup()->interactable);
  EXPECT_EQ(nav_->PopUpBackgroundCount(), 0u);
  // Menu's own exit and enter calls still run under a pop-up; only its clips and its hiding are
  // left out.
  EXPECT_EQ(Take(), (Trace{"exit Menu", "enter P1", "change Menu>P1", "enter Menu", "change P1>Menu"}));

  // P1 over A, P2 over P1, back to P1, then a full screen.
  nav_->SetScreen(p1);
  nav_->SetScreen(p2);
  EXPECT_TRUE(menu->gameObject()->activeSelf() && p1->gameObject()->activeSelf());
  EXPECT_FALSE(p1->CanvasGroup()->interactable);
  // P2 names "In" as its enter clip, yet coming from a pop-up suppresses it, whatever the new
  // screen is.
  EXPECT_FALSE(p2->Animation()->IsPlaying("In")) << "P2 comes over a pop-up";
  nav_->SetScreen(p1);
  EXPECT_TRUE(p2->gameObject()->activeSelf()) << "P2 stays as a further background";
  // The backgrounds grow with each switch to a pop-up: Menu, then P1 when P2 opens, then P2 when
  // P1 returns. P1 is current again but still counted, which makes 3.
  EXPECT_EQ(nav_->PopUpBackgroundCount(), 3u);
  Step(1);
  // Only the last entry is compared, because the three switches above have left theirs in the same
  // trace.
  EXPECT_EQ(Take().back(), "update P1") << "screens under a pop-up get no frame call";
  (void)nav_->SetScreen<UINavLeague>();
  EXPECT_FALSE(menu->gameObject()->activeSelf());
  EXPECT_FALSE(p1->gameObject()->activeSelf());
  EXPECT_FALSE(p2->gameObject()->activeSelf());
  EXPECT_EQ(nav_->PopUpBackgroundCount(), 0u);
}

TEST_F(NavigationTest, FullScreensSwitchTheCamerasAndPopUpsLeaveThem) {
  // Dark has turnOffCameras set, so entering it disables the camera in offCameras. Menu, a full
  // screen without that field, enables it again below.
  nav_->SetScreen(Placed<UINavUnlock>("Dark"), 3, true);
  EXPECT_FALSE(camera_->enabled());
  nav_->SetScreen(Placed<UINavPopUp>("P1"));
  EXPECT_FALSE(camera_->enabled()) << "pop-ups never change the cameras";
  (void)nav_->SetScreen<UINavMenu>();
  EXPECT_TRUE(camera_->enabled());
  EXPECT_EQ(Take().front(), "enter Unlock 3 yes");
}

TEST_F(NavigationTest, EveryEntryShapeGetsItsParametersAndBackAction) {
  int backs = 0;
  // One counter serves several screens, so the total shows how many of them really ran the action
  // they were given.
  auto back = [&backs] { ++backs; };
  (void)nav_->SetScreen<UINavUnlock>(7, false);
  nav_->SetScreen(Placed<UINavThree>("Three"), 1, 2, std::string("!"));
  (void)nav_->SetScreen<UINavStore>(back);
  // The first action is the screen's own parameter and runs during entry; the second is stored for
  // Back and does not run here.
  nav_->SetScreen(Placed<UINavRetry>("Retry"), UI::BackAction([] { Note("retry"); }), back);
  nav_->SetScreen(Placed<UINavBackTwo>("BackTwo"), 3, 4, back);
  nav_->SetScreen(Placed<UINavBackThree>("BackThree"), 1, 2, 3, nullptr);
  // The notes combine the parameters, so a lost or swapped value shows: 1 + 2 and "!" give "3!", 3
  // x 4 gives 12, and 1 + 2 + 3 gives 6.
  EXPECT_EQ(Take(), (Trace{"enter Unlock 7 no", "change ->Dark", "enter Three 3!", "change Dark>Three", "enter Store",
                           "change Three>Store", "enter Retry", "retry", "change Store>Retry", "enter BackTwo 12",
                           "change Retry>BackTwo", "enter BackThree 6", "change BackTwo>BackThree"}));
  // None of the first two is the current screen any more, yet each still runs the action from its
  // last entry. Store and Retry count one each; BackThree was given nullptr and adds nothing, so
  // the total is 2.
  Placed<UINavStore>("Store")->Back();
  Placed<UINavRetry>("Retry")->Back();
  Placed<UINavBackThree>("BackThree")->Back();
  EXPECT_EQ(backs, 2) << "an empty back action does nothing";
  // Store kept its action from the first entry. Entering with an empty one must overwrite it, or
  // Back would raise the count to 3.
  nav_->SetScreen(Placed<UINavStore>("Store"), nullptr);
  Placed<UINavStore>("Store")->Back();
  EXPECT_EQ(backs, 2) << "an empty back action replaces the earlier one";
}

TEST_F(NavigationTest, EmptyScreensAndTheSameInstance) {
  auto* p1 = Placed<UINavPopUp>("P1");
  (void)nav_->SetScreen<UINavMenu>();
  nav_->SetScreen(p1);
  Take();
  nav_->SetScreen(p1);
  EXPECT_EQ(Take(), Trace{}) << "the same instance does nothing";
  // The cast selects the overload for screens without parameters; a bare nullptr carries no screen
  // type to choose by.
  nav_->SetScreen(static_cast<UI::UIScreen<>*>(nullptr));
  EXPECT_EQ(Take(), (Trace{"change P1>-"}));
  EXPECT_EQ(nav_->CurrentScreen(), nullptr);
  // P1 has no exit clip, so it is hidden at once. Menu remains as its background, hence the count
  // of 1 below.
  EXPECT_FALSE(p1->gameObject()->activeSelf()) << "left as before a full screen";
  EXPECT_EQ(nav_->PopUpBackgroundCount(), 1u) << "the backgrounds are left as they are";
  nav_->SetScreen(static_cast<UI::UIScreen<>*>(nullptr));
  EXPECT_EQ(Take(), Trace{});
}

TEST_F(NavigationTest, ASwitchInsideAnEntryRaisesEachEventOnceInOrder) {
  (void)nav_->SetScreen<UINavLeague>();
  Take();
  nav_->SetScreen(Placed<UINavHandOver>("HandOver"));
  // The event for HandOver comes before Menu is entered, although HandOver's entry had not
  // returned when it asked for Menu. Subscribers thus see the switches in sequence, and the
  // callback's checks on the current screen hold for both.
  EXPECT_EQ(Take(), (Trace{"enter HandOver", "change League>HandOver", "enter Menu", "change HandOver>Menu"}));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavMenu");
  EXPECT_EQ(nav_->GetPreviousScreenStr(), "NavHandOver");
  EXPECT_FALSE(Active("HandOver"));
}

TEST_F(NavigationTest, ErrorsInExitAndEntryAreLoggedAndTheSwitchGoesOn) {
  nav_->SetScreen(Placed<UINavFaulty>("Faulty"));
  EXPECT_TRUE(log_.Contains("[UI SYSTEM] Error entering screen: UINavFaulty - no entry"));
  EXPECT_EQ(nav_->GetCurrentScreenStr(), "NavFaulty");
  (void)nav_->SetScreen<UINavMenu>();
  EXPECT_TRUE(log_.Contains("[UI SYSTEM] Error exiting screen: UINavFaulty - no exit"));
  // The event follows a failed entry and a failed exit alike, so subscribers never miss a switch
  // because a screen threw.
  EXPECT_EQ(Take(), (Trace{"change ->Faulty", "enter Menu", "change Faulty>Menu"}));
}

// The navigator only lets go of its handles when it goes: the screens it loaded, like the ones
// placed under it, end with their scene (here: the container they were loaded into).
TEST_F(NavigationTest, DestroyingTheNavigatorLeavesTheLoadedScreensToTheirScene) {
  // Stands apart from root_, so destroying the navigator's object does not take the loaded screen
  // along as a child.
  auto* container = engine::GameObject::Create("Container");
  nav_->screensParent = container->AddComponent<engine::RectTransform>();
  auto task = nav_->SetScreen<UINavTimeUp>();
  ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }, 10));
  ASSERT_FALSE(task.IsFaulted());
  // A Ref turns false once its object is destroyed, which lets the test ask about the screen after
  // the navigator has gone.
  engine::Ref<UI::BaseUIScreen> loaded(nav_->CurrentScreen());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->transform().parent(), &container->transform());
  ASSERT_EQ(nav_->LoadHandleCount(), 1u);

  // From here on root_ and nav_ point to a destroyed object, so the rest of the test uses only the
  // static instance, the Ref and the container.
  engine::World::Destroy(root_);
  Step(2);
  EXPECT_EQ(UISystem::Instance(), nullptr);
  ASSERT_TRUE(loaded) << "the navigator destroyed a screen it loaded";
  EXPECT_EQ(loaded->transform().parent(), &container->transform());
  EXPECT_FALSE(log_.Mentions("Release of an invalid content handle"));

  engine::World::Destroy(container);
  Step();
  EXPECT_FALSE(loaded) << "the screen outlived its scene";
}

TEST_F(NavigationTest, ASecondNavigatorDestroysItselfAndTheFirstStays) {
  // Carries a screen of its own, so the unchanged count of 12 at the end shows that its children
  // do not get into the first navigator's cache.
  auto roots = engine::Templates::Instantiate(engine::Json::parse(R"({"objects": [{"name": "Second",
    "components": [{"type": "UISystem"}], "children": [)" + ScreenJson("Other", "UINavMenu") +
                                                                  "]}]}"),
                                              "second.json", nullptr);
  Step(1);
  EXPECT_EQ(engine::World::Find("Second"), nullptr);
  EXPECT_EQ(UISystem::Instance(), nav_);
  EXPECT_EQ(nav_->LoadedScreenCount(), 12u);
}

}  // namespace
