/*
 * Finds content by address or GUID, loads and caches it, and completes asynchronous requests from
 * the frame loop. One state object holds the catalog, the caches and the queue, without a lock, so
 * calls must not overlap across threads. A request is queued by Enqueue and does its work in a
 * later Update, through the same LoadNow or TemplateDocument that synchronous callers use. Init
 * has to fill the catalog before keys can resolve, unless AddEntry supplies them.
 */
#include "engine/core/content.h"

#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/template_loader.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// Links an address to its asset. The weak pointer finds an asset that anyone still holds; the
// strong one is set only by AddReference, so a plain LoadNow does not keep the asset alive.
struct CacheEntry {
  std::weak_ptr<Asset> weak;
  std::shared_ptr<Asset> strong;  // held while handles count references
  int refs = 0;
};

struct TemplateEntry {
  Json doc;
  std::string file;
};

struct ContentState {
  std::string dir = ENGINE_DEFAULT_CONTENT_DIR;
  std::vector<ResourceLocation> entries;
  // Addresses and GUIDs share this one map to positions in `entries`, so Reindex must run after
  // the list changes.
  std::unordered_map<std::string, size_t> byKey;
  std::map<std::string, Content::Loader> loaders;
  std::unordered_map<std::string, CacheEntry> cache;  // by address
  // Keyed by file rather than address, so entries that name the same file share one parsed
  // document.
  std::unordered_map<std::string, TemplateEntry> templates;
  std::deque<std::shared_ptr<detail::AsyncOpBase>> pending;
  std::unordered_map<std::string, int> testDelay;
  std::unordered_map<std::string, bool> testFail;
};

// Allocated once on first use and not deleted, so it can still be used while other static objects
// are destroyed at exit.
ContentState& S() {
  static ContentState* s = new ContentState();
  return *s;
}

// When a key occurs twice, the later entry wins, because it overwrites the position stored before.
void Reindex() {
  auto& s = S();
  s.byKey.clear();
  for (size_t i = 0; i < s.entries.size(); ++i) {
    if (!s.entries[i].address.empty()) s.byKey[s.entries[i].address] = i;
    if (!s.entries[i].guid.empty()) s.byKey[s.entries[i].guid] = i;
  }
}

bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  // An empty file is a successful read: nothing is inserted, `out` becomes empty and the result is
  // true.
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// An empty `wanted` accepts everything. An entry type that is not registered, such as one known
// only by its loader, matches by exact name alone.
bool TypeMatches(const std::string& entryType, const std::string& wanted) {
  if (wanted.empty() || entryType == wanted) return true;
  const TypeInfo* t = Reflect::Find(entryType);
  return t && t->IsA(wanted);
}

bool TypeMatches(const std::string& entryType, const std::type_info& wanted) {
  if (wanted == typeid(Asset)) return true;
  const TypeInfo* w = Reflect::FindByType(wanted);
  if (!w) return true;  // unregistered target type: the cast decides
  return TypeMatches(entryType, w->name);
}

std::shared_ptr<Asset> LoadDataAsset(const ResourceLocation& loc, std::string& error) {
  std::string text;
  std::string path = Content::ResolvePath(loc.file);
  if (!ReadText(path, text)) {
    error = "cannot read '" + loc.file + "'";
    return nullptr;
  }
  Json doc;
  std::string parseError;
  if (!ParseJson(text, doc, &parseError)) {
    error = loc.file + ": " + parseError;
    return nullptr;
  }
  if (!doc.is_object()) {
    error = loc.file + ": a data asset must be a JSON object";
    return nullptr;
  }
  if (doc.contains("type") && !doc["type"].is_string()) {
    error = loc.file + ": \"type\" must be a type name";
    return nullptr;
  }
  // The file's own "type" takes precedence; the catalog's type is used when the file leaves it
  // out.
  std::string typeName = doc.value("type", loc.type);
  const TypeInfo* info = Reflect::Find(typeName);
  if (!info || !info->createAsset) {
    error = loc.file + ": unknown data asset type '" + typeName + "'";
    return nullptr;
  }
  auto asset = info->createAsset();
  LoadContext ctx(loc.file);
  try {
    if (doc.contains("fields")) Reflect::ReadFields(*info, asset.get(), doc["fields"], ctx);
    // References are resolved after all the fields are read and inside the same try, so a bad
    // reference fails this load with its message.
    ctx.ResolveReferences();
  } catch (const LoadError& e) {
    error = e.what();
    return nullptr;
  } catch (const Json::exception& e) {
    // A JSON exception does not know where it happened, so a LoadError is built just for its text,
    // which adds the file, object and field reached so far.
    error = LoadError(ctx.file(), ctx.objectPath(), ctx.fieldPath(), std::string("malformed value (") + e.what() + ")")
                .what();
    return nullptr;
  }
  // Reached only when fields and references raised no error, so a failed load does not run
  // OnEnable.
  if (auto* data = dynamic_cast<DataAsset*>(asset.get())) data->OnEnable();
  return asset;
}

}  // namespace

