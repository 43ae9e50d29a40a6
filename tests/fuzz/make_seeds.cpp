// Writes the seed inputs that have no file in the shipped content: save
// records and small pictures in each image format. Run at build time; the
// seeds live in the build folder only.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "game/state/truck_game_data.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::filesystem::create_directories(root / "save");
  std::filesystem::create_directories(root / "image");
  bool ok = true;

  tr::TruckGameData fresh = tr::TruckGameData::New(500);
  ok &= WriteFile(root / "save" / "new.bin", fresh.Encode());
  tr::TruckGameData played = fresh;
  played.TotalCash = 12345;
  played.IsTrucksDataPopulated = true;
  played.TotalTrucks = 3;
  played.CurrentTruck = 1;
  played.TruckUnlockedOrNot = std::vector<bool>{true, true, false};
  ok &= WriteFile(root / "save" / "played.bin", played.Encode());

  // A 7 x 5 picture with an alpha gradient, in every writable format.
  const int w = 7, h = 5;
  std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(i * 7);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(255 - i * 5);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(i * 13);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(i * 255 / (w * h));
  }
  const std::string img = (root / "image").string();
  ok &= stbi_write_png((img + "/rgba.png").c_str(), w, h, 4, rgba.data(), w * 4) != 0;
  ok &= stbi_write_png((img + "/grey.png").c_str(), w, h, 1, rgba.data(), w) != 0;
  ok &= stbi_write_bmp((img + "/rgb.bmp").c_str(), w, h, 3, rgba.data()) != 0;
  ok &= stbi_write_tga((img + "/rgba.tga").c_str(), w, h, 4, rgba.data()) != 0;
  ok &= stbi_write_jpg((img + "/rgb.jpg").c_str(), w, h, 3, rgba.data(), 80) != 0;
  if (!ok) {
    std::fprintf(stderr, "make_seeds: could not write the seeds to %s\n", root.string().c_str());
    return 1;
  }
  return 0;
}
