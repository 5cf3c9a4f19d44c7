#pragma once
// The reflection registry: types and their tuning fields, by name.
//
// Components, data assets and plain structs register once (at start-up, from the module's
// Register...Types function) with their name, their base type and their fields:
//
//   Reflect::Component<ManagerSave>("ManagerSave").Base<ManagerBase>()
//       .Field("managerEnabled", &ManagerSave::managerEnabled);
//
// The loaders then fill fields from JSON by name. Field values in JSON:
//   bool, numbers, strings; arrays for std::vector and glm vectors; an Euler-angle array of 3
//   (or a quaternion x,y,z,w of 4) for glm::quat; enums by registered name or number;
//   registered structs as objects of their fields;
//   {"ref": "Root/Child"} (or null) for Ref<T>: an object of the same file (for a component
//   type, the first component of that type on it), resolved when the whole file is built;
//   "address" for std::shared_ptr<T> of an asset type: a direct asset reference, loaded with
//   the file; "address" or {"address": ..., "guid": ...} for AssetRef<T>: a reference to load
//   later by address.
// A field the type does not have, a value of the wrong shape, or a reference that does not
// resolve is a LoadError naming the file, the object path and the field.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"

namespace engine {

class Asset;
using Json = nlohmann::json;

class LoadError : public std::runtime_error {
 public:
  LoadError(std::string file, std::string objectPath, std::string field, const std::string& what);
  const std::string file, objectPath, field;
};

// State of one file being loaded: names for error messages, and references to fix up once
// every object of the file exists.
class LoadContext {
 public:
  explicit LoadContext(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }
  std::string objectPath() const;
  std::string fieldPath() const;
  [[noreturn]] void Fail(const std::string& what) const;

  void PushObject(const std::string& name) { objects_.push_back(name); }
  void PopObject() { objects_.pop_back(); }
  void PushField(const std::string& name) { fields_.push_back(name); }
  // "[i]": an element of an array field. Built by appending: GCC 12 at -O2 and above reports a
  // false -Wrestrict for "[" + std::string (the rvalue operator+ that inserts at the front).
  void PushIndex(size_t i) {
    std::string name = "[";
    name += std::to_string(i);
    name += ']';
    fields_.push_back(std::move(name));
  }
  void PopField() { fields_.pop_back(); }

  // Objects of this file by path from the file's roots ("Root/Child").
  void RegisterObject(const std::string& path, GameObject* go) { byPath_[path] = go; }
  GameObject* FindObject(const std::string& path) const;
  // Deferred work, run by ResolveReferences in registration order.
  void AddFixup(std::function<void()> fixup);
  void ResolveReferences();
  // The data folder for direct asset references is the content system; a context may be told
  // to skip them (tools that only check a file's shape).
  bool loadAssets = true;

 private:
  std::string file_;
  std::vector<std::string> objects_;
  std::vector<std::string> fields_;
  std::unordered_map<std::string, GameObject*> byPath_;
  std::vector<std::function<void()>> fixups_;
};

struct FieldInfo {
  std::string name;
  std::function<void(void* object, const Json& value, LoadContext& ctx)> read;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  const TypeInfo* base = nullptr;
  std::function<void*(void*)> toBase;  // derived pointer to base pointer
  std::function<std::unique_ptr<engine::Component>()> createComponent;
  std::function<std::shared_ptr<Asset>()> createAsset;
  std::vector<FieldInfo> fields;

