// Analytics: the manager's queue and late-send rule, the null marker, the conversions for the
// second service, the user properties' texts, the start-up rules; the stand-in services' files
// (typed, ordered JSON lines, rotated by size) written from several threads, the hand-written
// JSON against the library's, and the bounded in-memory record.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/core/object.h"
#include "engine/platform/files.h"
#include "engine/platform/prefs.h"
#include "engine/platform/settings.h"
#include "game/services/manager_analytics.h"
#include "sdk/analytics_services.h"
#include "sdk/json_lines_sink.h"
#include "sdk/json_text.h"
#include "tests/support/engine_fixture.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Json::parse throws on text that is not one complete JSON value, so a torn or interleaved line
// fails the test that reads it. A file that can't be opened gives an empty list, which is why
// callers check the count.
std::vector<Json> ReadLines(const std::string& path) {
  std::vector<Json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

class AnalyticsTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    engine::Settings::Main().Set("analytics.dependencyCheckMs", 5);
  }
  void TearDown() override {
    // The links are static and outlive a manager, so they are cleared here; otherwise the hook
    // that one test installs in Make would still be in place for the next test.
    ManagerAnalytics::links = {};
    EngineFixture::TearDown();
  }
  // A manager on its own object, started (both services on unless told otherwise).
  ManagerAnalytics* Make(bool init = true, bool serviceB = true) {
    // The hook is stored in the static links and called after Make's arguments may be gone, so it
    // captures serviceB by value. It has to be in place before Start runs Init.
    ManagerAnalytics::links.firebaseEnabled = [serviceB] { return serviceB; };
    auto* m = engine::GameObject::Create("Analytics")->AddComponent<ManagerAnalytics>();
    if (init) Start(m);
    return m;
  }
  // Steps frames until Init's callback arrives, for at most 2000 rounds with a pause of a
  // millisecond or more in each. The pause matters because one of the answers comes in real time,
  // and frames alone could run out before it. Subscribing before Init means that InitSuccess can't
  // be missed.
  void Start(ManagerAnalytics* m) {
    bool called = false, success = false;
    auto sub = m->InitSuccess.Subscribe([&](ManagerBase*) { success = true; });
    m->Init([&] { called = true; });
    // Service B's check answers on its own thread, in real time.
    for (int i = 0; i < 2000 && !called; ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion in a helper returns only from the helper, so after a timeout the calling
    // test still goes on with a manager that has not finished starting.
    ASSERT_TRUE(called);
    // No frame is stepped between the callback and this check, so InitSuccess has to be raised in
    // the same step as the callback.
    EXPECT_TRUE(success) << "InitSuccess follows the callback";
  }
  // Finds a parameter by name. The pointer leads into the event's own list, so it is valid only
  // while that event lives; a missing name gives null, which callers must check before they
  // dereference it.
  static const Json* Param(const sdk::RecordedEvent& e, const std::string& name) {
    for (const Json& p : e.params)
      if (p["name"] == name) return &p;
    return nullptr;
  }
};

