/*
 * Turns JSON field values into writes on live objects, using a registry of type records, and
 * reports failures with their exact place in the file. ReadFields looks up each key through the
 * type and its bases, then runs that field's reader, which may recurse for nested values. The load
 * context keeps the stacks of object and field names that Fail joins into a LoadError. References
 * wait in its fixup list, so ResolveReferences must run after the file's objects are registered by
 * path.
 */
#include "engine/core/reflect.h"

#include "engine/core/asset.h"

namespace engine {

// The base is built before the members, so the message copies the strings before they are moved
// from.
LoadError::LoadError(std::string f, std::string p, std::string fld, const std::string& what)
    : std::runtime_error(f + ": " + (p.empty() ? std::string("<file>") : p) +
                         (fld.empty() ? "" : " field '" + fld + "'") + ": " + what),
      file(std::move(f)),
      objectPath(std::move(p)),
      field(std::move(fld)) {}

std::string LoadContext::objectPath() const {
  std::string s;
  for (auto& o : objects_) {
    if (!s.empty()) s += "/";
    s += o;
  }
  return s;
}

// Indexes join without a dot: "stats", "[2]", "speed" gives "stats[2].speed".
std::string LoadContext::fieldPath() const {
  std::string s;
  for (auto& f : fields_) {
    if (!s.empty() && f[0] != '[') s += ".";
    s += f;
  }
  return s;
}

void LoadContext::Fail(const std::string& what) const { throw LoadError(file_, objectPath(), fieldPath(), what); }

GameObject* LoadContext::FindObject(const std::string& path) const {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

void LoadContext::AddFixup(std::function<void()> fixup) { fixups_.push_back(std::move(fixup)); }

void LoadContext::ResolveReferences() {
  for (size_t i = 0; i < fixups_.size(); ++i) fixups_[i]();
  fixups_.clear();
}

// Derived fields hide base fields of the same name. Each step up converts `object` too, since a
// base may sit at another offset; it can stay converted even when nothing is found.
const FieldInfo* TypeInfo::FindField(const std::string& name, void*& object) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (auto& f : t->fields)
      if (f.name == name) return &f;
    if (t->base) {
      if (!t->toBase) return nullptr;
      object = t->toBase(object);
    }
  }
  return nullptr;
}

bool TypeInfo::IsA(const TypeInfo* other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == other) return true;
  return false;
}

bool TypeInfo::IsA(const std::string& otherName) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t->name == otherName) return true;
  return false;
}

// Never destroyed, so lookups still work during shutdown. The unique_ptr keeps each record's
// address stable for the raw pointers in ByType and `base`.
std::map<std::string, std::unique_ptr<TypeInfo>>& Reflect::Types() {
  static auto* m = new std::map<std::string, std::unique_ptr<TypeInfo>>();
  return *m;
}

std::unordered_map<std::type_index, TypeInfo*>& Reflect::ByType() {
  static auto* m = new std::unordered_map<std::type_index, TypeInfo*>();
  return *m;
}

std::unordered_map<std::type_index, std::map<std::string, long long>>& Reflect::Enums() {
  static auto* m = new std::unordered_map<std::type_index, std::map<std::string, long long>>();
  return *m;
}

const TypeInfo* Reflect::Find(const std::string& name) {
  auto it = Types().find(name);
  return it == Types().end() ? nullptr : it->second.get();
}

const TypeInfo* Reflect::FindByType(const std::type_info& type) {
  auto it = ByType().find(std::type_index(type));
  return it == ByType().end() ? nullptr : it->second;
}

bool Reflect::EnumValue(const std::type_info& type, const std::string& name, long long& out) {
  auto it = Enums().find(std::type_index(type));
  if (it == Enums().end()) return false;
  auto v = it->second.find(name);
  if (v == it->second.end()) return false;
  out = v->second;
  return true;
}

void Reflect::ReadFields(const TypeInfo& type, void* object, const Json& fields, LoadContext& ctx) {
  if (!fields.is_object()) ctx.Fail("expected an object of fields for " + type.name);
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    ctx.PushField(it.key());
    // Starts again from the derived pointer for each key, because FindField may move it to a base.
    void* target = object;
    const FieldInfo* f = type.FindField(it.key(), target);
    if (!f) ctx.Fail(type.name + " has no field of that name");
    f->read(target, it.value(), ctx);
    ctx.PopField();
  }
}

const char* Asset::TypeName() const {
  const TypeInfo* t = Reflect::FindByType(typeid(*this));
  return t ? t->name.c_str() : "Asset";
}

}  // namespace engine
