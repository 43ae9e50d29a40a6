/*
 * Turns scene and template JSON into live objects in two stages, and copies live objects by
 * sending them through the same stages again. ParseBlueprint flattens a document into a list of
 * nodes in which a parent comes before its children, inlining templates and model nodes on the
 * way. BuildBlueprint creates the objects from that list and sets component fields in a second
 * pass, when references can be resolved. TemplateCache keeps parsed templates by resource path and
 * can have a worker thread read them ahead. Load failures are thrown as LoadError inside and come
 * out as a null or empty result with a text.
 */
#include "engine/core/loader.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/json_reader.h"
#include "platform/core/app.h"

namespace tr {

namespace {

// Nesting bounds: the JSON of a scene or template file, and objects under one
// another once templates are inlined. Shipped content stays far below both.
constexpr int kMaxJsonDepth = 100;
// CheckObjectDepth counts a root as depth 0 and refuses depth 48, so a chain of 48 objects passes
// and the 49th fails.
constexpr int kMaxObjectDepth = 48;

// An object's place while parsing: its own name and a link to its parent's,
// so no level keeps a copy of the whole path. The text is made only for an
// error message.
struct PathLink {
  // A link lives in the parse call for its object and points at the caller's link, so a chain can
  // be followed only while those calls are running.
  const PathLink* parent = nullptr;
  std::string name;

