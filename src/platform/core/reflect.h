#pragma once
// Reflection: one declaration per component type lists its fields and its
// public operations, so data files, buttons, animation events, routines
// started by name and the script driver reach them by name.
//
//   class PrivacyCheck : public Component {
//     TR_COMPONENT(PrivacyCheck, Component)
//     Ref<GameObject> PrivacyPanel;
//     float TimeToLoadNextScene = 5;
//     void AcceptPrivacyAndProceed();
//     Routine LoadNextSceneCo();
//   };
//   TR_REFLECT(PrivacyCheck) {
//     t.field("PrivacyPanel", &PrivacyCheck::PrivacyPanel);
//     t.field("TimeToLoadNextScene", &PrivacyCheck::TimeToLoadNextScene);
//     t.op("AcceptPrivacyAndProceed", &PrivacyCheck::AcceptPrivacyAndProceed);
//     t.routine("LoadNextSceneCo", &PrivacyCheck::LoadNextSceneCo);
//   }
#include <array>
#include <typeinfo>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/asset.h"
#include "platform/core/component.h"

namespace tr {

using Json = nlohmann::json;

// The one argument an operation may take.
enum class ArgKind { None, Int, Float, Text, Bool, Object };

struct Arg {
  std::variant<std::monostate, int, float, std::string, bool, Ref<GameObject>> value;
  Arg() = default;
  Arg(int v) : value(v) {}
  Arg(float v) : value(v) {}
  Arg(double v) : value(static_cast<float>(v)) {}
  Arg(bool v) : value(v) {}
  Arg(const char* v) : value(std::string(v)) {}
  Arg(std::string v) : value(std::move(v)) {}
  Arg(GameObject* v) : value(Ref<GameObject>(v)) {}
  bool empty() const { return value.index() == 0; }
  int AsInt() const;
  float AsFloat() const;
  bool AsBool() const;
  std::string AsText() const;
  GameObject* AsObject() const;
  // Parses text as the given kind ("3", "0.5", "true", an object path).
  static Arg Parse(ArgKind kind, std::string_view text);
};

// Raised for a bad value in data; the loader adds file and object to it.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Resolves references while fields are read from data.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Object at a path inside the file being loaded (or an external reference
  // written by a clone); throws LoadError when missing.
  virtual GameObject* ResolveObject(const Json& ref) = 0;
};

// Turns references into data while fields are written (for clones).
class SaveContext {
 public:
  virtual ~SaveContext() = default;
  virtual Json ReferenceTo(const GameObject* target) = 0;
};

// Enum members by name: specialise with TR_ENUM(Type, "A", "B", ...),
// written inside namespace tr.
template <class E>
struct EnumNames;

#define TR_ENUM(Type, ...)                             \
  template <>                                          \
  struct EnumNames<Type> {                             \
    static constexpr std::array names = {__VA_ARGS__}; \
  }

template <class T, class = void>
struct HasEnumNames : std::false_type {};
template <class T>
struct HasEnumNames<T, std::void_t<decltype(EnumNames<T>::names)>> : std::true_type {};

// Reads and writes one field type from and to data.
template <class T, class = void>
struct Codec;

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const Json&, LoadContext&)> read;
  std::function<Json(const Component&, SaveContext&)> write;
};

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Arg&)> call;
};

struct RoutineInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<Routine(Component&, const Arg&)> make;
};

// The per-frame and contact callbacks a component type overrides
// (TypeInfo::callbacks).
enum CallbackBits : unsigned {
  kCallsUpdate = 1u << 0,
  kCallsFixedUpdate = 1u << 1,
  kCallsLateUpdate = 1u << 2,
  kCallsPerFrame = kCallsUpdate | kCallsFixedUpdate | kCallsLateUpdate,
  kCallsTriggerEnter = 1u << 3,
  kCallsTriggerStay = 1u << 4,
  kCallsTriggerExit = 1u << 5,
  kCallsCollisionEnter = 1u << 6,
  kCallsEvery = kCallsPerFrame | kCallsTriggerEnter | kCallsTriggerStay | kCallsTriggerExit | kCallsCollisionEnter,
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  const std::type_info* cppType = nullptr;  // the C++ class registered under this name
  // Which of Update, FixedUpdate, LateUpdate and the 3D contact callbacks the
  // class overrides (itself or a base between it and Component): only those
  // are called each frame, and contacts are told only to those that listen.
  unsigned callbacks = 0;
  // Components run each callback by this value, lowest first, then in the
  // order they were created (see src/engine/core/frame_loop.cpp). Taken from
  // the base type unless the reflection sets it.
  int executionOrder = 0;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  // Whether a component is of this C++ class (a dynamic_cast): what IsA must
  // agree with for the typed finders, which go by IsA.
  bool (*isInstance)(const Component*) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::vector<RoutineInfo> routines;