TEST_F(AnalyticsTest, QueuedEventsGoOutInOrderOnePerFrameMarkedLate) {
  ManagerAnalytics* m = Make(false);
  // An empty map is passed rather than none: the late_send marker is a parameter, and an event
  // logged without a map doesn't get one.
  for (int i = 0; i < 3; ++i) m->LogEvent("early_" + std::to_string(i), AnalyticsParams{});
  EXPECT_EQ(m->QueuedEvents(), 3u) << "nothing is ready before Init";
  Start(m);
  ASSERT_TRUE(m->amplitudeReady());
  ASSERT_TRUE(m->firebaseReady());
  // Two more while the backlog drains: behind it, also late.
  m->LogEvent("later_0", AnalyticsParams{});
  m->LogEvent("later_1", AnalyticsParams{});
  ASSERT_TRUE(StepUntil([&] { return m->QueuedEvents() == 0; }, 20));
  // on_time may only be logged once the backlog has gone out. An event logged behind a waiting one
  // is marked late as well, as later_0 and later_1 show.
  Step(2);
  m->LogEvent("on_time", AnalyticsParams{});
  // Both services are viewed through their common recorder base, so one loop can check that each
  // received the same six events in the same order.
  for (sdk::AnalyticsRecorder* events :
       {static_cast<sdk::AnalyticsRecorder*>(m->serviceA()), static_cast<sdk::AnalyticsRecorder*>(m->serviceB())}) {
    auto sent = events->Events();
    ASSERT_EQ(sent.size(), 6u);
    const char* order[] = {"early_0", "early_1", "early_2", "later_0", "later_1", "on_time"};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(sent[i].name, order[i]);
      const Json* late = Param(sent[i], "late_send");
      ASSERT_NE(late, nullptr) << order[i];
      // Indexes 0 to 4 are the three events from before Init and the two logged during the drain;
      // index 5 is on_time, the only one with late_send false.
      const bool expectLate = i < 5;
      if (events == static_cast<sdk::AnalyticsRecorder*>(m->serviceA())) {
        EXPECT_EQ((*late)["value"], expectLate) << order[i];
      } else {
        EXPECT_EQ((*late)["value"], expectLate ? "true" : "false") << "service B takes bools as text";
      }
    }
  }
}

TEST_F(AnalyticsTest, NullMarkersBareEventsAndTypesForEachService) {
  ManagerAnalytics* m = Make();
  // One parameter for each kind of value the map takes. std::monostate is the null, 1 << 40 needs
  // more than 32 bits, and 12.5 is exact as a float, so it can be compared with a double without a
  // tolerance.
  AnalyticsParams p;
  p.InsertOrAssign("level_id", std::string("career_01"));
  p.InsertOrAssign("objective", std::monostate{});
  p.InsertOrAssign("empty", std::string());
  p.InsertOrAssign("won", true);
  p.InsertOrAssign("coins", int32_t(250));
  p.InsertOrAssign("micros", int64_t(1) << 40);
  p.InsertOrAssign("time_passed", 12.5f);
  p.InsertOrAssign("mode", AnalyticsEnum{"Career"});
  // The map goes in by pointer and the manager edits it: the null becomes the marker text and
  // late_send is appended. The checks below therefore read p after the call.
  m->LogEvent("end_game", &p);
  EXPECT_EQ(std::get<std::string>(*p.Find("objective")), "QORN_NONE") << "the caller's map is changed in place";
  EXPECT_TRUE(p.Contains("late_send"));
  m->LogEvent("bare");

  auto a = m->serviceA()->Events(), b = m->serviceB()->Events();
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  // Each row holds the type and value expected at service A, then those at service B. The rows
  // follow the order of insertion, with late_send last because the manager adds it. B receives the
  // bool as text, the int32 as int64 and the float as double; the other types agree.
  struct Case {
    const char* name;
    const char* typeA;
    Json valueA;
    const char* typeB;
    Json valueB;
  } cases[] = {
      {"level_id", "string", "career_01", "string", "career_01"},
      {"objective", "string", "QORN_NONE", "string", "QORN_NONE"},
      {"empty", "string", "", "string", ""},
      {"won", "bool", true, "string", "true"},
      {"coins", "int32", 250, "int64", 250},
      {"micros", "int64", int64_t(1) << 40, "int64", int64_t(1) << 40},
      {"time_passed", "float", 12.5, "double", 12.5},
      {"mode", "string", "Career", "string", "Career"},
      {"late_send", "bool", false, "string", "false"},
  };
  // The sizes must match before the loop indexes both lists by row; a fatal check stops the test
  // here instead of reading past the end.
  ASSERT_EQ(a[0].params.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(a[0].params[i]["name"], c.name) << "in the sender's order";
    EXPECT_EQ(a[0].params[i]["type"], c.typeA) << c.name;
    EXPECT_EQ(a[0].params[i]["value"], c.valueA) << c.name;
    EXPECT_EQ(b[0].params[i]["name"], c.name);
    EXPECT_EQ(b[0].params[i]["type"], c.typeB) << c.name;
    EXPECT_EQ(b[0].params[i]["value"], c.valueB) << c.name;
  }
  EXPECT_TRUE(a[1].params.empty()) << "an event without a map has no parameters, no late_send";
  EXPECT_TRUE(b[1].params.empty());

  // The 22 user properties: typed at A, text at B (bools as "True"/"False").
  Json ua = a[0].user, ub = b[0].user;
  // The counts are checked before any lookup, because operator[] on a non-const JSON object adds a
  // null entry for a missing name. A missing property then fails its comparison instead of
  // throwing.
  EXPECT_EQ(ua.size(), 22u);
  EXPECT_EQ(ub.size(), 22u);
  EXPECT_EQ(ua["ftue_completed"]["type"], "bool");
  EXPECT_EQ(ub["ftue_completed"]["value"], "False");
  EXPECT_EQ(ua["fps"]["value"], -2.0) << "no quality manager: missing figures";
  EXPECT_EQ(ub["fps"]["value"], "-2");
  EXPECT_EQ(ub["performance_bottleneck"]["value"], "QORN_NONE");
  EXPECT_EQ(ub["warning_level"]["value"], "QORN_NONE");
  EXPECT_EQ(ub["selected_controls"]["value"], "Arrows");
  EXPECT_EQ(ua["total_memory"]["type"], "int32");

  // Both files hold the same events, one typed line each.
  m->serviceA()->Flush();
  m->serviceB()->Flush();
  // The files are read while the manager and its services are still alive, so the two flushes
  // above have to come first or the last lines might not be on disk yet.
  auto linesA = ReadLines(engine::DataFolder::Join("analytics/service_a.jsonl"));
  auto linesB = ReadLines(engine::DataFolder::Join("analytics/service_b.jsonl"));
  ASSERT_EQ(linesA.size(), 2u);
  ASSERT_EQ(linesB.size(), 2u);
  EXPECT_EQ(linesA[0]["event"], "end_game");
  // The parameters on disk are compared with the in-memory record as a whole, so names, types,
  // values and their order all have to agree between the two.
  EXPECT_EQ(linesA[0]["params"], a[0].params);
  EXPECT_EQ(linesB[0]["user"]["ftue_completed"]["value"], "False");
}

