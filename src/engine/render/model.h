#pragma once
// Models from glTF 2.0 files (.glb, or .gltf with its buffers embedded or in
// files next to it): meshes with positions, normals, UVs and vertex colours,
// materials (base colour factor and texture, emissive, alpha mode, double
// sided) and the node hierarchy with names and transforms.
//
// glTF is right-handed; the engine is left-handed with the same up (+y) and
// forward (+z): x is mirrored (positions, normals, node transforms) and the
// triangle winding is reversed, so a model authored facing +z faces +z here
// and its left (x < 0) stays its left. Texture v is flipped (glTF's v = 0 is
// the top of the image).
//
// Every count, index, offset and stride is checked against the data before
// anything is allocated for it; damaged files give an error naming the file.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/resources.h"

namespace tr::render {

struct ModelPrimitive {
  std::shared_ptr<Mesh> mesh;
  int material = 0;  // index into Model::materials
};

struct ModelMesh {
  std::string name;
  std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
  std::string name;
  int parent = -1;  // index into Model::nodes; parents come before children
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  int mesh = -1;  // index into Model::meshes, -1 for an empty node
};

struct Model {
  std::string file;
  std::vector<ModelNode> nodes;
  std::vector<ModelMesh> meshes;
  // Shared by every object drawing the model (so copies batch into instanced
  // draws); the last entry is the default material of primitives without one.
  std::vector<std::shared_ptr<Material>> materials;
  // Index of the first node with this exact name, -1 when there is none.
  int FindNode(const std::string& name) const;
};

// Limits of what a model file may ask for.
constexpr size_t kMaxModelFileBytes = 64u << 20;
constexpr size_t kMaxModelNodes = 8192;
constexpr size_t kMaxModelVertices = 1u << 21;  // summed over all primitives
constexpr size_t kMaxModelIndices = 3u << 21;
constexpr int kMaxModelDepth = 64;  // node nesting

// Parses .glb bytes, or .gltf text (baseDir: where its external buffers and
// images are; they must lie in that folder). name is used in errors.
std::shared_ptr<Model> ParseModel(const void* data, size_t size, const std::string& name, const std::string& baseDir,
                                  std::string* error = nullptr);
std::shared_ptr<Model> LoadModel(const std::string& path, std::string* error = nullptr);

}  // namespace tr::render
