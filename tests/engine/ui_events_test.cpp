// The UI event system driven by scripted mouse and touch input: ray casts, press, release and
// click, enter and exit, drags, selection and navigation, controls, and handlers by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/template_loader.h"
#include "engine/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;

// Recorders are created by AddComponent without arguments, so they find the log through this
// global. It points to the fixture's log_ while a test runs and is null otherwise, when events go
// unrecorded.
std::vector<std::string>* g_log = nullptr;

// Logs every pointer event that reaches its object.
struct Recorder : Component,
                  IPointerEnterHandler,
                  IPointerExitHandler,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler {
  // Entries read like "down Left", so one log shows the order of events across objects.
  void Say(const char* what) {
    if (g_log) g_log->push_back(std::string(what) + " " + name());
  }
  void OnPointerEnter(PointerEventData&) override { Say("enter"); }
  void OnPointerExit(PointerEventData&) override { Say("exit"); }
  void OnPointerDown(PointerEventData&) override { Say("down"); }
  void OnPointerUp(PointerEventData&) override { Say("up"); }
  void OnPointerClick(PointerEventData&) override { Say("click"); }
};

// A screen with handlers bound by name.
struct FakeScreen : Component {
  int plays = 0;
  // No test sends -1, so it means that the handler has not run.
  int level = -1;
  int countdown = 0;
  std::vector<int> pointerIds;
  // Virtual so that a handler registered on this class can be shown to reach an override.
  virtual void Button_Play() { ++plays; }
  void Button_SetLevel(int l) { level = l; }
  void ThrottlePress(const PointerEventData& e) { pointerIds.push_back(e.pointerId); }
  void AnimationEvent_SetTextThree() { ++countdown; }
};
struct DerivedScreen : FakeScreen {
  // Adds 100 where the base adds 1, so the total tells which version ran.
  void Button_Play() override { plays += 100; }
};

// Builds a fresh scene for a test: one canvas without a graphic of its own and one event system.
// World, pointer state and screen size are global, so they are reset before anything is created.
class UiEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Clear();
    // The pixel coordinates in the tests assume this size, and it is set before the canvas exists.
    Canvas::SetScreenSize(1920, 1080);
    UiInput::Reset();
    g_log = &log_;
    RegisterUiTypes();
    Reflect::Component<FakeScreen>("FakeScreen");
    // Handlers are registered by name against the base class; DerivedScreen gets no registration
    // of its own.
    UiHandlers::Register("Button_Play", &FakeScreen::Button_Play);
    UiHandlers::Register("Button_SetLevel", &FakeScreen::Button_SetLevel);
    UiHandlers::Register("ThrottlePress", &FakeScreen::ThrottlePress);
    UiHandlers::Register("AnimationEvent_SetTextThree", &FakeScreen::AnimationEvent_SetTextThree);
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<RectTransform>();
    canvas_->AddComponent<Canvas>();
    es_ = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  void TearDown() override {
    // The world goes first, while g_log still points to a live log. The pointer is then cleared
    // before the fixture and its log_ are destroyed.
    World::Clear();
    UiInput::Reset();
    g_log = nullptr;
  }
  // An element with an image at a screen rectangle (pixels, y down, on 1920x1080).
  GameObject* Element(const std::string& name, UiRect r, GameObject* parent = nullptr) {
    GameObject* p = parent ? parent : canvas_;
    GameObject* go = GameObject::Create(name, &p->transform());
    auto* rt = go->AddComponent<RectTransform>();
    // Positions are given on the screen but stored relative to the parent, so the parent's
    // rectangle must be final before a child is added.
    const UiRect pr = p->GetComponent<RectTransform>()->ScreenRect();
    // Anchors and pivot sit at the parent's top left corner. With both anchors on one point,
    // sizeDelta is the full size.
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->sizeDelta = {r.width(), r.height()};
    // The y axis flips here: the rectangle counts down from the top, anchored positions count up.
    // Item at (150, 150) in Panel at (100, 100) gets (50, -50).
    rt->anchoredPosition = {r.xMin - pr.xMin, -(r.yMin - pr.yMin)};
    go->AddComponent<UiImage>();
    return go;
  }
  Button* MakeButton(const std::string& name, UiRect r, int* clicks, GameObject* parent = nullptr) {
    auto* b = Element(name, r, parent)->AddComponent<Button>();
    // Without a fade, a state change shows in the tint at once and tests need not advance time.
    b->colors.fadeDuration = 0.f;
    // The pointer is copied into the listener, so the counter must outlive the button. Null leaves
    // the button without a listener.
    if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  // Moves first so that the pointer hovers the target before the press, as a real mouse would.
  static void Click(glm::vec2 at) {
    UiInput::MouseMove(at);
    UiInput::MouseDown(PointerButton::Left, at);
    UiInput::MouseUp(PointerButton::Left, at);
  }

  std::vector<std::string> log_;
  GameObject* canvas_ = nullptr;
  EventSystem* es_ = nullptr;
};