// Goes through the shared cache but adds no reference count: the returned pointer alone keeps the
// asset alive for its holder.
std::shared_ptr<Asset> LoadAssetForReference(const std::string& key, const std::type_info& type, std::string& error) {
  return Content::LoadNow(key, type, error);
}

namespace {
// Reads one catalog file and the files it includes. False when the file is missing or broken.
bool ReadCatalog(const std::string& relative, int depth) {
  auto& s = S();
  std::string text;
  // Includes are resolved from the content directory, not from the folder of the catalog that
  // names them.
  std::string path = s.dir + "/" + relative;
  // Also ends catalogs that include each other: depths 0 to 8 are read and depth 9 is an error.
  if (depth > 8) {
    Log::Error("[CONTENT] Catalog includes nest too deeply at {0}", path);
    return false;
  }
  if (!ReadText(path, text)) {
    Log::Error("[CONTENT] Catalog not found: {0}", path);
    return false;
  }
  Json doc;
  std::string parseError;
  if (!ParseJson(text, doc, &parseError)) {
    Log::Error("[CONTENT] Catalog {0} is broken: {1}", path, parseError);
    return false;
  }
  bool ok = true;
  if (doc.contains("entries") && doc["entries"].is_array()) {
    size_t index = 0;
    for (auto& e : doc["entries"]) {
      const size_t entry = index++;
      ResourceLocation loc;
      bool texts = e.is_object();
      // A missing key leaves `out` empty, while a value that is not a string clears `texts`, which
      // rejects the whole entry below.
      auto text = [&](const char* key, std::string& out) {
        auto it = texts ? e.find(key) : e.end();
        if (!texts || it == e.end()) return;
        if (it->is_string())
          out = it->get<std::string>();
        else
          texts = false;
      };
      text("address", loc.address);
      text("guid", loc.guid);
      text("type", loc.type);
      text("file", loc.file);
      // A bad entry is logged and skipped; the rest of the catalog still loads, though the result
      // becomes false.
      if (!texts || (loc.address.empty() && loc.guid.empty()) || loc.file.empty() || loc.type.empty()) {
        Log::Error("[CONTENT] {0}: entry {1} needs an address or guid, a type and a file, all texts", relative, entry);
        ok = false;
        continue;
      }
      s.entries.push_back(loc);
    }
  }
  // The recursive call stands before `&& ok` so that an earlier failure does not short-circuit the
  // remaining includes.
  if (doc.contains("include") && doc["include"].is_array())
    for (auto& inc : doc["include"])
      if (inc.is_string()) ok = ReadCatalog(inc.get<std::string>(), depth + 1) && ok;
  return ok;
}
}  // namespace

bool Content::Init(const std::string& contentDir) {
  auto& s = S();
  s.dir = contentDir;
  s.entries.clear();
  s.templates.clear();
  bool ok = ReadCatalog("catalog.json", 0);
  // Runs even after a failure, so the entries that could be read are still found.
  Reindex();
  return ok;
}

const std::string& Content::ContentDir() { return S().dir; }

// With the directory "content", "balance/baseline" becomes "content/balance/baseline"; a path that
// starts with '/' is returned unchanged.
std::string Content::ResolvePath(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return relative;
  return S().dir + "/" + relative;
}

// The pointer refers into the entry list, so AddEntry or Init can invalidate it. Copy the location
// to keep it longer.
const ResourceLocation* Content::Find(const std::string& key) {
  auto& s = S();
  auto it = s.byKey.find(key);
  return it == s.byKey.end() ? nullptr : &s.entries[it->second];
}

const std::vector<ResourceLocation>& Content::Entries() { return S().entries; }

