/*
 * Keeps a world-space box for each registered collider and answers ray casts, box overlaps and
 * trigger enters from them. Refresh turns a transform into an oriented box with its bounds, and
 * Bin files it in a hashed x/z grid or, when it covers too many cells, in the oversize list.
 * Queries bring the boxes up to date once a frame, visit the cells they cross and stamp each proxy
 * so that it is tested once. Step retests what moved, then compares the sorted pairs with those of
 * the previous Step to find new contacts. It all shares one PhysicsWorld and its scratch lists.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

namespace engine {

namespace {

constexpr size_t kBucketCount = 4096;      // spatial hash of grid cells (power of two)
constexpr int kMaxCellsPerCollider = 256;  // larger boxes go to a list every query tests
constexpr float kBinPad = 1e-3f;           // binning slack against rounding at cell edges
constexpr float kParallelEps = 1e-9f;
constexpr double kMaxCellIndex = 1 << 28;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void WarnBadInput(const char* what) {
  // Bad query input tends to repeat every frame: say it a few times, not forever.
  static int said = 0;
  // The counter is shared by all kinds of bad input, so eight messages in total are logged, not
  // eight of each.
  if (said < 8) {
    ++said;
    Log::Warning("[PHYSICS] {0}; the query hits nothing", what);
  }
}

// An oriented box in world space.
struct Box {
  glm::vec3 center{0.f};
  glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  glm::vec3 half{0.f};
  // When set, the axes are exactly the world axes, and BoxOverlap and RayBox skip the dot
  // products. ComputeBox keeps the two in step.
  bool axisAligned = true;
};

// The reach along each world axis is the sum of what the three half edges project onto it. Half
// extents (2, 1, 1) turned 45 degrees about y reach 0.707 * 2 + 0.707 * 1 = 2.12 along x and z,
// and still 1 along y.
Aabb BoundsOf(const Box& b) {
  glm::vec3 e = glm::abs(b.axes[0]) * b.half.x + glm::abs(b.axes[1]) * b.half.y + glm::abs(b.axes[2]) * b.half.z;
  return {b.center - e, b.center + e};
}

bool AabbOverlap(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
         b.min.z <= a.max.z;
}

// Separating-axis test of two oriented boxes; touching counts as overlapping.
bool BoxOverlap(const Box& A, const Box& B) {
  if (A.axisAligned && B.axisAligned) return AabbOverlap(BoundsOf(A), BoundsOf(B));
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(A.axes[i], B.axes[j]);
      // The small term matters when two edges are nearly parallel: their cross product is then
      // almost zero, and the edge tests below would compare rounding noise with rounding noise and
      // could report a gap that is not there. It tips such cases towards overlap.
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  glm::vec3 d = B.center - A.center;
  float t[3] = {glm::dot(d, A.axes[0]), glm::dot(d, A.axes[1]), glm::dot(d, A.axes[2])};
  const float* a = &A.half.x;
  const float* b = &B.half.x;
  // The three face normals of A. The boxes are apart if the centre offset along one of them
  // exceeds A's half extent plus the projected reach of B.
  for (int i = 0; i < 3; ++i) {
    float rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
    if (std::fabs(t[i]) > a[i] + rb) return false;
  }
  // The same for the face normals of B, with the offset carried over from A's frame through R.
  for (int j = 0; j < 3; ++j) {
    float ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j];
    float dist = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(dist) > ra + b[j]) return false;
  }
  // The nine cross products of an edge of A and an edge of B; without them two boxes that pass
  // each other edge to edge would count as touching. The axes are not normalised, which is fine
  // because both sides of the comparison scale alike. Edges i and j are perpendicular to their own
  // cross product, so they add nothing to the radii.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
      float rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
      float dist = t[i2] * R[i1][j] - t[i1] * R[i2][j];
      if (std::fabs(dist) > ra + rb) return false;
    }
  }
  return true;
}

// Slab test: the distance where a unit ray enters the box, or a miss. A box that contains the
// origin is a miss.
bool RayBox(const Box& box, const glm::vec3& o, const glm::vec3& d, float maxDistance, float& tHit, glm::vec3& normal) {
  float tEnter = -std::numeric_limits<float>::infinity();
  float tExit = std::numeric_limits<float>::infinity();
  int enterAxis = -1;
  float enterSign = 0.f;
  glm::vec3 rel = o - box.center;
  for (int i = 0; i < 3; ++i) {
    float e, f;
    if (box.axisAligned) {
      e = rel[i];
      f = d[i];
    } else {
      e = glm::dot(box.axes[i], rel);
      f = glm::dot(box.axes[i], d);
    }
    float h = box.half[i];
    // A ray parallel to this pair of faces never crosses them: it misses if it starts outside, and
    // otherwise the axis sets no limit. Dividing by f here would give infinities or NaN.
    if (std::fabs(f) < kParallelEps) {
      if (e < -h || e > h) return false;
      continue;
    }
    float inv = 1.f / f;
    float t0 = (-h - e) * inv;
    float t1 = (h - e) * inv;
    if (t0 > t1) std::swap(t0, t1);
    // Strictly greater, so on an edge or corner hit the lowest axis supplies the normal. For a ray
    // along +x from 0 to a box centred at x = 5 with half extent 1, e is -5, t0 is 4 and t1 is 6;
    // the sign is -1, so the normal faces back at the ray.
    if (t0 > tEnter) {
      tEnter = t0;
      enterAxis = i;
      enterSign = f > 0.f ? -1.f : 1.f;
    }
    if (t1 < tExit) tExit = t1;
    if (tEnter > tExit) return false;
  }
  // A negative entry distance means that the origin is past the entry face, with the box around it
  // or behind it. An origin exactly on the entry face gives 0 and is a hit.
  if (enterAxis < 0 || tEnter < 0.f || tEnter > maxDistance) return false;
  tHit = tEnter;
  normal = box.axes[enterAxis] * enterSign;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ the world

struct PhysicsWorld {
  struct Proxy {
    Collider* collider = nullptr;  // null: free slot
    // Slots are reused, so a slot index stored in a pair means the same collider only while this
    // id still matches; see Alive.
    uint64_t id = 0;
    // What the box was computed from.
    glm::mat4 matrix{1.f};
    glm::vec3 localCenter{0.f}, localSize{0.f};
    bool trigger = false;
    Box box;
    Aabb aabb;
    bool valid = false;  // the transform gave a finite box
    bool binned = false;
    bool oversize = false;
    // The cell range used when the proxy was last binned. Unbin walks exactly this range, so it
    // must not change while `binned` is set.
    int cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;
    bool moved = false;  // box changed since the last Step
    // The last query that visited this proxy. A box spanning several cells is met several times,
    // and an equal stamp tells the later meetings to skip it.
    uint32_t stamp = 0;
  };
  struct Pair {
    uint64_t a, b;  // collider ids, a < b
    int pa, pb;     // proxy slots
    // Order and equality look at the ids alone, so a pair is recognised even if one of its
    // colliders came back in another slot.
    bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
  };

  std::vector<Proxy> proxies;
  std::vector<int> freeSlots;
  size_t live = 0;
  // The grid's buckets: a list per bucket threaded through one array of entries, whose freed
  // entries are reused, so re-binning a moved collider allocates nothing once the array has
  // reached the most entries the scene needs at once.
  struct CellEntry {
    int proxy;
    int next;  // the bucket's next entry, or the next free one; -1 ends
  };
  std::vector<int> bucketHeads = std::vector<int>(kBucketCount, -1);
  std::vector<CellEntry> cellEntries;
  int freeEntry = -1;
  std::vector<int> oversize;
  // invCell must stay 1 / cell. Both change together in SetCellSize, which also re-bins, because
  // queries look for a box in the cells that the current size gives.
  float cell = 8.f;
  float invCell = 1.f / 8.f;
  // Starts at a value no frame count should equal, so the first query reads the transforms.
  int64_t lastSyncFrame = std::numeric_limits<int64_t>::min();
  uint32_t stamp = 0;
  // Encloses every valid box. It can be looser than needed after a collider leaves, which costs a
  // ray some extra cells but loses no hit; the next SyncAll tightens it.
  Aabb worldBounds;
  bool haveBounds = false;
  // Slots to retest in the next Step. A slot freed and taken again between two Steps can be listed
  // twice, and the duplicate pairs this yields are dropped there.
  std::vector<int> movedList;
  std::vector<Pair> prevPairs, curPairs, newPairs;
  std::vector<std::pair<Ref<Collider>, Ref<Collider>>> enters;
  std::vector<RaycastHit> scratchHits;
  bool stepping = false;

  // The pair lists start with room for a crowded road (a few hundred touching pairs), so a
  // frame with more contacts than any before does not have to grow them.
  static constexpr size_t kReservedPairs = 512;
  PhysicsWorld() {
    for (auto* list : {&prevPairs, &curPairs, &newPairs}) list->reserve(kReservedPairs);
    enters.reserve(kReservedPairs);
  }

  static PhysicsWorld& Get() {
    // Never deleted, so a collider destroyed late in program exit can still unregister from its
    // destructor.
    static PhysicsWorld* w = new PhysicsWorld();  // lives for the whole process
    return *w;
  }

  // Different cells may share a bucket, so a bucket can hold proxies that are nowhere near the
  // cell asked for. That costs extra tests, not wrong results, as long as callers check the actual
  // box. The unsigned casts let negative cells wrap in a defined way, and the mask works because
  // the bucket count is a power of two.
  static size_t Bucket(int cx, int cz) {
    uint32_t h = uint32_t(cx) * 73856093u ^ uint32_t(cz) * 19349663u;
    h ^= h >> 13;
    return size_t(h) & (kBucketCount - 1);
  }

  // Rounds down, not towards zero: with 8 m cells, 20 falls in cell 2 and -0.5 in cell -1. The
  // clamp comes before the conversion because a double outside the range of int has no defined
  // result, and it also leaves room to step or count cells without overflow.
  int CellOf(float v) const {
    double c = std::floor(double(v) * double(invCell));
    return int(std::clamp(c, -kMaxCellIndex, kMaxCellIndex));
  }

  uint32_t NextStamp() {
    // Stamp 0 means never visited. When the counter wraps, old stamps are wiped, or a proxy last
    // visited four billion queries ago could pass for one already seen.
    if (++stamp == 0) {
      for (auto& p : proxies) p.stamp = 0;
      stamp = 1;
    }
    return stamp;
  }

  void Unbin(int idx) {
    Proxy& p = proxies[size_t(idx)];
    if (!p.binned) return;
    p.binned = false;
    // Fills the gap with the last element, so the order of the oversize list is not kept. Nothing
    // relies on it.
    auto take = [idx](std::vector<int>& list) {
      auto it = std::find(list.begin(), list.end(), idx);
      if (it != list.end()) {
        *it = list.back();
        list.pop_back();
      }
    };
    if (p.oversize) {
      take(oversize);
      return;
    }
    // Bin added one entry per cell even where two cells share a bucket, and BucketRemove takes out
    // one entry per call, so the same walk removes them all.
    for (int cx = p.cx0; cx <= p.cx1; ++cx)
      for (int cz = p.cz0; cz <= p.cz1; ++cz) BucketRemove(Bucket(cx, cz), idx);
  }

  void BucketAdd(size_t bucket, int idx) {
    int e = freeEntry;
    if (e >= 0) {
      freeEntry = cellEntries[size_t(e)].next;
    } else {
      e = int(cellEntries.size());
      // Grows to at least double, and at least eight entries for each proxy there is room for, so
      // filling a new scene does not reallocate in many small steps.
      if (cellEntries.size() == cellEntries.capacity())
        cellEntries.reserve(std::max(2 * cellEntries.capacity(), 8 * proxies.capacity()));
      cellEntries.push_back({});
    }
    cellEntries[size_t(e)] = {idx, bucketHeads[bucket]};
    bucketHeads[bucket] = e;
  }

  void BucketRemove(size_t bucket, int idx) {
    // `link` points at the index that leads to the entry, be it the bucket head or the previous
    // entry's next, so the first and later entries are unlinked in the same way.
    for (int* link = &bucketHeads[bucket]; *link >= 0; link = &cellEntries[size_t(*link)].next) {
      CellEntry& entry = cellEntries[size_t(*link)];
      if (entry.proxy != idx) continue;
      int e = *link;
      *link = entry.next;
      entry.next = freeEntry;
      freeEntry = e;
      return;
    }
  }

  // Calls f(idx) for every proxy in the bucket.
  template <class F>
  void ForEachInBucket(size_t bucket, F&& f) const {
    // f must not bin or unbin anything: a removed entry's next is relinked into the free list, and
    // the walk would carry on there.
    for (int e = bucketHeads[bucket]; e >= 0; e = cellEntries[size_t(e)].next) f(cellEntries[size_t(e)].proxy);
  }

  void Bin(int idx) {
    Proxy& p = proxies[size_t(idx)];
    if (!p.valid) return;
    int cx0 = CellOf(p.aabb.min.x - kBinPad), cx1 = CellOf(p.aabb.max.x + kBinPad);
    int cz0 = CellOf(p.aabb.min.z - kBinPad), cz1 = CellOf(p.aabb.max.z + kBinPad);
    // A box that moved but still covers the same cells needs no change to the grid; its new bounds
    // are already in the proxy.
    if (p.binned && cx0 == p.cx0 && cx1 == p.cx1 && cz0 == p.cz0 && cz1 == p.cz1) return;
    Unbin(idx);
    p.cx0 = cx0;
    p.cx1 = cx1;
    p.cz0 = cz0;
    p.cz1 = cz1;
    p.binned = true;
    // With 8 m cells, a box from 0 to 20 in x and 0 to 8 in z is padded over both edges into cells
    // -1..2 and -1..1, which makes 12 entries. One of 200 by 200 m from the origin covers 27 * 27
    // = 729 cells and goes to the oversize list. The product needs 64 bits, since clamped ranges
    // can be huge.
    int64_t cells = (int64_t(cx1) - cx0 + 1) * (int64_t(cz1) - cz0 + 1);
    p.oversize = cells > kMaxCellsPerCollider;
    if (p.oversize) {
      oversize.push_back(idx);
      return;
    }
    for (int cx = cx0; cx <= cx1; ++cx)
      for (int cz = cz0; cz <= cz1; ++cz) BucketAdd(Bucket(cx, cz), idx);
  }

  void Grow(const Aabb& b) {
    if (!haveBounds) {
      worldBounds = b;
      haveBounds = true;
    } else {
      worldBounds.min = glm::min(worldBounds.min, b.min);
      worldBounds.max = glm::max(worldBounds.max, b.max);
    }
  }

  static void ComputeBox(const glm::mat4& m, const glm::vec3& c, const glm::vec3& s, Box& out) {
    out.center = glm::vec3(m * glm::vec4(c, 1.f));
    glm::vec3 col[3] = {glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
    float len[3] = {glm::length(col[0]), glm::length(col[1]), glm::length(col[2])};
    // Orthonormal axes from the matrix (any shear is dropped), scale from the column lengths.
    glm::vec3 a0 = len[0] > 1e-12f ? col[0] / len[0] : glm::vec3(1, 0, 0);
    glm::vec3 t = col[1] - glm::dot(col[1], a0) * a0;
    float tl = glm::length(t);
    glm::vec3 a1;
    if (tl > 1e-12f) {
      a1 = t / tl;
    } else {
      // The second column is zero or parallel to the first, so any perpendicular will do. World x
      // serves as the seed unless a0 lies close to it, where the subtraction would leave almost
      // nothing to normalise; then y is used.
      glm::vec3 any = std::fabs(a0.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
      a1 = glm::normalize(any - glm::dot(any, a0) * a0);
    }
    // Taken from the cross product, so a flat third column needs no fallback. With a mirroring
    // scale this axis may point the other way, which does not matter for a box symmetric about its
    // centre.
    glm::vec3 a2 = glm::cross(a0, a1);
    out.axes[0] = a0;
    out.axes[1] = a1;
    out.axes[2] = a2;
    // Negative sizes count as positive. A size of 2 under a column of length 3 gives a half extent
    // of 3.
    out.half = glm::abs(s) * glm::vec3(len[0], len[1], len[2]) * 0.5f;
    constexpr float e = 1e-6f;
    // Near-identity rotations are snapped to exact axes, which opens the cheap paths and gives
    // clean normals. A quarter turn does not qualify, although its faces are parallel to the world
    // axes: the shortcut in RayBox reads half[i] as the extent along world axis i.
    out.axisAligned = std::fabs(a0.x - 1.f) < e && std::fabs(a1.y - 1.f) < e && std::fabs(a2.z - 1.f) < e;
    if (out.axisAligned) {
      out.axes[0] = {1, 0, 0};
      out.axes[1] = {0, 1, 0};
      out.axes[2] = {0, 0, 1};
    }
  }

  // Reads the collider's transform; re-bins and marks it moved when its box changed.
  void Refresh(int idx, bool force) {
    Proxy& p = proxies[size_t(idx)];
    Collider* c = p.collider;
    glm::mat4 m = c->transform().localToWorldMatrix();
    glm::vec3 lc, ls;
    c->GetLocalBox(lc, ls);
    bool trig = c->isTrigger;
    // Even an unchanged box must be added to the bounds again, because SyncAll has just reset
    // them.
    if (!force && m == p.matrix && lc == p.localCenter && ls == p.localSize && trig == p.trigger) {
      if (p.valid) Grow(p.aabb);
      return;
    }
    p.matrix = m;
    p.localCenter = lc;
    p.localSize = ls;
    // A flipped isTrigger goes down the same path as a moved box, so the next Step retests the
    // collider's pairs although nothing changed place.
    p.trigger = trig;
    ComputeBox(m, lc, ls, p.box);
    p.aabb = BoundsOf(p.box);
    bool valid = Finite(p.aabb.min) && Finite(p.aabb.max);
    if (!valid && p.valid != valid)
      Log::Warning("[PHYSICS] collider on '{0}' has a transform or size that is not finite; it is left out of queries",
                   c->gameObject()->name);
    p.valid = valid;
    if (valid) {
      Bin(idx);
      Grow(p.aabb);
    } else {
      Unbin(idx);
    }
    // The flag keeps a collider that changes several times before the next Step from being queued
    // each time.
    if (!p.moved) {
      p.moved = true;
      movedList.push_back(idx);
    }
  }

  void SyncAll() {
    lastSyncFrame = Time::frameCount();
    // Grow can only widen, so the bounds are rebuilt from nothing; otherwise they would keep every
    // place a collider has ever been.
    haveBounds = false;
    for (size_t i = 0; i < proxies.size(); ++i)
      if (proxies[i].collider) Refresh(int(i), false);
  }

  void Sync() {
    // Step calls SyncAll directly and so sets lastSyncFrame too: a query later in that frame uses
    // the boxes Step has read.
    if (Physics::autoSyncTransforms || Time::frameCount() != lastSyncFrame) SyncAll();
  }

  void Register(Collider* c) {
    if (c->proxy_ >= 0) return;
    // Room for every component there is (and as many free slots): pooled objects that come back
    // (traffic) then never grow these lists mid-race.
    if (proxies.capacity() < World::ComponentCount()) {
      const size_t room = 2 * World::ComponentCount();
      proxies.reserve(room);
      freeSlots.reserve(room);
    }
    int idx;
    if (!freeSlots.empty()) {
      idx = freeSlots.back();
      freeSlots.pop_back();
    } else {
      idx = int(proxies.size());
      proxies.emplace_back();
    }
    Proxy& p = proxies[size_t(idx)];
    uint32_t keepStamp = p.stamp;
    p = Proxy{};
    p.stamp = keepStamp;
    p.collider = c;
    p.id = c->InstanceId();
    c->proxy_ = idx;
    ++live;
    // Forced, because a fresh slot holds an identity matrix and a zero box. A collider of zero
    // size at the origin would compare equal to that and never be binned.
    Refresh(idx, true);
  }

  void Unregister(Collider* c) {
    int idx = c->proxy_;
    // Both OnDisable and the destructor can lead here. The slot is released only if it still
    // belongs to this collider, so a stale index cannot evict another one.
    if (idx < 0 || size_t(idx) >= proxies.size() || proxies[size_t(idx)].collider != c) {
      c->proxy_ = -1;
      return;
    }
    Unbin(idx);
    Proxy& p = proxies[size_t(idx)];
    p.collider = nullptr;
    p.id = 0;
    p.valid = false;
    // The slot may still be listed in movedList and prevPairs. Step passes over those leftovers by
    // checking collider, moved and id, so they need not be searched for here.
    p.moved = false;
    c->proxy_ = -1;
    freeSlots.push_back(idx);
    --live;
  }

  bool Alive(int idx, uint64_t id) const {
    return idx >= 0 && size_t(idx) < proxies.size() && proxies[size_t(idx)].collider && proxies[size_t(idx)].id == id;
  }

  static bool LayerMatches(const Collider* c, uint32_t mask) {
    int layer = c->gameObject()->layer;
    // Shifting a 32-bit mask by a negative count or by 32 and more is undefined, so such layers
    // are settled before the shift. Mask 5 accepts layers 0 and 2.
    if (layer < 0 || layer > 31) return mask == Physics::kAllLayers;
    return (mask >> layer) & 1u;
  }

  // Calls f(idx) once for every proxy binned in a cell the box covers (and every oversize one).
  template <class F>
  void ForEachNear(const Aabb& b, uint32_t s, F&& f) {
    // `s` must come fresh from NextStamp, or proxies seen by an earlier query would be skipped. A
    // caller can leave out a proxy by stamping it with `s` beforehand, as Step does with the one
    // it is testing.
    for (int idx : oversize)
      if (proxies[size_t(idx)].stamp != s) {
        proxies[size_t(idx)].stamp = s;
        f(idx);
      }
    int cx0 = CellOf(b.min.x), cx1 = CellOf(b.max.x), cz0 = CellOf(b.min.z), cz1 = CellOf(b.max.z);
    int64_t cells = (int64_t(cx1) - cx0 + 1) * (int64_t(cz1) - cz0 + 1);
    // With 100 proxies the switch comes above 356 cells. The scan hands over every binned proxy,
    // near or not, so f has to test the boxes itself in either case.
    if (cells > int64_t(proxies.size()) + kMaxCellsPerCollider) {
      // Cheaper to look at everyone than at every cell.
      for (size_t i = 0; i < proxies.size(); ++i)
        if (proxies[i].collider && proxies[i].binned && proxies[i].stamp != s) {
          proxies[i].stamp = s;
          f(int(i));
        }
      return;
    }
    for (int cx = cx0; cx <= cx1; ++cx)
      for (int cz = cz0; cz <= cz1; ++cz)
        ForEachInBucket(Bucket(cx, cz), [&](int idx) {
          Proxy& p = proxies[size_t(idx)];
          if (p.stamp == s) return;
          p.stamp = s;
          f(idx);
        });
  }

  // The nearest `maxHits` hits, sorted, into `out` (cleared first).
  void Cast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t mask,
            QueryTriggerInteraction qti, int maxHits, std::vector<RaycastHit>& out) {
    out.clear();
    if (maxHits <= 0) return;
    if (!Finite(origin) || !Finite(direction)) {
      WarnBadInput("ray origin or direction is not finite");
      return;
    }
    float len = glm::length(direction);
    // Written as a negated comparison so that NaN fails as well. The length can also overflow to
    // infinity although each component is finite.
    if (!(len > 1e-12f) || !std::isfinite(len)) {
      WarnBadInput("ray direction is zero");
      return;
    }
    if (std::isnan(maxDistance)) {
      WarnBadInput("ray length is not a number");
      return;
    }
    if (maxDistance < 0.f) return;
    Sync();
    if (live == 0 || !haveBounds) return;
    const glm::vec3 d = direction / len;
    const bool hitTriggers = qti == QueryTriggerInteraction::Collide ||
                             (qti == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    const uint32_t s = NextStamp();
    const size_t cap = size_t(maxHits);

    auto test = [&](int idx) {
      Proxy& p = proxies[size_t(idx)];
      if (!p.valid || !p.collider) return;
      if (p.trigger && !hitTriggers) return;
      if (!LayerMatches(p.collider, mask)) return;
      float t;
      glm::vec3 n;
      if (!RayBox(p.box, origin, d, maxDistance, t, n)) return;
      if (out.size() >= cap && t >= out.back().distance) return;
      RaycastHit h{p.collider, origin + d * t, n, t};
      // Insert sorted by distance, ties by creation order; keep at most `cap`.
      auto pos = std::upper_bound(out.begin(), out.end(), h, [](const RaycastHit& x, const RaycastHit& y) {
        if (x.distance != y.distance) return x.distance < y.distance;
        return x.collider->InstanceId() < y.collider->InstanceId();
      });
      if (out.size() >= cap) out.pop_back();
      out.insert(pos, h);
    };

    // Oversize boxes are in no cell, so the walk below would not meet them.
    for (int idx : oversize)
      if (proxies[size_t(idx)].stamp != s) {
        proxies[size_t(idx)].stamp = s;
        test(idx);
      }

    // Clip the ray to the boxes' overall bounds: the grid walk stays short for long rays.
    float t0 = 0.f, t1 = maxDistance;
    // The direction is a unit vector, so at least one axis is not parallel and an unlimited
    // maxDistance is cut to a finite t1 here.
    for (int i = 0; i < 3; ++i) {
      float lo = worldBounds.min[i] - kBinPad, hi = worldBounds.max[i] + kBinPad;
      if (std::fabs(d[i]) < kParallelEps) {
        if (origin[i] < lo || origin[i] > hi) return;
        continue;
      }
      float a = (lo - origin[i]) / d[i], b = (hi - origin[i]) / d[i];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return;
    }

    // Walk the grid cells in x/z along the ray.
    glm::vec3 p0 = origin + d * t0;
    int cx = CellOf(p0.x), cz = CellOf(p0.z);
    int stepX = d.x > 0.f ? 1 : (d.x < 0.f ? -1 : 0);
    int stepZ = d.z > 0.f ? 1 : (d.z < 0.f ? -1 : 0);
    const float inf = std::numeric_limits<float>::infinity();
    // tMax is the distance from the ray's origin, not from p0, at which it leaves the current cell
    // along that axis; tDelta is the distance between two such crossings. With 8 m cells, origin x
    // = 3 and d.x = 0.8, the first crossing is at (8 - 3) / 0.8 = 6.25 and the next one 10 further
    // on. Infinity means no crossing, so a vertical ray ends after its first cell.
    float tMaxX = inf, tMaxZ = inf, tDeltaX = inf, tDeltaZ = inf;
    if (std::fabs(d.x) >= kParallelEps) {
      float edge = float(cx + (stepX > 0 ? 1 : 0)) * cell;
      tMaxX = (edge - origin.x) / d.x;
      tDeltaX = cell / std::fabs(d.x);
    }
    if (std::fabs(d.z) >= kParallelEps) {
      float edge = float(cz + (stepZ > 0 ? 1 : 0)) * cell;
      tMaxZ = (edge - origin.z) / d.z;
      tDeltaZ = cell / std::fabs(d.z);
    }
    for (int guard = 0; guard < (1 << 22); ++guard) {
      ForEachInBucket(Bucket(cx, cz), [&](int idx) {
        Proxy& p = proxies[size_t(idx)];
        if (p.stamp == s) return;
        p.stamp = s;
        test(idx);
      });
      float cellExit = std::min(tMaxX, tMaxZ);
      if (cellExit >= t1) break;
      // Every box not yet tested lies beyond this cell: nearer hits are all in.
      if (out.size() >= cap && out.back().distance <= cellExit) break;
      // When both are equal the ray goes through a cell corner: z steps now and x in the next
      // round, so the diagonal cell is still reached.
      if (tMaxX < tMaxZ) {
        cx += stepX;
        tMaxX += tDeltaX;
      } else {
        cz += stepZ;
        tMaxZ += tDeltaZ;
      }
    }
  }

  void Step() {
    if (stepping) {
      Log::Warning("[PHYSICS] Physics.Step called from inside a trigger callback; ignored");
      return;
    }
    SyncAll();
    curPairs.clear();
    // Pairs where neither side moved keep their state.
    for (const Pair& p : prevPairs)
      if (Alive(p.pa, p.a) && Alive(p.pb, p.b) && !proxies[size_t(p.pa)].moved && !proxies[size_t(p.pb)].moved &&
          proxies[size_t(p.pa)].valid && proxies[size_t(p.pb)].valid)
        curPairs.push_back(p);
    // Everything that moved is tested against its neighbours.
    for (int idx : movedList) {
      Proxy& p = proxies[size_t(idx)];
      if (!p.collider || !p.moved || !p.valid) continue;
      uint32_t s = NextStamp();
      // Stamped before the search, so the proxy is not returned as its own neighbour.
      p.stamp = s;
      ForEachNear(p.aabb, s, [&](int q) {
        Proxy& o = proxies[size_t(q)];
        Proxy& me = proxies[size_t(idx)];
        if (!o.collider || !o.valid || !(me.trigger || o.trigger)) return;
        if (o.collider->gameObject() == me.collider->gameObject()) return;
        if (!AabbOverlap(me.aabb, o.aabb) || !BoxOverlap(me.box, o.box)) return;
        // Lower id first, so both colliders of a pair produce the same key whichever of them
        // moved.
        if (me.id < o.id)
          curPairs.push_back({me.id, o.id, idx, q});
        else
          curPairs.push_back({o.id, me.id, q, idx});
      });
    }
    // Flag and list must be cleared together: Refresh does not queue a slot whose flag is still
    // set, so one left set would never be tested again.
    for (int idx : movedList) proxies[size_t(idx)].moved = false;
    movedList.clear();
    std::sort(curPairs.begin(), curPairs.end());
    // A pair is found twice when both of its colliders moved, once from each side.
    curPairs.erase(std::unique(curPairs.begin(), curPairs.end()), curPairs.end());
    newPairs.clear();
    // Both inputs must be sorted; prevPairs is, as the result of an earlier Step. If the previous
    // pairs were (1,2) and (3,7) and the current ones are (1,2) and (4,5), only (4,5) enters,
    // while (3,7) is forgotten and may enter again later.
    std::set_difference(curPairs.begin(), curPairs.end(), prevPairs.begin(), prevPairs.end(),
                        std::back_inserter(newPairs));
    prevPairs.swap(curPairs);

    // Take the enters first: callbacks may change anything, the world included.
    enters.clear();
    for (const Pair& p : newPairs) {
      Collider* a = proxies[size_t(p.pa)].collider;
      Collider* b = proxies[size_t(p.pb)].collider;
      // If both are triggers they stay in id order.
      if (!a->isTrigger && b->isTrigger) std::swap(a, b);  // the trigger's side hears first
      enters.emplace_back(a, b);
    }
    if (enters.empty()) return;
    // Step cannot run again from a callback, so `enters` stays as it is during the calls.
    stepping = true;
    for (size_t i = 0; i < enters.size(); ++i) {
      const Ref<Collider>& a = enters[i].first;
      const Ref<Collider>& b = enters[i].second;
      if (!a || !b) continue;
      Tell(a.get()->gameObject(), b);
      // Checked again because the first side's callbacks may have destroyed either collider.
      if (!a || !b) continue;
      Tell(b.get()->gameObject(), a);
    }
    enters.clear();
    stepping = false;
  }

  // OnTriggerEnter(other) on every enabled component of `go`, while both still exist.
  static void Tell(GameObject* go, const Ref<Collider>& other) {
    Ref<GameObject> keep(go);
    // The component count is read anew each round, since a callback may add or remove components,
    // and `keep` is checked before `go` is touched.
    for (size_t i = 0; keep && other && i < go->components().size(); ++i) {
      Component* c = go->components()[i].get();
      if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
      // Exceptions stop here, so one failing handler does not keep the others from being told, or
      // leave `stepping` set and block later Steps.
      try {
        c->OnTriggerEnter(*other.get());
      } catch (const std::exception& e) {
        Log::Error("[PHYSICS] Exception in {0}.OnTriggerEnter on '{1}': {2}", c->TypeName(), go->name, e.what());
      } catch (...) {
        Log::Error("[PHYSICS] Unknown exception in {0}.OnTriggerEnter on '{1}'", c->TypeName(), go->name);
      }
    }
  }
};

// ------------------------------------------------------------------ Collider

Collider::~Collider() {
  if (proxy_ >= 0) PhysicsWorld::Get().Unregister(this);
}

void Collider::OnEnable() { PhysicsWorld::Get().Register(this); }
void Collider::OnDisable() { PhysicsWorld::Get().Unregister(this); }

void Collider::GetWorldBox(glm::vec3& center, glm::vec3 axes[3], glm::vec3& halfExtents) const {
  Box b;
  PhysicsWorld& w = PhysicsWorld::Get();
  if (proxy_ >= 0 && w.proxies[size_t(proxy_)].collider == this) {
    b = w.proxies[size_t(proxy_)].box;
  } else {
    // Without a slot there is no stored box, so it is worked out anew on each call.
    glm::vec3 c, s;
    GetLocalBox(c, s);
    PhysicsWorld::ComputeBox(transform().localToWorldMatrix(), c, s, b);
  }
  center = b.center;
  for (int i = 0; i < 3; ++i) axes[i] = b.axes[i];
  halfExtents = b.half;
}

Aabb Collider::bounds() const {
  PhysicsWorld& w = PhysicsWorld::Get();
  if (proxy_ >= 0 && w.proxies[size_t(proxy_)].collider == this) return w.proxies[size_t(proxy_)].aabb;
  Box b;
  glm::vec3 c, s;
  GetLocalBox(c, s);
  PhysicsWorld::ComputeBox(transform().localToWorldMatrix(), c, s, b);
  return BoundsOf(b);
}

// ------------------------------------------------------------------ Physics

std::optional<RaycastHit> Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                           uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld& w = PhysicsWorld::Get();
  // With a limit of one, the grid walk can stop at the first cell whose exit lies no nearer than
  // the best hit. The shared scratch list keeps its capacity between calls.
  w.Cast(origin, direction, maxDistance, layerMask, triggers, 1, w.scratchHits);
  if (w.scratchHits.empty()) return std::nullopt;
  return w.scratchHits.front();
}

int Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                        QueryTriggerInteraction triggers, std::vector<RaycastHit>& out, int maxHits) {
  PhysicsWorld::Get().Cast(origin, direction, maxDistance, layerMask, triggers, maxHits, out);
  return int(out.size());
}

int Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& rotation,
                        std::vector<Collider*>& out, uint32_t layerMask, QueryTriggerInteraction triggers) {
  out.clear();
  glm::quat q = rotation;
  // A quaternion of almost zero length has no direction to normalise, so it is refused along with
  // the non-finite values.
  if (!Finite(center) || !Finite(halfExtents) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
      !std::isfinite(q.z) || glm::length(q) < 1e-6f) {
    WarnBadInput("overlap box center, size or rotation is not valid");
    return 0;
  }
  PhysicsWorld& w = PhysicsWorld::Get();
  w.Sync();
  if (w.live == 0) return 0;
  Box box;
  // The matrix has unit scale, so ComputeBox halves the doubled size back to the given half
  // extents: 3 becomes 6, then 3 again.
  glm::mat4 m = glm::mat4_cast(glm::normalize(q));
  m[3] = glm::vec4(center, 1.f);
  PhysicsWorld::ComputeBox(m, glm::vec3(0.f), glm::abs(halfExtents) * 2.f, box);
  Aabb bb = BoundsOf(box);
  const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                           (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  w.ForEachNear(bb, w.NextStamp(), [&](int idx) {
    auto& p = w.proxies[size_t(idx)];
    if (!p.collider || !p.valid || (p.trigger && !hitTriggers)) return;
    if (!PhysicsWorld::LayerMatches(p.collider, layerMask)) return;
    if (AabbOverlap(bb, p.aabb) && BoxOverlap(box, p.box)) out.push_back(p.collider);
  });
  // The visiting order depends on the hashing and on when each box was binned; sorting by id makes
  // the result repeatable.
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); });
  return int(out.size());
}

void Physics::Step() { PhysicsWorld::Get().Step(); }

void Physics::SyncTransforms() { PhysicsWorld::Get().SyncAll(); }

void Physics::SetCellSize(float metres) {
  if (!(metres > 0.01f) || !std::isfinite(metres)) {
    Log::Warning("[PHYSICS] cell size {0} is not usable; keeping {1}", metres, PhysicsWorld::Get().cell);
    return;
  }
  PhysicsWorld& w = PhysicsWorld::Get();
  // Everything is taken out before the size changes, so the grid never mixes boxes filed under two
  // sizes. Transforms are not read again: the stored bounds are simply filed anew, and going from
  // 8 to 4 m moves x = 10 from cell 1 to cell 2.
  for (size_t i = 0; i < w.proxies.size(); ++i) w.Unbin(int(i));
  w.cell = metres;
  w.invCell = 1.f / metres;
  for (size_t i = 0; i < w.proxies.size(); ++i)
    if (w.proxies[i].collider) w.Bin(int(i));
}

float Physics::CellSize() { return PhysicsWorld::Get().cell; }

size_t Physics::ColliderCount() { return PhysicsWorld::Get().live; }

void Physics::Register(Collider* c) { PhysicsWorld::Get().Register(c); }
void Physics::Unregister(Collider* c) { PhysicsWorld::Get().Unregister(c); }

void RegisterPhysicsTypes() {
  // GetLocalBox is pure virtual, so no plain Collider can be created; it is registered for the
  // field its shapes share.
  Reflect::Abstract<Collider>("Collider").Field("isTrigger", &Collider::isTrigger);
  Reflect::Component<BoxCollider>("BoxCollider")
      .Base<Collider>()
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
}

}  // namespace engine