TEST_F(UiEventsTest, AClickNeedsPressAndReleaseOnTheSameInteractableButton) {
  struct Case {
    const char* name;
    glm::vec2 down, up;
    bool interactable, groupInteractable;
    PointerButton button;
    int clicks;
  };
  // The button covers x 100 to 300 and y 100 to 200, so (500, 500) is clear of it. After the first
  // row, the others break one condition apiece.
  const std::vector<Case> cases = {
      {"inside", {150, 150}, {160, 160}, true, true, PointerButton::Left, 1},
      {"released_outside", {150, 150}, {500, 500}, true, true, PointerButton::Left, 0},
      {"pressed_outside", {500, 500}, {150, 150}, true, true, PointerButton::Left, 0},
      {"not_interactable", {150, 150}, {150, 150}, false, true, PointerButton::Left, 0},
      {"group_not_interactable", {150, 150}, {150, 150}, true, false, PointerButton::Left, 0},
      {"right_button", {150, 150}, {150, 150}, true, true, PointerButton::Right, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int clicks = 0;
    Button* b = MakeButton(c.name, {100, 100, 300, 200}, &clicks);
    b->interactable = c.interactable;
    // The group sits on the button's own object, so the button needs both its own flag and the
    // group's.
    auto* g = b->gameObject()->AddComponent<CanvasGroup>();
    g->interactable = c.groupInteractable;
    UiInput::MouseDown(c.button, c.down);
    UiInput::MouseUp(c.button, c.up);
    EXPECT_EQ(clicks, c.clicks);
    // The next case puts its button on the same rectangle, and this one's listener points to a
    // counter about to leave scope.
    World::DestroyImmediate(b->gameObject());
  }
}

TEST_F(UiEventsTest, TheTopmostGraphicTakesThePointerAndGroupsCanLetItThrough) {
  int under = 0, over = 0;
  MakeButton("Under", {100, 100, 300, 300}, &under);
  // Created later, so it is drawn above Under. They overlap from 200 to 300, which puts (250, 250)
  // on both and (150, 150) on Under alone.
  Button* top = MakeButton("Over", {200, 200, 400, 400}, &over);
  Click({250, 250});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  Click({150, 150});
  EXPECT_EQ(under, 1);

  top->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Click({250, 250});
  EXPECT_EQ(under, 2) << "a group that does not block ray casts lets the pointer through";
  top->gameObject()->GetComponent<CanvasGroup>()->blocksRaycasts = true;
  // Switches off the graphic alone while the group blocks again, so this flag by itself has to let
  // the pointer through.
  top->GetComponent<UiImage>()->raycastTarget = false;
  Click({250, 250});
  EXPECT_EQ(under, 3);
  top->GetComponent<UiImage>()->raycastTarget = true;
  top->transform().SetAsFirstSibling();
  Click({250, 250});
  EXPECT_EQ(under, 4) << "sibling order is draw order";

  // A child's graphic hands its press to the button above it.
  Element("Label", {210, 210, 260, 260}, top->gameObject());
  // Brings the button back above Under; the label moves with it as its child.
  top->transform().SetAsLastSibling();
  Click({220, 220});
  EXPECT_EQ(over, 2);

  // A mask hides what lies outside it from ray casts.
  top->gameObject()->AddComponent<RectMask2D>();
  // A child placed outside its parent's rectangle, which ends at 400. The mask on the parent hides
  // it there.
  GameObject* outside = Element("Outside", {500, 500, 600, 600}, top->gameObject());
  EXPECT_EQ(UiRaycast::Raycast({550, 550}), nullptr);
  outside->transform().SetParent(&canvas_->transform());
  // The centre is taken from the current rectangle, so the check holds whether or not changing the
  // parent moved the object.
  EXPECT_EQ(UiRaycast::Raycast(outside->GetComponent<RectTransform>()->ScreenRect().center()), outside);
}

TEST_F(UiEventsTest, MouseMovesRaiseEnterAndExitAlongTheHierarchy) {
  GameObject* panel = Element("Panel", {100, 100, 500, 500});
  panel->AddComponent<Recorder>();
  GameObject* item = Element("Item", {150, 150, 250, 250}, panel);
  item->AddComponent<Recorder>();
  GameObject* other = Element("Other", {800, 100, 900, 200});
  other->AddComponent<Recorder>();

  // This point is off both objects and logs nothing. Going from Panel into Item then enters Item
  // without leaving Panel, since Panel is its ancestor, and going back exits Item without entering
  // Panel again.
  UiInput::MouseMove({50, 50});
  UiInput::MouseMove({400, 400});
  UiInput::MouseMove({200, 200});
  UiInput::MouseMove({400, 400});
  // Panel and Other share no recorder above them, so Panel is left before Other is entered.
  UiInput::MouseMove({850, 150});
  EXPECT_EQ(log_, (std::vector<std::string>{"enter Panel", "enter Item", "exit Item", "exit Panel", "enter Other"}));
  EXPECT_TRUE(UiInput::IsPointerOverUI());
  // The canvas has no graphic, so bare canvas does not count as UI under the pointer.
  UiInput::MouseMove({1500, 900});
  EXPECT_FALSE(UiInput::IsPointerOverUI());
  EXPECT_EQ(log_.back(), "exit Other");
}

TEST_F(UiEventsTest, PressReleaseAndClickGoWhereTheRulesSay) {
  GameObject* a = Element("A", {100, 100, 300, 300});
  a->AddComponent<Recorder>();
  GameObject* b = Element("B", {400, 100, 600, 300});
  b->AddComponent<Recorder>();
  UiInput::MouseDown(PointerButton::Left, {150, 150});
  // Press and hover go by different rules: the release returns to A, which took the press, while
  // hover follows the position and enters B.
  UiInput::MouseUp(PointerButton::Left, {450, 150});
  // The release goes to the pressed object; no click on either.
  EXPECT_EQ(log_, (std::vector<std::string>{"down A", "up A", "enter B"}))
      << "the mouse, released over B, now hovers it";
}

TEST_F(UiEventsTest, TouchesAreIndependentPointersWithPhases) {
  int left = 0, right = 0;
  Button* l = MakeButton("Left", {0, 800, 300, 1080}, &left);
  MakeButton("Right", {1620, 800, 1920, 1080}, &right);
  // Shares the object with the Button, so both components get the same pointer events.
  l->gameObject()->AddComponent<Recorder>();

  UiInput::Touch(0, TouchPhase::Began, {100, 900});
  // The second finger lands while the first is still down, and must leave the first one's press
  // alone.
  UiInput::Touch(1, TouchPhase::Began, {1700, 900});
  EXPECT_EQ(UiInput::TouchCount(), 2);
  EXPECT_EQ(UiInput::GetTouch(0).fingerId, 0);
  EXPECT_EQ(UiInput::GetTouch(1).phase, TouchPhase::Began);
  EXPECT_TRUE(UiInput::IsPointerOverUI(0));
  EXPECT_TRUE(l->IsPressed());
  // Closes the frame, after which a finger that has not moved turns from Began to Stationary.
  UiInput::EndFrame();
  EXPECT_EQ(UiInput::GetTouch(0).phase, TouchPhase::Stationary);
  UiInput::Touch(1, TouchPhase::Moved, {1705, 905});
  EXPECT_EQ(UiInput::GetTouch(1).phase, TouchPhase::Moved);
  // The difference from (1700, 900), where this finger began.
  EXPECT_EQ(UiInput::GetTouch(1).deltaPosition, glm::vec2(5, 5));
  // A move of 5 pixels that stays on the button still ends in a click.
  UiInput::Touch(1, TouchPhase::Ended, {1705, 905});
  // A cancelled touch still gets its up and exit, so the button does not stay pressed; the click
  // is what it loses.
  UiInput::Touch(0, TouchPhase::Canceled, {100, 900});
  EXPECT_EQ(right, 1);
  EXPECT_EQ(left, 0) << "a cancelled touch does not click";
  // Ended touches leave the list at once, without waiting for EndFrame.
  EXPECT_EQ(UiInput::TouchCount(), 0);
  EXPECT_FALSE(UiInput::IsPointerOverUI(0)) << "a lifted finger is over nothing";
  // A touch enters on press and exits on release.
  EXPECT_EQ(log_, (std::vector<std::string>{"enter Left", "down Left", "up Left", "exit Left"}));
  EXPECT_FALSE(l->IsPressed());

  // Bad ids are refused with a log line.
  testing_support::LogCapture capture;
  UiInput::Touch(-7, TouchPhase::Began, {0, 0});
  UiInput::PointerDown(-9, {0, 0});
  EXPECT_EQ(UiInput::TouchCount(), 0);
  EXPECT_TRUE(capture.Contains("-7"));
}

TEST_F(UiEventsTest, DraggingASliderSetsItsValueAndADragInAScrollViewCancelsTheClick) {
  GameObject* sliderGo = Element("Slider", {100, 100, 500, 140});
  auto* slider = sliderGo->AddComponent<Slider>();
  slider->maxValue = 10.f;
  slider->wholeNumbers = true;
  GameObject* fill = Element("Fill", {100, 100, 500, 140}, sliderGo);
  auto* fillRt = fill->GetComponent<RectTransform>();
  // Stretched over the whole slider with no offset, the fill covers the slider's own rectangle.
  // The slider then resizes it through anchorMax.x, which is the value as a fraction of the range.
  fillRt->anchorMin = {0, 0};
  fillRt->anchorMax = {1, 1};
  fillRt->sizeDelta = {0, 0};
  fillRt->anchoredPosition = {0, 0};
  // Keeps the fill out of ray casts, so the press lands on the slider's own graphic.
  fill->GetComponent<UiImage>()->raycastTarget = false;
  slider->fillRect = fillRt;
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });

  // The press alone sets the value: (200 - 100) / 400 of 10 is 2.5, which rounds to 3.
  UiInput::Touch(3, TouchPhase::Began, {200, 120});
  EXPECT_FLOAT_EQ(slider->value, 3.f) << "a quarter of the way along, rounded";
  UiInput::Touch(3, TouchPhase::Moved, {400, 120});
  // x = 400 gave 7.5, rounded to 8. This point lies beyond the right edge, so the value stops at
  // the maximum of 10, and the release there reports no further change.
  UiInput::Touch(3, TouchPhase::Moved, {900, 120});
  UiInput::Touch(3, TouchPhase::Ended, {900, 120});
  EXPECT_FLOAT_EQ(slider->value, 10.f);
  EXPECT_EQ(values, (std::vector<float>{3.f, 8.f, 10.f}));
  EXPECT_FLOAT_EQ(fillRt->anchorMax.x, 1.f);
  EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->ScreenRect().xMax, 500.f);

  // A scroll view with a button on its content.
  GameObject* view = Element("View", {1000, 100, 1400, 500});
  view->AddComponent<RectMask2D>();
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->horizontal = false;
  // The content is 1000 high in a view of 400, which leaves 600 pixels to scroll.
  GameObject* content = Element("Content", {1000, 100, 1400, 1100}, view);
  scroll->content = content->GetComponent<RectTransform>();
  int clicks = 0;
  MakeButton("Item", {1000, 150, 1400, 250}, &clicks, content);
  UiInput::MouseDown(PointerButton::Left, {1200, 200});
  // Dragging up by 50 takes the content's top from 100 to 50 and the button along with it, to y
  // 100 to 200. The release at 150 is therefore still over the button, and the drag is what
  // prevents the click.
  UiInput::MouseMove({1200, 150});
  UiInput::MouseUp(PointerButton::Left, {1200, 150});
  EXPECT_EQ(clicks, 0) << "the drag took the press";
  EXPECT_NEAR(content->GetComponent<RectTransform>()->ScreenRect().yMin, 50.f, 1e-3f);
  // Clamped: it cannot be dragged past its ends.
  UiInput::MouseDown(PointerButton::Left, {1200, 300});
  // A pull of 700 pixels would carry the content far below the view's top at 100, so it stops
  // there.
  UiInput::MouseMove({1200, 1000});
  UiInput::MouseUp(PointerButton::Left, {1200, 1000});
  EXPECT_NEAR(content->GetComponent<RectTransform>()->ScreenRect().yMin, 100.f, 1e-3f);
  EXPECT_NEAR(scroll->normalizedPosition().y, 1.f, 1e-4f) << "at the top";
  // With the content back at the top the button is at its first position, and an ordinary click
  // works again after the drags.
  Click({1200, 200});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEventsTest, SelectionNavigationSubmitAndCancel) {
  int a = 0, b = 0, c = 0;
  // Left, Mid and Right stand in one row, with Below under Right. Automatic navigation works from
  // these positions.
  Button* left = MakeButton("Left", {100, 500, 300, 600}, &a);
  Button* mid = MakeButton("Mid", {800, 500, 1000, 600}, &b);
  Button* right = MakeButton("Right", {1500, 500, 1700, 600}, &c);
  Button* below = MakeButton("Below", {1500, 900, 1700, 1000}, nullptr);
  es_->SetSelectedGameObject(mid->gameObject());
  EXPECT_EQ(mid->CurrentState(), Selectable::State::Selected);
  UiInput::Navigate(MoveDirection::Left);
  EXPECT_EQ(es_->currentSelectedGameObject(), left->gameObject());
  EXPECT_EQ(mid->CurrentState(), Selectable::State::Normal);
  UiInput::Navigate(MoveDirection::Left);
  EXPECT_EQ(es_->currentSelectedGameObject(), left->gameObject()) << "nothing further left";
  UiInput::Navigate(MoveDirection::Right);
  UiInput::Navigate(MoveDirection::Right);
  EXPECT_EQ(es_->currentSelectedGameObject(), right->gameObject());
  mid->interactable = false;
  // From Right the nearest button to the left is Mid, but it cannot take the selection, so the
  // search goes on to Left.
  UiInput::Navigate(MoveDirection::Left);
  EXPECT_EQ(es_->currentSelectedGameObject(), left->gameObject()) << "disabled buttons are skipped";
  // Below is the one button further down, so it is chosen although it lies far to the right.
  UiInput::Navigate(MoveDirection::Down);
  EXPECT_EQ(es_->currentSelectedGameObject(), below->gameObject());
  // Explicit navigation.
  below->navigation.mode = Navigation::Mode::Explicit;
  // In explicit mode the neighbour is the one assigned here instead of one found by position.
  below->navigation.selectOnUp = right;
  UiInput::Navigate(MoveDirection::Up);
  EXPECT_EQ(es_->currentSelectedGameObject(), right->gameObject());
  // Submitting acts on the selected button as a click does, with no pointer involved.
  UiInput::Submit();
  EXPECT_EQ(c, 1);
  // A press on empty space clears the selection; navigation then picks the first selected.
  Click({1800, 100});
  EXPECT_EQ(es_->currentSelectedGameObject(), nullptr);
  es_->firstSelectedGameObject = left->gameObject();
  // With nothing selected, the direction does not matter: the move selects the starting object and
  // goes no further.
  UiInput::Navigate(MoveDirection::Down);
  EXPECT_EQ(es_->currentSelectedGameObject(), left->gameObject());
  // A click selects.
  Click({150, 550});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(es_->currentSelectedGameObject(), left->gameObject());
  UiInput::Cancel();  // nobody handles it: nothing happens
  // The event system still holds this object as its selection, so reading it afterwards must not
  // reach freed memory.
  World::DestroyImmediate(left->gameObject());
  EXPECT_EQ(es_->currentSelectedGameObject(), nullptr) << "a destroyed selection reads as none";
  // There is nothing to assert; the call has to get by without a selection.
  UiInput::Submit();
}