  // Collects names from the object up to its root, then joins them in reverse: FrontLeft, Wheels,
  // Car becomes "Car/Wheels/FrontLeft". A name over 60 bytes is cut to 57 plus dots, which keeps
  // messages readable when a file holds huge names.
  std::string Str() const {
    std::vector<std::string_view> parts;  // views of the links' own names
    for (const PathLink* p = this; p; p = p->parent) parts.push_back(p->name);
    std::string s;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      const std::string_view part = it->size() > 60 ? it->substr(0, 57) : std::string_view(*it);
      s += (s.empty() ? "" : "/") + std::string(part) + (it->size() > 60 ? "..." : "");
    }
    return s;
  }
};

std::string PathText(const PathLink* path) { return path ? path->Str() : std::string(); }

// A name from the file, cut for an error message.
std::string ShortText(std::string_view s) {
  if (s.size() <= 60) return std::string(s);
  return std::string(s.substr(0, 57)) + "...";
}

// What one ParseBlueprint call shares with its recursive helpers. Both references belong to that
// call, and nodes are appended to bp as they are read, so an index into bp.nodes stays good while
// a reference to an element may not.
struct ParseState {
  const std::string& file;
  Blueprint& bp;
  std::vector<std::string> templateStack;  // guards against a template that includes itself
  const PathLink* current = nullptr;       // the object being read, for errors from deeper down
};

[[noreturn]] void Fail(const std::string& file, const PathLink* objectPath, const std::string& what) {
  throw LoadError(file + ": object '" + PathText(objectPath) + "': " + what);
}

// Wrong shape or element type quotes the whole value, since the count may be what is wrong; a
// number that does not fit a float quotes just that element.
template <int N>
glm::vec<N, float> ReadVec(const Json& j, const std::string& file, const PathLink* path, const char* key) {
  const std::string what = std::string(key) + " must be an array of " + std::to_string(N) + " numbers";
  if (!j.is_array() || j.size() != N) Fail(file, path, what + ", got " + JsonExcerpt(j));
  glm::vec<N, float> v;
  for (int i = 0; i < N; ++i) {
    if (!j[i].is_number()) Fail(file, path, what + ", got " + JsonExcerpt(j));
    if (!JsonToFloat(j[i], v[i])) Fail(file, path, std::string(key) + ": " + JsonExcerpt(j[i]) + " is out of range");
  }
  return v;
}
Vec3 ReadVec3(const Json& j, const std::string& file, const PathLink* path, const char* key) { return ReadVec<3>(j, file, path, key); }
Vec2 ReadVec2(const Json& j, const std::string& file, const PathLink* path, const char* key) { return ReadVec<2>(j, file, path, key); }

// A layer by name or number (0 to 31); a number is range-checked whole, never cut to an int.
int ReadLayer(const Json& j, const std::string& file, const PathLink* path) {
  // -1 stands for a value of another type or a number JsonToInt refuses, so the single range test
  // below reports those together with numbers such as 32.
  int layer = -1;
  if (j.is_number()) {
    if (!JsonToInt(j, layer)) layer = -1;
  } else if (j.is_string()) {
    layer = LayerFromName(j.get<std::string>());
  }
  if (layer < 0 || layer > 31) Fail(file, path, "unknown layer " + JsonExcerpt(j));
  return layer;
}

// The node below `target` that the '/'-separated names of `sub` lead to,
// looking among nodes[begin, end); -1 when a name is not found there.
int FindByNames(const std::vector<NodeBlueprint>& nodes, int target, int begin, int end, const std::string& sub) {
  // For "Wheels/FrontLeft" the first turn takes "Wheels" and moves `from` to 7, the second takes
  // "FrontLeft" and finds no further slash, which ends the walk. Among siblings of the same name
  // the first in node order wins. A name that is not found sets target to -1, which also ends the
  // loop.
  size_t from = 0;
  while (target >= 0) {
    const size_t slash = sub.find('/', from);
    const std::string part = sub.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    int next = -1;
    for (int n = begin; n < end; ++n)
      if (nodes[n].parent == target && nodes[n].name == part) {
        next = n;
        break;
      }
    target = next;
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return target;
}

// Reads `key`, when it is one of the fields that a scene's object and a
// model's "nodes" entry both set (active, tag, layer, position, rotation),
// into `node`; false for any other key.
bool ReadNodeField(const std::string& key, const Json& v, NodeBlueprint& node, const std::string& file,
                   const PathLink* path) {
  if (key == "active") {
    if (!v.is_boolean()) Fail(file, path, "\"active\" must be true or false");
    node.active = v.get<bool>();
  } else if (key == "tag") {
    if (!v.is_string()) Fail(file, path, "\"tag\" must be a text");
    node.tag = v.get<std::string>();
  } else if (key == "layer") {
    node.layer = ReadLayer(v, file, path);
  } else if (key == "position") {
    node.position = ReadVec3(v, file, path, "position");
  } else if (key == "rotation") {
    // The file gives Euler angles; the blueprint keeps a quaternion.
    node.rotation = QuatFromEuler(ReadVec3(v, file, path, "rotation"));
  } else {
    // "scale" and "rect" land here as well: ParseNode reads them itself, while a "nodes" entry of
    // a model refuses them as unknown keys.
    return false;
  }
  return true;
}

// Appends the listed components to `node` in file order. Names are resolved to type and field
// records now, so a misspelling fails at load, but the values stay JSON: a value may refer to an
// object that does not exist until BuildBlueprint runs.
void ReadComponents(const Json& list, NodeBlueprint& node, const std::string& file, const PathLink* path) {
  if (!list.is_array()) Fail(file, path, "\"components\" must be an array");
  for (const Json& cj : list) {
    if (!cj.is_object()) Fail(file, path, "a component must be an object");
    auto t = cj.find("type");
    if (t == cj.end() || !t->is_string()) Fail(file, path, "a component needs a \"type\"");
    ComponentBlueprint cb;
    cb.type = FindType(t->get<std::string>());
    // A type without a create function is known to the registry but cannot be added to an object,
    // so it is refused like a missing one.
    if (!cb.type || !cb.type->create) Fail(file, path, "unknown component type '" + ShortText(t->get<std::string>()) + "'");
    for (auto it = cj.begin(); it != cj.end(); ++it) {
      if (it.key() == "type") continue;
      if (it.key() == "enabled") {
        if (!it->is_boolean()) Fail(file, path, cb.type->name + ".enabled must be true or false");
        // Left unset when the key is absent; BuildBlueprint then does not touch the component's
        // enabled state.
        cb.enabled = it->get<bool>();
        continue;
      }
      const FieldInfo* f = cb.type->FindField(it.key());
      if (!f) Fail(file, path, cb.type->name + " has no field '" + ShortText(it.key()) + "'");
      cb.fields.emplace_back(f, *it);
    }
    node.components.push_back(std::move(cb));
  }
}

// Declared ahead because AddModel and InlineTemplate call it for children, while ParseNode calls
// both of them.
void ParseNode(ParseState& st, const Json& j, int parent, int scope, const PathLink* parentPath);

// Holds the one reader installed by SetModelLayoutReader. It is empty until then, and AddModel
// fails with a message when it finds it so.
ModelLayoutReader& ModelReader() {
  static ModelLayoutReader reader;
  return reader;
}

// "model", "modelFields" and "nodes" of the node at `index` (see loader.h).
void AddModel(ParseState& st, const Json& j, int index, int scope, const PathLink* path) {
  auto md = j.find("model");
  auto nodes = j.find("nodes");
  if (md == j.end()) {
    if (nodes != j.end() || j.contains("modelFields")) Fail(st.file, path, "\"nodes\" and \"modelFields\" need a \"model\"");
    return;
  }
  if (!md->is_string() || md->get<std::string>().empty()) Fail(st.file, path, "\"model\" must be a model file path");
  const std::string model = md->get<std::string>();
  if (!ModelReader()) Fail(st.file, path, "no model reader is installed for '" + ShortText(model) + "'");
  std::vector<ModelLayoutNode> layout;
  std::string err;
  if (!ModelReader()(model, &layout, &err)) Fail(st.file, path, err);
  const TypeInfo* renderer = FindType("ModelRenderer");
  if (!renderer) Fail(st.file, path, "the ModelRenderer component is not available");
  // Resolved once, before the nodes are made, and then copied to each node that has a mesh.
  std::vector<std::pair<const FieldInfo*, Json>> extra;
  if (auto mf = j.find("modelFields"); mf != j.end()) {
    if (!mf->is_object()) Fail(st.file, path, "\"modelFields\" must be an object");
    for (auto f = mf->begin(); f != mf->end(); ++f) {
      const FieldInfo* fi = renderer->FindField(f.key());
      if (!fi) Fail(st.file, path, "ModelRenderer has no field '" + ShortText(f.key()) + "'");
      extra.emplace_back(fi, *f);
    }
  }
  // The model's nodes go to the end of the list, so their own indices shift by base. With base 10,
  // a node whose parent is 1 gets parent 11; one with a negative parent hangs from the object at
  // `index`.
  const int base = static_cast<int>(st.bp.nodes.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    const ModelLayoutNode& ln = layout[i];
    // A parent must come first: CheckObjectDepth reads the parent's depth and BuildBlueprint the
    // parent's object when they reach the child.
    if (ln.parent >= static_cast<int>(i)) Fail(st.file, path, ShortText(model) + ": node '" + ShortText(ln.name) + "' comes before its parent");
    NodeBlueprint n;
    n.name = ln.name;
    n.parent = ln.parent < 0 ? index : base + ln.parent;
    n.scope = scope;
    // The model file gives no layer here, so its nodes start with that of the object holding the
    // model; a "nodes" entry may still change it.
    n.layer = st.bp.nodes[index].layer;
    n.position = ln.position;
    n.rotation = ln.rotation;
    n.scale = ln.scale;
    // A node without a mesh only carries a transform for those below it.
    if (ln.mesh >= 0) {
      ComponentBlueprint cb;
      cb.type = renderer;
      cb.fields.emplace_back(renderer->FindField("Model"), Json(model));
      cb.fields.emplace_back(renderer->FindField("Mesh"), Json(ln.mesh));
      // Added after Model and Mesh because fields are applied in order, so a "modelFields" value
      // for either of those replaces the one set here.
      for (auto& f : extra) cb.fields.push_back(f);
      n.components.push_back(std::move(cb));
    }
    st.bp.nodes.push_back(std::move(n));
  }
  if (nodes == j.end()) return;
  if (!nodes->is_array()) Fail(st.file, path, "\"nodes\" must be an array");
  // Fixed before the entries are read. Children they add are appended past `end`, so a later
  // entry's path can reach only the model's own nodes.
  const int end = static_cast<int>(st.bp.nodes.size());
  for (const Json& e : *nodes) {
    if (!e.is_object() || !e.contains("path") || !e["path"].is_string())
      Fail(st.file, path, "each \"nodes\" entry needs a \"path\" text");
    const std::string sub = e["path"].get<std::string>();
    // Walk down the model's nodes by names.
    const int target = FindByNames(st.bp.nodes, index, base, end, sub);
    const PathLink nodeLink{path, sub};
    const PathLink* nodePath = &nodeLink;
    if (target < 0) Fail(st.file, path, "\"nodes\": no node '" + ShortText(sub) + "' in " + ShortText(model));
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& k = it.key();
      NodeBlueprint& t = st.bp.nodes[target];
      if (k == "path" || k == "children" || ReadNodeField(k, *it, t, st.file, nodePath)) continue;
      if (k == "components") {
        ReadComponents(*it, t, st.file, nodePath);
      } else {
        Fail(st.file, nodePath, "unknown key '" + ShortText(k) + "' in a \"nodes\" entry");
      }
    }
    // Done after the loop and by index, because ParseNode appends to bp.nodes and may move its
    // elements, which would leave a reference such as `t` dangling.
    if (auto ch = e.find("children"); ch != e.end()) {
      if (!ch->is_array()) Fail(st.file, nodePath, "\"children\" must be an array");
      for (const Json& c : *ch) ParseNode(st, c, target, scope, nodePath);
    }
  }
}

// Copies a template's nodes under `parent`, with the overrides of `j`.
void InlineTemplate(ParseState& st, const Json& j, int parent, int scope, const PathLink* parentPath) {
  // ParseNode has already checked that "template" is a text.
  std::string res = j["template"].get<std::string>();
  const std::string label = "(template " + ShortText(res) + ")";
  const PathLink pathLink{parentPath, label};
  const PathLink* path = &pathLink;
  st.current = path;
  for (auto& s : st.templateStack)
    if (s == res) Fail(st.file, path, "template '" + ShortText(res) + "' includes itself");
  std::string err;
  // Get may parse another file from here, and that file may include more templates. What comes
  // back is already flat: nested templates are inlined, so one level of copying is enough.
  auto tpl = Engine::Current().templates().Get(res, &err);
  if (!tpl) Fail(st.file, path, err);
  if (tpl->roots.size() != 1) Fail(st.file, path, "template '" + ShortText(res) + "' must have exactly one root object");

  // Indices inside the template start at 0 and must be shifted. With 5 nodes and 1 scope already
  // in bp, template node 1 under parent 0 becomes node 6 under 5, and its scope 0 becomes 1.
  const int nodeOffset = static_cast<int>(st.bp.nodes.size());
  const int scopeOffset = static_cast<int>(st.bp.scopeRoots.size());
  for (auto& roots : tpl->scopeRoots) {
    std::vector<int> shifted;
    for (int r : roots) shifted.push_back(r + nodeOffset);
    st.bp.scopeRoots.push_back(std::move(shifted));
  }
  for (const NodeBlueprint& src : tpl->nodes) {
    // A copy, because the blueprint is shared with the cache and the overrides below must not
    // reach other instances.
    NodeBlueprint n = src;
    n.parent = src.parent < 0 ? parent : src.parent + nodeOffset;
    // The scope belongs to the node, and BuildBlueprint picks it per node. That is why components
    // and field values added to these nodes by the instance also resolve in the template.
    n.scope = src.scope + scopeOffset;
    st.bp.nodes.push_back(std::move(n));
  }
  // A top-level instance is a root of the including file too, so its references can name it.
  if (parent < 0) st.bp.roots.push_back(nodeOffset + tpl->roots[0]);
  const int rootIndex = nodeOffset + tpl->roots[0];
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    NodeBlueprint& r = st.bp.nodes[rootIndex];
    if (k == "template") continue;
    if (k == "name") {
      if (!it->is_string()) Fail(st.file, path, "\"name\" must be a text");
      // Puts the name aside before the override replaces it, and only once: ResolveObject compares
      // it with references from scopes other than 0.
      if (r.templateName.empty()) r.templateName = r.name;
      r.name = it->get<std::string>();
    } else if (k == "active") {
      if (!it->is_boolean()) Fail(st.file, path, "\"active\" must be true or false");
      r.active = it->get<bool>();
    } else if (k == "position") {
      r.position = ReadVec3(*it, st.file, path, "position");
    } else if (k == "rotation") {
      r.rotation = QuatFromEuler(ReadVec3(*it, st.file, path, "rotation"));
    } else if (k == "scale") {
      r.scale = ReadVec3(*it, st.file, path, "scale");
    } else if (k == "tag") {
      if (!it->is_string()) Fail(st.file, path, "\"tag\" must be a text");
      r.tag = it->get<std::string>();
    } else if (k == "components") {
      NodeBlueprint extra;
      ReadComponents(*it, extra, st.file, path);
      // Extra components resolve references from the template's root.
      for (auto& c : extra.components) st.bp.nodes[rootIndex].components.push_back(std::move(c));
    } else if (k == "set") {
      // Field overrides: [{"path": "Wheels/FrontLeft" (empty: the root), "type": "WheelCollider",
      // "fields": {...}}]. References in them resolve from the template's root.
      if (!it->is_array()) Fail(st.file, path, "\"set\" must be an array");
      // nlohmann::json keeps keys sorted, so "components" was handled before "set" and an entry
      // here can also change a component that this instance added.
      for (const Json& o : *it) {
        if (!o.is_object() || !o.contains("type") || !o["type"].is_string() || !o.contains("fields") || !o["fields"].is_object())
          Fail(st.file, path, "each \"set\" entry needs \"type\" and \"fields\"");
        std::string sub;
        if (auto p = o.find("path"); p != o.end()) {
          if (!p->is_string()) Fail(st.file, path, "\"set\": \"path\" must be a text, got " + JsonExcerpt(*p));
          sub = p->get<std::string>();
        }
        int target = rootIndex;
        // An empty path leaves the target at the template's root; otherwise the search is limited
        // to nodes from nodeOffset on, which are the ones copied above.
        if (!sub.empty()) {
          // Walk down by names among the nodes copied from the template.
          target = FindByNames(st.bp.nodes, target, nodeOffset, static_cast<int>(st.bp.nodes.size()), sub);
          if (target < 0) Fail(st.file, path, "\"set\": no object '" + ShortText(sub) + "' in template '" + ShortText(res) + "'");
        }
        const std::string type = o["type"].get<std::string>();
        ComponentBlueprint* cb = nullptr;
        // The type name must match exactly, and the first such component on the object is taken; a
        // second one of the same type cannot be addressed.
        for (auto& c : st.bp.nodes[target].components)
          if (c.type && c.type->name == type) {
            cb = &c;
            break;
          }
        if (!cb) Fail(st.file, path, "\"set\": '" + ShortText(sub) + "' has no " + ShortText(type) + " component");
        for (auto f = o["fields"].begin(); f != o["fields"].end(); ++f) {
          if (f.key() == "enabled") {
            if (!f->is_boolean()) Fail(st.file, path, type + ".enabled must be true or false");
            cb->enabled = f->get<bool>();
            continue;
          }
          const FieldInfo* fi = cb->type->FindField(f.key());
          if (!fi) Fail(st.file, path, ShortText(type) + " has no field '" + ShortText(f.key()) + "'");
          // A later value for the same field wins when fields are applied in order.
          cb->fields.emplace_back(fi, *f);
        }
      }
    } else if (k != "children") {
      Fail(st.file, path, "unknown key '" + ShortText(k) + "' on a template instance");
    }
  }
  // Built only now so that messages about the children show the instance's final name instead of
  // the "(template ...)" label.
  const PathLink rootPath{parentPath, st.bp.nodes[rootIndex].name};
  if (auto ch = j.find("children"); ch != j.end()) {
    if (!ch->is_array()) Fail(st.file, &rootPath, "\"children\" must be an array");
    st.templateStack.push_back(res);
    // Children listed on the instance belong to the including file: they get the caller's scope,
    // so their references do not resolve inside the template.
    for (const Json& c : *ch) ParseNode(st, c, rootIndex, scope, &rootPath);
    st.templateStack.pop_back();
  }
  st.current = parentPath;
}

