/*
 * Checks animation clips parsed from JSON and the player that runs them: sampled values, event
 * firing, wrapping and parse errors. The player tests parse a clip, add it, call Play and then
 * move time by hand through Update, so no real clock is involved. Curve values come out through
 * the property binder into a map and event names through the event handler into a list, and the
 * assertions read those two. The JSON test works on the parser alone.
 */
#include "engine/anim/animation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace engine {
namespace {

// A player wired to a property map and an event log.
struct PlayerFixture : ::testing::Test {
  AnimationPlayer player;
  std::map<std::string, float> values;
  std::vector<std::string> events;

  void SetUp() override {
    player.SetPropertyBinder([this](const std::string& path, float v) { values[path] = v; });
    // Names are kept in firing order with repeats, so comparing the list checks order and count
    // together.
    player.SetEventHandler([this](const std::string& name) { events.push_back(name); });
  }

  // A failed parse is reported but the test goes on with an empty clip: gtest's ASSERT macros need
  // a function that returns void.
  static AnimationClip Clip(const char* json) {
    std::string error;
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(json), error);
    EXPECT_TRUE(clip) << error;
    return clip ? *clip : AnimationClip{};
  }
};

// A key is [time, value, in tangent, out tangent]; left-out tangents are flat. Two of the events
// sit exactly on the clip's ends, which covers both boundaries.
constexpr const char* kFade = R"({
  "name": "FadeIn", "length": 1.0, "wrap": "once",
  "curves": [{"path": "CanvasGroup.alpha", "keys": [[0, 0, 0, 1], [1, 1, 1, 0]]},
             {"path": "RectTransform.anchoredPosition.x", "keys": [[0, 100], [0.5, 0]]}],
  "events": [{"time": 0.0, "name": "AnimationEvent_Start"}, {"time": 0.5, "name": "AnimationEvent_Half"},
             {"time": 1.0, "name": "AnimationEvent_End"}]
})";

