/*
 * Chooses the level of each race, records its completion and opens the screen that follows,
 * separately for career, elite, league and bonus races. The categories fetch the progression
 * record, balance data and screens through RaceServices on each call, so a link replaced there
 * takes effect at once. Levels are picked with a bounds check and handed out as copies.
 * LevelComplete changes the progression record but does not save it; the league and bonus lose
 * steps complete and save by themselves before they open the win screen.
 */
#include "game/race/game_category.h"

#include <algorithm>
#include <random>

#include "engine/core/log.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"

namespace game {

namespace {

// Presents GameConfig as RaceData by forwarding each call. It holds a plain pointer and owns
// nothing, so it must not be used after that configuration is gone.
class GameConfigData : public RaceData {
 public:
  explicit GameConfigData(const GameConfig* c) : c_(c) {}
  const std::vector<LevelData>& Levels() const override { return c_->GetLevelData(); }
  const std::vector<LevelData>& EliteLevels() const override { return c_->GetEliteLevelData(); }
  const std::vector<LevelData>& LeagueLevels() const override { return c_->GetLeagueLevelData(); }
  const std::vector<BonusLevelData>& BonusLevels() const override { return c_->GetBonusLevelData(); }
  const LevelData& FtueLevel() const override { return c_->GetFTUELevelData(); }
  const InsertionOrderedMap<DifficultyData>& Difficulties() const override { return c_->GetDifficultyData(); }
  const ActionPhaseConfig& ActionPhase() const override { return c_->GetActionPhaseCfg(); }
  GameSetupControl SetupControl() const override {
    // An exception from the lookup becomes a default setup here, so callers such as
    // LeagueMode::LoseStep need no handling of their own.
    try {
      return c_->GetGameSetupControl();
    } catch (const std::exception& e) {
      engine::Log::Error("[GAME CATEGORY] No game setup row ({0}); using the defaults", e.what());
      return {};
    }
  }
  bool BannerEnabled() const override {
    // A failed lookup means no banner, and unlike SetupControl it is not logged.
    try {
      return c_->GetAdControl().bannerEnabled;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  const GameConfig* c_;
};

// The entry at `index`, or the nearest valid one (logged); null for an empty list.
template <class T>
const T* PickLevel(const std::vector<T>& levels, int index, const char* what) {
  // Must come before the clamp below: an empty list would make last -1, and std::clamp is
  // undefined when its low bound exceeds its high one.
  if (levels.empty()) {
    engine::Log::Error("[GAME CATEGORY] There are no {0}; the race gets an empty level", what);
    return nullptr;
  }
  int last = int(levels.size()) - 1;
  // For five levels last is 4, so index 7 gives level 4 and index -1 gives level 0.
  if (index < 0 || index > last) {
    int clamped = std::clamp(index, 0, last);
    engine::Log::Error("[GAME CATEGORY] Index {0} is outside the {1} (0..{2}); using {3}", index, what, last, clamped);
    index = clamped;
  }
  return &levels[size_t(index)];
}

// The race gets its own copy instead of a pointer into the configuration's list. Null becomes a
// default LevelData, so callers always receive an object.
std::shared_ptr<const LevelData> CopyLevel(const LevelData* level) {
  return level ? std::make_shared<LevelData>(*level) : std::make_shared<LevelData>();
}

// The next index of a ladder: one on, never past the last level.
int32_t NextIndex(int32_t index, size_t count) {
  // With five levels, index 3 moves to 4 and index 4 stays at 4. The max keeps the upper bound at
  // 0 when count is 0, as std::clamp needs low <= high.
  int last = std::max(0, int(count) - 1);
  return std::clamp(index + 1, 0, last);
}

// Built on first use and kept until the program ends, so the returned reference stays valid for
// callers.
UnbuiltRaceScreens& DefaultScreens() {
  static UnbuiltRaceScreens screens;
  return screens;
}

}  // namespace

// The returned task is already complete, so a caller that awaits it carries on; the log line is
// the only sign that no screen opened.
engine::Task<void> UnbuiltRaceScreens::Fail(const char* screen) {
  engine::Log::Error("[UI] The switch to {0} fails: that screen is not built yet", screen);
  return engine::Task<void>::CompletedTask();
}

const RaceData* GameConfigRaceData() {
  static GameConfig* cachedFor = nullptr;
  static std::unique_ptr<GameConfigData> cached;
  GameConfig* c = GameConfig::Instance();
  if (!c || !c->Initialized()) return nullptr;
  // The adapter is rebuilt when the configuration instance changes, since the old one points at
  // the earlier instance. That destroys the old adapter, so callers should ask again instead of
  // keeping the pointer.
  if (c != cachedFor || !cached) {
    cached = std::make_unique<GameConfigData>(c);
    cachedFor = c;
  }
  return cached.get();
}

RaceServices& RaceServices::Get() {
  static RaceServices services;
  return services;
}

ProgressionData* RaceServices::Progression() const {
  // A link that is set decides alone: if it returns null, the save manager is not tried. Callers
  // must expect null from either path.
  if (progression) return progression();
  ManagerSave* save = ManagerSave::Instance();
  return save ? save->GetData<ProgressionData>().get() : nullptr;
}

const RaceData* RaceServices::Data() const { return data ? data() : GameConfigRaceData(); }

RaceScreens& RaceServices::Screens() const { return screens ? *screens : DefaultScreens(); }

void RaceServices::SaveGame(bool saveToCloud) const {
  if (saveGame) {
    saveGame(saveToCloud);
  } else if (ManagerSave* save = ManagerSave::Instance()) {
    save->SaveGame(saveToCloud);
  } else {
    engine::Log::Warning("[GAME CATEGORY] No save manager; the progress is not saved");
  }
}

void RaceServices::ReportLeaderboardScore(int32_t score) const {
  if (reportLeaderboardScore)
    reportLeaderboardScore(score);
  else
    engine::Log::Info("[GAME CATEGORY] Leaderboard score {0} (no games services)", score);
}

int RaceServices::LeagueScore() const { return leagueScore ? leagueScore() : 0; }

int RaceServices::RandomRange(int a, int b) const {
  // An empty range returns a, so an empty league list yields index 0 and PickLevel then reports
  // the empty list.
  if (b <= a) return a;
  // The result is used as a list index, so a replaced generator that returns b or more is held to
  // b - 1.
  if (randomRange) return std::clamp(randomRange(a, b), a, b - 1);
  static std::mt19937 rng{std::random_device{}()};
  // This distribution includes both ends, hence b - 1 to keep b itself out.
  return std::uniform_int_distribution<int>(a, b - 1)(rng);
}

// ------------------------------------------------------------------ career

std::shared_ptr<const LevelData> CareerMode::GetLevelData() {
  auto& s = RaceServices::Get();
  const RaceData* data = s.Data();
  ProgressionData* p = s.Progression();
  if (!data || !p) {
    engine::Log::Error("[GAME CATEGORY] No configuration or progression record; the race gets an empty level");
    return CopyLevel(nullptr);
  }
  // Until the tutorial is done the stored level index is not consulted.
  if (!p->FtueCompleted()) return CopyLevel(&data->FtueLevel());
  return CopyLevel(PickLevel(data->Levels(), p->LevelIndex(), "career levels"));
}

void CareerMode::LevelComplete() {
  auto& s = RaceServices::Get();
  ProgressionData* p = s.Progression();
  const RaceData* data = s.Data();
  if (!p) return;
  // Finishing the tutorial sets the flag without advancing LevelIndex, so the next race starts at
  // the index already stored.
  if (!p->FtueCompleted()) {
    p->SetFtueCompleted(true);
    justCompletedTutorial_ = true;
    return;
  }
  p->SetLevelIndex(NextIndex(p->LevelIndex(), data ? data->Levels().size() : 0));
  // The flag lives in this object, not in the record, and WinStep passes it to the win screen.
  // LevelComplete must therefore run before WinStep, on the same object.
  justCompletedTutorial_ = false;
}

void CareerMode::WinStep() { TaskTools::Forget(RaceServices::Get().Screens().Win(justCompletedTutorial_)); }
void CareerMode::LoseStep() { TaskTools::Forget(RaceServices::Get().Screens().TimeUp()); }

// ------------------------------------------------------------------ elite

std::shared_ptr<const LevelData> EliteMode::GetLevelData() {
  auto& s = RaceServices::Get();
  const RaceData* data = s.Data();
  ProgressionData* p = s.Progression();
  if (!data || !p) return CopyLevel(nullptr);
  return CopyLevel(PickLevel(data->EliteLevels(), p->EliteLevelIndex(), "elite levels"));
}

void EliteMode::LevelComplete() {
  auto& s = RaceServices::Get();
  ProgressionData* p = s.Progression();
  const RaceData* data = s.Data();
  if (!p) return;
  p->SetEliteLevelIndex(NextIndex(p->EliteLevelIndex(), data ? data->EliteLevels().size() : 0));
}

void EliteMode::WinStep() { TaskTools::Forget(RaceServices::Get().Screens().Win(false)); }
void EliteMode::LoseStep() { TaskTools::Forget(RaceServices::Get().Screens().TimeUp()); }

// ------------------------------------------------------------------ league

std::shared_ptr<const LevelData> LeagueMode::GetLevelData() {
  auto& s = RaceServices::Get();
  const RaceData* data = s.Data();
  if (!data) return CopyLevel(nullptr);
  const auto& levels = data->LeagueLevels();
  // Drawn anew on each call, so two calls may return different levels; keep the result for as long
  // as one race needs it.
  return CopyLevel(PickLevel(levels, s.RandomRange(0, int(levels.size())), "league levels"));
}

void LeagueMode::LevelComplete() {
  auto& s = RaceServices::Get();
  int score = s.LeagueScore();
  // With a best of 120 and a run of 90, the record stays 120 while 90 is still reported. The
  // report goes out even when there is no progression record.
  if (ProgressionData* p = s.Progression()) p->SetBestScore(std::max(p->BestScore(), int32_t(score)));
  s.ReportLeaderboardScore(int32_t(score));
}

void LeagueMode::WinStep() { TaskTools::Forget(RaceServices::Get().Screens().Win(false)); }

void LeagueMode::LoseStep() {
  auto& s = RaceServices::Get();
  const RaceData* data = s.Data();
  GameSetupControl setup = data ? data->SetupControl() : GameSetupControl{};
  // Either switch is enough for the continue offer. This path returns before LevelComplete, so
  // nothing is recorded or reported here.
  if (setup.adsEnabled || setup.currencyEnabled) {
    TaskTools::Forget(s.Screens().LeagueContinue());
    return;
  }
  // Completing comes before saving, so that the save contains the new best score.
  LevelComplete();
  s.SaveGame(false);  // the best score must not wait for a later save
  TaskTools::Forget(s.Screens().Win(false));
}

// ------------------------------------------------------------------ bonus

std::shared_ptr<const LevelData> BonusMode::GetLevelData() {
  auto& s = RaceServices::Get();
  const RaceData* data = s.Data();
  ProgressionData* p = s.Progression();
  // Builds a BonusLevelData itself, because CopyLevel would copy only the LevelData part and drop
  // the bonus fields.
  if (!data || !p) return std::make_shared<BonusLevelData>();
  // Uses the career index, not BonusLevelIndex; past the end of a shorter table the last bonus
  // level repeats.
  const BonusLevelData* level = PickLevel(data->BonusLevels(), p->LevelIndex(), "bonus levels");
  return level ? std::make_shared<BonusLevelData>(*level) : std::make_shared<BonusLevelData>();
}

void BonusMode::LevelComplete() {
  // Stores which career index this bonus race belonged to. It is no step of its own, so completing
  // twice at one index writes the same value.
  if (ProgressionData* p = RaceServices::Get().Progression()) p->SetBonusLevelIndex(p->LevelIndex());
}

void BonusMode::LoseStep() {
  auto& s = RaceServices::Get();
  LevelComplete();
  s.SaveGame(false);
  TaskTools::Forget(s.Screens().Win(false));
}

// ------------------------------------------------------------------ enabler

void GameCategoryEnabler::Setup(const std::string* gameCategory) {
  const RaceData* data = RaceServices::Get().Data();
  // Checked first and returned from, so a matching category cannot show the object again in a
  // league-only game.
  if (data && data->SetupControl().leagueModeOnly) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(gameCategory && *gameCategory == targetGameCategory);
}

}  // namespace game
