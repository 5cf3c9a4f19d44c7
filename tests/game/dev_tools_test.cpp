// The development tools' own rules: the frame-rate colours and reading, the overlays' scale,
// the rich-text runs, the log collector across threads and its bound, the log window's toggle,
// tabs, filter and view range.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "game/devtools/dev_tools.h"
#include "game/devtools/ingame_log.h"
#include "game/devtools/overlays.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Pins down the development overlays and the log window with fixed inputs and exact texts. The
// overlay tests pass frame times and memory figures straight into Tick, so they need no running
// clock. The collector gathers messages from other threads in a bounded queue that TryTake empties
// from the oldest end. The window tests log real messages inside the engine fixture and read the
// tabs once the window is open, while the view range is worked out by a static function on
// hand-built lists.
TEST(DevOverlays, FrameRateColoursAndReadings) {
  // The neighbouring pairs mark the limits: 36 is green and 35 white, 25 is yellow and 24 red. The
  // change from white to yellow lies between 30 and 28.
  struct Case {
    float fps;
    const char* colour;
  } cases[] = {{60, "#00ff00"}, {36, "#00ff00"}, {35, "#ffffff"}, {32, "#ffffff"}, {30, "#ffffff"},
               {28, "#ffff00"}, {25, "#ffff00"}, {24, "#ff0000"}, {0, "#ff0000"}};
  for (const Case& c : cases) EXPECT_STREQ(FPSDebug::ColorFor(c.fps), c.colour) << c.fps;

  FPSDebug fps;
  // Fifteen frames of 1/60 s add up to the quarter second after which the text is written.
  // Rounding can leave the sum just short, so the next loop allows up to two more frames.
  for (int i = 0; i < 15; ++i) fps.Tick(1.f / 60.f);
  for (int i = 0; fps.fpsString().empty() && i < 2; ++i) fps.Tick(1.f / 60.f);  // float sums
  EXPECT_NEAR(fps.fps(), 60.f, 0.5f);
  EXPECT_EQ(fps.fpsString(), "      FPS:<color=#00ff00>60</color>");

  // One frame of two seconds reads as the half a frame per second it was, in red.
  FPSDebug slow;
  slow.Tick(2.f);
  EXPECT_FLOAT_EQ(slow.fps(), 0.5f);
  // The text shows a rounded 1, not a truncated 0, while the value itself stays at 0.5.
  EXPECT_EQ(slow.fpsString(), "      FPS:<color=#ff0000>1</color>");
}

TEST(DevOverlays, MemoryTextScaleAndRichText) {
  // The shift binds before the OR, so this is 300 MiB plus 12345 bytes, and the remainder is
  // dropped from the text.
  EXPECT_EQ(MemoryDebug::FormatTotal(300ull << 20 | 12345), "                   MEM: 300");
  MemoryDebug mem;
  mem.Tick(0.1f, 1ull << 20);
  EXPECT_EQ(mem.totalMem(), "") << "written every quarter second";
  // 0.1 + 0.2 s passes the quarter second. The text shows the newest figure, 5, and neither the
  // earlier 1 nor an average.
  mem.Tick(0.2f, 5ull << 20);
  EXPECT_EQ(mem.totalMem(), "                   MEM: 5");

  EXPECT_FLOAT_EQ(OverlayScale(1280.f, 640.f), 2.f);
  EXPECT_FLOAT_EQ(OverlayScale(640.f, 640.f), 1.f);

  // The second argument colours the text outside any tag. A six-digit colour gets full opacity, so
  // #00ff00 becomes 0x00FF00FF.
  auto runs = ParseColorTags("      FPS:<color=#00ff00>60</color>", 0xFFFFFFFFu);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "      FPS:");
  EXPECT_EQ(runs[0].rgba, 0xFFFFFFFFu);
  EXPECT_EQ(runs[1].text, "60");
  EXPECT_EQ(runs[1].rgba, 0x00FF00FFu);
  // Eight digits carry their own alpha. "zz" is not a hex colour, so that tag and its closing part
  // stay in the plain run before them, which makes two runs and not three.
  runs = ParseColorTags("<color=#ff0000ff> Log </color>\t\t\tboom <color=#zz>x</color>", 0x112233FFu);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].rgba, 0xFF0000FFu);
  EXPECT_EQ(runs[1].text, "\t\t\tboom <color=#zz>x</color>") << "a broken tag is text";
}