TEST_F(AnalyticsTest, StartUpWithoutAKeyOrWithAFailedCheck) {
  // Each row is a separate start with its own key and dependency status, followed by the readiness
  // expected of A and B and a fragment the log must contain. A row switches off exactly one
  // service, which shows that a failure of one leaves the other running.
  struct Case {
    const char* name;
    const char* key;
    const char* status;
    bool a, b;
    const char* log;
  } cases[] = {
      {"no key", "  ", "Available", false, true, "[ANALYTICS] Amplitude API key not set"},
      {"a malformed key", "NOT-A-KEY", "Available", false, true, "not 32 lower-case hexadecimal digits"},
      {"a failed dependency check", "0123456789abcdef0123456789abcdef", "UnavailableMissing", true, false,
       "Service B's dependencies are not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written before Make, since Make also runs Init and the manager has to find
    // them there.
    engine::Settings::Main().Set("analytics.apiKey", c.key);
    engine::Settings::Main().Set("analytics.dependencyStatus", c.status);
    ManagerAnalytics* m = Make();
    EXPECT_EQ(m->amplitudeReady(), c.a);
    EXPECT_EQ(m->firebaseReady(), c.b);
    // The three fragments differ from each other, so a line logged for an earlier row can't
    // satisfy a later one.
    EXPECT_TRUE(log_.Contains(c.log));
    for (const std::string& line : log_.Lines())
      EXPECT_EQ(line.find("NOT-A-KEY"), std::string::npos) << "the key is never logged";
    // The manager goes before the next row creates its own, so two of them never run side by side.
    engine::World::DestroyImmediate(m->gameObject());
  }
  // Neither service: every event waits, and is never sent.
  engine::Settings::Main().Set("analytics.apiKey", "");
  // Start still expects the callback and InitSuccess here, so start-up has to complete even when
  // neither service comes up.
  ManagerAnalytics* m = Make(true, false);
  m->LogEvent("waits", AnalyticsParams{});
  Step(5);
  EXPECT_EQ(m->QueuedEvents(), 1u);
}

TEST(AnalyticsRules, SystemMemoryBlock) {
  // The block isn't simply the next multiple of 256: 513 gives 1024, not 768. Nor is it always a
  // power of two: 3000 gives 3072, not 4096. A size that is already a block, such as 256 or 512,
  // stays as it is.
  for (auto [mb, block] : {std::pair{100, 256}, {200, 256}, {256, 256}, {512, 512}, {513, 1024}, {3000, 3072}})
    EXPECT_EQ(ManagerAnalytics::GetSystemMemoryBlock(mb), block) << mb;
}

// Lines from many threads all land, whole, and the file rotates by size keeping its old copies.
TEST(AnalyticsFiles, LinesFromThreadsLandWholeAndRotate) {
  testing_support::TempDir dir;
  const std::string path = dir.Join("events.jsonl");
  constexpr int kThreads = 6, kEach = 500;
  {
    // A limit of 16 KiB with two old copies leaves room for 49,152 bytes. The 3000 lines of about
    // 70 bytes come to some 210,000, so the file has to rotate many times and drop its oldest
    // copies.
    sdk::JsonLinesSink sink(path, 16 * 1024, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // The thread number is captured by value because t changes while the threads start; the
        // sink is shared by reference, so every thread must be joined before the sink's block
        // ends.
        for (int i = 0; i < kEach; ++i) sink.Write(Json{{"thread", t}, {"i", i}, {"pad", std::string(40, 'x')}}.dump());
      });
    for (auto& th : threads) th.join();
    sink.Flush();
    // Read after the joins and the flush, when no thread is writing any more. Lines that went with
    // an old copy don't count as dropped: many are lost that way here and the count still has to
    // be 0.
    EXPECT_EQ(sink.Dropped(), 0u);
  }
  size_t lines = 0;
  for (const std::string& f : {path, path + ".1", path + ".2"}) {
    ASSERT_TRUE(fs::exists(f)) << f;
    EXPECT_LE(fs::file_size(f), 16u * 1024) << f;
    lines += ReadLines(f).size();  // each line parses
  }
  EXPECT_FALSE(fs::exists(path + ".3")) << "two old copies are kept";
  EXPECT_LT(lines, size_t(kThreads * kEach)) << "the oldest lines went with the third rotation";
  EXPECT_GT(lines, 0u);
}

