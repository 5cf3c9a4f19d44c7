/*
 * Builds trees of game objects from a parsed JSON document and hands back their roots.
 * InstantiateFile reads and parses a file, then passes it to Instantiate, which runs a Builder
 * over the root entries. The Builder recurses through children and, for an instanced template,
 * starts a second Builder with a LoadContext of its own. New trees stay marked as constructing, or
 * sit under a temporary holder, until fields and references are set. Only then are they released
 * and, if asked for, activated.
 */
#include "engine/core/template_loader.h"

#include <fstream>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"

namespace engine {

// The loader builds objects outside the life cycle, so it reaches a few private flags.
struct LoaderAccess {
  static void SetConstructing(GameObject* go, bool on) { go->constructing_ = on; }
  static void SetActiveSelf(GameObject* go, bool on) { go->activeSelf_ = on; }
  // Writes the flag itself and not through a setter, so setting it here runs no other code.
  static void SetEnabledFlag(Component* c, bool on) { c->enabled_ = on; }
};

namespace {

struct Builder {
  explicit Builder(LoadContext& c) : ctx(c) {}

  LoadContext& ctx;
  std::vector<GameObject*> built;  // roots made by this builder, for clean-up on failure
  int depth = 0;

  // Builds one object entry. Whatever is wrong with it, also a value the checks below do not
  // foresee, fails as a LoadError naming the file, the object path and the field.
  GameObject* Build(const Json& j, Transform* parent, const std::string& parentPath) {
    try {
      return BuildEntry(j, parent, parentPath);
    } catch (const Json::exception& e) {
      // The innermost entry catches first: the context still names the object and field.
      ctx.Fail(std::string("malformed value (") + e.what() + ")");
    }
  }

  GameObject* BuildEntry(const Json& j, Transform* parent, const std::string& parentPath) {
    if (!j.is_object()) ctx.Fail("an object entry must be a JSON object");
    std::string name = "GameObject";
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string()) {
        ctx.PushField("name");
        ctx.Fail("expected a string");
      }
      name = it->get<std::string>();
    }
    // A child Arm of Root gets the path Root/Arm. An instanced template starts from an empty
    // parent path, so the paths in its own context begin at its own root.
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    ctx.PushObject(name);

    GameObject* go = nullptr;
    if (j.contains("instance")) {
      if (!j["instance"].is_string()) ctx.Fail("\"instance\" must be an address");
      // The count goes on through nested builders and drops again at the end of each instance, so
      // it limits nesting and not the number of siblings: a chain of 16 passes, the 17th level
      // fails.
      if (++depth > 16) ctx.Fail("templates nest too deeply (a template instancing itself?)");
      Json doc;
      std::string file, error;
      if (!Content::TemplateDocument(j["instance"].get<std::string>(), doc, file, error)) ctx.Fail(error);
      // The instanced document gets its own context, so its errors name its file and its
      // references are resolved among its own objects.
      LoadContext inner(file);
      inner.loadAssets = ctx.loadAssets;
      Builder b(inner);
      b.depth = depth;
      if (!doc.contains("objects") || !doc["objects"].is_array() || doc["objects"].size() != 1)
        ctx.Fail("an instanced template must have exactly one root object");
      go = b.Build(doc["objects"][0], parent, "");
      inner.ResolveReferences();
      --depth;
      if (j.contains("name")) go->name = name;
    } else {
      go = GameObject::Create(name, parent);
      if (!parent) LoaderAccess::SetConstructing(go, true);
    }
    if (!parent) built.push_back(go);
    if (parent == nullptr) LoaderAccess::SetConstructing(go, true);
    ctx.RegisterObject(path, go);