// Reads one object entry and everything under it. The node is appended before its model nodes and
// children, which gives the parent-first order the rest of the loader depends on. An entry with
// "template" goes to InlineTemplate, which accepts a different set of keys.
void ParseNode(ParseState& st, const Json& j, int parent, int scope, const PathLink* parentPath) {
  st.current = parentPath;
  if (!j.is_object()) Fail(st.file, parentPath, "an object entry must be a JSON object");
  if (j.contains("template")) {
    if (!j["template"].is_string()) Fail(st.file, parentPath, "\"template\" must be a resource path");
    InlineTemplate(st, j, parent, scope, parentPath);
    return;
  }
  NodeBlueprint n;
  auto nm = j.find("name");
  if (nm == j.end() || !nm->is_string()) Fail(st.file, parentPath, "every object needs a \"name\" text");
  n.name = nm->get<std::string>();
  const PathLink pathLink{parentPath, n.name};
  const PathLink* path = &pathLink;
  st.current = path;
  n.parent = parent;
  n.scope = scope;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    // These are handled outside the loop, because model nodes and children need the index this
    // node gets when it is appended.
    if (k == "name" || k == "children" || k == "components" || k == "model" || k == "modelFields" || k == "nodes")
      continue;
    if (ReadNodeField(k, *it, n, st.file, path)) continue;
    if (k == "scale") {
      n.scale = ReadVec3(*it, st.file, path, "scale");
    } else if (k == "rect") {
      if (!it->is_object()) Fail(st.file, path, "\"rect\" must be an object");
      // Keys that are absent keep RectTransform's defaults. Keys come sorted, so "anchor" is read
      // before "anchorMax" and "anchorMin", and either of those overrides the half it names.
      RectTransform r;
      for (auto rt = it->begin(); rt != it->end(); ++rt) {
        const std::string& rk = rt.key();
        if (rk == "anchorMin") r.anchorMin = ReadVec2(*rt, st.file, path, "anchorMin");
        else if (rk == "anchorMax") r.anchorMax = ReadVec2(*rt, st.file, path, "anchorMax");
        else if (rk == "anchor") r.anchorMin = r.anchorMax = ReadVec2(*rt, st.file, path, "anchor");
        else if (rk == "pivot") r.pivot = ReadVec2(*rt, st.file, path, "pivot");
        else if (rk == "anchoredPosition") r.anchoredPosition = ReadVec2(*rt, st.file, path, "anchoredPosition");
        else if (rk == "size") r.sizeDelta = ReadVec2(*rt, st.file, path, "size");
        else Fail(st.file, path, "unknown rect key '" + ShortText(rk) + "'");
      }
      n.rect = r;
    } else {
      Fail(st.file, path, "unknown key '" + ShortText(k) + "'");
    }
  }
  if (auto c = j.find("components"); c != j.end()) ReadComponents(*c, n, st.file, path);
  // `n` is moved into the list on the next line; from there on the node is known by its index
  // only.
  int index = static_cast<int>(st.bp.nodes.size());
  st.bp.nodes.push_back(std::move(n));
  if (parent < 0) st.bp.roots.push_back(index);
  // Runs before the children are read, so the model's nodes come ahead of them in the list and are
  // created first.
  AddModel(st, j, index, scope, path);
  if (auto ch = j.find("children"); ch != j.end()) {
    if (!ch->is_array()) Fail(st.file, path, "\"children\" must be an array");
    for (const Json& c : *ch) ParseNode(st, c, index, scope, path);
  }
  st.current = parentPath;
}