TEST_F(AnalyticsTest, WithoutAnAcceptAllTheFilesHoldNoIdOfTheInstallation) {
  struct Case {
    const char* stored;  // nullptr: never answered
    bool identified;
  };
  // Only the full consent lets an id be stored or sent. No answer, a partial one and an unrelated
  // value must all behave alike.
  const Case cases[] = {{nullptr, false}, {"Granular", false}, {"0", false}, {"AcceptAll", true}};
  const std::string folder = engine::DataFolder::Join("analytics");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    // The folder is emptied for each case, so an id file or a line from the previous one can't
    // count. The previous manager has been destroyed by then.
    fs::remove_all(folder);
    if (c.stored)
      engine::Prefs().SetString("KT1_0CMP_RESPONSE_KEY", c.stored);
    else
      engine::Prefs().DeleteKey("KT1_0CMP_RESPONSE_KEY");
    // Declared outside the runs, so the id of the first start is still known when the second start
    // is checked.
    std::string firstId;
    for (int run = 0; run < 2; ++run) {  // a second start on the same installation
      ManagerAnalytics* m = Make();
      AnalyticsParams p;
      p.InsertOrAssign("level_id", std::string("career_01"));
      m->LogEvent("end_game", &p);
      m->serviceA()->Flush();
      m->serviceB()->Flush();
      for (const char* id : {"device_id", "app_instance_id"})
        EXPECT_EQ(fs::exists(folder + "/" + id), c.identified) << id;
      for (auto [file, idName] :
           {std::pair{"/service_a.jsonl", "device_id"}, std::pair{"/service_b.jsonl", "app_instance_id"}}) {
        const auto lines = ReadLines(folder + file);
        // The folder is kept between the two runs and the second start appends to the files: one
        // line after the first run, two after the second.
        ASSERT_EQ(lines.size(), size_t(run + 1)) << file;
        for (const Json& line : lines) {
          EXPECT_EQ(line.contains(idName), c.identified) << line.dump();
          // Each service writes its own id and never the other's, whatever the consent.
          EXPECT_FALSE(line.contains(idName == std::string("device_id") ? "app_instance_id" : "device_id"));
          if (!c.identified) continue;
          const std::string id = line[idName];
          EXPECT_EQ(id.size(), 32u);
          // The id file holds the id followed by a newline, hence the newline added for the
          // comparison.
          EXPECT_EQ(id + "\n", testing_support::ReadFile(folder + "/" + idName));
          // idName is a plain character pointer; going through std::string compares the text and
          // not the addresses.
          if (std::string(idName) == "device_id") {
            if (firstId.empty()) firstId = id;
            EXPECT_EQ(id, firstId) << "the installation keeps its id";
          }
        }
      }
      // Ends this run, so that the next Make is a real second start which has to find the id on
      // disk.
      engine::World::DestroyImmediate(m->gameObject());
    }
  }
}

}  // namespace

