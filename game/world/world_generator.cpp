/*
 * Builds an endless road out of pooled pieces and keeps it laid around a moving target. A reset
 * clears the road, chooses the level's environments, loads their pools and lays the first stretch;
 * after that Update adds pieces at the front and returns them at the rear. activeTracks_ runs from
 * rearmost to frontmost, and a piece is either waiting in its environment's pools or taken out
 * with inLookup set. Since loading is asynchronous, pool entries are looked up again after an
 * await, and resetting_ holds off the per-frame work meanwhile.
 */
#include "game/world/world_generator.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/core/log.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/environment_config.h"
#include "game/core/game_config.h"
#include "game/core/scope_guard.h"
#include "game/world/environment_borders.h"
#include "game/world/world_links.h"

namespace game {

namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

}  // namespace

const EnvironmentConfig* WorldLinks::Environments() const {
  // An installed hook decides alone: if it returns null, GameConfig is not asked.
  if (environmentConfig) return environmentConfig();
  return GameConfig::Instance() ? GameConfig::Instance()->GetEnvironmentConfig() : nullptr;
}

void WorldGenerator::Awake() {
  // The first living generator keeps the role and a later one destroys its own object; a dead
  // instance_ is simply replaced.
  if (instance_ && instance_ != this && instance_->IsAlive()) {
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
  activeTracks_.reserve(32);
}

void WorldGenerator::OnDestroy() {
  for (auto& [id, pools] : environments_)
    for (auto& h : pools.handles)
      if (h.IsValid()) h.Release();
  environments_.clear();
  // The test matters for a duplicate destroyed by Awake, which must not clear the pointer to the
  // generator that stays.
  if (instance_ == this) instance_ = nullptr;
}

void WorldGenerator::SetTarget(engine::GameObject* t) {
  // A null leaves the previous target in place.
  if (!t) {
    engine::Log::Error("[WORLD] Error trying to set target");
    return;
  }
  target = t;
}

// Unlike a plain reset, which keeps complete pools that the level still lists, this throws every
// pool away so that all pieces are loaded anew.
engine::Task<bool> WorldGenerator::Init() {
  if (resetting_) {
    engine::Log::Warning("[WORLD] The road is being reset; Init is refused");
    co_return false;
  }
  // Starts from empty pools; anything an earlier Init built is given back first.
  ClearRoad();
  // The ids are copied first because ReleaseEnvironment erases from the map being walked.
  std::vector<std::string> loaded;
  for (auto& [id, pools] : environments_) loaded.push_back(id);
  for (auto& id : loaded) ReleaseEnvironment(id);
  // Setting the target to itself changes nothing; it logs an error when none has been assigned,
  // and the reset still goes ahead.
  SetTarget(target.get());
  co_return co_await ResetWorldGenerator();
}

// Counts the pieces waiting in the pools; those on the road are not included.
int WorldGenerator::PooledCount(const std::string& id) const {
  auto it = environments_.find(id);
  if (it == environments_.end()) return 0;
  int n = int(it->second.transition.size() + it->second.starting.size());
  for (auto& q : it->second.standard) n += int(q.Count());
  return n;
}

engine::Task<bool> WorldGenerator::ResetWorldGenerator() {
  co_await engine::Await::OwnedBy(this).OrReturn(false);
  if (resetting_) {
    engine::Log::Warning("[WORLD] A road reset is already running; this one is refused");
    co_return false;
  }
  FlagGuard guard(this, resetting_);

  // Must precede CreatePools: ReturnTrack needs the piece's environment in environments_, and
  // CreatePools may release that environment.
  ClearRoad();

  const LevelData* level = WorldLinks::Get().LevelDataOrNull();
  EnvironmentBorders::RoadEnvironments road;
  if (!level) {
    engine::Log::Error("[WORLD] No level data: the road cannot be built");
    co_return false;
  }
  if (!EnvironmentBorders::ChooseRoadEnvironments(level->environments, level->levelLength, random, road))
    co_return false;
  levelEnvironments_ = road.levelEnvironments;
  initEnvironmentIndex_ = currentEnvironmentIndex_ = road.initIndex;
  currentEnvironment_ = levelEnvironments_[size_t(road.initIndex)];
  changeEnvironmentDistance_ = road.changeDistance;

  bool ok = co_await CreatePools(levelEnvironments_, WorldLinks::Get().TimeOfDay());
  if (!ok) {
    engine::Log::Error("[ASSET PACK] Failed to create pools for new environments");
    co_return false;
  }
  // Every environment the road will pass must be able to give standard pieces, or the road would
  // end at its border.
  for (const auto& id : levelEnvironments_) {
    auto it = environments_.find(id);
    bool any = false;
    if (it != environments_.end())
      for (auto& q : it->second.standard) any = any || !q.Empty();
    if (!any) {
      engine::Log::Error("[WORLD] Environment '{0}' has no road pieces: the road cannot be built", id);
      co_return false;
    }
  }
  // The run-up is drawn first, so the standard draws alternate along the road as they are laid.
  const std::vector<Track*> runUp = DrawRunUp(currentEnvironment_);
  // Laid before the run-up because GetRandomTrack offers a starting piece only while activeTracks_
  // is empty, and because the first piece fixes the origin the run-up ends at.
  const bool laid = SpawnInitialTracks(currentEnvironment_);
  LayRunUp(runUp);
  // By now LayRunUp has given its drawn pieces back, since it found no road to join.
  if (!laid) {
    ClearRoad();
    co_return false;
  }
  RoadReadyChanged.Raise(true);
  co_return true;
}

void WorldGenerator::ClearRoad() {
  const bool had = !activeTracks_.empty();
  // ReturnTrack erases the piece from activeTracks_, so walking from the back keeps the remaining
  // indices valid.
  for (size_t i = activeTracks_.size(); i-- > 0;) ReturnTrack(activeTracks_[i].get());
  activeTracks_.clear();
  if (had) RoadReadyChanged.Raise(false);
}

// The drawn pieces are in neither a pool nor activeTracks_, so the caller must pass them to
// LayRunUp, which places or returns each one. The total may exceed kRoadBehind by part of the last
// piece, or fall short when the pools run dry.
std::vector<Track*> WorldGenerator::DrawRunUp(const std::string& environmentId) {
  std::vector<Track*> pieces;
  auto it = environments_.find(environmentId);
  if (it == environments_.end()) return pieces;
  float length = 0.f;
  while (length < kRoadBehind) {
    Track* piece = DrawStandard(it->second, environmentId);
    if (!piece) break;
    pieces.push_back(piece);
    length += piece->GetForwardSize();
  }
  return pieces;
}

void WorldGenerator::LayRunUp(const std::vector<Track*>& pieces) {
  // Chained backwards: each piece ends where the one laid before it starts, the first at the origin.
  glm::vec3 start(0.f);
  for (Track* piece : pieces) {
    if (activeTracks_.empty()) {
      ReturnTrack(piece);  // no road to run up to
      continue;
    }
    // Two pieces 30 m and 20 m long along z start at -30 and then at -50. Each goes in at the
    // front of the list, which keeps activeTracks_ ordered from the rear.
    start -= piece->GetEndPoint() - piece->GetStartPoint();
    piece->transform().SetPosition(start);
    piece->gameObject()->SetActive(true);
    activeTracks_.insert(activeTracks_.begin(), engine::Ref<Track>(piece));
  }
}

// Destroys every instance of the environment, including those on the road, so the road has to be
// cleared first.
void WorldGenerator::ReleaseEnvironment(const std::string& id) {
  auto it = environments_.find(id);
  if (it == environments_.end()) return;
  for (auto& h : it->second.handles)
    if (h.IsValid()) h.Release();
  for (auto& t : it->second.all)
    if (t) engine::World::Destroy(t->gameObject());
  environments_.erase(it);
}

// Applies a new lightmap offset to pieces that are already loaded, whose place in the level's list
// may have changed.
void WorldGenerator::InitEnvironment(EnvironmentPools& pools, int lightmapIndexOffset) {
  for (auto& t : pools.all)
    if (t) t->Init(lightmapIndexOffset, t->poolKind == Track::PoolKind::Starting);
}

// The arguments are taken by value because the coroutine goes on using them after it has
// suspended, when the caller's objects may have changed or gone.
engine::Task<bool> WorldGenerator::CreatePools(std::vector<std::string> environmentIds, std::string timeOfDay) {
  co_await engine::Await::OwnedBy(this);
  std::vector<std::string> loaded;
  for (auto& [id, pools] : environments_) loaded.push_back(id);
  engine::Log::Info("[ASSET PACK] Creating pools for environments: {0}", Join(environmentIds));
  engine::Log::Info("[ASSET PACK] Old enviros: {0}", Join(loaded));

  for (const auto& id : loaded) {
    bool listed = std::find(environmentIds.begin(), environmentIds.end(), id) != environmentIds.end();
    // An incomplete environment is released even when listed, so pieces that failed to load
    // earlier get another attempt.
    if (!listed || !environments_[id].complete) ReleaseEnvironment(id);
  }

  const EnvironmentConfig* config = WorldLinks::Get().Environments();
  // Each environment's lightmaps follow those of the ones before it: with counts of 3 and 2 the
  // offsets are 0 and 3, and a third environment would start at 5.
  int offset = 0;
  for (const auto& id : environmentIds) {
    int advance = EnvironmentBorders::LightmapCount(config, id, timeOfDay);
    if (auto it = environments_.find(id); it != environments_.end()) {
      InitEnvironment(it->second, offset);
      offset += advance;
      continue;
    }
    const EnvironmentConfig::EnvironmentData* data = config ? config->Environments().Find(id) : nullptr;
    if (!data) continue;  // unknown: no pools, no offset
    // Copies: the configuration may be replaced while the loads are awaited.
    std::vector<PrefabRef> standard = data->standardTracks, transition = data->transitionTracks,
                           starting = data->startingTracks;
    std::vector<std::string> assetIds;
    for (auto* list : {&standard, &transition, &starting})
      for (auto& r : *list)
        if (r.RuntimeKeyIsValid()) assetIds.push_back(r.Key());
    bool available = true;
    if (auto& check = WorldLinks::Get().checkAndDownloadPacks) available = co_await check(assetIds);
    if (!available) {
      engine::Log::Error("[ASSET PACK] Failed to download required asset packs for environment: {0}", id);
      co_return false;
    }
    // Creates the empty entry that LoadPieces looks for after each await; finding it gone tells
    // that the environment was released meanwhile.
    environments_[id];
    bool alive = co_await LoadPieces(id, standard, Track::PoolKind::Standard, kStandardInstances, offset);
    if (alive) alive = co_await LoadPieces(id, transition, Track::PoolKind::Transition, 1, offset);
    if (alive) alive = co_await LoadPieces(id, starting, Track::PoolKind::Starting, 1, offset);
    if (!alive) co_return false;
    offset += advance;
  }
  co_return true;
}

// False means the environment went away during a load and the caller must stop. A template that
// fails to load does not end the work: it marks the pools incomplete and the next one is tried.
engine::Task<bool> WorldGenerator::LoadPieces(std::string environmentId, std::vector<PrefabRef> refs,
                                              Track::PoolKind kind, int instancesPerTemplate, int lightmapIndexOffset) {
  co_await engine::Await::OwnedBy(this);
  for (const auto& ref : refs) {
    if (!ref.RuntimeKeyIsValid()) continue;
    const std::string key = ref.Key();
    auto handle = engine::Content::LoadTemplateAsync(key);
    // Stored before the wait, so releasing the environment during the load also releases this
    // handle.
    environments_[environmentId].handles.push_back(handle);
    co_await handle.AsTask();
    // Looked up again because the map may have changed during the wait; a reference kept from
    // before could dangle.
    auto it = environments_.find(environmentId);
    if (it == environments_.end()) co_return false;
    EnvironmentPools& pools = it->second;
    if (handle.Status() != engine::AsyncStatus::Succeeded) {
      engine::Log::Error("[WORLD] Failed to load track reference: {0}", key);
      pools.complete = false;
      continue;
    }
    bool isStandard = kind == Track::PoolKind::Standard;
    PoolQueue<engine::Ref<Track>> queue;
    for (int n = 0; n < instancesPerTemplate; ++n) {
      engine::GameObject* go = nullptr;
      try {
        go = engine::Content::InstantiateNow(key, nullptr);
      } catch (const std::exception& e) {
        engine::Log::Error("[WORLD] Failed to load track reference: {0} ({1})", key, e.what());
        pools.complete = false;
        break;
      }
      Track* track = go->GetComponent<Track>();
      if (!track) {
        engine::World::DestroyImmediate(go);
        break;
      }
      // A piece without length would keep the loops that lay road until a distance is reached from
      // ending. The negated comparison also rejects NaN.
      if (!(track->GetForwardSize() > 0.01f)) {
        engine::Log::Error("[WORLD] Road piece '{0}' has no length (its end point is missing or at its start)", key);
        engine::World::DestroyImmediate(go);
        pools.complete = false;
        break;
      }
      track->poolKind = kind;
      track->poolEnvironment = environmentId;
      // The index this queue will have once it is pushed below. A queue left empty is not pushed,
      // so the next template takes the same index and the numbers stay without gaps.
      track->poolQueue = isStandard ? int(pools.standard.size()) : -1;
      track->Init(lightmapIndexOffset, kind == Track::PoolKind::Starting);
      go->SetActive(false);
      pools.all.emplace_back(track);
      if (isStandard)
        queue.Enqueue(track);
      else if (kind == Track::PoolKind::Transition)
        pools.transition.emplace_back(track);
      else
        pools.starting.emplace_back(track);
    }
    if (isStandard && !queue.Empty()) pools.standard.push_back(std::move(queue));
  }
  co_return true;
}

// environmentId refers to the caller's currentEnvironment_, so when GetRandomTrack crosses a
// border and reassigns it, the following passes draw from the new environment. Passing a copy
// would go on laying the old one. A road cut short still counts as success if it has at least one
// piece.
bool WorldGenerator::SpawnInitialTracks(const std::string& environmentId) {
  float sum = 0.f;
  while (sum < kRoadAhead) {
    if (!SpawnTrack(environmentId)) {
      engine::Log::Error("[WORLD] The initial road stopped at {0} m: no piece available in '{1}'", sum, environmentId);
      break;
    }
    sum += activeTracks_.back()->GetForwardSize();
  }
  return !activeTracks_.empty();
}

bool WorldGenerator::SpawnTrack(const std::string& environmentId) {
  Track* piece = GetRandomTrack(environmentId);
  if (!piece) return false;
  if (activeTracks_.empty())
    piece->transform().SetPosition(glm::vec3(0.f));
  else
    activeTracks_.back()->Cat(*piece);
  piece->gameObject()->SetActive(true);
  activeTracks_.emplace_back(piece);
  return true;
}

// Prefers a starting piece on an empty road, then a transition piece at a border, then a standard
// one. Only the transition case moves the current environment on.
Track* WorldGenerator::GetRandomTrack(const std::string& environmentId) {
  auto it = environments_.find(environmentId);
  if (it == environments_.end()) {
    engine::Log::Error("[WORLD] No track pools found for environment {0}", environmentId);
    return nullptr;
  }
  EnvironmentPools& pools = it->second;
  auto take = [](std::vector<engine::Ref<Track>>& list, int i) {
    Track* t = list[size_t(i)].get();
    list.erase(list.begin() + i);
    // Marks the piece as taken; ReturnTrack accepts only pieces with this flag.
    t->inLookup = true;
    return t;
  };
  if (activeTracks_.empty() && !pools.starting.empty())
    return take(pools.starting, random.Range(0, int(pools.starting.size())));
  if (!pools.transition.empty()) {
    int i = random.Range(0, int(pools.transition.size()));
    if (!activeTracks_.empty()) {
      float border =
          EnvironmentBorders::NextBorderZ(changeEnvironmentDistance_, currentEnvironmentIndex_, initEnvironmentIndex_);
      float end = activeTracks_.back()->GetEndPoint().z + pools.transition[size_t(i)]->GetForwardSize();
      // With the border at 1000 m and a 30 m transition piece, a road ending at 960 m gets a
      // standard piece (990 is short of it), while one ending at 980 m gets the transition (1010
      // is past it). The transition comes from the environment being left, and later draws use the
      // next.
      if (end > border) {
        ++currentEnvironmentIndex_;
        currentEnvironment_ = EnvironmentBorders::EnvironmentAt(levelEnvironments_, currentEnvironmentIndex_);
        return take(pools.transition, i);
      }
    }
  }
  return DrawStandard(pools, environmentId);
}

// Avoids drawing from the same queue twice in a row, so neighbouring pieces come from different
// templates unless there is just one queue.
Track* WorldGenerator::DrawStandard(EnvironmentPools& pools, const std::string& environmentId) {
  if (pools.standard.empty()) {
    engine::Log::Error("[WORLD] No track pools found for environment {0}", environmentId);
    return nullptr;
  }
  int queues = int(pools.standard.size());
  int candidates = 0;
  for (int q = 0; q < queues; ++q)
    if (q != lastIndex_ && !pools.standard[size_t(q)].Empty()) ++candidates;
  int chosen = -1;
  if (candidates > 0) {
    // With three filled queues and lastIndex_ = 1 there are two candidates; k = 0 picks queue 0
    // and k = 1 picks queue 2.
    int k = random.Range(0, candidates);
    for (int q = 0; q < queues && chosen < 0; ++q)
      if (q != lastIndex_ && !pools.standard[size_t(q)].Empty() && k-- == 0) chosen = q;
  } else if (queues == 1 && !pools.standard[0].Empty()) {
    chosen = 0;  // a lone queue cannot alternate
  } else {
    bool all = true;
    for (auto& q : pools.standard) all = all && q.Empty();
    // Logged once per dry spell, not every frame.
    if (all && !reportedEmpty_)
      engine::Log::Error("[WORLD] No tracks available in pool for environment {0}", environmentId);
    reportedEmpty_ = reportedEmpty_ || all;
    return nullptr;  // only the last queue has a piece: wait for one to come back
  }
  Track* t = pools.standard[size_t(chosen)].Dequeue().get();
  t->inLookup = true;
  lastIndex_ = chosen;
  reportedEmpty_ = false;
  return t;
}

// Takes a piece off the road, or one drawn but not yet laid, and puts it back where its poolKind
// says. It erases from activeTracks_, so callers must not hold iterators into that list.
void WorldGenerator::ReturnTrack(Track* track) {
  if (!track) return;
  track->gameObject()->SetActive(false);
  // inLookup is cleared once the piece is back, so a second return logs an error instead of
  // queueing it twice.
  auto it = track->inLookup ? environments_.find(track->poolEnvironment) : environments_.end();
  if (it == environments_.end()) {
    engine::Log::Error("[WORLD] Track not found in any lookup");
  } else {
    EnvironmentPools& pools = it->second;
    switch (track->poolKind) {
      case Track::PoolKind::Starting:
        pools.starting.emplace_back(track);
        break;
      case Track::PoolKind::Transition:
        pools.transition.emplace_back(track);
        break;
      case Track::PoolKind::Standard:
        if (track->poolQueue >= 0 && track->poolQueue < int(pools.standard.size()))
          pools.standard[size_t(track->poolQueue)].Enqueue(track);
        break;
      case Track::PoolKind::None:
        engine::Log::Error("[WORLD] Track not found in any lookup");
        break;
    }
    track->inLookup = false;
  }
  for (auto a = activeTracks_.begin(); a != activeTracks_.end(); ++a)
    if (a->get() == track) {
      activeTracks_.erase(a);
      break;
    }
}

void WorldGenerator::Update() { SpawnAsTargetMoves(); }

void WorldGenerator::SpawnAsTargetMoves() {
  // An empty road is not restarted here; that takes a reset.
  if (resetting_ || !target || activeTracks_.empty() || !WorldLinks::Get().GameplayEnabled()) return;
  float z = target->transform().position().z;
  // At most one piece is added per frame. If none can be drawn, the condition still holds on the
  // next frame and the draw is tried again.
  if (activeTracks_.back()->GetEndPoint().z - z < kRoadAhead) SpawnTrack(currentEnvironment_);
  Track* rear = activeTracks_.front().get();
  // The rear piece goes once its far end is more than kRoadBehind behind the target: a 30 m piece
  // starting at z = 0 is returned when z passes 30 + kRoadBehind. One piece is always kept, since
  // the next one is joined to the last.
  if (activeTracks_.size() > 1 && rear->GetForwardSize() + kRoadBehind < z - rear->GetStartPoint().z) ReturnTrack(rear);
}

}  // namespace game
