#pragma once
// The endless road.
//
// WorldGenerator chains road pieces (Track) along +z ahead of the rider (`target`): it keeps at
// least 550 m of road ahead, adds at most one piece per frame while the race runs, and returns
// the rearmost piece to its pool once the rider is more than 30 m past its end, so the chase
// camera behind the rider never looks past the end of the road. Pieces come from the pools of the
// current environment:
//   - the first piece of the road is a random starting piece (when the environment has one);
//   - a transition piece of the environment being left is placed where the next piece would cross
//     the next border (EnvironmentBorders), and the road goes on in the next environment;
//   - otherwise a standard piece from a random non-empty queue whose index differs from the last
//     standard draw (one index shared by all environments); a lone queue may repeat. When only
//     the last queue has a piece, the step waits for a later frame.
// Every reset lays the road from the origin (its first piece starts there) and, behind it, a
// run-up of standard pieces of the same environment ending at the origin and reaching at least
// 30 m back, drawn before the road ahead: the start line is seen with road, dressing and ground
// behind the rider, whichever start it is (first race, retry, next level, new environments).
// RoadReady() tells whether a road is laid; RoadReadyChanged is raised when that changes (empty
// at a reset's start, laid at its successful end), so what shows the road can wait for it.
// Pools are built by a reset (ResetWorldGenerator): environments the level does not list are
// released (templates, instances), listed ones already loaded are only re-initialised (new
// lightmap offsets and game category), new ones wait for their content packs and then load their
// templates: two instances per standard template (one queue each), one per transition and starting
// template. An environment with a failed template load is rebuilt at the next reset that lists it.
//
// Invariants: a reset that returns true leaves a road of at least one piece and every listed
// environment with standard pieces; a false reset leaves no road. A reset never runs twice at
// once (a second call is refused with false). Pieces are deactivated, never destroyed, while
// their environment stays loaded; a race in steady state allocates nothing per frame.
#include <map>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/content_refs.h"
#include "game/world/pool_queue.h"
#include "game/world/track.h"
#include "game/world/world_random.h"

namespace game {

class WorldGenerator : public engine::Component {
 public:
  static WorldGenerator* Instance() { return instance_; }

  static constexpr float kRoadAhead = 550.f;
  // Road kept behind the rider: the run-up behind the start, and the margin before a passed piece
  // goes back to its pool.
  static constexpr float kRoadBehind = 30.f;
  static constexpr int kStandardInstances = 2;

  // The rider; the traffic uses it as the player position too.
  engine::Ref<engine::GameObject> target;
  WorldRandom random;

  engine::Task<bool> Init();
  engine::Task<bool> ResetWorldGenerator();

  const std::vector<std::string>& LevelEnvironments() const { return levelEnvironments_; }
  int InitEnvironmentIndex() const { return initEnvironmentIndex_; }
  int CurrentEnvironmentIndex() const { return currentEnvironmentIndex_; }
  const std::string& CurrentEnvironment() const { return currentEnvironment_; }
  float ChangeEnvironmentDistance() const { return changeEnvironmentDistance_; }

  // The road, rearmost first.
  const std::vector<engine::Ref<Track>>& ActiveTracks() const { return activeTracks_; }
  int LastIndex() const { return lastIndex_; }
  bool IsEnvironmentLoaded(const std::string& id) const { return environments_.count(id) > 0; }
  // Inactive pieces of an environment, all pools together (tests and tools).
  int PooledCount(const std::string& id) const;
  bool Resetting() const { return resetting_; }
  // A road is laid (from the end of a successful reset until the next reset starts).
  bool RoadReady() const { return !activeTracks_.empty(); }
  // Raised with RoadReady() each time it changes.
  engine::Event<bool> RoadReadyChanged;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline WorldGenerator* instance_ = nullptr;

  struct EnvironmentPools {
    std::vector<PoolQueue<engine::Ref<Track>>> standard;
    std::vector<engine::Ref<Track>> transition;
    std::vector<engine::Ref<Track>> starting;
    std::vector<engine::AsyncHandle<bool>> handles;  // trackHandles: one per template load, failed ones too
    std::vector<engine::Ref<Track>> all;             // every instance
    bool complete = true;                            // every template loaded
  };

  void SetTarget(engine::GameObject* t);
  engine::Task<bool> CreatePools(std::vector<std::string> environmentIds, std::string timeOfDay);
  engine::Task<bool> LoadPieces(std::string environmentId, std::vector<PrefabRef> refs, Track::PoolKind kind,
                                int instancesPerTemplate, int lightmapIndexOffset);
  void ReleaseEnvironment(const std::string& id);
  void InitEnvironment(EnvironmentPools& pools, int lightmapIndexOffset);
  bool SpawnInitialTracks(const std::string& environmentId);
  bool SpawnTrack(const std::string& environmentId);
  void SpawnAsTargetMoves();
  Track* GetRandomTrack(const std::string& environmentId);
  Track* DrawStandard(EnvironmentPools& pools, const std::string& environmentId);
  std::vector<Track*> DrawRunUp(const std::string& environmentId);
  void LayRunUp(const std::vector<Track*>& pieces);
  void ClearRoad();
  void ReturnTrack(Track* track);

  std::map<std::string, EnvironmentPools> environments_;
  std::vector<engine::Ref<Track>> activeTracks_;
  int lastIndex_ = 0;
  std::vector<std::string> levelEnvironments_;
  int initEnvironmentIndex_ = 0;
  int currentEnvironmentIndex_ = 0;
  std::string currentEnvironment_;
  float changeEnvironmentDistance_ = 0.f;
  bool resetting_ = false;
  bool reportedEmpty_ = false;
};

}  // namespace game
