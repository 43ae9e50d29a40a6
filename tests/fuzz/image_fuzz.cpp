// Images: PNG, JPEG, BMP, TGA or GIF bytes, as textures and pictures arrive.
#include <cstdint>
#include <string>

#include "engine/render/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tr::render::Image image;
  std::string error;
  if (tr::render::DecodeImage(data, size, &image, &error)) {
    if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