namespace {

// The hand-written JSON is the library's, byte for byte: escapes, control characters, every way
// UTF-8 can be broken (each replaced as the library replaces it), and the numbers' forms.
TEST(AnalyticsJsonText, StringsAndNumbersAreWrittenAsTheLibraryDumpsThem) {
  // The reference output: an indent of -1 gives the compact form, false leaves non-ASCII
  // characters as UTF-8, and the replace handler substitutes broken bytes where the default would
  // throw.
  auto dumped = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // The strings with control bytes are built with an explicit length; without it the one with a
  // NUL would end after four characters. The literal before "A then ascii" is split because A is a
  // hexadecimal digit and would otherwise be read as part of the \x82 escape.
  std::vector<std::string> texts = {
      "",
      "career_01",
      "quote \" backslash \\ slash /",
      std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
      std::string("nul \0 inside", 12),
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x8D",  // two-, three- and four-byte characters
      "\x80 stray continuation",
      "\xC0\xAF overlong slash",
      "\xE0\x80\xAF overlong three",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 past the last code point",
      "\xF5 lead too high",
      "broken off \xE2\x82",
      "broken off at the end \xF0\x9F\x8F",
      "\xE2\x82"
      "A then ascii",
      "\xC3\xC3\xA9 lead after lead",
      "\xFF\xFE",
  };
  // A fixed seed gives the same strings in every run, so a failure can be repeated.
  std::mt19937 draw(7);
  for (int i = 0; i < 400; ++i) {  // short runs of random bytes, weighted to the awkward ones
    std::string s;
    const int n = int(draw() % 8);
    for (int k = 0; k < n; ++k) {
      static const unsigned char kBytes[] = {'a',  '"',  '\\', 0x01, 0x80, 0xBF, 0xA0, 0x8F, 0x90,
                                             0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
      s += char(kBytes[draw() % std::size(kBytes)]);
    }
    texts.push_back(s);
  }
  for (const std::string& t : texts) {
    // Starting with a character already in the output shows that AppendString adds to it and
    // doesn't overwrite it.
    std::string out = "x";
    sdk::json_text::AppendString(out, t);
    EXPECT_EQ(out, "x" + dumped(Json(t))) << testing::PrintToString(t);
  }
  // The awkward forms: signed zero, floats widened to double with their long tails of digits,
  // exponents in both directions and the smallest denormal. NaN and infinity have no JSON number;
  // the library writes null for them.
  for (double v : {0.0, -0.0, -2.0, 12.5, 1.0 / 3.0, double(0.1f), double(59.94f), 1e21, 1e-7, 123456789012.0, -1.5e300,
                   5e-324, std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::string out;
    sdk::json_text::AppendDouble(out, v);
    EXPECT_EQ(out, dumped(Json(v))) << v;
  }
  // The smallest int64 has no positive counterpart, so a writer that simply negates negative
  // numbers would overflow on it.
  for (int64_t v : {int64_t(0), int64_t(-7), int64_t(250), int64_t(1) << 40, std::numeric_limits<int64_t>::min()}) {
    std::string out;
    sdk::json_text::AppendInt(out, v);
    EXPECT_EQ(out, dumped(Json(v))) << v;
  }
}

// The record keeps the latest events, oldest first, within its count and its bytes.
TEST(AnalyticsRecord, KeepsTheLatestEventsWithinItsCountAndItsBytes) {
  testing_support::TempDir dir;
  sdk::AnalyticsFiles files;
  files.folder = dir.path();
  // Large enough that the roughly 6.3 million bytes of the long case fit without a rotation, so
  // the single file at b.path() can be counted against everything logged.
  files.maxFileBytes = 64u << 20;
  sdk::AnalyticsServiceB b(files, 0, sdk::AnalyticsServiceB::DependencyStatus::Available);
  b.SetUserProperty("fps", "60");
  struct Case {
    const char* name;
    size_t padding;  // bytes of one parameter's text
    int events;
  } cases[] = {
      {"short lines: the count bounds the record", 10, int(sdk::AnalyticsRecorder::kKept) + 250},
      {"long lines: the bytes bound it", 9000, 700},
  };
  // Runs on across both cases, because they share one service: the second case continues the
  // numbering and starts with a record already full of short lines.
  int logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pad(c.padding, 'p');
    for (int i = 0; i < c.events; ++i, ++logged) {
      const std::string name = "event_" + std::to_string(logged);
      const sdk::AnalyticsServiceB::Parameter params[] = {{"i", int64_t(logged)}, {"pad", std::string_view(pad)}};
      b.LogEvent(name, params);
    }
    const auto kept = b.Events();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), sdk::AnalyticsRecorder::kKept);
    for (size_t i = 0; i < kept.size(); ++i) {
      // The record must be the tail of everything logged. With 1000 events logged and 600 kept,
      // index 0 is event_400 and index 599 is event_999.
      const int expected = logged - int(kept.size()) + int(i);
      EXPECT_EQ(kept[i].name, "event_" + std::to_string(expected)) << "the latest, oldest first";
      ASSERT_EQ(kept[i].params.size(), 2u);
      EXPECT_EQ(kept[i].params[0]["value"], expected);
      // In the second case this also proves that no short line from the first is left, since those
      // carry a different padding.
      EXPECT_EQ(kept[i].params[1]["value"], pad);
      EXPECT_EQ(kept[i].user["fps"]["value"], "60");
    }
    if (c.padding > 1000) {
      // The padding alone understates the size of a line, so the product has to stay within the
      // byte limit whatever the rest of the line adds.
      EXPECT_LE(kept.size() * c.padding, sdk::AnalyticsRecorder::kKeptBytes) << "each line is longer than its padding";
      // The lower bound allows 400 bytes for the rest of a line and asks for half of what would
      // then fit, so a record that throws away far too much is caught.
      EXPECT_GT(kept.size(), sdk::AnalyticsRecorder::kKeptBytes / (c.padding + 400) / 2) << "most of the bytes in use";
    } else {
      EXPECT_EQ(kept.size(), sdk::AnalyticsRecorder::kKept);
    }
  }
  b.Flush();
  EXPECT_EQ(ReadLines(b.path()).size(), size_t(logged)) << "the file keeps every line";
  EXPECT_EQ(b.DroppedLines(), 0u);
}