// Resolves references inside the objects being built.
class BuildContext : public LoadContext {
 public:
  // Keeps references to both arguments, which must outlive the context. objs holds the object made
  // for the node at the same index.
  BuildContext(const Blueprint& bp, const std::vector<GameObject*>& objs) : bp_(bp), objs_(objs) {}
  // The index into bp.scopeRoots for the node whose fields are being read; BuildBlueprint sets it
  // before each node.
  int scope = 0;

  // Accepts two forms: {"id": n}, which CloneContext writes for objects outside a copied tree, and
  // a path that starts at a root of the current scope. Failure throws a plain message;
  // BuildBlueprint adds the file, object and field.
  GameObject* ResolveObject(const Json& ref) override {
    if (ref.is_object() && ref.contains("id") && ref["id"].is_number_unsigned()) {
      GameObject* g = TheWorld().ObjectById(ref["id"].get<uint64_t>());
      if (!g) throw LoadError("the referenced object no longer exists");
      return g;
    }
    if (!ref.is_string()) throw LoadError("a reference must be an object path text, got " + JsonExcerpt(ref));
    const std::string path = ref.get<std::string>();
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    // For "Car/Wheels/FrontLeft" the root must be called "Car", and FindChild gets
    // "Wheels/FrontLeft". When that finds nothing the loop goes on, as another root may have the
    // same name.
    for (int r : bp_.scopeRoots[scope]) {
      GameObject* root = objs_[r];
      // Inside a template its root keeps its own name, whatever the instance is called.
      const std::string& own = bp_.nodes[r].templateName.empty() || scope == 0 ? root->name() : bp_.nodes[r].templateName;
      if (own != first) continue;
      if (slash == std::string::npos) return root;
      if (GameObject* g = root->FindChild(std::string_view(path).substr(slash + 1))) return g;
    }
    throw LoadError("no object at path '" + path + "' in this file");
  }