// The first entry with the same non-empty address or GUID is replaced in place; otherwise the
// location is appended.
void Content::AddEntry(const ResourceLocation& location) {
  auto& s = S();
  for (auto& e : s.entries)
    if ((!location.address.empty() && e.address == location.address) ||
        (!location.guid.empty() && e.guid == location.guid)) {
      e = location;
      Reindex();
      return;
    }
  s.entries.push_back(location);
  Reindex();
}

void Content::RegisterLoader(const std::string& typeName, Loader loader) { S().loaders[typeName] = std::move(loader); }

std::shared_ptr<Asset> Content::LoadNow(const std::string& key, const std::type_info& type, std::string& error) {
  auto& s = S();
  const ResourceLocation* loc = Find(key);
  if (!loc) {
    error = "no content at address '" + key + "'";
    return nullptr;
  }
  if (!TypeMatches(loc->type, type)) {
    error = "'" + key + "' is a " + loc->type + ", not the requested type";
    return nullptr;
  }
  // Both keys of an entry must lead to one cache slot. An entry with address "baseline" and a GUID
  // is cached under "baseline" whichever key was asked for.
  std::string cacheKey = loc->address.empty() ? loc->guid : loc->address;
  // A reference into an unordered_map survives rehashing, so nested loads may add slots while this
  // one is being filled. Erasing the slot during the load would break it.
  auto& entry = s.cache[cacheKey];
  if (auto existing = entry.weak.lock()) return existing;

  std::shared_ptr<Asset> asset;
  // The most derived registered loader wins: a loader for the entry's type, else one of its bases.
  const TypeInfo* t = Reflect::Find(loc->type);
  std::string loaderType = loc->type;
  // Climbs one base at a time until a loader is found. If there is none, the lookup below misses
  // and the built-in text or data asset path is taken.
  while (!s.loaders.count(loaderType) && t && t->base) {
    t = t->base;
    loaderType = t->name;
  }
  if (auto it = s.loaders.find(loaderType); it != s.loaders.end()) {
    // A loader's surprise (a JSON value of an unforeseen type) is a failed load of that file.
    try {
      asset = it->second(*loc, error);
    } catch (const std::exception& e) {
      asset = nullptr;
      error = loc->file + ": " + e.what();
    }
  } else if (loc->type == "TextAsset") {
    auto text = std::make_shared<TextAsset>();
    if (!ReadText(ResolvePath(loc->file), text->text))
      error = "cannot read '" + loc->file + "'";
    else
      asset = text;
  } else {
    asset = LoadDataAsset(*loc, error);
  }
  if (!asset) {
    if (error.empty()) error = "loading '" + key + "' failed";
    return nullptr;
  }
  // Set after the load has finished, so for a data asset this comes later than OnEnable. It stays
  // empty for an entry that has only a GUID.
  asset->address = loc->address;
  entry.weak = asset;
  return asset;
}

// Templates are counted here too. They have no asset behind the weak pointer, so only `refs`
// changes for them.
void Content::AddReference(const std::string& key) {
  auto& s = S();
  const ResourceLocation* loc = Find(key);
  if (!loc) return;
  auto& e = s.cache[loc->address.empty() ? loc->guid : loc->address];
  if (auto a = e.weak.lock()) e.strong = a;
  ++e.refs;
}

void Content::RemoveReference(const std::string& key) {
  auto& s = S();
  const ResourceLocation* loc = Find(key);
  if (!loc) return;
  auto it = s.cache.find(loc->address.empty() ? loc->guid : loc->address);
  // A count that is missing or already zero is left alone, for example when a handle is released
  // after Reset has cleared the cache.
  if (it == s.cache.end() || it->second.refs <= 0) return;
  // Only the cache's own hold ends at zero. The weak pointer stays, so LoadNow still finds the
  // asset while someone else keeps it.
  if (--it->second.refs == 0) it->second.strong.reset();
}

int Content::RefCount(const std::string& key) {
  const ResourceLocation* loc = Find(key);
  if (!loc) return 0;
  auto it = S().cache.find(loc->address.empty() ? loc->guid : loc->address);
  return it == S().cache.end() ? 0 : it->second.refs;
}