  // These search the base types too.
  const FieldInfo* FindField(std::string_view n) const;
  const OpInfo* FindOp(std::string_view n) const;
  const RoutineInfo* FindRoutine(std::string_view n) const;
  bool IsA(const TypeInfo& other) const;
};

// nullptr for an unknown name.
const TypeInfo* FindType(std::string_view name);
std::vector<const TypeInfo*> AllTypes();
TypeInfo& RegisterTypeInfo(std::string_view qualifiedName, const TypeInfo* base);

template <class T> struct ArgKindOf { static constexpr ArgKind kind = ArgKind::None; };
template <> struct ArgKindOf<int> { static constexpr ArgKind kind = ArgKind::Int; };
template <> struct ArgKindOf<float> { static constexpr ArgKind kind = ArgKind::Float; };
template <> struct ArgKindOf<bool> { static constexpr ArgKind kind = ArgKind::Bool; };
template <> struct ArgKindOf<std::string> { static constexpr ArgKind kind = ArgKind::Text; };
template <> struct ArgKindOf<GameObject*> { static constexpr ArgKind kind = ArgKind::Object; };

template <class P>
P ArgAs(const Arg& a) {
  using D = std::decay_t<P>;
  if constexpr (std::is_same_v<D, int>) return a.AsInt();
  else if constexpr (std::is_same_v<D, float>) return a.AsFloat();
  else if constexpr (std::is_same_v<D, bool>) return a.AsBool();
  else if constexpr (std::is_same_v<D, std::string>) return a.AsText();
  else if constexpr (std::is_same_v<D, GameObject*>) return a.AsObject();
  else static_assert(sizeof(D) == 0, "operations take int, float, bool, text or GameObject*");
}

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F>
  TypeBuilder& field(std::string name, F C::*member) {
    info_.fields.push_back(FieldInfo{
        std::move(name),
        [member](Component& c, const Json& j, LoadContext& ctx) { Codec<F>::Read(static_cast<C&>(c).*member, j, ctx); },
        [member](const Component& c, SaveContext& ctx) { return Codec<F>::Write(static_cast<const C&>(c).*member, ctx); }});
    return *this;
  }

  // A field the component inherits from a plain settings struct.
  template <class F, class B>
    requires(std::is_base_of_v<B, C> && !std::is_same_v<B, C>)
  TypeBuilder& field(std::string name, F B::*member) {
    return field<F>(std::move(name), static_cast<F C::*>(member));
  }

  // A value the component computes, readable by scripts and tests like a field
  // (expect field, log field); data never sets it, so a value for it is ignored.
  template <class R>
  TypeBuilder& readout(std::string name, R (C::*getter)() const) {
    info_.fields.push_back(FieldInfo{
        std::move(name), [](Component&, const Json&, LoadContext&) {},
        [getter](const Component& c, SaveContext& ctx) { return Codec<std::decay_t<R>>::Write((static_cast<const C&>(c).*getter)(), ctx); }});
    return *this;
  }

  TypeBuilder& op(std::string name, void (C::*fn)()) {
    info_.ops.push_back(OpInfo{std::move(name), ArgKind::None, [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }
  template <class P>
  TypeBuilder& op(std::string name, void (C::*fn)(P)) {
    info_.ops.push_back(OpInfo{std::move(name), ArgKindOf<std::decay_t<P>>::kind,
                               [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(ArgAs<std::decay_t<P>>(a)); }});
    return *this;
  }

  // Where the type's components run in each per-frame callback: lower first,
  // 0 by default. Use it when one component reads what another writes in the
  // same callback.
  TypeBuilder& executionOrder(int order) {
    info_.executionOrder = order;
    return *this;
  }

  TypeBuilder& routine(std::string name, Routine (C::*fn)()) {
    info_.routines.push_back(RoutineInfo{std::move(name), ArgKind::None,
                                         [fn](Component& c, const Arg&) { return (static_cast<C&>(c).*fn)(); }});
    return *this;
  }
  template <class P>
  TypeBuilder& routine(std::string name, Routine (C::*fn)(P)) {
    info_.routines.push_back(RoutineInfo{std::move(name), ArgKindOf<std::decay_t<P>>::kind, [fn](Component& c, const Arg& a) {
                                           return (static_cast<C&>(c).*fn)(ArgAs<std::decay_t<P>>(a));
                                         }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class C>
const TypeInfo& RegisterType(std::string_view qualifiedName, void (*reflect)(TypeBuilder<C>&)) {
  // The finders cast by the reflected hierarchy, which must be the C++ one.
  static_assert(std::is_base_of_v<typename C::Super, C>, "a reflected type's base must be a base class of it");
  const TypeInfo* base = &C::Super::StaticType();
  TypeInfo& info = RegisterTypeInfo(qualifiedName, base);
  info.cppType = &typeid(C);
  info.isInstance = [](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; };
  info.callbacks = C::TrOverriddenCallbacks();
  info.executionOrder = base->executionOrder;
  if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>) {
    info.create = [] { return std::unique_ptr<Component>(new C()); };
  }
  TypeBuilder<C> b(info);
  reflect(b);
  return info;
}

#define TR_COMPONENT(Class, Base)                                                                 \
 public:                                                                                          \
  using Super = Base;                                                                             \
  static const ::tr::TypeInfo& StaticType();                                                      \
  const ::tr::TypeInfo& type() const override { return StaticType(); }                           \
  static void Reflect(::tr::TypeBuilder<Class>& t);                                               \
  static unsigned TrOverriddenCallbacks() {                                                       \
    return ::tr::detail::OverriddenCallbacks(&Class::Update, &Class::FixedUpdate, &Class::LateUpdate) | \
           ::tr::detail::OverriddenContactCallbacks(&Class::OnTriggerEnter, &Class::OnTriggerStay,          \
                                                    &Class::OnTriggerExit, &Class::OnCollisionEnter);       \
  }                                                                                               \
                                                                                                  \
 public:

namespace detail {
// A member pointer's class is the one that declares the function: Component
// unless the class (or a base on the way) overrides it.
template <class U, class F, class L>
constexpr unsigned OverriddenCallbacks(U, F, L) {
  using Plain = void (Component::*)();
  return (std::is_same_v<U, Plain> ? 0u : kCallsUpdate) | (std::is_same_v<F, Plain> ? 0u : kCallsFixedUpdate) |
         (std::is_same_v<L, Plain> ? 0u : kCallsLateUpdate);
}
template <class E, class S, class X, class C>
constexpr unsigned OverriddenContactCallbacks(E, S, X, C) {
  using Trigger = void (Component::*)(Collider*);
  using Contact = void (Component::*)(const Collision&);
  return (std::is_same_v<E, Trigger> ? 0u : kCallsTriggerEnter) | (std::is_same_v<S, Trigger> ? 0u : kCallsTriggerStay) |
         (std::is_same_v<X, Trigger> ? 0u : kCallsTriggerExit) | (std::is_same_v<C, Contact> ? 0u : kCallsCollisionEnter);
}
}  // namespace detail

// Defines the type's registration; the body lists fields and operations.
#define TR_REFLECT(Class)                                                                   \
  const ::tr::TypeInfo& Class::StaticType() {                                               \
    static const ::tr::TypeInfo& info = ::tr::RegisterType<Class>(#Class, &Class::Reflect); \
    return info;                                                                            \
  }                                                                                         \
  [[maybe_unused]] static const ::tr::TypeInfo& TR_CONCAT(tr_registered_, __LINE__) = Class::StaticType(); \
  void Class::Reflect([[maybe_unused]] ::tr::TypeBuilder<Class>& t)

// ---- Codecs -----------------------------------------------------------------

[[noreturn]] void ThrowFieldType(const char* expected, const Json& got);

// Numbers from data, range-checked: false when `j` is not a number or does not
// fit the target (a float beyond +-3.4e38; an integer that is not whole or
// outside the type's range), so nothing wraps round or turns into infinity.
bool JsonToFloat(const Json& j, float& out);
bool JsonToInt(const Json& j, int& out);
bool JsonToInt64(const Json& j, int64_t& out);
// A value shortened for a message (its compact text, at most `maxChars`), at
// little cost however large or deeply nested the value is.
std::string JsonExcerpt(const Json& value, size_t maxChars = 60);

template <>
struct Codec<int> {
  static void Read(int& v, const Json& j, LoadContext&) {
    if (!j.is_number()) ThrowFieldType("an integer", j);
    if (!JsonToInt(j, v)) ThrowFieldType("a whole number from -2147483648 to 2147483647", j);
  }
  static Json Write(const int& v, SaveContext&) { return v; }
};
template <>
struct Codec<int64_t> {
  static void Read(int64_t& v, const Json& j, LoadContext&) {
    if (!j.is_number()) ThrowFieldType("an integer", j);
    if (!JsonToInt64(j, v)) ThrowFieldType("a whole number within 64 bits", j);
  }
  static Json Write(const int64_t& v, SaveContext&) { return v; }
};
template <>
struct Codec<float> {
  static void Read(float& v, const Json& j, LoadContext&) {
    if (!j.is_number()) ThrowFieldType("a number", j);
    if (!JsonToFloat(j, v)) ThrowFieldType("a number from -3.4e38 to 3.4e38", j);
  }
  static Json Write(const float& v, SaveContext&) { return v; }
};
template <>
struct Codec<bool> {
  static void Read(bool& v, const Json& j, LoadContext&) {
    if (!j.is_boolean()) ThrowFieldType("true or false", j);
    v = j.get<bool>();
  }
  static Json Write(const bool& v, SaveContext&) { return v; }
};
template <>
struct Codec<std::string> {
  static void Read(std::string& v, const Json& j, LoadContext&) {
    if (!j.is_string()) ThrowFieldType("a text", j);
    v = j.get<std::string>();
  }
  static Json Write(const std::string& v, SaveContext&) { return v; }
};

template <glm::length_t N>
struct Codec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static void Read(V& v, const Json& j, LoadContext&) {
    if (!j.is_array() || j.size() != static_cast<size_t>(N)) ThrowFieldType("an array of numbers", j);
    for (glm::length_t i = 0; i < N; ++i) {
      if (!j[i].is_number()) ThrowFieldType("an array of numbers", j);
      if (!JsonToFloat(j[i], v[i])) ThrowFieldType("numbers from -3.4e38 to 3.4e38", j);
    }
  }
  static Json Write(const V& v, SaveContext&) {
    Json a = Json::array();
    for (glm::length_t i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
};

// Rotations are written as Euler angles in degrees.
template <>
struct Codec<Quat> {
  static void Read(Quat& q, const Json& j, LoadContext& ctx) {
    Vec3 e;
    Codec<Vec3>::Read(e, j, ctx);
    q = QuatFromEuler(e);
  }
  static Json Write(const Quat& q, SaveContext& ctx) { return Codec<Vec3>::Write(EulerFromQuat(q), ctx); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E> && HasEnumNames<E>::value>> {
  static void Read(E& v, const Json& j, LoadContext&) {
    if (!j.is_string()) ThrowFieldType("an enum member name", j);
    const auto& names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
      if (j.get<std::string>() == names[i]) {
        v = static_cast<E>(i);
        return;
      }
    ThrowFieldType("an enum member name", j);
  }
  static Json Write(const E& v, SaveContext&) {
    const auto& names = EnumNames<E>::names;
    size_t i = static_cast<size_t>(v);
    return i < names.size() ? Json(names[i]) : Json(static_cast<int>(i));
  }
};

// Object references: a path inside the file ("Canvas/Panel"), or null.
template <>
struct Codec<Ref<GameObject>> {
  static void Read(Ref<GameObject>& v, const Json& j, LoadContext& ctx) { v = j.is_null() ? nullptr : ctx.ResolveObject(j); }
  static Json Write(const Ref<GameObject>& v, SaveContext& ctx) { return v ? ctx.ReferenceTo(v.get()) : Json(); }
};

// Component references: the path of the object that holds the component.
template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static void Read(Ref<T>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    GameObject* g = ctx.ResolveObject(j);
    T* c = g ? g->GetComponent<T>() : nullptr;
    if (!c) throw LoadError("object " + JsonExcerpt(j) + " has no component of the referenced type");
    v = c;
  }
  static Json Write(const Ref<T>& v, SaveContext& ctx) { return v ? ctx.ReferenceTo(v->gameObject()) : Json(); }
};

// Asset references: a path under content/, or null.
template <class T>
struct Codec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static void Read(std::shared_ptr<T>& v, const Json& j, LoadContext&) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) ThrowFieldType("an asset path", j);
    std::string err;
    v = LoadAsset<T>(j.get<std::string>(), &err);
    if (!v) throw LoadError(err);
  }
  static Json Write(const std::shared_ptr<T>& v, SaveContext&) { return v ? Json(v->path()) : Json(); }
};

template <class T>
struct Codec<std::vector<T>> {
  static void Read(std::vector<T>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) ThrowFieldType("an array", j);
    v.clear();
    v.reserve(j.size());
    for (const Json& e : j) {
      T item{};
      Codec<T>::Read(item, e, ctx);
      v.push_back(std::move(item));
    }
  }
  static Json Write(const std::vector<T>& v, SaveContext& ctx) {
    Json a = Json::array();
    for (const T& e : v) a.push_back(Codec<T>::Write(e, ctx));
    return a;
  }
};

// std::vector<bool> hands out proxies, so it gets its own codec.
template <>
struct Codec<std::vector<bool>> {
  static void Read(std::vector<bool>& v, const Json& j, LoadContext&) {
    if (!j.is_array()) ThrowFieldType("an array", j);
    v.clear();
    for (const Json& e : j) {
      if (!e.is_boolean()) ThrowFieldType("true or false", e);
      v.push_back(e.get<bool>());
    }
  }
  static Json Write(const std::vector<bool>& v, SaveContext&) {
    Json a = Json::array();
    for (bool b : v) a.push_back(b);
    return a;
  }
};

// Plain structs read field by field from a data object:
//   template <> struct tr::StructFields<JobEntry> {
//     static auto fields() { return std::make_tuple(tr::StructField("Title", &JobEntry::Title), ...); }
//   };
// Keys missing in the data keep their default values.
template <class S>
struct StructFields;
template <class S, class F>
struct StructFieldDef {
  const char* name;
  F S::*member;
};
template <class S, class F>
constexpr StructFieldDef<S, F> StructField(const char* name, F S::*member) {
  return {name, member};
}
template <class T, class = void>
struct HasStructFields : std::false_type {};
template <class T>
struct HasStructFields<T, std::void_t<decltype(StructFields<T>::fields())>> : std::true_type {};

template <class S>
struct Codec<S, std::enable_if_t<HasStructFields<S>::value>> {
  static void Read(S& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) ThrowFieldType("an object", j);
    std::apply(
        [&](auto... f) {
          (([&] {
             auto it = j.find(f.name);
             if (it == j.end()) return;
             try {
               Codec<std::remove_reference_t<decltype(v.*(f.member))>>::Read(v.*(f.member), *it, ctx);
             } catch (const LoadError& e) {
               throw LoadError(std::string(f.name) + ": " + e.what());
             }
           }()),
           ...);
        },
        StructFields<S>::fields());
  }
  static Json Write(const S& v, SaveContext& ctx) {
    Json o = Json::object();
    std::apply([&](auto... f) { ((o[f.name] = Codec<std::remove_cvref_t<decltype(v.*(f.member))>>::Write(v.*(f.member), ctx)), ...); },
               StructFields<S>::fields());
    return o;
  }
};

// A field's value as the scene format writes it, references as object paths;
// null when the component has no such field (*found tells the two apart).
Json FieldValue(const Component& c, std::string_view field, bool* found = nullptr);
// Text form of a field for scripts and tests: texts raw, the rest as data.
std::string FieldText(const Component& c, std::string_view field, bool* found = nullptr);

}  // namespace tr