 private:
  const Blueprint& bp_;
  const std::vector<GameObject*>& objs_;
};

std::string NodePath(const Blueprint& bp, int i) {
  std::string p = bp.nodes[i].name;
  for (int q = bp.nodes[i].parent; q >= 0; q = bp.nodes[q].parent) p = bp.nodes[q].name + "/" + p;
  return p;
}

// Templates inside templates add up; each level is a transform the game walks.
void CheckObjectDepth(const Blueprint& bp) {
  // One pass is enough: a parent's depth is already filled in when its child is reached. Checking
  // the finished list counts templates and model nodes as well, which the nesting of a single JSON
  // file would not show.
  std::vector<int> depth(bp.nodes.size(), 0);
  for (size_t i = 0; i < bp.nodes.size(); ++i) {
    const int parent = bp.nodes[i].parent;
    depth[i] = parent >= 0 ? depth[parent] + 1 : 0;
    if (depth[i] >= kMaxObjectDepth)
      throw LoadError(bp.file + ": object '" + NodePath(bp, static_cast<int>(i)) + "': objects nest deeper than " +
                      std::to_string(kMaxObjectDepth) + " levels");
  }
}

// Writes references so that a copy points at its own parts. A target at or below the root becomes
// a path starting with the root's name, which resolves inside the copy; one outside becomes an
// instance id, so original and copy refer to the same object.
class CloneContext : public SaveContext {
 public:
  explicit CloneContext(const GameObject* root) : root_(root) {}
  // `target` must not be null. The walk goes up through the parents and stops at root_; reaching
  // the top without meeting it means the target is outside the tree.
  Json ReferenceTo(const GameObject* target) override {
    std::string path;
    for (const GameObject* g = target; g; g = g->transform().parent() ? g->transform().parent()->gameObject() : nullptr) {
      path = path.empty() ? g->name() : g->name() + "/" + path;
      if (g == root_) return path;
    }
    return Json{{"id", target->instanceId()}};
  }

 private:
  const GameObject* root_;
};

// Writes the keys ParseNode reads. A key added here must be known there too, or copying an object
// fails with "unknown key".
Json SerializeNode(const GameObject* g, CloneContext& ctx) {
  Json n = Json::object();
  n["name"] = g->name();
  n["active"] = g->activeSelf();
  n["tag"] = g->tag();
  n["layer"] = g->layer();
  const Transform& t = g->transform();
  n["position"] = {t.localPosition().x, t.localPosition().y, t.localPosition().z};
  Vec3 e = t.localEulerAngles();
  n["rotation"] = {e.x, e.y, e.z};
  n["scale"] = {t.localScale().x, t.localScale().y, t.localScale().z};
  if (const RectTransform* r = g->rectTransform()) {
    n["rect"] = {{"anchorMin", {r->anchorMin.x, r->anchorMin.y}},
                 {"anchorMax", {r->anchorMax.x, r->anchorMax.y}},
                 {"pivot", {r->pivot.x, r->pivot.y}},
                 {"anchoredPosition", {r->anchoredPosition.x, r->anchoredPosition.y}},
                 {"size", {r->sizeDelta.x, r->sizeDelta.y}}};
  }
  Json comps = Json::array();
  for (auto& c : g->components()) {
    // Types without a create function are left out because ReadComponents would refuse them and
    // fail the whole copy.
    if (c->destroyPending() || !c->type().create) continue;
    Json cj = Json::object();
    cj["type"] = c->type().name;
    cj["enabled"] = c->enabled();
    // Goes from the component's own type up through its bases. The contains test lets a derived
    // type's field win over a base field of the same name, and keeps "type" and "enabled" from
    // being overwritten.
    for (const TypeInfo* ti = &c->type(); ti; ti = ti->base)
      for (auto& f : ti->fields)
        if (!cj.contains(f.name)) cj[f.name] = f.write(*c, ctx);
    comps.push_back(std::move(cj));
  }
  n["components"] = std::move(comps);
  Json children = Json::array();
  for (Transform* ch : t.children()) children.push_back(SerializeNode(ch->gameObject(), ctx));
  n["children"] = std::move(children);
  return n;
}

}  // namespace