AsyncHandle<std::vector<ResourceLocation>> Content::LoadResourceLocationsAsync(const std::string& key,
                                                                               const std::string& typeName) {
  auto op = std::make_shared<detail::AsyncOp<std::vector<ResourceLocation>>>();
  op->key = key;
  op->work = [key, typeName](std::vector<ResourceLocation>& out, std::string&) {
    // Scans the whole list instead of calling Find, because several entries can share a key and
    // Find gives only one.
    for (auto& e : S().entries)
      if ((e.address == key || e.guid == key) && TypeMatches(e.type, typeName)) out.push_back(e);
    return true;
  };
  Enqueue(op);
  return AsyncHandle<std::vector<ResourceLocation>>(op);
}

bool Content::TemplateDocument(const std::string& key, Json& doc, std::string& file, std::string& error) {
  auto& s = S();
  const ResourceLocation* loc = Find(key);
  if (!loc) {
    error = "no content at address '" + key + "'";
    return false;
  }
  if (loc->type != "Template") {
    error = "'" + key + "' is a " + loc->type + ", not a template";
    return false;
  }
  auto it = s.templates.find(loc->file);
  if (it == s.templates.end()) {
    std::string text;
    if (!ReadText(ResolvePath(loc->file), text)) {
      error = "cannot read '" + loc->file + "'";
      return false;
    }
    TemplateEntry t;
    std::string parseError;
    if (!ParseJson(text, t.doc, &parseError)) {
      error = loc->file + ": " + parseError;
      return false;
    }
    t.file = loc->file;
    it = s.templates.emplace(loc->file, std::move(t)).first;
  }
  // The caller gets a copy, so changing it does not affect the cached document.
  doc = it->second.doc;
  file = it->second.file;
  return true;
}

AsyncHandle<bool> Content::LoadTemplateAsync(const std::string& key) {
  auto op = std::make_shared<detail::AsyncOp<bool>>();
  op->key = key;
  op->work = [key, raw = op.get()](bool& out, std::string& error) {
    Json doc;
    std::string file;
    if (!TemplateDocument(key, doc, file, error)) return false;
    AddReference(key);
    // Set only on success, so a failed load has no reference to take back. The raw pointer avoids
    // a cycle, since the operation owns this function.
    raw->onRelease = [key] { RemoveReference(key); };
    out = true;
    return true;
  };
  Enqueue(op);
  return AsyncHandle<bool>(op);
}

GameObject* Content::InstantiateNow(const std::string& key, Transform* parent) {
  Json doc;
  std::string file, error;
  if (!TemplateDocument(key, doc, file, error)) throw LoadError(key, "", "", error);
  auto roots = Templates::Instantiate(doc, file, parent, true);
  // The single-root rule can be checked only after building, so every root already made is
  // destroyed before the error is thrown.
  if (roots.size() != 1) {
    for (auto* r : roots) World::Destroy(r);
    throw LoadError(file, "", "", "a template must have exactly one root object");
  }
  return roots[0];
}

AsyncHandle<Ref<GameObject>> Content::InstantiateAsync(const std::string& key, Transform* parent,
                                                       bool instantiateInWorldSpace) {
  auto op = std::make_shared<detail::AsyncOp<Ref<GameObject>>>();
  op->key = key;
  // Held as a Ref because the parent may be destroyed before the operation runs; `hadParent` tells
  // that case from a request without a parent.
  Ref<GameObject> parentRef(parent ? parent->gameObject() : nullptr);
  bool hadParent = parent != nullptr;
  op->work = [key, parentRef, hadParent, instantiateInWorldSpace, raw = op.get()](Ref<GameObject>& out,
                                                                                  std::string& error) {
    if (hadParent && !parentRef) {
      error = "the parent of '" + key + "' was destroyed before it loaded";
      return false;
    }
    Json doc;
    std::string file;
    if (!TemplateDocument(key, doc, file, error)) return false;
    std::vector<GameObject*> roots;
    try {
      roots = Templates::Instantiate(doc, file, nullptr, false);
    } catch (const LoadError& e) {
      error = e.what();
      return false;
    }
    if (roots.size() != 1) {
      for (auto* r : roots) World::DestroyImmediate(r);
      error = file + ": a template must have exactly one root object";
      return false;
    }
    GameObject* go = roots[0];
    // Parenting comes before the activeInHierarchy test and the activation, so both happen with
    // the object in its final place in the tree.
    if (parentRef) go->transform().SetParent(&parentRef->transform(), instantiateInWorldSpace);
    if (go->activeInHierarchy()) World::Activate(go);
    out = go;
    // `keepInstance` is read when the handle is released, not now, so ReleaseKeepingInstance can
    // still set it. An instance already destroyed is skipped.
    raw->onRelease = [out, raw] {
      if (out && !raw->keepInstance) World::Destroy(out.get());
    };
    return true;
  };
  Enqueue(op);
  return AsyncHandle<Ref<GameObject>>(op);
}