  // The field with that name on this type or a base, and the pointer adjusted to its owner.
  const FieldInfo* FindField(const std::string& name, void*& object) const;
  bool IsA(const TypeInfo* other) const;
  bool IsA(const std::string& otherName) const;
};

class Reflect;

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class B>
  TypeBuilder& Base();
  template <class M>
  TypeBuilder& Field(const std::string& name, M T::*member);
  // A field read by custom code.
  TypeBuilder& Custom(const std::string& name, std::function<void(T&, const Json&, LoadContext&)> read) {
    info_.fields.push_back(
        {name, [read](void* o, const Json& j, LoadContext& ctx) { read(*static_cast<T*>(o), j, ctx); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

class Reflect {
 public:
  template <class T>
  static TypeBuilder<T> Component(const std::string& name) {
    TypeInfo& t = Add<T>(name);
    t.createComponent = [] { return std::unique_ptr<engine::Component>(new T()); };
    return TypeBuilder<T>(t);
  }
  template <class T>
  static TypeBuilder<T> Asset(const std::string& name) {
    TypeInfo& t = Add<T>(name);
    if constexpr (!std::is_abstract_v<T>) t.createAsset = [] { return std::shared_ptr<engine::Asset>(new T()); };
    return TypeBuilder<T>(t);
  }
  template <class T>
  static TypeBuilder<T> Struct(const std::string& name) {
    return TypeBuilder<T>(Add<T>(name));
  }
  // Abstract component bases that only carry fields.
  template <class T>
  static TypeBuilder<T> Abstract(const std::string& name) {
    return TypeBuilder<T>(Add<T>(name));
  }
  template <class E>
  static void Enum(const std::string& name, std::vector<std::pair<std::string, E>> values) {
    auto& m = Enums()[std::type_index(typeid(E))];
    m.clear();
    for (auto& [n, v] : values) m[n] = static_cast<long long>(v);
    (void)name;
  }

  static const TypeInfo* Find(const std::string& name);
  static const TypeInfo* FindByType(const std::type_info& type);
  template <class T>
  static const TypeInfo* Of() {
    return FindByType(typeid(T));
  }
  static bool EnumValue(const std::type_info& type, const std::string& name, long long& out);

  // Fills the fields of `object` (of type `type`) from a JSON object of field values.
  static void ReadFields(const TypeInfo& type, void* object, const Json& fields, LoadContext& ctx);

 private:
  template <class T>
  static TypeInfo& Add(const std::string& name) {
    auto& byName = Types();
    auto it = byName.find(name);
    if (it == byName.end()) it = byName.emplace(name, std::make_unique<TypeInfo>()).first;
    TypeInfo& t = *it->second;
    t = TypeInfo{};
    t.name = name;
    t.type = typeid(T);
    ByType()[std::type_index(typeid(T))] = &t;
    return t;
  }
  static std::map<std::string, std::unique_ptr<TypeInfo>>& Types();
  static std::unordered_map<std::type_index, TypeInfo*>& ByType();
  static std::unordered_map<std::type_index, std::map<std::string, long long>>& Enums();
};

// A reference to an asset to load later by address (content key).
template <class T>
struct AssetRef {
  std::string address;
  std::string guid;
  bool RuntimeKeyIsValid() const { return !address.empty() || !guid.empty(); }
  const std::string& Key() const { return address.empty() ? guid : address; }
};

// Synchronous, cached load of a direct asset reference (implemented by the content system).
std::shared_ptr<Asset> LoadAssetForReference(const std::string& key, const std::type_info& type, std::string& error);

// ------------------------------------------------------------------ field readers

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {};
template <class T>
struct is_asset_ref : std::false_type {};
template <class T>
struct is_asset_ref<AssetRef<T>> : std::true_type {};
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T>
struct is_string_map<std::map<std::string, T>> : std::true_type {};

template <class T, class = void>
struct FieldIO;

template <class T>
void ReadValue(const Json& j, T& out, LoadContext& ctx) {
  FieldIO<T>::Read(j, out, ctx);
}

// Whether a JSON number fits T without overflow (a file may hold any number).
template <class T>
bool NumberFits(const Json& j) {
  if constexpr (std::is_floating_point_v<T>) {
    const double d = j.get<double>();
    return std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<T>::max());
  } else if (j.is_number_unsigned()) {
    return j.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max());
  } else {
    const int64_t i = j.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      return i >= int64_t(std::numeric_limits<T>::min()) && i <= int64_t(std::numeric_limits<T>::max());
    } else {
      return i >= 0 && uint64_t(i) <= uint64_t(std::numeric_limits<T>::max());
    }
  }
}

template <class T, int N>
void ReadFloats(const Json& j, T& out, LoadContext& ctx) {
  if (!j.is_array() || j.size() != size_t(N)) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
  for (int i = 0; i < N; ++i) {
    if (!j[size_t(i)].is_number()) ctx.Fail("expected a number at index " + std::to_string(i));
    if (!NumberFits<float>(j[size_t(i)])) ctx.Fail("the number at index " + std::to_string(i) + " is out of range");
    out[i] = j[size_t(i)].template get<float>();
  }
}

template <class T, class>
struct FieldIO {
  static void Read(const Json& j, T& out, LoadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) ctx.Fail("expected true or false");
      out = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
      if (j.is_number_integer()) {
        if (!NumberFits<std::underlying_type_t<T>>(j)) ctx.Fail("the enum number is out of range");
        out = static_cast<T>(j.get<long long>());
      } else if (j.is_string()) {
        long long v = 0;
        if (!Reflect::EnumValue(typeid(T), j.get<std::string>(), v))
          ctx.Fail("unknown enum value '" + j.get<std::string>() + "'");
        out = static_cast<T>(v);
      } else {
        ctx.Fail("expected an enum name or number");
      }
    } else if constexpr (std::is_integral_v<T>) {
      if (!j.is_number_integer()) ctx.Fail("expected a whole number");
      if (!NumberFits<T>(j)) ctx.Fail("the number is out of range");
      out = j.get<T>();
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!j.is_number()) ctx.Fail("expected a number");
      if (!NumberFits<T>(j)) ctx.Fail("the number is out of range");
      out = j.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!j.is_string()) ctx.Fail("expected a string");
      out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
      ReadFloats<T, 2>(j, out, ctx);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
      ReadFloats<T, 3>(j, out, ctx);
    } else if constexpr (std::is_same_v<T, glm::vec4>) {
      ReadFloats<T, 4>(j, out, ctx);
    } else if constexpr (std::is_same_v<T, glm::quat>) {
      if (j.is_array() && j.size() == 3) {
        glm::vec3 e;
        ReadFloats<glm::vec3, 3>(j, e, ctx);
        out = EulerDegrees(e);
      } else {
        glm::vec4 v;
        ReadFloats<glm::vec4, 4>(j, v, ctx);
        out = glm::quat(v.w, v.x, v.y, v.z);
      }
    } else if constexpr (is_vector<T>::value) {
      if (!j.is_array()) ctx.Fail("expected an array");
      out.clear();
      out.resize(j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        ctx.PushIndex(i);
        ReadValue(j[i], out[i], ctx);
        ctx.PopField();
      }
    } else if constexpr (is_string_map<T>::value) {
      if (!j.is_object()) ctx.Fail("expected an object");
      out.clear();
      for (auto it = j.begin(); it != j.end(); ++it) {
        ctx.PushField(it.key());
        ReadValue(it.value(), out[it.key()], ctx);
        ctx.PopField();
      }
    } else if constexpr (is_ref<T>::value) {
      using Target = std::remove_pointer_t<decltype(std::declval<T>().get())>;
      if (j.is_null()) {
        out = nullptr;
        return;
      }
      std::string path;
      if (j.is_object() && j.contains("ref") && j["ref"].is_string())
        path = j["ref"].get<std::string>();
      else
        ctx.Fail("expected {\"ref\": \"path\"} or null");
      T* dest = &out;
      std::string where = ctx.objectPath(), field = ctx.fieldPath();
      LoadContext* c = &ctx;
      ctx.AddFixup([dest, path, where, field, c] {
        GameObject* go = c->FindObject(path);
        if (!go) throw LoadError(c->file(), where, field, "no object at path '" + path + "'");
        if constexpr (std::is_same_v<Target, GameObject>) {
          *dest = go;
        } else {
          Target* t = go->GetComponent<Target>();
          if (!t)
            throw LoadError(c->file(), where, field, "object '" + path + "' has no component of the referenced type");
          *dest = t;
        }
      });
    } else if constexpr (is_asset_ref<T>::value) {
      if (j.is_null()) {
        out = T{};
      } else if (j.is_string()) {
        out.address = j.get<std::string>();
      } else if (j.is_object()) {
        if (j.contains("address")) {
          if (!j["address"].is_string()) ctx.Fail("address must be a string");
          out.address = j["address"].get<std::string>();
        }
        if (j.contains("guid")) {
          if (!j["guid"].is_string()) ctx.Fail("guid must be a string");
          out.guid = j["guid"].get<std::string>();
        }
      } else {
        ctx.Fail("expected an address");
      }
    } else if constexpr (is_shared_ptr<T>::value) {
      using Target = typename T::element_type;
      if (j.is_null()) {
        out.reset();
        return;
      }
      if (!j.is_string()) ctx.Fail("expected an asset address");
      if (!ctx.loadAssets) return;
      std::string error;
      auto asset = LoadAssetForReference(j.get<std::string>(), typeid(Target), error);
      if (!asset) ctx.Fail(error);
      out = std::dynamic_pointer_cast<Target>(asset);
      if (!out) ctx.Fail("asset '" + j.get<std::string>() + "' is not of the field's type");
    } else {
      const TypeInfo* info = Reflect::Of<T>();
      if (!info) ctx.Fail(std::string("type not registered for loading: ") + typeid(T).name());
      if (!j.is_object()) ctx.Fail("expected an object of " + info->name);
      Reflect::ReadFields(*info, &out, j, ctx);
    }
  }
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  info_.base = Reflect::Of<B>();
  info_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
  return *this;
}

template <class T>
template <class M>
TypeBuilder<T>& TypeBuilder<T>::Field(const std::string& name, M T::*member) {
  info_.fields.push_back(
      {name, [member](void* o, const Json& j, LoadContext& ctx) { ReadValue(j, static_cast<T*>(o)->*member, ctx); }});
  return *this;
}

}  // namespace engine
