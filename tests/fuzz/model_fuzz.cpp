// Model files: glTF bytes (binary .glb or .gltf text), with no folder for
// external buffers or images, so only what the bytes hold is read.
#include <cstdint>
#include <string>

#include "engine/render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto model = tr::render::ParseModel(data, size, "fuzz.glb", "", &error);
  if (!model) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (const auto& mesh : model->meshes)
    for (const auto& primitive : mesh.primitives)
      if (!primitive.mesh || !primitive.mesh->Valid()) __builtin_trap();
  for (size_t i = 0; i < model->nodes.size(); ++i)
    if (model->nodes[i].parent >= static_cast<int>(i)) __builtin_trap();  // parents come first
  return 0;
}