// Call this before parsing any document that uses "model". The slot has no lock; the worker thread
// leaves such documents to the thread that asks for the template.
void SetModelLayoutReader(ModelLayoutReader reader) { ModelReader() = std::move(reader); }

// Returns null on failure and writes the reason to `error` if given; on success `error` is left as
// it was. `file` serves for messages and is stored as the blueprint's file; nothing is opened
// here.
std::shared_ptr<Blueprint> ParseBlueprint(const Json& doc, const std::string& file, std::string* error) {
  auto bp = std::make_shared<Blueprint>();
  bp->file = file;
  // Scope 0 is this file's own. It is reserved before parsing so that inlined templates number
  // theirs from 1.
  bp->scopeRoots.emplace_back();
  try {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      throw LoadError(file + ": the file must be an object with an \"objects\" array");
    // "name" is accepted but not read. Other keys fail, so a misspelled one does not pass
    // unnoticed.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "objects" && it.key() != "name") throw LoadError(file + ": unknown top-level key '" + it.key() + "'");
    ParseState st{file, *bp, {}};
    try {
      for (const Json& n : doc["objects"]) ParseNode(st, n, -1, 0, nullptr);
    } catch (const LoadError&) {
      throw;
    } catch (const std::exception& e) {
      // Anything a check above missed (a JSON type error, no memory) is still
      // this file's load error, never an exception out of the loader.
      Fail(file, st.current, e.what());
    }
    CheckObjectDepth(*bp);
    // Filled at the end, when all roots are known. References are not resolved during parsing, so
    // nothing needs the list earlier.
    bp->scopeRoots[0] = bp->roots;
  } catch (const LoadError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return bp;
}

namespace {
// A template file read into JSON: the part of loading that touches nothing of
// the engine's, so it may run on another thread.
struct FileDocument {
  Json doc;
  std::string error;  // "file: ..." when the file cannot be opened or is not JSON
  // Made on the reading thread when the file needs nothing of the engine's.
  bool parsed = false;
  // With `parsed` set, null means that the early parse failed and parseError says why.
  std::shared_ptr<Blueprint> blueprint;
  std::string parseError;
};

// Whether parsing the document calls into the engine: template instances read
// the template cache and models the model reader; other nodes only read the
// type registry and the layer names, which nothing changes after start-up.
bool NeedsEngine(const Json& j, int depth = 0) {
  // Past the bound the answer is yes, which only gives up the early parse: the thread that asks
  // for the template then does it.
  if (depth > kMaxJsonDepth) return true;
  if (j.is_object()) {
    // The keys count wherever they occur, even inside a component's field value. A needless yes
    // costs time on the main thread, whereas a missed template would let the worker use the cache.
    if (j.contains("template") || j.contains("model")) return true;
    for (const auto& [k, v] : j.items())
      if (v.is_structured() && NeedsEngine(v, depth + 1)) return true;
  } else if (j.is_array()) {
    for (const Json& v : j)
      if (v.is_structured() && NeedsEngine(v, depth + 1)) return true;
  }
  return false;
}

// Used for files and for text held in memory. Comments are allowed here, though ReadJson refuses
// them by default. A failure is kept in out->error, so callers may ignore the returned flag.
bool ReadTemplateJson(const std::string& text, const std::string& path, FileDocument* out) {
  JsonReadError why;
  JsonReadOptions options;
  options.maxDepth = kMaxJsonDepth;
  options.allowComments = true;
  if (ReadJson(text, out->doc, why, options)) return true;
  out->error = why.DescribeIn(path);
  return false;
}

void ReadTemplateFile(const std::string& path, FileDocument* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out->error = path + ": cannot open the file";
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  ReadTemplateJson(ss.str(), path, out);
}

// Settles the states a FileDocument can be in: a read error or failed early parse gives its
// message, a finished early parse gives the blueprint, and anything else is parsed now on the
// calling thread.
std::shared_ptr<Blueprint> BlueprintOf(const FileDocument& d, const std::string& path, std::string* error) {
  if (!d.error.empty() || (d.parsed && !d.blueprint)) {
    if (error) *error = d.error.empty() ? d.parseError : d.error;
    return nullptr;
  }
  if (d.parsed) return d.blueprint;
  return ParseBlueprint(d.doc, path, error);
}
}  // namespace

std::shared_ptr<Blueprint> LoadBlueprintFile(const std::string& path, std::string* error) {
  FileDocument d;
  ReadTemplateFile(path, &d);
  return BlueprintOf(d, path, error);
}

std::shared_ptr<Blueprint> ParseBlueprintText(const std::string& text, const std::string& path, std::string* error) {
  FileDocument d;
  ReadTemplateJson(text, path, &d);
  return BlueprintOf(d, path, error);
}

// Creates the objects in one pass and sets component fields in a second, since a field may refer
// to an object later in the list. Returns the roots. On failure the result is empty and `error` is
// set; a blueprint without nodes also gives an empty result, but with `error` cleared.
std::vector<GameObject*> BuildBlueprint(const Blueprint& bp, Transform* parent, std::string* error) {
  World& w = TheWorld();
  std::vector<GameObject*> objs(bp.nodes.size(), nullptr);
  std::vector<GameObject*> roots;
  for (size_t i = 0; i < bp.nodes.size(); ++i) {
    const NodeBlueprint& n = bp.nodes[i];
    // The parent was created in an earlier turn because nodes are listed parent first. Roots go
    // under the caller's parent, which may be null.
    Transform* p = n.parent >= 0 ? &objs[n.parent]->transform() : parent;
    GameObject* g = w.NewObject(n.name, p, false);
    objs[i] = g;
    if (n.parent < 0) roots.push_back(g);
    g->setTag(n.tag);
    g->setLayer(n.layer);
    if (!n.active) g->SetActive(false);
    Transform& t = g->transform();
    t.setLocalPosition(n.position);
    t.setLocalRotation(n.rotation);
    t.setLocalScale(n.scale);
    if (n.rect) g->AddRectTransform() = *n.rect;
    // Components are added in blueprint order, and the second pass finds them again by position.
    // Adding anything else to the object in between would send values to the wrong component.
    for (auto& cb : n.components) {
      Component* c = g->AddComponent(cb.type->name);
      if (cb.enabled) c->setEnabled(*cb.enabled);
    }
  }
  BuildContext ctx(bp, objs);
  size_t i = 0;
  try {
    for (i = 0; i < bp.nodes.size(); ++i) {
      const NodeBlueprint& n = bp.nodes[i];
      ctx.scope = n.scope;
      GameObject* g = objs[i];
      for (size_t k = 0; k < n.components.size(); ++k) {
        const ComponentBlueprint& cb = n.components[k];
        Component* c = g->components()[k].get();
        for (auto& [field, value] : cb.fields) {
          try {
            field->read(*c, value, ctx);
          } catch (const std::exception& e) {
            // A field's reader knows only the value, so the file, object path, type and field are
            // added here. Catching std::exception turns JSON type errors into load errors too.
            throw LoadError(bp.file + ": object '" + NodePath(bp, static_cast<int>(i)) + "': " + cb.type->name + "." +
                            field->name + ": " + e.what());
          }
        }
      }
    }
  } catch (const LoadError& e) {
    if (error) *error = e.what();
    // Nothing half-built is left behind: the other objects hang below these roots.
    for (GameObject* r : roots) w.Discard(r);
    return {};
  }
  if (error) error->clear();
  return roots;
}

// Wraps one tree in the document form ParseBlueprint accepts, with `root` as its only top-level
// object whatever its parent is in the world.
Json SerializeTree(const GameObject* root) {
  CloneContext ctx(root);
  return Json{{"objects", Json::array({SerializeNode(root, ctx)})}};
}

namespace {
// The added slashes make one search find ".." as a whole segment anywhere: "../x" becomes "/../x/"
// and "a/.." becomes "/a/../". A name such as "a..b" still passes.
bool IsResourcePath(const std::string& p) {
  return !p.empty() && p[0] != '/' && p.find('\0') == std::string::npos && ("/" + p + "/").find("/../") == std::string::npos;
}
// "cars/taxi" becomes "resources/cars/taxi.json" under the content path.
std::string TemplateFile(const std::string& resourcePath) { return App::contentPath() + "/resources/" + resourcePath + ".json"; }
}  // namespace

// One worker thread reads the files asked for, in order.
struct TemplateCache::Background {
  // Shared between the queue, the map and the thread reading it, so Clear can drop it during a
  // read. `started` and `done` change under the mutex; `result` is written without it by the one
  // thread that took the job, and `done` tells the others it is complete.
  struct Job {
    std::string file;
    FileDocument result;
    bool started = false;
    bool done = false;
  };
  std::mutex mutex;
  std::condition_variable wake, finished;
  std::deque<std::shared_ptr<Job>> queue;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs;  // by resource path, until Get takes them
  bool stop = false;
  std::thread worker;

  // A read in progress is finished before the join returns; queued jobs are dropped, since Run
  // tests `stop` first.
  ~Background() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The condition is tested before sleeping, so a job queued before the worker got here is not
      // missed.
      wake.wait(lock, [&] { return stop || !queue.empty(); });
      if (stop) return;
      std::shared_ptr<Job> job = std::move(queue.front());
      queue.pop_front();
      job->started = true;
      // Reading and parsing happen without the lock, so Prefetch and Take do not wait for the disk
      // unless they need this very job.
      lock.unlock();
      ReadTemplateFile(job->file, &job->result);
      FileDocument& r = job->result;
      if (r.error.empty() && !NeedsEngine(r.doc)) {
        try {
          r.blueprint = ParseBlueprint(r.doc, job->file, &r.parseError);
          r.parsed = true;
          // The blueprint has its own copies of the values it needs, so the JSON can go.
          r.doc = Json();
        } catch (...) {  // out of memory, say: the main thread tries again
          r.blueprint.reset();
          r.parsed = false;
        }
      }
      lock.lock();
      job->done = true;
      finished.notify_all();
    }
  }
  // The read for a resource path, waited for or done here; false when none was asked for.
  bool Take(const std::string& resourcePath, FileDocument* out) {
    std::unique_lock lock(mutex);
    auto it = jobs.find(resourcePath);
    if (it == jobs.end()) return false;
    // Taken out of the map, so each read is handed out once. A later Take for the same path
    // returns false unless Prefetch asked again.
    std::shared_ptr<Job> job = std::move(it->second);
    jobs.erase(it);
    // Reading it here beats waiting behind the jobs queued ahead of it. Once it is off the queue
    // the worker cannot reach it, so the result may be written without the lock.
    if (!job->started) {
      std::erase(queue, job);
      lock.unlock();
      ReadTemplateFile(job->file, &job->result);
    } else {
      finished.wait(lock, [&] { return job->done; });
    }
    *out = std::move(job->result);
    return true;
  }
};

