// The real executable killed at random moments in the middle of saves: every save left behind
// decrypts, none is older than the last save that finished, the next start goes on from it,
// and no temporary file of a killed write outlives the next start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "game/core/save_data.h"
#include "tests/e2e/game_process.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace fs = std::filesystem;

namespace {

constexpr int kChains = 10;                           // data folders, each killed in turn, all at once
constexpr int kKillsPerChain = 10;                    // 100 kills in all
constexpr int kWritesPerFrame = 1000;                 // more than finish before the kill: the run only saves
constexpr int kMaxKillDelayUs = 30000;                // after the first finished save
constexpr auto kPatience = std::chrono::seconds(60);  // for a run to report its first save

// Lines of a child's output, as they come.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  // The next line; false at the end of the output or when `deadline` passes.
  bool Next(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, int(std::min<long long>(left.count(), 1000))) <= 0) continue;
      char chunk[8192];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, size_t(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

// The best score of "[SAVE] Test write <n> finished", or -1 for another line.
int FinishedWrite(const std::string& line) {
  static const std::string kHead = "[INFO] [SAVE] Test write ", kTail = " finished";
  if (line.rfind(kHead, 0) != 0 || line.size() <= kHead.size() + kTail.size()) return -1;
  if (line.compare(line.size() - kTail.size(), kTail.size(), kTail) != 0) return -1;
  return std::stoi(line.substr(kHead.size(), line.size() - kHead.size() - kTail.size()));
}

// The temporary files of WriteAtomic anywhere in the data folder.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (engine::Files::IsTemporaryName(it->path().filename().string())) out.push_back(it->path().string());
  return out;
}

// The best score in the save file; -1 when there is none, -2 when it does not decrypt or parse.
int SavedScore(const std::string& folder) {
  const std::string file = folder + "/KT1_0/ProgressionData.sav";
  if (!fs::exists(file)) return -1;
  auto text = engine::Aes128Cbc::Decrypt(game_process::ReadBytes(file), SaveUtils::kDefaultKey, SaveUtils::kDefaultIv);
  if (!text) return -2;
  auto record = nlohmann::json::parse(*text, nullptr, false);
  if (!record.is_object() || !record["bestScore"].is_number_integer()) return -2;
  return record["bestScore"].get<int>();
}

std::string Settings(bool writeLoop) {
  return std::string(R"({"probe.urls": ["http://127.0.0.1:9/"])") +
         (writeLoop ? ", \"save.testWritesPerFrame\": " + std::to_string(kWritesPerFrame) : std::string()) + "}";
}

struct ChainResult {
  std::vector<std::string> failures;
  int kills = 0;
  int leftovers = 0;  // temporary files found after a kill: the kill landed inside a write
};

// Kills one data folder's game again and again, then starts it once more without the writes.
ChainResult RunChain(unsigned seed) {
  ChainResult result;
  auto fail = [&](const std::string& what) { result.failures.push_back("seed " + std::to_string(seed) + ": " + what); };
  testing_support::TempDir data;  // on the disk: its flushes are most of a save's time
  data.Write("settings.json", Settings(true));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> killDelayUs(0, kMaxKillDelayUs);
  int fileScore = 0;                  // what the save file held after the last kill
  std::vector<std::string> leftover;  // temporaries the last kill left

  for (int kill = 0; kill < kKillsPerChain; ++kill) {
    const std::string step = "kill " + std::to_string(kill + 1) + ": ";
    int out = -1;
    pid_t pid = game_process::Spawn({LANESPLIT_BINARY, "--headless", "--data-dir", data.path()}, out, true);
    if (pid < 0) {
      fail(step + "the game did not start");
      return result;
    }
    Lines lines(out);
    // Wait for the first finished save (so there is a save to lose), then kill at a random
    // moment of the saves that follow.
    int first = -1, last = -1;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (first < 0 && lines.Next(line, deadline)) first = last = FinishedWrite(line);
    if (first >= 0) {
      // The start before this save removed what the last kill left.
      for (const auto& path : leftover)
        if (fs::exists(path)) fail(step + "the temporary file " + path + " outlived the next start");
      std::this_thread::sleep_for(std::chrono::microseconds(killDelayUs(rng)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (lines.Next(line, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
      if (int score = FinishedWrite(line); score >= 0) last = score;  // finished before the kill
    }
    ::close(out);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      fail(step + "the game ended by itself (status " + std::to_string(status) + ")");
      return result;
    }
    ++result.kills;
    if (first < 0) {
      fail(step + "no save was reported in time");
      return result;
    }
    if (first != fileScore + 1)
      fail(step + "the game did not go on from the save: its first write was " + std::to_string(first) +
           " after a save holding " + std::to_string(fileScore));
    const int saved = SavedScore(data.path());
    if (saved == -2) fail(step + "the save left behind does not decrypt to a record");
    if (saved != last && saved != last + 1)
      fail(step + "the save holds " + std::to_string(saved) + ", the last finished save was " + std::to_string(last));
    fileScore = saved;
    leftover = Temporaries(data.path());
    result.leftovers += int(leftover.size());
  }

  // One more start, without the writes: it cleans up and keeps the last save. Two more
  // leftovers as a killed write leaves them (whether or not a kill did), and a file that only
  // looks like one, which is not the game's to remove.
  data.Write("KT1_0/ProgressionData.sav.tmp-Ab12Cd", "half a save");
  data.Write("prefs.json.tmp-x9Y8z7", "{");
  data.Write("KT1_0/notes.tmp-12345", "the player's");
  data.Write("settings.json", Settings(false));
  auto run = game_process::RunGame({"--headless", "--frames", "3", "--data-dir", data.path()});
  if (run.exitCode != 0) fail("the last start failed:\n" + run.output);
  const std::string removed = "[FILES] Removed " + std::to_string(leftover.size() + 2) + " temporary file(s)";
  if (run.output.find(removed) == std::string::npos)
    fail("the last start did not say \"" + removed + "\":\n" + run.output);
  for (const auto& path : Temporaries(data.path())) fail("a temporary file is left after the last start: " + path);
  if (!fs::exists(data.Join("KT1_0/notes.tmp-12345"))) fail("the last start removed a file that is not a temporary");
  if (SavedScore(data.path()) != fileScore) fail("the last start changed the save");
  return result;
}

}  // namespace

TEST(SaveKill, TheGameKilledAtRandomMomentsDuringSavesLosesNoFinishedSave) {
  const unsigned seed = std::random_device{}();
  RecordProperty("seed", std::to_string(seed));
  std::vector<ChainResult> results(kChains);
  std::vector<std::thread> chains;
  for (int i = 0; i < kChains; ++i)
    chains.emplace_back([&results, i, seed] { results[size_t(i)] = RunChain(seed + unsigned(i)); });
  for (auto& t : chains) t.join();

  int kills = 0, leftovers = 0;
  for (const auto& r : results) {
    kills += r.kills;
    leftovers += r.leftovers;
    for (const auto& f : r.failures) ADD_FAILURE() << f;
  }
  EXPECT_EQ(kills, kChains * kKillsPerChain);
  // How many kills landed inside a write depends on the machine; it is reported, not required.
  std::cout << kills << " kills, " << leftovers << " of them inside a write (seed " << seed << ")\n";
}
