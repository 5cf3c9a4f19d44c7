#pragma once
// The object model: game objects, transforms, components, weak references and the world.
//
// A GameObject has a name, a tag, a layer, an active flag, a Transform and components. Objects
// form trees through their transforms; a parent owns its children, a scene owns its roots.
// An object is active in the hierarchy when it and all its ancestors are active.
//
// Life cycle of a component (each call at most once unless noted):
//   Awake      when its object is first active in the hierarchy (even if the component itself
//              is disabled), after all tuning fields of a loaded template have been filled;
//   OnEnable   each time it becomes enabled and active in the hierarchy;
//   Start      once, before its first Update, at the next frame step;
//   Update     every frame while enabled and active, then LateUpdate for all;
//   OnDisable  each time it stops being enabled and active (also on the way out);
//   OnDestroy  once, when it is destroyed, if Awake ran.
// Destroy is deferred to the end of the frame; until then the object still exists. Objects
// created, activated or destroyed from inside any callback never break the walk in progress:
// the per-frame walk is over a flat list by index, components added during it join the next
// frame's Update (but get Start this frame if the Start walk has not ended).
//
// Never hold a raw pointer to an object that can be destroyed: hold an engine::Ref<T>, which
// reads as null once the object is destroyed.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class GameObject;
class Component;
class Transform;
class Scene;
class Coroutine;
struct LoaderAccess;
struct Collider;
using RoutineId = uint64_t;  // as in routine.h

// The liveness block shared by an object and the weak references to it.
struct Lifeline {
  bool alive = true;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<Lifeline>& lifeline() const { return life_; }
  uint64_t InstanceId() const { return id_; }

 protected:
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<Lifeline> life_;
  uint64_t id_;
};

// A weak reference: null once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->lifeline() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.get() ? o.get()->lifeline() : nullptr) {}

  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    if (!p) throw std::logic_error("engine::Ref: the object no longer exists");
    return p;
  }
  T& operator*() const { return *operator->(); }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }
  // True when both refer to the same live object, or both are null.
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Lifeline> life_;
};

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  GameObject* gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  // Re-parents this object; with worldPositionStays the world placement is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const;
  // The first direct child with that name, or a path "a/b/c" below this transform.
  Transform* Find(const std::string& path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();

  glm::vec3 localPosition{0.f};
  glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale{1.f};

  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);

  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 position() const;
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 lossyScale() const;
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
  void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }

 private:
  friend class GameObject;
  friend class World;
  friend class Scene;
  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
};

// Euler angles in degrees, applied z, then x, then y (the usual left-handed game convention).
glm::quat EulerDegrees(const glm::vec3& degrees);
glm::vec3 ToEulerDegrees(const glm::quat& q);

class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  // Creates an object in the active scene (or under `parent`). It starts active.
  static GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr);

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  bool CompareTag(const std::string& t) const { return tag == t; }

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<A>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> c);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  bool IsPendingDestroy() const { return pendingDestroy_; }

 private:
  friend class World;
  friend class Component;
  friend class Transform;
  friend class Scene;
  friend struct LoaderAccess;

  Transform transform_{this};
  std::vector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;  // for roots; children ask their root
  bool activeSelf_ = true;
  bool pendingDestroy_ = false;
  bool constructing_ = false;  // being built by a loader: no life-cycle calls yet
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return go_; }
  Transform& transform() const { return go_->transform(); }
  const std::string& name() const { return go_->name; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const;

  // Starts a frame-stepped routine owned by this component; it runs its first step at once.
  // It stops (its frame destroyed) when this component is disabled or destroyed. Starting one
  // on an inactive component logs a warning and the routine never runs.
  RoutineId StartCoroutine(Coroutine routine);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

  // The reflected type name, when the type is registered.
  virtual const char* TypeName() const;

  template <class T>
  T* GetComponent() const {
    return go_->GetComponent<T>();
  }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 public:
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnApplicationFocus(bool focus) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class GameObject;
  friend class World;
  friend struct LoaderAccess;
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledState_ = false;  // OnEnable called and not yet matched by OnDisable
  bool started_ = false;
  bool pendingDestroy_ = false;
  size_t worldIndex_ = SIZE_MAX;
};

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  size_t rootCount() const { return roots_.size(); }

 private:
  friend class World;
  friend class Transform;
  friend class GameObject;
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// The world: loaded scenes, the per-frame walk and deferred destruction.
class World {
 public:
  // Per frame, in this order (the frame loop calls them): Start of pending components, Update,
  // routines, LateUpdate; OnGUI when drawing; EndOfFrame destroys what was destroyed during
  // the frame and performs a requested scene load.
  static void Update();
  static void OnGUI();
  static void EndOfFrame();
  static void ApplicationFocus(bool focus);
  static void ApplicationQuit();
  // Destroys everything at once (shutdown and test fixtures).
  static void Clear();

  static void Destroy(GameObject* go);
  static void Destroy(Component* c);
  static void DestroyImmediate(GameObject* go);
  // Moves a root object into the scene that survives scene loads.
  static void DontDestroyOnLoad(GameObject* go);

  // The scene new objects go into.
  static Scene* activeScene();
  static Scene* persistentScene();
  // Creates an empty scene and makes it the active one (the loader fills it).
  static Scene* CreateScene(const std::string& name, int buildIndex);
  // Destroys every loaded scene but the persistent one.
  static void UnloadScenes();

  // Scene loading by build index is deferred to the end of the frame; the loader is installed
  // by the scene module.
  static void RequestSceneLoad(int buildIndex);
  static void SetSceneLoader(std::function<bool(int)> loader);

  template <class T>
  static T* FindObjectOfType(bool includeInactive = false) {
    for (Component* c : Instance().all_)
      if (c && c->IsAlive() && (includeInactive || c->isActiveAndEnabled()))
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    FindObjectsOfType(out, includeInactive);
    return out;
  }
  // The same into `out` (cleared first), whose capacity is kept: for lookups made every frame.
  template <class T>
  static void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) {
    out.clear();
    for (Component* c : Instance().all_)
      if (c && c->IsAlive() && (includeInactive || c->isActiveAndEnabled()))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }
  static GameObject* Find(const std::string& name);
  static size_t ComponentCount();

  // Loaders: run the life cycle of a freshly built tree (Awake/OnEnable where active).
  static void Activate(GameObject* root);

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  static World& Instance();
  void Register(Component* c);
  void Unregister(Component* c);
  void RefreshComponent(Component* c);
  void RefreshTree(GameObject* go);
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void RunDisableAndDestroy(GameObject* go);
  void Compact();

  std::vector<Component*> all_;
  size_t nullCount_ = 0;
  std::vector<Ref<GameObject>> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> persistent_;
  Scene* active_ = nullptr;
  int pendingSceneLoad_ = -1;
  std::function<bool(int)> sceneLoader_;
  int walkDepth_ = 0;
};

// Free helpers with the usual names.
inline void Destroy(GameObject* go) { World::Destroy(go); }
inline void Destroy(Component* c) { World::Destroy(c); }
inline void DontDestroyOnLoad(GameObject* go) { World::DontDestroyOnLoad(go); }

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (includeInactive || activeInHierarchy())
    if (T* t = GetComponent<T>()) return t;
  for (auto& child : transform_.children_)
    if (includeInactive || child->activeSelf())
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeSelf_) return;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
  for (auto& child : transform_.children_) child->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace engine
