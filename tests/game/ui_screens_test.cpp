// Screen transitions: entering and leaving a screen with and without its enter and exit clips,
// under and over pop-ups, leaving mid-clip and coming back while leaving, missing clips; driven
// frame by frame on a fixed step with clips that fade the screen's canvas group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "game/ui/register_ui_framework_types.h"
#include "game/ui/ui_screen.h"
#include "tests/support/engine_fixture.h"

namespace {

// Adds no behaviour, so whatever the tests observe comes from the screen base class.
class UIScrPanel : public UI::UIScreen<> {
 public:
  void Back() override {}
};
class UIScrBackPanel : public UI::UIScreenBack<> {};

class ScreenTransitionTest : public testing_support::EngineFixture {
 protected:
  // The content lists are empty because nothing is loaded by address; the screens come from JSON
  // text in Make. The types are registered first so that this text can name them.
  void SetUp() override {
    EngineFixture::SetUp();
    content.Write("catalog.json", R"({"entries": []})");
    content.Write("build.json", R"({"scenes": []})");
    StartEngine(content.path());
    RegisterUiFrameworkTypes();
    UI::RegisterScreen<UIScrPanel, UI::UIScreen<>>("UIScrPanel");
    UI::RegisterScreen<UIScrBackPanel, UI::UIScreenBack<>>("UIScrBackPanel");
  }
  // A container with a sibling and a screen fading in and out over 0.5 s (smooth keys: alpha
  // follows 3x^2 - 2x^3 of the clip's progress x).
  UIScrPanel* Make(const std::string& in, const std::string& out) {
    // The screen is the first of two children, at index 0, so a check for index 1 after an entry
    // shows that it was moved to the end. `in` and `out` are pasted in as clip names: an empty
    // text means no clip, and a name that is not in the list stands for a missing one.
    auto roots = engine::Templates::Instantiate(engine::Json::parse(R"({"objects": [{"name": "Container", "children": [
      {"name": "Screen", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"},
        {"type": "UIAnimation", "fields": {"clips": [
          {"name": "In", "length": 0.5, "curves": [{"path": "CanvasGroup.alpha", "keys": [[0, 0], [0.5, 1]]}]},
          {"name": "Out", "length": 0.5, "curves": [{"path": "CanvasGroup.alpha", "keys": [[0, 1], [0.5, 0]]}]}]}},
        {"type": "UIScrPanel", "fields": {"inAnimation": ")" + in + R"(", "outAnimation": ")" + out + R"("}}]},
      {"name": "Sibling"}]}]})"),
                                                "screen.json", nullptr);
    auto* screen = roots[0]->transform().Find("Screen")->gameObject()->GetComponent<UIScrPanel>();
    // Starts hidden, so a script's first entry has to activate the object itself.
    screen->gameObject()->SetActive(false);
    return screen;
  }
  testing_support::TempDir content;
};

// One step of a script: enter(from pop-up?), exit(to pop-up?) or frames of 0.1 s.
struct Op {
  enum Kind { Enter, Exit, Frames } kind;
  // For Enter and Exit this is the pop-up flag as 0 or 1; for Frames it is the number of frames.
  int arg;
};
Op Enter(bool fromPopUp) { return {Op::Enter, fromPopUp}; }
Op Exit(bool toPopUp) { return {Op::Exit, toPopUp}; }
Op Frames(int n) { return {Op::Frames, n}; }