// The file stays open between batches and is opened again after a rotation: every line lands,
// whole, in order, across the files.
TEST(AnalyticsFiles, BatchesAfterARotationGoToTheFreshFile) {
  testing_support::TempDir dir;
  const std::string path = dir.Join("events.jsonl");
  int written = 0;
  {
    // The 240 lines take 47 to 49 bytes each with their newline, about 11,650 in all. They need at
    // least three files of 4096 bytes and up to six may exist, so rotation happens but nothing has
    // to be discarded.
    sdk::JsonLinesSink sink(path, 4096, 5);
    for (int batch = 0; batch < 12; ++batch) {
      for (int i = 0; i < 20; ++i, ++written) sink.Write(Json{{"n", written}, {"pad", std::string(30, 'x')}}.dump());
      sink.Flush();
    }
    EXPECT_EQ(sink.Dropped(), 0u);
  }
  std::vector<int> seen;
  // The highest number is the oldest copy and the bare path the newest, so reading in this order
  // gives the lines as they were written.
  for (const std::string& f : {path + ".5", path + ".4", path + ".3", path + ".2", path + ".1", path}) {
    if (!fs::exists(f)) continue;
    EXPECT_LE(fs::file_size(f), 4096u) << f;
    for (const Json& line : ReadLines(f)) seen.push_back(line["n"]);
  }
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1) << "in order, none lost";
  EXPECT_EQ(seen.back(), written - 1);
}

}  // namespace

