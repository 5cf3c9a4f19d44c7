#pragma once
// Physics queries: box colliders, ray casts, box overlaps and trigger enters. No rigid bodies:
// whatever moves (the bike, the traffic) moves its own transform, and the physics world only
// answers where things are and reports when they start to touch.
//
// Colliders
//   A BoxCollider is a box (center and size in the object's local space) placed by its object's
//   transform: an oriented box in the world (lossy scale, rotation of the whole hierarchy).
//   A collider takes part exactly while it is enabled and its object is active in the hierarchy
//   (it registers on OnEnable and leaves on OnDisable). It uses its object's layer and tag.
//   A trigger collider is found by queries that include triggers and reports enters; it never
//   blocks anything (there is nothing to block).
//
// Transforms
//   The world reads the transforms of its colliders on the first query of each frame, in every
//   Step, and whenever SyncTransforms() is called (or before every query while
//   autoSyncTransforms is set): a query sees an object moved earlier in the same frame only
//   after one of those. A collider that registers reads its transform at once. Only the
//   colliders whose box changed are moved in the spatial grid.
//
// Ray casts
//   A ray hits a box where it enters it, at a distance in [0, maxDistance]; a box that contains
//   the ray's origin is not hit (a ray cast from inside a vehicle does not find that vehicle).
//   The direction need not be unit length; a zero or non-finite direction or origin is logged
//   and hits nothing. RaycastAll gives the nearest `maxHits` hits sorted by distance (ties in
//   registration order) into the caller's vector: with its capacity reserved, a cast allocates
//   nothing. Layer masks test bit `layer` of the mask; an object whose layer is outside 0..31
//   matches only kAllLayers.
//
// Triggers
//   Physics::Step() (once per frame, after Update) finds every pair of colliders, at least one
//   of them a trigger, on different objects, whose boxes overlap now (touching counts) and did
//   not at the previous Step. For each new pair both sides are told: every enabled component of
//   the trigger's object gets OnTriggerEnter(other) and every enabled component of the other
//   object gets OnTriggerEnter(trigger). A pair enters once until it separates (or one side is
//   disabled) and may enter again after that. Callbacks may destroy, disable, move or create
//   anything: the new pairs are taken first; a call is made only while both colliders still
//   exist, and only to components that are still enabled and active.
//
// Main thread only.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/bounds.h"
#include "engine/core/object.h"

namespace engine {

// An axis-aligned box in world space (the engine's one box type).
using Aabb = Bounds;

// The base of every collider shape.
struct Collider : public Component {
  bool isTrigger = false;

  // The world box as of the physics world's last read of the transforms (the local box through
  // the current transform when the collider is not registered).
  Aabb bounds() const;
  // The oriented world box: center, unit axes and half extents along them.
  void GetWorldBox(glm::vec3& center, glm::vec3 axes[3], glm::vec3& halfExtents) const;
  // True while the collider takes part in queries and triggers.
  bool IsRegistered() const { return proxy_ >= 0; }

  ~Collider() override;

  // The shape in the object's local space.
  virtual void GetLocalBox(glm::vec3& center, glm::vec3& size) const = 0;

 protected:
  // Derived classes that override these must call them.
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics;
  friend struct PhysicsWorld;
  int proxy_ = -1;
};

struct BoxCollider : public Collider {
  glm::vec3 center{0.f};
  glm::vec3 size{1.f};

  void GetLocalBox(glm::vec3& c, glm::vec3& s) const override {
    c = center;
    s = size;
  }
};

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Collider* collider = nullptr;
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};
  float distance = 0.f;
};

class Physics {
 public:
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr float kInfinity = 3.402823466e+38f;

  // Whether queries asked with UseGlobal see triggers (true by default).
  static inline bool queriesHitTriggers = true;
  // Read every transform before every query (slow; for tools and tests).
  static inline bool autoSyncTransforms = false;

  // The nearest hit, if any.
  static std::optional<RaycastHit> Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // The nearest `maxHits` hits sorted by distance, written over `out`; returns their count.
  static int RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                        QueryTriggerInteraction triggers, std::vector<RaycastHit>& out, int maxHits);
  // Colliders whose box overlaps the given oriented box, written over `out`; returns their count.
  static int OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& rotation,
                        std::vector<Collider*>& out, uint32_t layerMask = kAllLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Trigger enters for this frame (see above).
  static void Step();
  // Reads the transforms of all colliders now.
  static void SyncTransforms();

  // Edge of a grid cell in metres along x and z (default 8). Re-bins everything.
  static void SetCellSize(float metres);
  static float CellSize();
  // Number of registered colliders.
  static size_t ColliderCount();

 private:
  friend struct Collider;
  static void Register(Collider* c);
  static void Unregister(Collider* c);
};

// Registers the collider types for loading from templates.
void RegisterPhysicsTypes();

}  // namespace engine