    auto& t = go->transform();
    // The order of this list counts, not that in the document: placement, tag and layer are set
    // before components are added, and children come last. A key that is left out keeps its value,
    // which for an instance is the template's own.
    for (const char* key : {"active", "tag", "layer", "position", "rotation", "scale", "components", "children"}) {
      if (!j.contains(key)) continue;
      const Json& v = j[key];
      ctx.PushField(key);
      std::string k = key;
      if (k == "active") {
        if (!v.is_boolean()) ctx.Fail("expected true or false");
        LoaderAccess::SetActiveSelf(go, v.get<bool>());
      } else if (k == "tag") {
        ReadValue(v, go->tag, ctx);
      } else if (k == "layer") {
        if (v.is_string()) {
          int l = Layers::NameToLayer(v.get<std::string>());
          if (l < 0) ctx.Fail("unknown layer '" + v.get<std::string>() + "'");
          go->layer = l;
        } else if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < 32) {
          // Compared as 64 bits before narrowing, so 4294967297 is refused and does not turn into
          // layer 1.
          go->layer = int(v.get<int64_t>());
        } else {
          ctx.Fail("expected a layer name or a number 0..31");
        }
      } else if (k == "position") {
        ReadValue(v, t.localPosition, ctx);
      } else if (k == "rotation") {
        ReadValue(v, t.localRotation, ctx);
      } else if (k == "scale") {
        ReadValue(v, t.localScale, ctx);
      }
      // Popped before going deeper, so errors below name the component type or the child object
      // and not this key.
      ctx.PopField();
      if (k == "components") BuildComponents(go, v);
      if (k == "children") {
        if (!v.is_array()) ctx.Fail("\"children\" must be an array");
        for (auto& c : v) Build(c, &t, path);
      }
    }
    // A misspelt key fails the load here and is not silently ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
      static const char* known[] = {"name",     "instance", "active", "tag",        "layer",
                                    "position", "rotation", "scale",  "components", "children"};
      bool ok = false;
      for (const char* k : known) ok = ok || it.key() == k;
      if (!ok) ctx.Fail("unknown key '" + it.key() + "' in an object entry");
    }
    ctx.PopObject();
    return go;
  }

  void BuildComponents(GameObject* go, const Json& list) {
    if (!list.is_array()) ctx.Fail("\"components\" must be an array");
    for (auto& c : list) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        ctx.Fail("a component entry needs a \"type\"");
      std::string type = c["type"].get<std::string>();
      ctx.PushField(type);
      const TypeInfo* info = Reflect::Find(type);
      if (!info || !info->createComponent) ctx.Fail("unknown component type '" + type + "'");
      std::unique_ptr<Component> comp = info->createComponent();
      // Kept because comp is empty once it has been moved into the object.
      Component* raw = comp.get();
      if (c.contains("enabled")) {
        if (!c["enabled"].is_boolean()) ctx.Fail("\"enabled\" must be true or false");
        LoaderAccess::SetEnabledFlag(raw, c["enabled"].get<bool>());
      }
      go->AddComponent(std::move(comp));
      if (c.contains("fields")) Reflect::ReadFields(*info, raw, c["fields"], ctx);
      for (auto it = c.begin(); it != c.end(); ++it)
        if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
          ctx.Fail("unknown key '" + it.key() + "' in a component entry");
      ctx.PopField();
    }
  }
};

}  // namespace

std::vector<GameObject*> Templates::Instantiate(const Json& doc, const std::string& file, Transform* parent,
                                                bool activate) {
  LoadContext ctx(file);
  Builder b(ctx);
  std::vector<GameObject*> roots;
  // Objects built under a parent are held out of the life cycle through a temporary holder:
  // the parent may be active, and nothing may Awake before all fields are filled.
  GameObject* holder = nullptr;
  try {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      ctx.Fail("a template needs an \"objects\" array");
    if (parent) {
      holder = GameObject::Create("<loading>", nullptr);
      LoaderAccess::SetConstructing(holder, true);
    }
    for (auto& o : doc["objects"]) roots.push_back(b.Build(o, holder ? &holder->transform() : nullptr, ""));
    try {
      // Runs after the last root is built, so a reference may point to an object further down the
      // document. This step lies outside Build, so JSON exceptions need converting here as well.
      ctx.ResolveReferences();
    } catch (const Json::exception& e) {
      ctx.Fail(std::string("malformed value (") + e.what() + ")");
    }
  } catch (...) {
    // With a holder, the new objects hang below it and b.built is empty. Without one, b.built also
    // has the root whose own build failed halfway, which never reached roots.
    if (holder) World::DestroyImmediate(holder);
    for (GameObject* r : b.built) World::DestroyImmediate(r);
    throw;
  }
  for (GameObject* r : roots) {
    if (holder) r->transform().SetParent(parent, false);
    LoaderAccess::SetConstructing(r, false);
  }
  // The roots have moved to their real parent by now, so they do not go with it.
  if (holder) World::DestroyImmediate(holder);
  // A second loop, so that all roots are released before the first one wakes. Code run by one root
  // may destroy or deactivate another, hence the check for each.
  if (activate)
    for (GameObject* r : roots)
      if (r->IsAlive() && r->activeInHierarchy()) World::Activate(r);
  return roots;
}

std::vector<GameObject*> Templates::InstantiateFile(const std::string& path, Transform* parent, bool activate) {
  // An empty path is passed on as it is and fails at the open below. Errors carry the path as
  // given, not the resolved one.
  std::string full = path.empty() || path[0] == '/' ? path : Content::ResolvePath(path);
  std::ifstream in(full, std::ios::binary);
  if (!in) throw LoadError(path, "", "", "cannot open the file");
  std::stringstream text;
  text << in.rdbuf();
  Json doc;
  std::string error;
  if (!ParseJson(text.str(), doc, &error)) throw LoadError(path, "", "", error);
  return Instantiate(doc, path, parent, activate);
}

}  // namespace engine