// Every message logged on any thread is queued exactly once, errors counted; the queue keeps
// its newest messages when it is not drained.
TEST(DevLog, CollectorCountsAcrossThreadsAndStaysBounded) {
  ZUV_IngameLog collector;
  // Subscribed before the threads start and unsubscribed after they are joined, so that the exact
  // counts below hold.
  collector.Subscribe();
  // 8 threads with 200 messages make 1600, below the queue's limit, so nothing is dropped. Every
  // fourth message is an error, 50 per thread and 400 in all.
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 4 == 0)
          engine::Log::Error("[TEST] thread {0} error {1}", t, i);
        else
          engine::Log::Info("[TEST] thread {0} line {1}", t, i);
      }
    });
  for (auto& th : threads) th.join();
  collector.Unsubscribe();
  EXPECT_EQ(collector.Pending(), size_t(kThreads * kEach));
  EXPECT_EQ(collector.NumberOfErrors(), kThreads * kEach / 4);
  ZUV_IngameLog::LogData first;
  ASSERT_TRUE(collector.TryTake(first));
  // Which thread comes first is not fixed, so the expected prefix is chosen from the type of the
  // message that was taken.
  EXPECT_TRUE(first.log.starts_with(first.logType == ZUV_IngameLog::UI_LogTypes::Error ? ZUV_IngameLog::kErrorPrefix
                                                                                       : ZUV_IngameLog::kLogPrefix));

  ZUV_IngameLog bounded;
  for (int i = 0; i < 3000; ++i) bounded.HandleLog("line " + std::to_string(i), "", engine::LogLevel::Info);
  EXPECT_EQ(bounded.Pending(), ZUV_IngameLog::kMaxPending);
  EXPECT_EQ(bounded.Dropped(), 1000u);
  ZUV_IngameLog::LogData oldest;
  ASSERT_TRUE(bounded.TryTake(oldest));
  EXPECT_EQ(oldest.log, std::string(ZUV_IngameLog::kLogPrefix) + "line 1000");
}

class DevLogWindow : public testing_support::EngineFixture {
 protected:
  UI_ZUV_IngameLog* Make() {
    auto* go = engine::GameObject::Create("Log");
    return go->AddComponent<UI_ZUV_IngameLog>();
  }
};

TEST_F(DevLogWindow, ToggleTabsAndFilter) {
  using T = UI_ZUV_IngameLog::UI_LogTypes;
  UI_ZUV_IngameLog* w = Make();
  EXPECT_EQ(w->ToggleLabel(), "Log");
  engine::Log::Error("[TEST] something broke");
  // While the window is closed, the toggle turns red and shows the number of errors in place of
  // its usual label.
  EXPECT_TRUE(w->ToggleRed());
  EXPECT_EQ(w->ToggleLabel(), "1");

  engine::Log::Info("[TEST] #event_race_start level 1");
  w->ToggleWindow();
  EXPECT_EQ(w->ToggleLabel(), "close");
  EXPECT_FALSE(w->ToggleRed());
  EXPECT_EQ(w->Entries(T::Error).size(), 1u);
  EXPECT_EQ(w->Entries(T::Log).size(), 1u);
  EXPECT_EQ(w->Entries(T::All).size(), 2u);
  ASSERT_EQ(w->Entries(T::Event).size(), 1u) << "the default filter matches without regard to case";
  EXPECT_NE(w->Entries(T::Event)[0].log.find("#event_race_start"), std::string::npos);
  // Positions count downwards from 0, so the second entry sits one line height below, at a
  // negative value.
  EXPECT_FLOAT_EQ(w->Entries(T::All)[1].posAndSize[0], -UI_ZUV_IngameLog::kLineHeight) << "placed below the first";

  w->UpdateFilter("broke");
  EXPECT_EQ(w->currentLogType(), T::Event);
  // The error was logged before this filter was set, so changing the filter searches the messages
  // already received. The race line no longer matches.
  EXPECT_EQ(w->Entries(T::Event).size(), 1u);
  w->UpdateFilter("");
  EXPECT_EQ(w->currentLogType(), T::Log) << "an empty filter shows the log tab";
  // Sets the field directly, without UpdateFilter, to show that the tab click checks for an empty
  // filter itself.
  w->customFilter = "";
  w->EventsTabClick();
  EXPECT_EQ(w->currentLogType(), T::Log);

  w->ClearClick();
  // Closing brings back the plain label and not an error count, so clearing has also reset the
  // count.
  w->ToggleWindow();
  EXPECT_EQ(w->ToggleLabel(), "Log");
  EXPECT_FALSE(w->ToggleRed());
  EXPECT_TRUE(w->Entries(T::All).empty());
}

// Which entries a view over a list of line-high entries shows, scrolled by `scroll` units.
TEST(DevLog, ViewRange) {
  // Stacks the entries as the window does: heights 200 and 200 give positions 0 and -200.
  auto list = [](std::vector<float> heights) {
    std::deque<ZUV_IngameLog::LogData> out;
    float y = 0.f;
    for (float h : heights) {
      ZUV_IngameLog::LogData d;
      d.posAndSize = {y, h};
      y -= h;
      out.push_back(d);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<float> heights;
    float scroll;
    // Both ends are inclusive, so an empty list is given as 0 to -1 and a loop from first to last
    // does not run. At the top, 360 / 18 = 20, and entry 20, which only touches the lower edge, is
    // still included. For the tall entries the view covers 100 to 460, which meets entries 0, 1
    // and 2 but not the one starting at 600.
    int first, last;
  } cases[] = {
      {"empty", {}, 0.f, 0, -1},
      {"one entry", {18.f}, 0.f, 0, 0},
      {"shorter than the view", {18.f, 18.f, 18.f}, 0.f, 0, 2},
      {"long list at the top", std::vector<float>(40, 18.f), 0.f, 0, 20},
      {"long list scrolled", std::vector<float>(40, 18.f), 180.f, 10, 30},
      {"long list at the bottom", std::vector<float>(40, 18.f), 720.f - 360.f, 19, 39},
      {"tall entries", {200.f, 200.f, 200.f, 200.f}, 100.f, 0, 2},
  };
  for (const Case& c : cases) {
    auto [first, last] = UI_ZUV_IngameLog::VisibleRange(list(c.heights), c.scroll, 360.f);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
}

}  // namespace
