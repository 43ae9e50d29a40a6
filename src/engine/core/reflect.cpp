/*
 * Keeps one process-wide table of component types, keyed by the last part of the class name, and
 * reads component fields through it. Registration fills the table; lookups of fields, operations
 * and routines then start at a type and climb its base links, so a derived entry is found before a
 * base one. The number helpers refuse JSON values that do not fit instead of clamping them, while
 * Arg converts leniently and falls back to a zero, false, empty or null value. Field reading turns
 * a member into JSON first and into text from that.
 */
#include "platform/core/reflect.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <map>

#include "platform/core/app.h"

namespace tr {

namespace {
// Built on the first call, so types can register during static initialisation whatever order the
// source files run in. The transparent comparator lets a string_view be looked up without making a
// string.
std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& Registry() {
  static std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> r;
  return r;
}
}  // namespace

// Only the part after the last "::" is the key: "a::b::Door" registers as "Door", so two classes
// with the same last part in different namespaces collide and abort the program. The TypeInfo sits
// behind a unique_ptr, which keeps the returned reference valid as the map grows.
TypeInfo& RegisterTypeInfo(std::string_view qualifiedName, const TypeInfo* base) {
  std::string_view n = qualifiedName;
  if (auto p = n.rfind("::"); p != std::string_view::npos) n = n.substr(p + 2);
  auto& reg = Registry();
  if (reg.count(n)) {
    std::fprintf(stderr, "tumbleridge: component type %.*s registered twice\n", static_cast<int>(n.size()), n.data());
    std::abort();
  }
  auto info = std::make_unique<TypeInfo>();
  info->name = std::string(n);
  info->base = base;
  TypeInfo& ref = *info;
  reg.emplace(std::string(n), std::move(info));
  return ref;
}

const TypeInfo* FindType(std::string_view name) {
  auto& reg = Registry();
  auto it = reg.find(name);
  return it == reg.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> AllTypes() {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : Registry()) out.push_back(t.get());
  return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}
const OpInfo* TypeInfo::FindOp(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& o : t->ops)
      if (o.name == n) return &o;
  return nullptr;
}
const RoutineInfo* TypeInfo::FindRoutine(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& r : t->routines)
      if (r.name == n) return &r;
  return nullptr;
}
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

void ThrowFieldType(const char* expected, const Json& got) {
  throw LoadError(std::string("expected ") + expected + ", got " + JsonExcerpt(got));
}

bool JsonToFloat(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // The range is tested before the cast because converting a double beyond float's range is
  // undefined; 1e39 is refused, and out stays untouched.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

namespace {
template <class T>
bool JsonToWhole(const Json& j, T& out) {
  // The unsigned test must come first, since is_number_integer is also true for unsigned values
  // and reading one above the int64_t maximum as signed would change it.
  if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(u);
    return true;
  }
  if (j.is_number_integer()) {
    const auto i = j.get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) || i > static_cast<int64_t>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(i);
    return true;
  }
  if (j.is_number_float()) {
    // A whole number written with a fraction part ("3.0").
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    // The upper bound is written as minus the minimum because int64_t's maximum is not exact in a
    // double and would round up to 2^63, letting that value through. For int the accepted range is
    // -2147483648 up to but not including 2147483648.
    if (d < static_cast<double>(std::numeric_limits<T>::min()) || d >= -static_cast<double>(std::numeric_limits<T>::min()))
      return false;
    out = static_cast<T>(d);
    return true;
  }
  return false;
}
}  // namespace

bool JsonToInt(const Json& j, int& out) { return JsonToWhole(j, out); }
bool JsonToInt64(const Json& j, int64_t& out) { return JsonToWhole(j, out); }

// ---- Arg -------------------------------------------------------------------

int Arg::AsInt() const {
  // A float is cut towards zero (2.9 gives 2) and text is read up to its first non-digit, so
  // "12abc" gives 12 and "abc" gives 0.
  if (auto* i = std::get_if<int>(&value)) return *i;
  if (auto* f = std::get_if<float>(&value)) return static_cast<int>(*f);
  if (auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&value)) return std::atoi(s->c_str());
  return 0;
}
float Arg::AsFloat() const {
  if (auto* f = std::get_if<float>(&value)) return *f;
  if (auto* i = std::get_if<int>(&value)) return static_cast<float>(*i);
  if (auto* s = std::get_if<std::string>(&value)) return std::strtof(s->c_str(), nullptr);
  return 0.0f;
}
bool Arg::AsBool() const {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (auto* i = std::get_if<int>(&value)) return *i != 0;
  if (auto* s = std::get_if<std::string>(&value)) return *s == "true" || *s == "1";
  return false;
}
std::string Arg::AsText() const {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&value)) return Json(*f).dump();
  if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  return "";
}
GameObject* Arg::AsObject() const {
  if (auto* r = std::get_if<Ref<GameObject>>(&value)) return r->get();
  if (auto* s = std::get_if<std::string>(&value)) return FindObject(*s);
  return nullptr;
}

Arg Arg::Parse(ArgKind kind, std::string_view text) {
  std::string t(text);
  switch (kind) {
    case ArgKind::None: return Arg();
    case ArgKind::Int: return Arg(std::atoi(t.c_str()));
    case ArgKind::Float: return Arg(std::strtof(t.c_str(), nullptr));
    case ArgKind::Bool: return Arg(t == "true" || t == "1");
    case ArgKind::Text: return Arg(t);
    case ArgKind::Object: return Arg(FindObject(t));
  }
  return Arg();
}

// ---- Field text ------------------------------------------------------------

namespace {
class PathContext : public SaveContext {
 public:
  Json ReferenceTo(const GameObject* target) override { return target ? Json(target->path()) : Json(); }
};
}  // namespace

Json FieldValue(const Component& c, std::string_view field, bool* found) {
  const FieldInfo* f = c.type().FindField(field);
  // A null result alone is ambiguous, as a field may itself hold null; found tells a missing field
  // from an empty one.
  if (found) *found = f != nullptr;
  if (!f) return Json();
  PathContext ctx;
  return f->write(c, ctx);
}

std::string FieldText(const Component& c, std::string_view field, bool* found) {
  bool has = false;
  Json v = FieldValue(c, field, &has);
  if (found) *found = has;
  if (!has) return "";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "null";
  return v.dump();
}

}  // namespace tr
