// Meshes: the same text read as Wavefront OBJ and as the JSON mesh form.
#include <cstdint>
#include <string>

#include "engine/render/resources.h"

namespace {
void Check(const std::shared_ptr<tr::render::Mesh>& mesh, const std::string& error) {
  if (mesh ? !mesh->Valid() : error.empty()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  Check(tr::render::ParseObj(text, &error), error);
  error.clear();
  Check(tr::render::ParseMeshJson(text, &error), error);
  return 0;
}
