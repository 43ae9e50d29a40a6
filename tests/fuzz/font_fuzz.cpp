// Fonts: TrueType/OpenType bytes, loaded and baked at a small and a large size.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto font = tr::render::Font::FromMemory(std::vector<uint8_t>(data, data + size), &error);
  if (!font) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (float px : {11.0f, 48.0f}) {
    font->AtlasFor(px);
    font->Measure("Tumbleridge \xC2\xB0 ?\nKm/h", px);
  }
  return 0;
}