namespace {

// The parameters keep their order and replace in place; a copy stands on its own; storage that
// goes back to the pool comes out again empty, whatever it held.
TEST(AnalyticsParameters, OrderReplacementCopiesAndPooledStorage) {
  auto keys = [](const AnalyticsParams& p) {
    std::string out;
    for (const auto& [key, value] : p) out += key + ";";
    return out;
  };
  // Declared outside the block so that it outlives the map it is copied from and can be checked
  // again after the storage has been reused.
  AnalyticsParams copy;
  {
    AnalyticsParams p;
    // Both the key and the 40-character text are longer than the short-string buffers of the
    // common standard libraries, so they own heap memory that copying, replacing and pooling have
    // to handle.
    p.InsertOrAssign("a_key_longer_than_fifteen", std::string(40, 't'));
    p.InsertOrAssign("count", int32_t(3));
    p.InsertOrAssign("kind", AnalyticsEnum{"Career"});
    // False means only that no new entry was made: the value is still replaced, and here its type
    // changes from text to double.
    EXPECT_FALSE(p.InsertOrAssign("a_key_longer_than_fifteen", 2.5)) << "an existing key";
    EXPECT_FALSE(p.TryAdd("count", int32_t(9)));
    EXPECT_TRUE(p.TryAdd("late_send", false));
    p.InsertOrAssign("count", "now a text");
    // SetText addresses an entry by position; index 2 is "kind", the third key inserted.
    p.SetText(2, "QORN_NONE");
    EXPECT_EQ(keys(p), "a_key_longer_than_fifteen;count;kind;late_send;") << "each key keeps its first place";
    EXPECT_EQ(std::get<double>(*p.Find("a_key_longer_than_fifteen")), 2.5);
    EXPECT_EQ(std::get<std::string>(*p.Find("count")), "now a text");
    EXPECT_EQ(std::get<std::string>(*p.Find("kind")), "QORN_NONE");
    copy = p;
    // The source is changed after the copy, so storage shared between the two would show up in the
    // next check.
    p.InsertOrAssign("count", int64_t(1) << 40);
    EXPECT_EQ(std::get<std::string>(*copy.Find("count")), "now a text") << "the copy is its own";
    AnalyticsParams moved = std::move(p);
    EXPECT_TRUE(p.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty
    EXPECT_EQ(moved.size(), 4u);
  }
  // Each map is destroyed at the end of its round, so the next can be given the same storage.
  // Three rounds cover the storage of the larger map above as well as that of the single-entry
  // maps.
  for (int round = 0; round < 3; ++round) {
    AnalyticsParams fresh;
    EXPECT_TRUE(fresh.empty());
    fresh.InsertOrAssign("only", round);
    EXPECT_EQ(keys(fresh), "only;") << "nothing of the storage's earlier use shows";
    EXPECT_EQ(std::get<int32_t>(fresh.front().second), round);
  }
  // Checked once more after the rounds: had the copy depended on storage returned to the pool,
  // "only" would appear in it now.
  EXPECT_EQ(keys(copy), "a_key_longer_than_fifteen;count;kind;late_send;");
  EXPECT_FALSE(copy.Contains("only"));
}

}  // namespace