// Both are defined here, where Background is a complete type.
TemplateCache::TemplateCache() = default;
TemplateCache::~TemplateCache() = default;

// Blueprints that callers still hold stay alive through their shared pointers. The worker keeps
// running and waits for new jobs.
void TemplateCache::Clear() {
  cache_.clear();
  if (background_) {
    std::lock_guard lock(background_->mutex);
    background_->queue.clear();
    background_->jobs.clear();  // a read in progress finishes unseen
  }
}

// Does nothing for a path that is cached, already asked for or not a resource path. Errors are not
// reported here; the Get that needs the template returns them. cache_ and the thread handle are
// used without a lock, so Prefetch, Get and Clear must be called from one thread.
void TemplateCache::Prefetch(const std::string& resourcePath) {
  if (cache_.count(resourcePath) || !IsResourcePath(resourcePath)) return;
  if (!background_) background_ = std::make_unique<Background>();
  Background& b = *background_;
  {
    std::lock_guard lock(b.mutex);
    if (b.jobs.count(resourcePath)) return;
    auto job = std::make_shared<Background::Job>();
    job->file = TemplateFile(resourcePath);
    b.jobs[resourcePath] = job;
    b.queue.push_back(std::move(job));
  }
  // Started with the first job and kept for later ones.
  if (!b.worker.joinable()) b.worker = std::thread([&b] { b.Run(); });
  b.wake.notify_one();
}

