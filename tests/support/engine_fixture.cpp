/*
 * Runs the engine without a window for tests, on a throwaway data folder, and supplies file, log
 * and catalogue helpers. SetUp only resets the clock and the log level; a test calls StartEngine
 * itself, which writes the data folder's files before App::Startup reads them, and then moves time
 * on with Step or StepUntil. TearDown handles both cases, an engine that was started and one that
 * never was. LogCapture guards its lines with a mutex and hands out copies.
 */
#include "tests/support/engine_fixture.h"

#include <filesystem>

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/platform/settings.h"
#include "game/register_types.h"

namespace testing_support {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("lanesplit-test-" + std::to_string(rd()));
    // create_directories returns true only when it made the folder, so a name already taken draws
    // another number instead of sharing that folder.
    if (std::filesystem::create_directories(p)) {
      path_ = p.string();
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failure through ec instead of throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& rel, const std::string& text) const {
  auto p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p.parent_path());
  WriteFile(p.string(), text);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes can be read
// back as soon as this returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct LogCapture::Impl {
  mutable std::mutex mutex;
  std::vector<std::pair<engine::LogLevel, std::string>> lines;
  int id = 0;
};

LogCapture::LogCapture() : impl_(new Impl) {
  impl_->id = engine::Log::Subscribe([this](engine::LogLevel l, const std::string& m) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->lines.emplace_back(l, m);
  });
}

LogCapture::~LogCapture() {
  // Unsubscribing comes before the delete because the subscribed lambda writes through impl_.
  engine::Log::Unsubscribe(impl_->id);
  delete impl_;
}

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

// Counts lines, not occurrences: a line that holds the text twice adds 1.
int LogCapture::Count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  int n = 0;
  for (auto& [l, m] : impl_->lines)
    if (m.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> out;
  for (auto& [l, m] : impl_->lines) out.push_back(m);
  return out;
}

std::vector<std::string> LogCapture::Errors() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> out;
  for (auto& [l, m] : impl_->lines)
    if (l == engine::LogLevel::Error) out.push_back(m);
  return out;
}

std::vector<std::string> LogCapture::Warnings() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> out;
  for (auto& [l, m] : impl_->lines)
    if (l != engine::LogLevel::Info) out.push_back(m);
  return out;
}

// Takes no lock itself: Warnings() locks and returns a copy, and one thread must not lock a
// std::mutex twice.
bool LogCapture::Mentions(const std::string& text) const {
  for (const auto& w : Warnings())
    if (w.find(text) != std::string::npos) return true;
  return false;
}

std::string RepoContentDir() { return std::string(LANESPLIT_SOURCE_DIR) + "/content"; }

void AddCatalogEntries(const std::string& rel) {
  std::ifstream in(RepoContentDir() + "/" + rel);
  auto doc = engine::Json::parse(in);
  // The guid may be missing and becomes empty; address, type and file are required.
  for (auto& e : doc["entries"]) engine::Content::AddEntry({e["address"], e.value("guid", ""), e["type"], e["file"]});
}

void AddWorldCatalog() { AddCatalogEntries("catalog/world.json"); }

void EngineFixture::SetUp() {
  engine::Time::Reset();
  engine::Log::SetStdoutLevel(engine::LogLevel::Warning);
}

const char* OfflineSettingsJson() {
  return R"({"probe.urls": ["http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/", "http://127.0.0.1:9/"]})";
}

const char* AnsweredStartupPrefsJson() { return R"({"KT1_0CMP_RESPONSE_KEY": "AcceptAll", "KT1_0COPPA_ACCEPTED": 1})"; }

void PrepareDataFolder(const TempDir& data) {
  data.Write("settings.json", OfflineSettingsJson());
  // settings.json is overwritten each time, but preferences that a test wrote beforehand stay.
  if (!std::filesystem::exists(data.Join("prefs.json"))) data.Write("prefs.json", AnsweredStartupPrefsJson());
}

void EngineFixture::StartEngine(const std::string& contentDir) {
  // Tests never reach out: the connectivity probe is pointed at a closed local port.
  // The real game's boot scene meets the age gate and the consent dialog; a test's own content
  // does not.
  if (presetStartupAnswers_ && contentDir.empty())
    PrepareDataFolder(data_);
  else
    data_.Write("settings.json", OfflineSettingsJson());
  engine::AppOptions o;
  o.headless = true;
  o.dataDir = data_.path();
  o.contentDir = contentDir.empty() ? RepoContentDir() : contentDir;
  engine::App::Startup(o, game::RegisterGameTypes);
  started_ = true;
}

void EngineFixture::TearDown() {
  if (started_)
    engine::App::Shutdown();
  else {
    // A test that never called StartEngine may still have used these parts directly, so each is
    // emptied here to keep its leftovers out of the next test in the process.
    engine::World::Clear();
    engine::Routines::Reset();
    engine::TaskScheduler::DestroyAllSuspended();
    engine::Content::Reset();
    engine::MainThread::Clear();
  }
  engine::Settings::Main().Clear();
  engine::Time::Reset();
  engine::Log::SetStdoutLevel(engine::LogLevel::Info);
}

void EngineFixture::Step(int frames, float dt) {
  for (int i = 0; i < frames; ++i) engine::App::Frame(dt);
}

// Asks done before each frame and once more after the last: maxFrames of 2 gives at most two
// frames and three checks, so a condition met by the final frame still counts.
bool EngineFixture::StepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    engine::App::Frame(dt);
  }
  return done();
}

}  // namespace testing_support
