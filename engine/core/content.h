#pragma once
// Content by address.
//
// content/catalog.json lists every loadable thing:
//   {"entries": [{"address": "baseline", "guid": "3f2a...", "type": "Baseline",
//                 "file": "balance/baseline"}, ...]}
// An entry is found by its address or its GUID. Its type names a registered asset type (a
// data asset, "TextAsset", or any type a loader was registered for) or "Template" (an object
// tree to instantiate). A type matches a query for any of its base types.
//
// Loads are asynchronous: an operation completes at a later frame step (Content::Update, once
// per frame), never inside the call that started it. Its handle tells the status (None while
// running, then Succeeded or Failed), the result and the error, and gives a task to await.
// Handles count references: a successful asset load adds one to the asset's count, Release
// takes it away, and the cache lets the asset go at zero (other holders of the shared pointer
// keep it alive). Releasing an instantiate handle destroys the instance, unless it is released
// with ReleaseKeepingInstance: the instance then stays where it is and ends with its scene or its
// parent, like any object. Releasing twice, or releasing an invalid handle, does nothing but log
// a warning.
//
// UnloadUnusedAsync releases what no handle and no holder keeps (the race reset calls it).
//
// Tests can delay an address by some frames or make it fail.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/task.h"

namespace engine {

enum class AsyncStatus { None, Succeeded, Failed };

struct ResourceLocation {
  std::string address;
  std::string guid;
  std::string type;
  std::string file;
};

namespace detail {
struct AsyncOpBase {
  virtual ~AsyncOpBase() = default;
  AsyncStatus status = AsyncStatus::None;
  std::string error;
  bool released = false;
  bool keepInstance = false;  // the release leaves an instance it made in its scene
  std::string key;
  int64_t readyFrame = 0;
  std::function<void()> onRelease;
  // Does the work (or fails with `injectedError` when given) and completes the operation.
  virtual void Run(const std::string* injectedError) = 0;
};

template <class T>
struct AsyncOp : AsyncOpBase {
  T result{};
  TaskCompletionSource<T> tcs;
  std::vector<std::function<void()>> completed;
  std::function<bool(T&, std::string&)> work;
  void Run(const std::string* injectedError) override {
    bool ok = false;
    if (injectedError) {
      error = *injectedError;
    } else {
      try {
        ok = work(result, error);
      } catch (const std::exception& e) {
        error = e.what();
        ok = false;
      }
    }
    status = ok ? AsyncStatus::Succeeded : AsyncStatus::Failed;
    work = nullptr;
    auto callbacks = std::move(completed);
    completed.clear();
    tcs.TrySetResult(result);
    for (auto& c : callbacks) c();
  }
};
}  // namespace detail

template <class T>
class AsyncHandle {
 public:
  AsyncHandle() = default;
  explicit AsyncHandle(std::shared_ptr<detail::AsyncOp<T>> op) : op_(std::move(op)) {}

  bool IsValid() const { return op_ && !op_->released; }
  bool IsDone() const { return op_ && op_->status != AsyncStatus::None; }
  AsyncStatus Status() const { return op_ ? op_->status : AsyncStatus::None; }
  const T& Result() const {
    static const T empty{};
    return op_ ? op_->result : empty;
  }
  const std::string& Error() const {
    static const std::string none;
    return op_ ? op_->error : none;
  }
  // Completes with the result when the operation ends (an empty result on failure).
  Task<T> AsTask() const { return op_ ? op_->tcs.GetTask() : Task<T>::FromResult(T{}); }
  // Runs `f` when the operation ends (at once if it has ended).
  void OnCompleted(std::function<void()> f) const {
    if (!op_) return;
    if (IsDone())
      f();
    else
      op_->completed.push_back(std::move(f));
  }
  void Release();
  // Release, leaving the instance an instantiate made in its scene (other handles: Release).
  void ReleaseKeepingInstance() {
    if (op_) op_->keepInstance = true;
    Release();
  }

 private:
  std::shared_ptr<detail::AsyncOp<T>> op_;
};

class Content {
 public:
  using Loader = std::function<std::shared_ptr<Asset>(const ResourceLocation&, std::string& error)>;