// Uses the worker's read if one was asked for, otherwise reads the file now.
std::shared_ptr<Blueprint> TemplateCache::Load(const std::string& resourcePath, std::string* error) {
  FileDocument d;
  if (!background_ || !background_->Take(resourcePath, &d)) return LoadBlueprintFile(TemplateFile(resourcePath), error);
  return BlueprintOf(d, TemplateFile(resourcePath), error);
}

// Returns the cached blueprint itself, so callers must treat it as read-only. Failures are not
// cached: the next Get reads the file again.
std::shared_ptr<Blueprint> TemplateCache::Get(const std::string& resourcePath, std::string* error) {
  auto it = cache_.find(resourcePath);
  if (it != cache_.end()) return it->second;
  auto fail = [&](const std::string& why) -> std::shared_ptr<Blueprint> {
    if (error) *error = why;
    return nullptr;
  };
  if (!IsResourcePath(resourcePath))
    return fail("template '" + ShortText(resourcePath) + "' is not a resource path inside the content folder");
  // A template being loaded that is asked for again includes itself, directly or through others.
  for (size_t i = 0; i < loading_.size(); ++i)
    if (loading_[i] == resourcePath) {
      // With A loading B and B asking for A, loading_ is [A, B] and the message shows "A -> B ->
      // A". Names before the repeated one are left out, as they are not part of the loop.
      std::string chain;
      for (size_t k = i; k < loading_.size(); ++k) chain += ShortText(loading_[k]) + " -> ";
      return fail("template '" + ShortText(resourcePath) + "' includes itself (" + chain + ShortText(resourcePath) + ")");
    }
  loading_.push_back(resourcePath);
  std::shared_ptr<Blueprint> bp;
  try {
    bp = Load(resourcePath, error);
  } catch (...) {
    // Without this the path would stay listed, and the next request for it would be reported as
    // including itself.
    loading_.pop_back();
    throw;
  }
  loading_.pop_back();
  if (bp) cache_[resourcePath] = bp;
  return bp;
}

// ---- Instantiate -----------------------------------------------------------

namespace {
// The new object may destroy itself while it is placed (a second copy of a
// single-instance manager does): then the caller gets nullptr.
GameObject* PlaceOne(std::vector<GameObject*> roots) {
  if (roots.empty()) return nullptr;
  Ref<GameObject> first(roots.front());
  TheWorld().Place(roots);
  return first.get();
}
}  // namespace

void PreloadTemplate(std::string_view resourcePath) { Engine::Current().templates().Prefetch(std::string(resourcePath)); }

// Returns null and logs the reason on failure. The root keeps the pose stored in the template,
// relative to `parent`.
GameObject* Instantiate(std::string_view resourcePath, Transform* parent) {
  std::string err;
  auto bp = Engine::Current().templates().Get(std::string(resourcePath), &err);
  if (!bp) {
    Log("Instantiate: " + err);
    return nullptr;
  }
  if (bp->roots.size() != 1) {
    Log("Instantiate: " + bp->file + ": a template must have exactly one root object");
    return nullptr;
  }
  auto roots = BuildBlueprint(*bp, parent, &err);
  if (roots.empty()) {
    Log("Instantiate: " + err);
    return nullptr;
  }
  return PlaceOne(std::move(roots));
}

GameObject* Instantiate(std::string_view resourcePath, const Vec3& position, const Quat& rotation, Transform* parent) {
  std::string err;
  auto bp = Engine::Current().templates().Get(std::string(resourcePath), &err);
  if (!bp || bp->roots.size() != 1) {
    Log("Instantiate: " + (bp ? bp->file + ": a template must have exactly one root object" : err));
    return nullptr;
  }
  auto roots = BuildBlueprint(*bp, parent, &err);
  if (roots.empty()) {
    Log("Instantiate: " + err);
    return nullptr;
  }
  // Replaces the template root's own pose, and does so before PlaceOne, so the object enters the
  // world where the caller wants it.
  roots[0]->transform().SetPositionAndRotation(position, rotation);
  return PlaceOne(std::move(roots));
}

// Copies by serializing, parsing and building again, so the copy has what SerializeNode writes and
// no other state. A null original gives null without a log line.
GameObject* Instantiate(const GameObject* original, Transform* parent) {
  if (!original) return nullptr;
  std::string err;
  auto bp = ParseBlueprint(SerializeTree(original), "(copy of " + original->name() + ")", &err);
  std::vector<GameObject*> roots;
  if (bp) roots = BuildBlueprint(*bp, parent, &err);
  if (roots.empty()) {
    Log("Instantiate: " + err);
    return nullptr;
  }
  // Without a parent the copy takes the original's world pose, since its stored local values were
  // relative to the original's parent. With a parent those local values are kept and apply under
  // the new one.
  if (!parent) roots[0]->transform().SetPositionAndRotation(original->transform().position(), original->transform().rotation());
  // Renamed only after the build: references inside the copied tree start with the original's
  // name, and ResolveObject compares them with the root's current name.
  roots[0]->setName(original->name() + "(Clone)");
  return PlaceOne(std::move(roots));
}

}  // namespace tr