TEST_F(UiEventsTest, ColourTintFollowsTheState) {
  Button* b = MakeButton("B", {100, 100, 300, 300}, nullptr);
  auto* img = b->GetComponent<UiImage>();
  // The red values differ between states, so reading one channel tells which colour is applied.
  b->colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1.f);
  b->colors.highlightedColor = Color(0.9f, 0.9f, 0.9f, 1.f);
  b->colors.disabledColor = Color(0.2f, 0.2f, 0.2f, 0.5f);
  b->colors.fadeDuration = 0.f;
  UiInput::MouseMove({150, 150});
  EXPECT_FLOAT_EQ(img->tint.r, 0.9f);
  UiInput::MouseDown(PointerButton::Left, {150, 150});
  EXPECT_FLOAT_EQ(img->tint.r, 0.5f);
  UiInput::MouseUp(PointerButton::Left, {150, 150});
  // The click left the button selected. Clearing the selection and turning navigation off leaves
  // hover as the one influence, so moving away must give the normal colour.
  b->navigation.mode = Navigation::Mode::None;
  es_->SetSelectedGameObject(nullptr);
  UiInput::MouseMove({900, 900});
  EXPECT_FLOAT_EQ(img->tint.r, 1.f);
  b->interactable = false;
  World::Update();  // the flag is followed every frame
  // Alpha is the telling channel here, since the disabled colour is the one with 0.5.
  EXPECT_FLOAT_EQ(img->tint.a, 0.5f);
}

