#pragma once
// Scenes and templates as data. A file holds {"objects": [node, ...]}; a node:
//   { "name": "Panel", "active": true, "tag": "Player", "layer": "UI",
//     "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//     "rect": { "anchorMin": [..], "anchorMax": [..], "pivot": [..],
//               "anchoredPosition": [..], "size": [..] },
//     "components": [ { "type": "Text", "enabled": true, "<field>": value, ... } ],
//     "children": [ node, ... ] }
// or an instance of a template: { "template": "Trailers/Trailer1", "name", "active",
//   "position", "rotation", "scale", "tag" (overrides of its root), "components"
//   (added to its root), "children" (added under its root), "set": [{ "path":
//   "Wheels/FrontLeft" (empty: the root), "type": "WheelCollider", "fields": {...} }]
//   (field overrides on the template's own components) }.
// Object references are paths from a root of the same file ("Canvas/Panel");
// inside a template, from the template's root. Comments (// and /* */) are allowed.
//
// A node may also hold a model file: "model": "models/jeep_short.glb" puts the
// file's node hierarchy under it (names and transforms from the file, a
// ModelRenderer on each node with a mesh, the holder's layer). "modelFields":
// {"CullDistance": 150, ...} sets fields of those ModelRenderers. "nodes":
// [{ "path": "Wheels/FrontLeftWheel", "active", "tag", "layer", "position",
// "rotation", "components", "children" }] adds to the model's named nodes:
// physics, lights and camera poses stay in the data, looks come from the model.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/reflect.h"

namespace tr {

struct ComponentBlueprint {
  const TypeInfo* type = nullptr;
  std::optional<bool> enabled;
  std::vector<std::pair<const FieldInfo*, Json>> fields;
};

struct NodeBlueprint {
  std::string name;
  std::string templateName;  // root of a template instance: the template's own root name
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1.0f};
  std::optional<RectTransform> rect;
  int parent = -1;
  int scope = 0;  // which roots this node's references start from
  std::vector<ComponentBlueprint> components;
};

struct Blueprint {
  std::string file;
  std::vector<NodeBlueprint> nodes;   // parents before children
  std::vector<int> roots;             // top-level nodes of the file
  std::vector<std::vector<int>> scopeRoots;
};

// Parses a file into a blueprint; nullptr with *error "file:line:col: ..." or
// "file: object 'a/b': ..." on any problem.
std::shared_ptr<Blueprint> LoadBlueprintFile(const std::string& path, std::string* error);
std::shared_ptr<Blueprint> ParseBlueprint(const Json& doc, const std::string& file, std::string* error);
// The text of a file, as LoadBlueprintFile reads it; `file` names it in errors.
std::shared_ptr<Blueprint> ParseBlueprintText(const std::string& text, const std::string& file, std::string* error);

// Creates the objects (not yet placed in the world; the caller places them).
// On error nothing stays: the partial tree is discarded and {} is returned.
std::vector<GameObject*> BuildBlueprint(const Blueprint& bp, Transform* parent, std::string* error);

// The data form of a live object tree (for clones).
Json SerializeTree(const GameObject* root);

// A node of a model file as the loader places it.
struct ModelLayoutNode {
  std::string name;
  int parent = -1;  // index in the layout; parents come first
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1.0f};
  int mesh = -1;  // -1: no mesh
};
// Reads the node layout of a model file (a content path); the render module
// installs it. False with a reason naming the file when it cannot be read.
using ModelLayoutReader =
    std::function<bool(const std::string& path, std::vector<ModelLayoutNode>* out, std::string* error)>;
void SetModelLayoutReader(ModelLayoutReader reader);

class TemplateCache {
 public:
  TemplateCache();
  ~TemplateCache();  // waits for a background read in progress
  std::shared_ptr<Blueprint> Get(const std::string& resourcePath, std::string* error);
  void Clear();
  // Reads the template's file and its JSON on a background thread, in the
  // order asked for, and makes its blueprint there too unless it includes
  // templates or models (those need the engine); Get waits for a read in
  // progress, or does a queued one itself. Get gives the same
  // result, errors included, with or without it. Nothing for a template
  // already cached or asked for, or a path Get would refuse.
  void Prefetch(const std::string& resourcePath);

 private:
  struct Background;
  std::shared_ptr<Blueprint> Load(const std::string& resourcePath, std::string* error);
  std::unordered_map<std::string, std::shared_ptr<Blueprint>> cache_;
  std::vector<std::string> loading_;  // templates being read, outermost first
  std::unique_ptr<Background> background_;
};

}  // namespace tr