TEST_F(PlayerFixture, OnceClipSamplesHermiteAndStopsAtItsEnd) {
  player.AddClip(Clip(kFade));
  ASSERT_TRUE(player.Play("FadeIn"));
  // A step of zero length still samples the curves and fires the event at time 0.
  player.Update(0.f);
  EXPECT_FLOAT_EQ(values["CanvasGroup.alpha"], 0.f);
  EXPECT_EQ(events, (std::vector<std::string>{"AnimationEvent_Start"}));
  player.Update(0.25f);
  EXPECT_NEAR(values["CanvasGroup.alpha"], 0.25f, 1e-5f);                // tangents 1 at both ends: a straight line
  EXPECT_NEAR(values["RectTransform.anchoredPosition.x"], 50.f, 1e-4f);  // flat-tangent Hermite midpoint
  EXPECT_FLOAT_EQ(player.NormalizedTime("FadeIn"), 0.25f);
  player.Update(5.f);  // one big step to past the end
  EXPECT_FLOAT_EQ(values["CanvasGroup.alpha"], 1.f);
  EXPECT_FLOAT_EQ(values["RectTransform.anchoredPosition.x"], 0.f);  // clamped after the last key
  EXPECT_EQ(events, (std::vector<std::string>{"AnimationEvent_Start", "AnimationEvent_Half", "AnimationEvent_End"}));
  EXPECT_FALSE(player.IsPlaying("FadeIn"));
  // Time stops at the clip's length instead of running on to 5.25.
  EXPECT_FLOAT_EQ(player.NormalizedTime("FadeIn"), 1.f);
  // A finished clip stays finished: further updates must not fire End again.
  player.Update(1.f);
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(PlayerFixture, SnapToEndBySettingNormalizedTimeAndSampling) {
  player.AddClip(Clip(kFade));
  player.Play("FadeIn");
  player.Update(0.1f);
  player.SetNormalizedTime("FadeIn", 1.f);
  // Sample applies the curves at the new time without ending the clip, so the player still counts
  // as playing until Stop.
  player.Sample();
  EXPECT_FLOAT_EQ(values["CanvasGroup.alpha"], 1.f);
  EXPECT_EQ(events.size(), 1u);  // a jump fires nothing
  EXPECT_TRUE(player.IsPlaying());
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(PlayerFixture, LoopFiresEachEventOncePerPassAcrossWrapsAndBigSteps) {
  player.AddClip(Clip(R"({"name": "Pulse", "length": 1, "wrap": "loop",
      "curves": [{"path": "Transform.localScale.y", "keys": [[0, 1], [1, 2]]}],
      "events": [{"time": 0, "name": "A"}, {"time": 0.5, "name": "B"}]})"));
  player.Play("Pulse");
  player.Update(0.4f);
  EXPECT_EQ(events, (std::vector<std::string>{"A"}));
  player.Update(0.7f);  // crosses B and the wrap: A again
  EXPECT_EQ(events, (std::vector<std::string>{"A", "B", "A"}));
  events.clear();
  player.Update(2.f);  // from 1.1 to 3.1: B, A, B, A
  EXPECT_EQ(events, (std::vector<std::string>{"B", "A", "B", "A"}));
  // Normalized time counts whole passes, 0.4 + 0.7 + 2 = 3.1; only the sampling position wraps, to
  // 0.1.
  EXPECT_NEAR(player.NormalizedTime("Pulse"), 3.1f, 1e-4f);
  // With flat tangents the rise is 3t² - 2t³, which at t = 0.1 gives 0.03 - 0.002 = 0.028.
  EXPECT_NEAR(values["Transform.localScale.y"], 1.f + 0.028f, 1e-3f);  // 0.1 into a flat-tangent ramp
}

TEST_F(PlayerFixture, HandlerMayStopOrRestartThePlayer) {
  player.AddClip(Clip(kFade));
  // Replaces the fixture's handler with one that calls Play while Update is still firing events,
  // so the player must cope with its state changing under it.
  player.SetEventHandler([this](const std::string& name) {
    events.push_back(name);
    if (name == "AnimationEvent_Half") player.Play("FadeIn");
  });
  player.Play("FadeIn");
  player.Update(2.f);  // the restart at Half drops the rest of the step
  EXPECT_EQ(events, (std::vector<std::string>{"AnimationEvent_Start", "AnimationEvent_Half"}));
  EXPECT_TRUE(player.IsPlaying("FadeIn"));
  EXPECT_FLOAT_EQ(player.NormalizedTime("FadeIn"), 0.f);
  // The last event so far is Half; a zero step is enough for the new run to fire its own Start.
  player.Update(0.f);
  EXPECT_EQ(events.back(), "AnimationEvent_Start");
}

TEST(AnimationClipJson, ErrorsNameTheClipAndTheCurve) {
  struct Case {
    const char* json;
    const char* mustContain;
  };
  // Each fragment is the place the message must point to. Clips go by name, curves by index plus
  // the path if there is one, and events by name or, lacking that, by index. The event at time 2
  // is refused because it lies past the length of 1.
  const Case cases[] = {
      {R"({"length": 1, "curves": []})", "\"name\""},
      {R"({"name": "Win", "curves": [{"path": "CanvasGroup.alpha", "keys": [[0]]}]})",
       "animation clip 'Win', curve 0 ('CanvasGroup.alpha'), key 0"},
      {R"({"name": "Win", "curves": [{"keys": [[0, 1]]}]})", "animation clip 'Win', curve 0"},
      {R"({"name": "Win", "wrap": "pingpong", "curves": []})", "\"wrap\""},
      {R"({"name": "Win", "length": 1, "curves": [], "events": [{"time": 2, "name": "E"}]})", "event 'E'"},
      {R"({"name": "Win", "curves": [], "events": [{"time": 1}]})", "event 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AnimationClip::FromJson(nlohmann::json::parse(c.json), error)) << c.json;
    EXPECT_NE(error.find(c.mustContain), std::string::npos) << error;
  }
  std::string error;
  // Length and wrap are left out here to check their defaults. The event at 1.5 is accepted
  // because the length comes from the key at 2.
  auto clip = AnimationClip::FromJson(
      nlohmann::json::parse(R"({"name": "Step", "curves": [{"path": "p", "keys": [[0, 0, 0, "inf"], [2, 1]]}],
                                "events": [{"time": 1.5, "name": "E"}]})"),
      error);
  ASSERT_TRUE(clip) << error;
  EXPECT_FLOAT_EQ(clip->length, 2.f);  // the latest key
  EXPECT_EQ(clip->wrap, WrapMode::Once);
  // An infinite out tangent holds the first key's value right up to the next key.
  EXPECT_FLOAT_EQ(clip->curves[0].curve.Evaluate(1.9f), 0.f);  // stepped
}

}  // namespace
}  // namespace engine