TEST_F(UiEventsTest, TogglesInAGroupAndInputFields) {
  auto* group = canvas_->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  for (int i = 0; i < 3; ++i) {
    // The toggles are 150 wide and 200 apart: number 1 spans x 300 to 450, so a click at 350 hits
    // it.
    auto* t = Element('T' + std::to_string(i), {100.f + 200.f * float(i), 100, 250.f + 200.f * float(i), 200})
                  ->AddComponent<Toggle>();
    // The state is set before the group and the listeners are attached, so the setup puts nothing
    // into the list of changes.
    t->isOn = i == 0;
    t->group = group;
    toggles.push_back(t);
  }
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i)
    toggles[size_t(i)]->onValueChanged.AddListener(
        [&, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
  Click({350, 150});
  // The old toggle goes off before the new one comes on.
  EXPECT_EQ(changes, (std::vector<std::string>{"0-", "1+"}));
  Click({350, 150});
  EXPECT_TRUE(toggles[1]->isOn) << "the last one on in the group stays on";
  // Lifts the rule that one must stay on, so the same click now turns the toggle off.
  group->allowSwitchOff = true;
  Click({350, 150});
  EXPECT_FALSE(toggles[1]->isOn);

  GameObject* fieldGo = Element("Field", {100, 500, 600, 560});
  auto* field = fieldGo->AddComponent<InputField>();
  auto* shown = Element("Shown", {100, 500, 600, 560}, fieldGo)->AddComponent<Text>();
  field->textComponent = shown;
  field->characterLimit = 5;
  field->contentType = InputField::ContentType::IntegerNumber;
  std::string ended;
  field->onEndEdit.AddListener([&](std::string s) { ended = s; });
  UiInput::TextInput("12");
  EXPECT_EQ(field->text, "") << "not editing before a click";
  Click({200, 530});
  EXPECT_TRUE(field->isFocused());
  // The minus sign, 1, 2, 3 and 4 fill the limit of 5. The letter is dropped without using up a
  // place, and 5, 6 and 7 no longer fit.
  UiInput::TextInput("-12a34567");
  EXPECT_EQ(field->text, "-1234");
  UiInput::Backspace();
  // The visible text follows the edit, not just the stored value.
  EXPECT_EQ(shown->text, "-123");
  // Submitting ends the edit and passes the final text to onEndEdit.
  UiInput::Submit();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, "-123");
}