TEST_F(ScreenTransitionTest, TransitionTable) {
  // The fields after the script describe the state after its last step, not after each one.
  struct Case {
    const char* name;
    const char* in;
    const char* out;
    std::vector<Op> script;
    bool active, interactable;
    const char* playing;  // clip playing at the end ("" for none)
    // Compared only while the object is active, so the value in a hidden row has no effect. With
    // 0.1 s frames on a 0.5 s clip, two frames give x = 0.4 and alpha 0.48 - 0.128 = 0.352, or
    // 0.648 when fading out; one frame gives x = 0.2 and 0.104.
    float alpha;
    // A watcher waits for its clip to end: the enter watcher then stops the player, the exit
    // watcher hides the screen. Both must be off once a transition is finished or was cut short.
    bool enterWatcher, exitWatcher;
  };
  // Seven frames make 0.7 s and so run past the end of a clip. Rows that end on Enter(false)
  // expect alpha 1 with "In" playing, because the clip writes its first value only when a frame
  // runs. Leaving for a pop-up mid-clip sets alpha to 1 and ends the watcher at once, while the
  // player still reports "In".
  const Case cases[] = {
      {"enter with an enter clip", "In", "Out", {Enter(false)}, true, true, "In", 1.f, true, false},
      {"the enter clip runs to its end", "In", "Out", {Enter(false), Frames(2)}, true, true, "In", 0.352f, true, false},
      {"then the watcher stops the player", "In", "Out", {Enter(false), Frames(7)}, true, true, "", 1.f, false, false},
      {"enter without an enter clip", "", "Out", {Enter(false)}, true, true, "", 1.f, false, false},
      {"enter from a pop-up", "In", "Out", {Enter(true), Frames(1)}, true, true, "", 1.f, false, false},
      {"leave for a pop-up", "In", "Out", {Enter(false), Frames(7), Exit(true), Frames(7)}, true, false, "", 1.f, false, false},
      {"leave with an exit clip", "In", "Out", {Enter(false), Frames(7), Exit(false), Frames(2)}, true, false, "Out", 0.648f, false, true},
      {"hidden when the exit clip ends", "In", "Out", {Enter(false), Frames(7), Exit(false), Frames(7)}, false, false, "", 0.f, false, false},
      {"leave without an exit clip", "In", "", {Enter(false), Frames(7), Exit(false)}, false, false, "", 1.f, false, false},
      {"leave mid enter clip for a pop-up", "In", "Out", {Enter(false), Frames(2), Exit(true)}, true, false, "In", 1.f, false, false},
      {"come back while leaving, from a pop-up", "In", "Out", {Enter(false), Frames(7), Exit(false), Frames(2), Enter(true), Frames(7)},
       true, true, "", 1.f, false, false},
      {"come back after hiding, from a pop-up", "In", "Out", {Enter(false), Frames(7), Exit(false), Frames(7), Enter(true)},
       true, true, "", 1.f, false, false},
      {"come back while leaving, with the enter clip", "In", "Out", {Enter(false), Frames(7), Exit(false), Frames(2), Enter(false), Frames(1)},
       true, true, "In", 0.104f, true, false},
      {"missing enter clip", "Nope", "Out", {Enter(false), Frames(1)}, true, true, "", 1.f, false, false},
      {"missing exit clip", "In", "Nope", {Enter(false), Frames(7), Exit(false)}, false, false, "", 1.f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh screen, since clips, watchers and alpha left over from one script
    // would change the start of the next.
    UIScrPanel* s = Make(c.in, c.out);
    for (const Op& op : c.script) {
      if (op.kind == Op::Enter) s->BaseEnterScreen(op.arg != 0);
      else if (op.kind == Op::Exit) s->BaseExitScreen(op.arg != 0);
      else Step(op.arg, 0.1f);
      // Checked after every entry, not just at the end, because a later exit in the same script
      // switches interaction off again.
      if (op.kind == Op::Enter) {
        EXPECT_EQ(s->transform().GetSiblingIndex(), 1) << "drawn over its siblings";
        EXPECT_TRUE(s->CanvasGroup()->interactable);
      }
    }
    EXPECT_EQ(s->gameObject()->activeSelf(), c.active);
    EXPECT_EQ(s->CanvasGroup()->interactable, c.interactable);
    EXPECT_EQ(s->Animation()->player().CurrentClip(), c.playing);
    if (c.active) { EXPECT_NEAR(s->CanvasGroup()->alpha, c.alpha, 1e-4f); }
    EXPECT_EQ(s->EnterWatcherRunning(), c.enterWatcher);
    EXPECT_EQ(s->ExitWatcherRunning(), c.exitWatcher);
    // Destroys the container and with it the sibling; the frame after it lets the destruction take
    // place before the next case builds its own.
    engine::World::Destroy(s->transform().parent()->gameObject());
    Step(1);
  }
}

TEST_F(ScreenTransitionTest, CreationHookAddsWhatIsMissingAndSwitchesInteractionOff) {
  auto* go = engine::GameObject::Create("Bare");
  // The object is inactive while the component is added, and the parts are inspected only after it
  // has been switched on, when the creation hook must have run.
  go->SetActive(false);
  auto* s = go->AddComponent<UIScrPanel>();
  go->SetActive(true);
  ASSERT_NE(s->CanvasGroup(), nullptr);
  ASSERT_NE(s->Animation(), nullptr);
  EXPECT_FALSE(s->CanvasGroup()->interactable);
  EXPECT_FALSE(s->Animation()->playAutomatically);
  EXPECT_TRUE(log.Contains("has no CanvasGroup"));
}

TEST_F(ScreenTransitionTest, BackRunsTheBackActionWhenThereIsOne) {
  auto* s = engine::GameObject::Create("Back")->AddComponent<UIScrBackPanel>();
  s->Back();  // none: nothing happens
  int n = 0;
  // The counter reaches 1 in the next call. BaseExitScreenBack then lets go of the action, so the
  // last Back finds none, just like the first one before any entry.
  s->BaseEnterScreenBack([&n] { ++n; });
  s->Back();
  s->BaseExitScreenBack();
  s->Back();
  EXPECT_EQ(n, 1);
}

}  // namespace