  // Reads <contentDir>/catalog.json. Returns false (and logs) when it is missing or broken.
  static bool Init(const std::string& contentDir);
  static const std::string& ContentDir();
  static std::string ResolvePath(const std::string& relative);
  static const ResourceLocation* Find(const std::string& addressOrGuid);
  static const std::vector<ResourceLocation>& Entries();
  // Adds or replaces one entry (tests and tools).
  static void AddEntry(const ResourceLocation& location);

  static void RegisterLoader(const std::string& typeName, Loader loader);

  // Synchronous, cached load (direct references and tools). Null with `error` set on failure.
  static std::shared_ptr<Asset> LoadNow(const std::string& key, const std::type_info& type, std::string& error);
  template <class T>
  static std::shared_ptr<T> LoadNow(const std::string& key) {
    std::string error;
    return std::dynamic_pointer_cast<T>(LoadNow(key, typeid(T), error));
  }

  template <class T>
  static AsyncHandle<std::shared_ptr<T>> LoadAssetAsync(const std::string& key) {
    auto op = std::make_shared<detail::AsyncOp<std::shared_ptr<T>>>();
    op->key = key;
    op->work = [key, raw = op.get()](std::shared_ptr<T>& out, std::string& error) {
      auto asset = LoadNow(key, typeid(T), error);
      if (!asset) return false;
      out = std::dynamic_pointer_cast<T>(asset);
      if (!out) {
        error = "'" + key + "' is not of the requested type";
        return false;
      }
      AddReference(key);
      raw->onRelease = [key] { RemoveReference(key); };
      return true;
    };
    Enqueue(op);
    return AsyncHandle<std::shared_ptr<T>>(op);
  }
  template <class T>
  static AsyncHandle<std::shared_ptr<T>> LoadAssetAsync(const AssetRef<T>& ref) {
    return LoadAssetAsync<T>(ref.Key());
  }

  // The locations of `key` whose type is `typeName` or derives from it. Succeeds with an empty
  // list when there are none.
  static AsyncHandle<std::vector<ResourceLocation>> LoadResourceLocationsAsync(const std::string& key,
                                                                               const std::string& typeName);

  // Builds the template at `key` under `parent` (local placement kept unless
  // instantiateInWorldSpace). Releasing the handle destroys the instance.
  static AsyncHandle<Ref<GameObject>> InstantiateAsync(const std::string& key, Transform* parent = nullptr,
                                                       bool instantiateInWorldSpace = false);
  // The same, at once (scene building and tools). Throws LoadError.
  static GameObject* InstantiateNow(const std::string& key, Transform* parent = nullptr);
  // Loads a template ahead of instantiating it (checks it is there and parses it) and holds a
  // reference on it until the handle is released.
  static AsyncHandle<bool> LoadTemplateAsync(const std::string& key);
  // The JSON document of a template, for nested instances.
  static bool TemplateDocument(const std::string& key, Json& doc, std::string& file, std::string& error);

  template <class T>
  static void Release(AsyncHandle<T>& handle) {
    handle.Release();
  }

  // Lets go of content nothing references any more: the parsed documents of templates no load
  // handle holds (they are read again when next needed) and the cache entries of assets nobody
  // keeps. Completes at a later frame step with the number of items let go.
  static AsyncHandle<int> UnloadUnusedAsync();
  // How many template documents and assets are held in memory right now.
  static size_t CachedTemplateCount();
  static size_t CachedAssetCount();

  // Frame loop: completes the operations that are due.
  static void Update();
  static size_t PendingCount();
  static int RefCount(const std::string& key);

  // Test hooks.
  static void SetTestDelay(const std::string& key, int frames);
  static void SetTestFailure(const std::string& key, bool fail);
  static void ClearTestHooks();
  // Drops the cache, the pending operations and the hooks (tests and shutdown); keeps the catalog.
  static void Reset();

  static void AddReference(const std::string& key);
  static void RemoveReference(const std::string& key);
  static void Enqueue(std::shared_ptr<detail::AsyncOpBase> op);
};

template <class T>
void AsyncHandle<T>::Release() {
  if (!op_ || op_->released) {
    Log::Warning("[CONTENT] Release of an invalid content handle{0}", op_ ? " (" + op_->key + ")" : std::string());
    return;
  }
  op_->released = true;
  if (op_->onRelease) {
    auto f = std::move(op_->onRelease);
    op_->onRelease = nullptr;
    f();
  }
}

}  // namespace engine