TEST_F(UiEventsTest, HandlersBoundByNameInATemplateRunOnClick) {
  Reflect::Component<FakeScreen>("FakeScreen");
  // The refs point up to the root Menu, which holds the screen component. Play has no anchors
  // given and is hit at the screen's centre, while Throttle is anchored to the bottom left corner.
  const Json doc = Json::parse(R"({"objects": [{"name": "Menu", "components": [
      {"type": "RectTransform"}, {"type": "Canvas"}, {"type": "FakeScreen"}],
    "children": [
      {"name": "Play", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}}, {"type": "Image"},
        {"type": "Button", "fields": {"onClick": [
           {"target": {"ref": "Menu"}, "method": "Button_Play"},
           {"target": {"ref": "Menu"}, "method": "Button_SetLevel", "argument": 4},
           {"target": {"ref": "Menu"}, "method": "Button_Missing"}]}}]},
      {"name": "Throttle", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0]}},
        {"type": "Image"},
        {"type": "EventTrigger", "fields": {"triggers": [
           {"eventID": "PointerDown", "callback": [{"target": {"ref": "Menu"}, "method": "ThrottlePress"}]}]}}]}
    ]}]})");
  // Starts before the template is built, so the message about the missing handler counts whether
  // it comes on loading or on the click.
  testing_support::LogCapture capture;
  auto roots = Templates::Instantiate(doc, "menu.json", nullptr);
  // Stops the test here if there is no root, as roots[0] is read next.
  ASSERT_EQ(roots.size(), 1u);
  auto* screen = roots[0]->GetComponent<FakeScreen>();
  Click({960, 540});
  EXPECT_EQ(screen->plays, 1);
  // The argument 4 in the template arrives as the handler's int parameter.
  EXPECT_EQ(screen->level, 4);
  EXPECT_TRUE(capture.Contains("Button_Missing")) << "an unknown handler is logged";
  // 50 pixels in from the bottom left corner, on Throttle. The handler gets the finger id through
  // the event data, and the release adds no second entry because the trigger listens for
  // PointerDown.
  UiInput::Touch(2, TouchPhase::Began, {50, 1030});
  UiInput::Touch(2, TouchPhase::Ended, {50, 1030});
  EXPECT_EQ(screen->pointerIds, (std::vector<int>{2}));

  // Animation events reach the screen by name.
  EXPECT_EQ(UiHandlers::SendMessage(roots[0], "AnimationEvent_SetTextThree"), 1);
  EXPECT_EQ(screen->countdown, 1);
  EXPECT_EQ(UiHandlers::SendMessage(roots[0], "AnimationEvent_Nobody"), 0);

  // A registration on a base serves a derived screen, virtually.
  GameObject* other = GameObject::Create("Other");
  auto* derived = other->AddComponent<DerivedScreen>();
  EXPECT_TRUE(UiHandlers::Invoke(other, "Button_Play"));
  // 100 rather than 1 shows that the override ran through the base registration.
  EXPECT_EQ(derived->plays, 100);
  EXPECT_TRUE(UiHandlers::Has(other, "Button_SetLevel"));
  EXPECT_FALSE(UiHandlers::Has(other, "Button_Missing"));
}