AsyncHandle<int> Content::UnloadUnusedAsync() {
  auto op = std::make_shared<detail::AsyncOp<int>>();
  op->key = "(unused content)";
  op->work = [](int& released, std::string&) {
    auto& s = S();
    // A template document is in use while a handle holds a reference on an entry of its file.
    std::unordered_map<std::string, int> fileRefs;
    // Counts are summed per file because entries can share one: with counts 0 and 2 the file has
    // 2, and its document stays.
    for (const auto& e : s.entries) {
      if (e.type != "Template") continue;
      auto it = s.cache.find(e.address.empty() ? e.guid : e.address);
      if (it != s.cache.end()) fileRefs[e.file] += it->second.refs;
    }
    released = 0;
    for (auto it = s.templates.begin(); it != s.templates.end();) {
      if (fileRefs[it->first] > 0) {
        ++it;
        continue;
      }
      it = s.templates.erase(it);
      ++released;
    }
    for (auto it = s.cache.begin(); it != s.cache.end();) {
      // A slot stays while it is counted or its asset is alive. Erasing a live one would make the
      // next LoadNow build a second copy.
      if (it->second.refs > 0 || !it->second.weak.expired()) {
        ++it;
        continue;
      }
      it = s.cache.erase(it);
      ++released;
    }
    return true;
  };
  Enqueue(op);
  return AsyncHandle<int>(op);
}

size_t Content::CachedTemplateCount() { return S().templates.size(); }

size_t Content::CachedAssetCount() {
  size_t n = 0;
  for (const auto& [key, e] : S().cache)
    if (!e.weak.expired()) ++n;
  return n;
}

void Content::Enqueue(std::shared_ptr<detail::AsyncOpBase> op) {
  auto& s = S();
  int delay = 0;
  if (auto it = s.testDelay.find(op->key); it != s.testDelay.end()) delay = it->second;
  // At least one frame ahead: queued in frame 10, an operation is due in frame 11, or in frame 14
  // with a test delay of 3. The delay is read here, so later changes do not affect it.
  op->readyFrame = Time::frameCount() + 1 + delay;
  s.pending.push_back(std::move(op));
}

void Content::Update() {
  auto& s = S();
  // Fixing the count first gives each waiting operation one look per call; those queued meanwhile
  // wait for a later Update. The empty check covers an operation that clears the queue through
  // Reset.
  size_t n = s.pending.size();
  for (size_t i = 0; i < n && !s.pending.empty(); ++i) {
    auto op = s.pending.front();
    s.pending.pop_front();
    if (op->readyFrame > Time::frameCount()) {
      s.pending.push_back(op);
      continue;
    }
    std::string injected;
    if (auto it = s.testFail.find(op->key); it != s.testFail.end() && it->second)
      injected = "test failure injected for '" + op->key + "'";
    op->Run(injected.empty() ? nullptr : &injected);
    if (op->status == AsyncStatus::Failed) Log::Warning("[CONTENT] Loading '{0}' failed: {1}", op->key, op->error);
    // A handle released before its operation ran had no onRelease to call yet. The work has now
    // set it, so the reference or instance is given up here.
    if (op->released && op->onRelease) {
      auto f = std::move(op->onRelease);
      op->onRelease = nullptr;
      f();
    }
  }
}

size_t Content::PendingCount() { return S().pending.size(); }

void Content::SetTestDelay(const std::string& key, int frames) { S().testDelay[key] = frames; }
void Content::SetTestFailure(const std::string& key, bool fail) { S().testFail[key] = fail; }
void Content::ClearTestHooks() {
  S().testDelay.clear();
  S().testFail.clear();
}

// Pending operations are dropped without running, so their handles keep the status None.
// Registered loaders stay, as the catalog does.
void Content::Reset() {
  auto& s = S();
  s.pending.clear();
  s.cache.clear();
  s.templates.clear();
  ClearTestHooks();
}

}  // namespace engine
