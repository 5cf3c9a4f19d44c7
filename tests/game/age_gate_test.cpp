// The age gate from its real template: accepted by the keyboard, a click or the gamepad's submit,
// its flag stored and saved, its pulse killed with it, its notice's links opened only for
// https:// addresses, and never through a shell.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "engine/anim/tween.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/platform/prefs.h"
#include "engine/ui/ui.h"
#include "game/screens/ui_coppa.h"
#include "game/screens/url_opener.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

// Each test builds the gate from its content template with Show, then drives it with scripted keys
// or with pointer events at screen points. The URL launcher is replaced by one that records its
// argument list, so no process is started and the tests can compare exactly what would have been
// run. The replacement captures the fixture and is removed in TearDown.
class AgeGateTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Set after the base SetUp and before StartEngine, so that it is in force when the engine
    // starts.
    presetStartupAnswers_ = false;
    StartEngine();
    SetUrlLauncherForTests([this](const std::vector<std::string>& argv) {
      launched_.push_back(argv);
      return true;
    });
  }
  void TearDown() override {
    SetUrlLauncherForTests(nullptr);
    EngineFixture::TearDown();
  }
  UICoppa* Show() {
    engine::GameObject* go = engine::Content::InstantiateNow("ui/coppa");
    EXPECT_TRUE(go);
    Step(2);
    // Null when the template is missing, which is why the callers assert the result before using
    // it.
    return go ? go->GetComponent<UICoppa>() : nullptr;
  }
  // Screen points of the notice where each link lies, found by the text's own hit test.
  std::map<std::string, glm::vec2> LinkPoints(UICoppa* gate) {
    std::map<std::string, glm::vec2> out;
    const engine::UiRect r = gate->txtCoppa->GetComponent<engine::RectTransform>()->ScreenRect();
    // Probes a grid of points 4 apart, starting 2 inside the edges, so a link narrower or lower
    // than 4 could be missed. The first point found for a link is kept.
    for (float y = r.yMin + 2; y < r.yMax; y += 4)
      for (float x = r.xMin + 2; x < r.xMax; x += 4) {
        std::string link = gate->txtCoppa->LinkAt({x, y});
        if (!link.empty() && !out.count(link)) out[link] = {x, y};
      }
    return out;
  }
  void Click(glm::vec2 at) {
    // Press and release each get a frame of their own, so the interface sees two separate events.
    engine::UiInput::MouseMove(at);
    engine::UiInput::MouseDown(engine::PointerButton::Left, at);
    Step();
    engine::UiInput::MouseUp(engine::PointerButton::Left, at);
    Step();
  }
  std::vector<std::vector<std::string>> launched_;
};

TEST_F(AgeGateTest, EnterSpaceAndAClickOnThePromptEachAcceptOnceAndStoreTheFlag) {
  std::optional<engine::ScriptedDevice> keyboard;
  auto step = [this] { Step(); };
  for (const char* how : {"enter", "space", "click"}) {
    SCOPED_TRACE(how);
    // The flag stored by the previous turn would otherwise count as this turn's acceptance.
    engine::Prefs().DeleteAll();
    EXPECT_FALSE(UICoppa::GetCoppaStatus());
    UICoppa* gate = Show();
    ASSERT_TRUE(gate);
    int accepted = 0;
    // The gate and the counter are passed as parameters because a coroutine copies those into its
    // frame. Captures would live in the temporary lambda, which is gone before the coroutine
    // resumes.
    auto wait = [](UICoppa* g, int* n) -> engine::Task<void> {
      co_await g->CoppaAccepted();
      ++*n;
    }(gate, &accepted);
    EXPECT_FALSE(gate->Accepted());
    if (std::string(how) == "enter") testing_support::TapKey(keyboard, SDLK_RETURN, step);
    if (std::string(how) == "space") testing_support::TapKey(keyboard, SDLK_SPACE, step);
    if (std::string(how) == "click") Click(gate->trPressToStart->ScreenRect().center());
    Step(2);
    EXPECT_TRUE(gate->Accepted());
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(UICoppa::GetCoppaStatus());
    EXPECT_FALSE(gate->coppaPanel->activeSelf()) << "the panel is hidden";
    // Read from the file while the game still runs, so the flag does not wait for a save at
    // shutdown.
    EXPECT_NE(testing_support::ReadFile(data_.Join("prefs.json")).find("\"KT1_0COPPA_ACCEPTED\": 1"), std::string::npos)
        << "the flag is saved at once";
    gate->AcceptCoppa();
    Step();
    EXPECT_EQ(accepted, 1) << "accepting again raises nothing";
    engine::Destroy(gate->gameObject());
    Step();
  }
}

TEST_F(AgeGateTest, ThePromptPulsesUntilTheGateIsDestroyed) {
  UICoppa* gate = Show();
  ASSERT_TRUE(gate);
  // Taken while the gate exists: the tween is looked up by this id after the gate has been
  // destroyed.
  const int id = int(gate->InstanceId());
  float smallest = 1.f;
  for (int i = 0; i < 60; ++i) {
    Step();
    // The scale swings, so the smallest value is kept; a single sample might catch it near full
    // size. The limit of 0.6 leaves room for frames that miss the lowest point.
    smallest = std::min(smallest, gate->trPressToStart->transform().localScale.x);
  }
  EXPECT_TRUE(engine::Tweens::IsTweening(id));
  EXPECT_LT(smallest, 0.6f) << "it shrinks toward half its size";
  engine::Destroy(gate->gameObject());
  Step();
  EXPECT_FALSE(engine::Tweens::IsTweening(id)) << "the pulse dies with the gate";
}

TEST_F(AgeGateTest, AClickOnALinkOfTheNoticeOpensItThroughXdgOpenAndElsewhereNothing) {
  UICoppa* gate = Show();
  ASSERT_TRUE(gate);
  auto links = LinkPoints(gate);
  ASSERT_EQ(links.size(), 2u) << "the privacy policy and the terms";
  for (const auto& [url, at] : links) {
    // Cleared for each link, so a count of one belongs to this click alone.
    launched_.clear();
    Click(at);
    ASSERT_EQ(launched_.size(), 1u) << url;
    // The address is one whole argument of its own, so nothing splits or interprets it.
    EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", url}));
    EXPECT_EQ(url.rfind("https://", 0), 0u);
  }
  // The notice's plain words open nothing and do not accept.
  launched_.clear();
  const engine::UiRect r = gate->txtCoppa->GetComponent<engine::RectTransform>()->ScreenRect();
  Click({r.xMin + 30, r.yMin + 10});
  EXPECT_TRUE(launched_.empty());
  EXPECT_FALSE(gate->Accepted());
}

TEST_F(AgeGateTest, OnlyHttpsAddressesAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {{"https://lanesplit.example/privacy", true},
                        {"https://a", true},
                        {"http://lanesplit.example/privacy", false},
                        {"javascript:alert(1)", false},
                        {"xhttps://lanesplit.example", false},
                        {"HTTPS://lanesplit.example", false},
                        {" https://lanesplit.example", false},
                        {"https://", false},
                        {"https://a b", false},
                        {"https://a\n--help", false},
                        {"file:///etc/passwd", false},
                        {"", false}};
  for (const Case& c : cases) {
    launched_.clear();
    EXPECT_EQ(OpenUrl(c.url), c.opened) << c.url;
    // The answer and the launch must agree: a refused address does not reach the launcher.
    EXPECT_EQ(launched_.size(), c.opened ? 1u : 0u) << c.url;
    if (c.opened) {
      EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", c.url}));
    }
  }
}

}  // namespace