TEST_F(UiEventsTest, HandlersMayChangeListenersAndDestroyWhatTheyClick) {
  int first = 0, second = 0;
  Button* b = MakeButton("B", {100, 100, 300, 300}, nullptr);
  // Declared ahead of the call so that the listener can capture it; it holds the real id by the
  // time a click runs the listener.
  int id = 0;
  id = b->onClick.AddListener([&] {
    ++first;
    // The listener removes itself while running and then goes on to use its captures, so the event
    // has to keep the callback alive until it returns.
    b->onClick.RemoveListener(id);
    b->onClick.AddListener([&] { ++second; });
  });
  Click({150, 150});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "a listener added during the dispatch waits for the next";
  Click({150, 150});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // A listener that destroys the button at once, and one that throws.
  b->onClick.RemoveAllListeners();
  b->onClick.AddListener([&] { throw std::runtime_error("boom"); });
  // Comes after the listener that throws. The empty ray cast below shows that it still ran, so an
  // exception is logged and does not stop the dispatch. It also destroys the event while that
  // event is being dispatched.
  b->onClick.AddListener([&] { World::DestroyImmediate(b->gameObject()); });
  testing_support::LogCapture capture;
  Click({150, 150});
  EXPECT_TRUE(capture.Contains("boom"));
  EXPECT_EQ(UiRaycast::Raycast({150, 150}), nullptr);
  // The pointer last hovered and pressed the destroyed button, so this click checks that no stale
  // pointer to it is used.
  Click({150, 150});
}

}  // namespace
