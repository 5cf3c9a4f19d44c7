/*
 * Keeps the object tree and drives component callbacks. Objects are owned through child lists and
 * scene root lists, so moving or destroying one starts by taking its pointer out of the list that
 * holds it. Changes to activity go through RefreshTree or RefreshComponent, which compare the
 * current flags with the callbacks already made and send what is missing. World also keeps a flat
 * list of raw component pointers for the per-frame walks; a destroyed component leaves a null
 * there until Compact closes the gap. Destroy only marks and queues, and EndOfFrame deletes after
 * the frame's walks.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/routine.h"

namespace engine {

namespace {
// Atomic, so objects built on different threads still get distinct ids. Counting starts at 1,
// which leaves 0 free to mean no object.
std::atomic<uint64_t> gNextId{1};

// Runs one callback and logs what it throws, so one failing component does not stop the walk for
// the others. Callers set their state flags before calling, so a callback that throws still counts
// as done: a failed Awake is not retried.
template <class F>
void Guarded(Component* c, const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error("[OBJECT] Exception in {0}.{1} on '{2}': {3}", c->TypeName(), what, c->gameObject()->name, e.what());
  } catch (...) {
    Log::Error("[OBJECT] Unknown exception in {0}.{1} on '{2}'", c->TypeName(), what, c->gameObject()->name);
  }
}

}  // namespace

// ---------------------------------------------------------------- Object

Object::Object() : life_(std::make_shared<Lifeline>()), id_(gNextId++) {}
// The base destructor runs after the derived ones, so a Ref still reads as live while a derived
// destructor body is running.
Object::~Object() { life_->alive = false; }

// ---------------------------------------------------------------- Euler angles

glm::quat EulerDegrees(const glm::vec3& d) {
  glm::vec3 r = glm::radians(d);
  // Quaternion products apply right to left: z first, then x, then y. ToEulerDegrees relies on
  // this same order.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Inverse of EulerDegrees, up to equivalent angles: the rotation is the same but the numbers may
// differ from those put in.
glm::vec3 ToEulerDegrees(const glm::quat& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]; rotation = Ry * Rx * Rz.
  float m12 = m[2][1];
  float x, y, z;
  // For Ry * Rx * Rz this element is -sin(x). Near 1 or -1, x is a quarter turn, cos(x) is almost
  // zero, and the atan2 arguments below would be mostly rounding noise.
  if (std::fabs(m12) < 0.99999f) {
    x = std::asin(-m12);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x at a quarter turn, y and z turn about the same line and only their combination can be
    // recovered. All of it goes to y: angles (90, 30, 10) come back as (90, 20, 0).
    x = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    // Brings negative angles into the 0 to 360 range, so -90 is reported as 270. Code comparing
    // angles must allow for the wrap.
    deg[i] = std::fmod(deg[i], 360.f);
    if (deg[i] < 0.f) deg[i] += 360.f;
  }
  return deg;
}

// ---------------------------------------------------------------- Transform

Transform* Transform::GetChild(size_t i) const { return i < children_.size() ? &children_[i]->transform() : nullptr; }

// Walks one path segment per pass. Among siblings of the same name the first live one is taken and
// there is no backtracking, so "a/b" fails if the first "a" has no "b". Inactive objects are found
// too.
Transform* Transform::Find(const std::string& path) const {
  const Transform* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    // For "Body/Head" the first pass cuts "Body" (slash at 4) and start becomes 5; the second
    // finds no slash and takes the rest.
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part && c->IsAlive()) {
        next = &c->transform();
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
  // Roots have no parent transform, so their siblings are the scene's root list. An object in
  // neither gets index 0.
  const auto* list = parent_ ? &parent_->children_ : (owner_->scene_ ? &owner_->scene_->roots_ : nullptr);
  if (!list) return 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == owner_) return int(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* list = parent_ ? &parent_->children_ : (owner_->scene_ ? &owner_->scene_->roots_ : nullptr);
  if (!list || list->empty()) return;
  int cur = GetSiblingIndex();
  // Out-of-range indexes are clamped to the ends. The empty-list return above matters here, as
  // clamp needs its upper bound not to be below the lower.
  index = std::clamp(index, 0, int(list->size()) - 1);
  if (cur == index) return;
  // The pointer is held locally so that erasing the slot does not delete the object. The index
  // means the final position: moving A to 2 in A B C D gives B C D after the erase, then B C A D.
  auto item = std::move((*list)[size_t(cur)]);
  list->erase(list->begin() + cur);
  list->insert(list->begin() + index, std::move(item));
}

// Relies on the clamp in SetSiblingIndex to turn a huge index into the last one.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

glm::vec3 Transform::localEulerAngles() const { return ToEulerDegrees(localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { localRotation = EulerDegrees(d); }

// Scale is applied first, then rotation, then translation, then the parent's matrix. Nothing is
// cached, so the cost grows with depth, and writes to the public local fields take effect at once.
glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition) * glm::mat4_cast(localRotation) *
                    glm::scale(glm::mat4(1.f), localScale);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// Needs a nonzero scale on every axis up the chain; otherwise the matrix has no inverse.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
  if (!parent_) return localPosition;
  // An object's own rotation and scale do not move its origin, so only the parent's matrix is
  // needed.
  return glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition, 1.f));
}

void Transform::SetPosition(const glm::vec3& world) {
  localPosition = parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(world, 1.f)) : world;
}

glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation : localRotation; }

void Transform::SetRotation(const glm::quat& world) {
  // Solves parent * local = world for local; the inverse must be on the left because quaternion
  // products do not commute.
  localRotation = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

// A per-axis product that ignores rotation. Under a rotated child of an unevenly scaled parent the
// true world shape is skewed, and this value is only an approximation.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale : localScale; }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.f));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Climbs from the new parent to its root. Meeting this transform on the way, including when it
  // is the new parent itself, would make a cycle and endless walks up the tree.
  for (Transform* t = parent; t; t = t->parent_)
    if (t == this) {
      Log::Error("[OBJECT] Cannot parent '{0}' under its own descendant", owner_->name);
      return;
    }
  bool wasActive = owner_->activeInHierarchy();
  // World placement has to be read while the old parent is still linked.
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();

  std::unique_ptr<GameObject> self;
  auto takeFrom = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == owner_) {
        self = std::move(*it);
        list.erase(it);
        return;
      }
  };
  if (parent_)
    takeFrom(parent_->children_);
  else if (owner_->scene_)
    takeFrom(owner_->scene_->roots_);
  // The object is in no list, so there is no ownership to hand over; it is left as it was.
  if (!self) return;

  // Must come before parent_ changes, since scene() finds the scene by climbing to the old root.
  Scene* oldScene = owner_->scene();
  parent_ = parent;
  if (parent) {
    // Only roots store a scene. Children look it up through their root, so moving a root needs no
    // update below it.
    owner_->scene_ = nullptr;
    parent->children_.push_back(std::move(self));
  } else {
    // A detached object becomes a root of the scene it was already in; the active scene is used
    // only if it had none.
    Scene* s = oldScene ? oldScene : World::activeScene();
    owner_->scene_ = s;
    s->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    // These setters convert through parent_, so they must run after the new link is in place.
    SetPosition(wp);
    SetRotation(wr);
    glm::vec3 ps = parent ? parent->lossyScale() : glm::vec3(1.f);
    // Divides out the new parent's scale: a world scale of 2 under a parent of 4 becomes 0.5. A
    // zero parent axis keeps the world value instead of dividing by zero.
    localScale =
        glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // Callbacks run last, when the tree is consistent again, and only if the move changed the active
  // state.
  if (wasActive != owner_->activeInHierarchy()) World::Instance().RefreshTree(owner_);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {}
// Members are destroyed in reverse order of declaration, so components go before transform_ and
// the children it owns.
GameObject::~GameObject() = default;

// The parent or scene owns the result; the returned pointer is only a view. No refresh is needed
// because the new object has no components yet.
GameObject* GameObject::Create(const std::string& name, Transform* parent) {
  auto go = std::make_unique<GameObject>(name);
  GameObject* raw = go.get();
  if (parent) {
    raw->transform_.parent_ = parent;
    parent->children_.push_back(std::move(go));
  } else {
    Scene* s = World::activeScene();
    raw->scene_ = s;
    s->roots_.push_back(std::move(go));
  }
  return raw;
}

Scene* GameObject::scene() const {
  const GameObject* g = this;
  while (g->transform_.parent_) g = g->transform_.parent_->owner_;
  return g->scene_;
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent_) {
    const GameObject* g = t->owner_;
    // One inactive or still constructing ancestor holds back the whole subtree.
    if (!g->activeSelf_ || g->constructing_) return false;
  }
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Under an inactive ancestor both readings are false, so the flag is stored without callbacks
  // and takes effect when the ancestor becomes active.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  if (was != activeInHierarchy()) World::Instance().RefreshTree(this);
}

// On an active object Awake, and OnEnable if enabled, run before this returns. Values the caller
// sets afterwards are too late for them.
Component* GameObject::AddComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->go_ = this;
  components_.push_back(std::move(c));
  // Owner, storage and registration are in place before the refresh, because callbacks may use the
  // object or look this component up.
  World::Instance().Register(raw);
  if (activeInHierarchy()) World::Instance().RefreshComponent(raw);
  return raw;
}

// ---------------------------------------------------------------- Component

Component::~Component() {
  Routines::StopAllFor(this);
  World::Instance().Unregister(this);
}

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // On an inactive object only the flag changes; RefreshTree reads it on activation.
  if (go_ && go_->activeInHierarchy()) World::Instance().RefreshComponent(this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && go_ && go_->activeInHierarchy(); }

RoutineId Component::StartCoroutine(Coroutine routine) {
  // Tests the flags rather than enabledState_, so a routine can be started from Awake, before
  // OnEnable. pendingDestroy_ refuses one started from OnDisable during destruction.
  if (!isActiveAndEnabled() || pendingDestroy_) {
    Log::Warning("[OBJECT] Coroutine couldn't be started because '{0}' is inactive", go_ ? go_->name : "?");
    return 0;
  }
  return Routines::Start(this, std::move(routine));
}

void Component::StopCoroutine(RoutineId id) { Routines::Stop(id); }
void Component::StopAllCoroutines() { Routines::StopAllFor(this); }

const char* Component::TypeName() const {
  const TypeInfo* t = Reflect::FindByType(typeid(*this));
  return t ? t->name.c_str() : "Component";
}

// ---------------------------------------------------------------- Scene

Scene::~Scene() = default;

// A snapshot of non-owning pointers, valid only while the objects live.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (auto& r : roots_)
    if (r->IsAlive()) out.push_back(r.get());
  return out;
}

// ---------------------------------------------------------------- World

World& World::Instance() {
  // Never deleted, so components destroyed late in process exit can still unregister.
  static World* w = new World();  // lives for the whole process
  return *w;
}

void World::Register(Component* c) {
  // The stored index lets Unregister find the slot without a search.
  c->worldIndex_ = all_.size();
  all_.push_back(c);
}

void World::Unregister(Component* c) {
  // The check also covers a component that was never added, whose index is SIZE_MAX. The slot is
  // nulled rather than erased so that walks in progress keep their positions.
  if (c->worldIndex_ < all_.size() && all_[c->worldIndex_] == c) {
    all_[c->worldIndex_] = nullptr;
    ++nullCount_;
  }
  c->worldIndex_ = SIZE_MAX;
}

void World::Compact() {
  // Moving entries during a walk would make it skip components, so the holes wait until no walk is
  // running.
  if (nullCount_ == 0 || walkDepth_ > 0) return;
  size_t w = 0;
  for (size_t r = 0; r < all_.size(); ++r) {
    if (Component* c = all_[r]) {
      c->worldIndex_ = w;
      // The write index never passes the read index, so closing up in place is safe: A, null, B
      // becomes A, B with B's index now 1.
      all_[w++] = c;
    }
  }
  all_.resize(w);
  nullCount_ = 0;
}

// Brings one component's callbacks in line with its flags. Repeating it with nothing changed does
// nothing, so overlapping refreshes do no harm.
void World::RefreshComponent(Component* c) {
  if (!c->IsAlive() || c->pendingDestroy_) return;
  GameObject* go = c->go_;
  if (!go->activeInHierarchy()) {
    if (c->enabledState_) {
      c->enabledState_ = false;
      Routines::StopAllFor(c);
      Guarded(c, "OnDisable", [&] { c->OnDisable(); });
    }
    return;
  }
  if (!c->awoken_) {
    // Set before the call, so a refresh triggered from inside Awake does not run Awake again.
    // enabledState_ below follows the same rule.
    c->awoken_ = true;
    Guarded(c, "Awake", [&] { c->Awake(); });
  }
  // Read again after Awake, which may have changed the flags: if Awake calls SetEnabled(false),
  // OnEnable is not sent.
  bool want = c->enabled_ && go->activeInHierarchy() && !c->pendingDestroy_;
  if (want && !c->enabledState_) {
    c->enabledState_ = true;
    Guarded(c, "OnEnable", [&] { c->OnEnable(); });
  } else if (!want && c->enabledState_) {
    c->enabledState_ = false;
    Routines::StopAllFor(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
}

// An object's own components are refreshed before its children, so a parent's Awake comes before a
// child's.
void World::RefreshTree(GameObject* go) {
  Ref<GameObject> keep(go);
  // Index walks: callbacks may add components or children; additions are refreshed by their
  // own calls, and refreshing twice does nothing.
  for (size_t i = 0; i < go->components_.size() && keep; ++i) {
    Component* c = go->components_[i].get();
    RefreshComponent(c);
  }
  for (size_t i = 0; keep && i < go->transform_.children_.size(); ++i) RefreshTree(go->transform_.children_[i].get());
}

// The loader must have cleared constructing_ by now, or the tree counts as inactive and nothing
// wakes.
void World::Activate(GameObject* root) { Instance().RefreshTree(root); }

void World::Update() {
  World& w = Instance();
  ++w.walkDepth_;
  // The size is read on each pass, so components added by a Start can get their own Start in this
  // same loop.
  for (size_t i = 0; i < w.all_.size(); ++i) {
    Component* c = w.all_[i];
    if (c && !c->started_ && c->enabledState_ && !c->pendingDestroy_) {
      c->started_ = true;
      Guarded(c, "Start", [&] { c->Start(); });
    }
  }
  // Fixed before the loop, so components added by an Update are not visited. The list cannot
  // shrink meanwhile, because walkDepth_ holds Compact back.
  size_t n = w.all_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = w.all_[i];
    if (c && c->started_ && c->enabledState_) Guarded(c, "Update", [&] { c->Update(); });
  }
  Routines::Step();
  // Counted again after Updates and routines; newcomers are in range but are skipped because they
  // have not had Start.
  n = w.all_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = w.all_[i];
    if (c && c->started_ && c->enabledState_) Guarded(c, "LateUpdate", [&] { c->LateUpdate(); });
  }
  --w.walkDepth_;
}

void World::OnGUI() {
  World& w = Instance();
  ++w.walkDepth_;
  size_t n = w.all_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = w.all_[i];
    if (c && c->started_ && c->enabledState_) Guarded(c, "OnGUI", [&] { c->OnGUI(); });
  }
  --w.walkDepth_;
}

void World::ApplicationFocus(bool focus) {
  World& w = Instance();
  ++w.walkDepth_;
  size_t n = w.all_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = w.all_[i];
    // Does not require started_, so this can reach a component before its Start.
    if (c && c->enabledState_) Guarded(c, "OnApplicationFocus", [&] { c->OnApplicationFocus(focus); });
  }
  --w.walkDepth_;
}

void World::ApplicationQuit() {
  World& w = Instance();
  ++w.walkDepth_;
  size_t n = w.all_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = w.all_[i];
    // Disabled and inactive components are told too, as long as Awake ran.
    if (c && c->awoken_) Guarded(c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
  }
  --w.walkDepth_;
}

void World::Destroy(GameObject* go) {
  if (!go || !go->IsAlive() || go->pendingDestroy_) return;
  go->pendingDestroy_ = true;
  // Queued as a Ref: if the object is destroyed by other means first, the entry reads null and
  // EndOfFrame skips it. The flag above prevents double queueing.
  Instance().pendingObjects_.emplace_back(go);
}

void World::Destroy(Component* c) {
  if (!c || !c->IsAlive() || c->pendingDestroy_) return;
  c->pendingDestroy_ = true;
  Instance().pendingComponents_.emplace_back(c);
}

// Sends the closing callbacks without deleting anything. For parent P and child C the order is P
// OnDisable, C OnDisable, C OnDestroy, P OnDestroy.
void World::RunDisableAndDestroy(GameObject* go) {
  Ref<GameObject> keep(go);
  go->pendingDestroy_ = true;
  // Callbacks may destroy the object immediately, so keep is tested before go is touched.
  for (size_t i = 0; keep && i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    c->pendingDestroy_ = true;
    if (c->enabledState_) {
      c->enabledState_ = false;
      Routines::StopAllFor(c);
      Guarded(c, "OnDisable", [&] { c->OnDisable(); });
    }
  }
  for (size_t i = 0; keep && i < go->transform_.children_.size(); ++i)
    RunDisableAndDestroy(go->transform_.children_[i].get());
  for (size_t i = 0; keep && i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    if (c->awoken_) {
      // Cleared first so OnDestroy cannot run twice, even if a callback destroys the same object
      // again.
      c->awoken_ = false;
      Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
    }
    Routines::StopAllFor(c);
  }
}

void World::DestroyNow(GameObject* go) {
  Ref<GameObject> keep(go);
  RunDisableAndDestroy(go);
  // A callback may already have completed the destruction.
  if (!keep) return;
  std::unique_ptr<GameObject> owned;
  auto takeFrom = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == go) {
        owned = std::move(*it);
        list.erase(it);
        return;
      }
  };
  if (Transform* p = go->transform_.parent_)
    takeFrom(p->children_);
  else if (go->scene_)
    takeFrom(go->scene_->roots_);
  // Deletion happens only after the list entry is gone, so destructors do not see a half-destroyed
  // object among its siblings.
  owned.reset();
}

void World::DestroyComponentNow(Component* c) {
  Ref<Component> keep(c);
  c->pendingDestroy_ = true;
  if (c->enabledState_) {
    c->enabledState_ = false;
    Routines::StopAllFor(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
  if (keep && c->awoken_) {
    c->awoken_ = false;
    Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  }
  if (!keep) return;
  auto& list = c->go_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == c) {
      // Erasing the owning pointer runs the destructor, which unregisters the component.
      list.erase(it);
      break;
    }
}

void World::DestroyImmediate(GameObject* go) {
  if (go && go->IsAlive()) Instance().DestroyNow(go);
}

void World::EndOfFrame() {
  World& w = Instance();
  // Destruction can queue more destruction; run until quiet.
  static std::vector<Ref<GameObject>> objects;
  // Kept between calls to reuse their capacity.
  static std::vector<Ref<Component>> components;
  while (!w.pendingObjects_.empty() || !w.pendingComponents_.empty()) {
    // After the swap, destruction requested by callbacks lands in the other vector and is handled
    // by the next pass, leaving this iteration undisturbed. Components go before objects.
    components.swap(w.pendingComponents_);
    for (auto& c : components)
      if (c) w.DestroyComponentNow(c.get());
    components.clear();
    objects.swap(w.pendingObjects_);
    for (auto& o : objects)
      if (o) w.DestroyNow(o.get());
    objects.clear();
  }
  if (w.pendingSceneLoad_ >= 0) {
    int index = w.pendingSceneLoad_;
    // Cleared before loading, so a request made during the load survives to the next EndOfFrame.
    // The old scenes are already gone if the loader then fails.
    w.pendingSceneLoad_ = -1;
    UnloadScenes();
    if (!w.sceneLoader_)
      Log::Error("[SCENE] No scene loader installed: cannot load scene {0}", index);
    else if (!w.sceneLoader_(index))
      Log::Error("[SCENE] Scene {0} failed to load", index);
  }
  w.Compact();
}

void World::DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  World& w = Instance();
  GameObject* root = go;
  while (root->transform_.parent_) root = root->transform_.parent_->owner_;
  if (root != go) Log::Warning("[OBJECT] DontDestroyOnLoad only works for root objects: applied to '{0}'", root->name);
  if (!w.persistent_) w.persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
  Scene* from = root->scene_;
  if (from == w.persistent_.get() || !from) return;
  for (auto it = from->roots_.begin(); it != from->roots_.end(); ++it) {
    if (it->get() == root) {
      // Only ownership moves between scenes; the object stays alive and gets no callbacks.
      auto owned = std::move(*it);
      from->roots_.erase(it);
      root->scene_ = w.persistent_.get();
      w.persistent_->roots_.push_back(std::move(owned));
      return;
    }
  }
}

Scene* World::activeScene() {
  World& w = Instance();
  // Created on demand, so objects can be made before any scene is loaded.
  if (!w.active_) {
    w.scenes_.push_back(std::make_unique<Scene>("Untitled", -1));
    w.active_ = w.scenes_.back().get();
  }
  return w.active_;
}

Scene* World::persistentScene() {
  World& w = Instance();
  if (!w.persistent_) w.persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
  return w.persistent_.get();
}

Scene* World::CreateScene(const std::string& name, int buildIndex) {
  World& w = Instance();
  w.scenes_.push_back(std::make_unique<Scene>(name, buildIndex));
  // Earlier scenes stay loaded; only the target for new objects changes.
  w.active_ = w.scenes_.back().get();
  return w.active_;
}

void World::UnloadScenes() {
  World& w = Instance();
  // Scenes are taken out first, so objects created during OnDestroy go into a fresh scene
  // rather than the one being torn down.
  auto scenes = std::move(w.scenes_);
  w.scenes_.clear();
  w.active_ = nullptr;
  for (auto& s : scenes) {
    while (!s->roots_.empty()) {
      GameObject* r = s->roots_.back().get();
      size_t before = s->roots_.size();
      w.DestroyNow(r);
      if (s->roots_.size() == before) s->roots_.pop_back();  // should not happen; never spin
    }
  }
  scenes.clear();
  w.Compact();
}

// A later request in the same frame replaces an earlier one, and a negative index cancels it.
void World::RequestSceneLoad(int buildIndex) { Instance().pendingSceneLoad_ = buildIndex; }
void World::SetSceneLoader(std::function<bool(int)> loader) { Instance().sceneLoader_ = std::move(loader); }

void World::Clear() {
  World& w = Instance();
  w.pendingSceneLoad_ = -1;
  UnloadScenes();
  if (w.persistent_) {
    while (!w.persistent_->roots_.empty()) {
      size_t before = w.persistent_->roots_.size();
      w.DestroyNow(w.persistent_->roots_.back().get());
      if (w.persistent_->roots_.size() == before) w.persistent_->roots_.pop_back();
    }
  }
  // Anything created while tearing down goes too.
  UnloadScenes();
  // Whatever was queued during teardown is dropped so it does not carry over to the next frame.
  w.pendingObjects_.clear();
  w.pendingComponents_.clear();
  w.Compact();
}

// Returns only active objects, searching loaded scenes in order and the persistent one last. Names
// need not be unique: if siblings A and B each have a child X, B's X is found first, because the
// last child pushed is expanded first.
GameObject* World::Find(const std::string& name) {
  World& w = Instance();
  auto search = [&](Scene* s) -> GameObject* {
    if (!s) return nullptr;
    for (auto& r : s->roots_) {
      if (r->name == name && r->activeInHierarchy()) return r.get();
      std::vector<Transform*> stack{&r->transform()};
      while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (auto& c : t->children_) {
          if (c->name == name && c->activeInHierarchy()) return c.get();
          stack.push_back(&c->transform());
        }
      }
    }
    return nullptr;
  };
  for (auto& s : w.scenes_)
    if (auto* g = search(s.get())) return g;
  return search(w.persistent_.get());
}

size_t World::ComponentCount() {
  World& w = Instance();
  // Null slots are subtracted, so the count is right even before Compact has run.
  return w.all_.size() - w.nullCount_;
}

}  // namespace engine
