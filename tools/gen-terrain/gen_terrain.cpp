// Generates the test-drive terrain: one height function sampled on a
// 256 x 256 grid (2 m cells, 510 m a side) written three ways, so that what
// the wheels touch and what the camera shows are the same surface:
//   resources/TestDrive/Terrain.json            the terrain object (collider heights, renderer)
//   terrain/TestDrive.json                       the render mesh (heightfield form)
//   terrain/TestDriveColor.png                   the colour map across the whole terrain
//   terrain/TestDriveSplat.png                   road, grass, rock and mud weights (r, g, b, a), 512 x 512
//   terrain/GroundDetail.png                     tiling close-up patterns of those kinds (r, g, b, a), 512 x 512
// Usage: gen_terrain <content folder>. Deterministic: the same files every run.
// gen_terrain --sample x z [x z ...] prints the height at world points (for placing scenery).
//
// World layout (x east, z north, metres; the terrain's corner is at (-255, -255)):
//   runway     flat dirt road x -10..10, z -205..205 (top speed, replays)
//   bumpy lane x -42..-26, z -195..195, bumps of 12 cm every 10 m, phase-shifted across
//   ramp       20 % grade rising east from x 40 to x 120 (z 55..95), eased in from x 30
//              and out to a plateau 18 m up from x 130
//   trailer pad x 12..36, z -200..-175
//   mud        a shallow hollow around (45, -70); water a pond around (-90, -60)
//   hills      five round hills and a rim of mountains along the edges
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gen_common.h"

extern "C" {
#include <stb/stb_image_write.h>
}

namespace {

using gen::Fractal;
using gen::Smooth;
using gen::ValueNoise;
using gen::WriteText;

constexpr int kSamples = 256;
constexpr float kCell = 2.0f;
constexpr float kHalf = 255.0f;  // (kSamples - 1) * kCell / 2
constexpr float kPi = 3.14159265358979f;


// Distance from (x, z) to the rectangle [x0, x1] x [z0, z1] (0 inside).
float RectDistance(float x, float z, float x0, float x1, float z0, float z1) {
  float dx = std::max({x0 - x, 0.0f, x - x1});
  float dz = std::max({z0 - z, 0.0f, z - z1});
  return std::sqrt(dx * dx + dz * dz);
}


// Ramp profile along x: 0 before 30, easing into a 20 % grade by 40, straight
// to 120, easing out to the plateau (18 m) by 130.
float RampProfile(float x) {
  if (x <= 30) return 0.0f;
  if (x <= 40) return 0.2f * (x - 30) * (x - 30) / 20.0f;
  if (x <= 120) return 1.0f + 0.2f * (x - 40);
  if (x <= 130) return 17.0f + 0.2f * (x - 120) - 0.2f * (x - 120) * (x - 120) / 20.0f;
  return 18.0f;
}
// The core strip is z 55..95; the sides fall away over 25 m.
float Ramp(float x, float z) {
  float across = std::fabs(z - 75.0f);
  float w = 1.0f - Smooth(20.0f, 45.0f, across);
  return RampProfile(x) * w;
}

struct Hill {
  float x, z, radius, height;
};
constexpr Hill kHills[] = {{-130, 130, 45, 16}, {140, -150, 50, 20}, {-150, -120, 35, 10}, {-75, 170, 30, 8}, {115, 185, 35, 12}};

// How far (x, z) is from the level driving areas, for fading the rolling ground out near them.
float FlatZoneDistance(float x, float z) {
  float d = RectDistance(x, z, -12, 12, -207, 207);                      // runway
  d = std::min(d, RectDistance(x, z, -44, -24, -217, 217));              // bumpy lane
  d = std::min(d, RectDistance(x, z, -12, 30, 53, 97));                  // ramp approach
  d = std::min(d, RectDistance(x, z, 12, 36, -215, -185));               // trailer pad
  d = std::min(d, RectDistance(x, z, 28, 62, -88, -52));                 // mud
  d = std::min(d, std::max(0.0f, std::hypot(x + 90.0f, z + 60.0f) - 20)); // pond
  return d;
}

float Mud(float x, float z) { return -0.2f * (1.0f - Smooth(10.0f, 16.0f, std::max(std::fabs(x - 45), std::fabs(z + 70)))); }
float Pond(float x, float z) {
  float r = std::hypot(x + 90.0f, z + 60.0f);
  return -0.9f * (1.0f - Smooth(6.0f, 17.0f, r));
}
float Bumps(float x, float z) {
  if (x < -42 || x > -26 || z < -195 || z > 195) return 0.0f;
  float ends = Smooth(-195, -180, z) * (1.0f - Smooth(180, 195, z)) * Smooth(-42, -39, x) * (1.0f - Smooth(-29, -26, x));
  return 0.12f * std::sin(2 * kPi * z / 10.0f + 0.35f * x) * ends;
}

float Height(float x, float z) {
  float h = 0.0f;
  float fade = Smooth(0.0f, 18.0f, FlatZoneDistance(x, z));
  h += fade * (1.1f * std::sin(x * 0.021f + 1.0f) * std::cos(z * 0.017f) + 0.6f * std::sin(x * 0.047f + z * 0.031f) +
               1.2f * (Fractal(x / 40.0f, z / 40.0f, 3, 4) - 0.5f));
  for (const Hill& hl : kHills) {
    float d = std::hypot(x - hl.x, z - hl.z);
    if (d < hl.radius) h += hl.height * 0.5f * (1.0f + std::cos(kPi * d / hl.radius)) * (0.85f + 0.3f * Fractal(x / 25, z / 25, 9, 3));
  }
  float edge = kHalf - std::max(std::fabs(x), std::fabs(z));
  if (edge < 45.0f) {
    float t = Smooth(45.0f, 0.0f, edge);
    h += 26.0f * t * t * (0.7f + 0.6f * Fractal(x / 35.0f, z / 35.0f, 21, 4));
  }
  // The ramp's embankment rises out of the ground around it.
  float ramp = Ramp(x, z);
  h += (std::max(h, ramp) - h) * Smooth(0.0f, 0.5f, ramp);
  h += Mud(x, z) + Pond(x, z) + Bumps(x, z);
  return h;
}

struct Rgb {
  float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Where the ground is bare rock, driven dirt, mud or the pond's silt (0..1 each,
// applied in this order over grass). The colour map and the splat map both come
// from these, so what a tyre feels is what the player sees.
struct Masks {
  float rock = 0, snow = 0, road = 0, ruts = 0, mud = 0, reeds = 0, silt = 0, dry = 0;
};

Masks GroundMasks(float x, float z) {
  const float e = 1.0f;
  Masks m;
  float h = Height(x, z);
  float sx = (Height(x + e, z) - Height(x - e, z)) / (2 * e), sz = (Height(x, z + e) - Height(x, z - e)) / (2 * e);
  float slope = std::sqrt(sx * sx + sz * sz);
  m.dry = 0.35f * Smooth(0.55f, 0.8f, Fractal(x / 30, z / 30, 55, 3));
  m.rock = Smooth(0.45f, 0.8f, slope);
  m.snow = Smooth(22.0f, 32.0f, h) * 0.6f;
  auto rut = [&](float across) {  // two wheel tracks 1.7 m apart
    float a = std::fabs(std::fabs(across) - 0.85f);
    return 0.6f * (1.0f - Smooth(0.15f, 0.45f, a));
  };
  auto road = [&](float dist, float ruts) {
    float t = 1.0f - Smooth(0.0f, 1.5f, dist + 0.4f * ValueNoise(x * 0.7f, z * 0.7f, 5));
    if (t > m.road) {
      m.ruts = ruts;
      m.road = t;
    }
  };
  road(RectDistance(x, z, -4, 4, -205, 205), rut(x - 0.0f));
  road(RectDistance(x, z, -37.5f, -30.5f, -194, 194), rut(x + 34.0f) * 0.8f);
  road(RectDistance(x, z, -4, 135, 69, 81), rut(z - 75.0f));
  road(RectDistance(x, z, 12, 36, -200, -175), 0.0f);
  m.mud = 1.0f - Smooth(11.0f, 15.0f, std::max(std::fabs(x - 45), std::fabs(z + 70)));
  float pr = std::hypot(x + 90.0f, z + 60.0f);
  m.reeds = (1.0f - Smooth(16.0f, 20.0f, pr)) * Smooth(12.0f, 15.0f, pr);
  m.silt = 1.0f - Smooth(12.0f, 15.0f, pr);
  return m;
}

Rgb Colour(float x, float z) {
  const Masks m = GroundMasks(x, z);
  float n = Fractal(x / 6.0f, z / 6.0f, 41, 4), fine = ValueNoise(x * 1.7f, z * 1.7f, 77);
  Rgb grass = Mix({0.30f, 0.42f, 0.17f}, {0.42f, 0.50f, 0.22f}, n);
  grass = Mix(grass, {0.26f, 0.36f, 0.15f}, 0.3f * fine);
  Rgb dirt = Mix({0.55f, 0.44f, 0.30f}, {0.62f, 0.52f, 0.37f}, n);
  Rgb rock = Mix({0.44f, 0.41f, 0.37f}, {0.56f, 0.53f, 0.49f}, fine);
  Rgb c = grass;
  // Dry patches and bare ground on slopes and high up.
  c = Mix(c, Mix(dirt, {0.50f, 0.47f, 0.30f}, 0.5f), m.dry);
  c = Mix(c, rock, m.rock);
  c = Mix(c, Mix(rock, {0.8f, 0.8f, 0.78f}, 0.25f), m.snow);
  // Driving surfaces: dirt with darker wheel ruts.
  c = Mix(c, Mix(dirt, {0.45f, 0.36f, 0.25f}, m.ruts), m.road);
  // Mud: dark and wet; the pond bed: grey silt ringed by reeds.
  c = Mix(c, Mix({0.24f, 0.17f, 0.10f}, {0.33f, 0.24f, 0.15f}, fine), m.mud);
  c = Mix(c, {0.20f, 0.28f, 0.12f}, m.reeds);
  c = Mix(c, {0.30f, 0.29f, 0.24f}, m.silt);
  return c;
}

// Splat weights (road, grass, rock, mud), summing to 1: the same layering as the colour.
struct Splat {
  float road, grass, rock, mud;
};
Splat SplatAt(float x, float z) {
  const Masks m = GroundMasks(x, z);
  Splat w{0, 1, 0, 0};
  auto over = [&](Splat layer, float t) {
    w = {w.road + (layer.road - w.road) * t, w.grass + (layer.grass - w.grass) * t, w.rock + (layer.rock - w.rock) * t,
         w.mud + (layer.mud - w.mud) * t};
  };
  over({0, 0, 1, 0}, std::max(m.rock, m.snow));
  over({1, 0, 0, 0}, m.road);
  over({0, 0, 0, 1}, std::max(m.mud, m.silt));
  return w;
}

// ---- ground detail: one tiling pattern per kind, for the close-up ground of both terrains

// Value noise that repeats every `period` lattice cells (so the picture tiles).
float TileNoise(float x, float z, int period, int seed) {
  int xi = static_cast<int>(std::floor(x)), zi = static_cast<int>(std::floor(z));
  float fx = x - static_cast<float>(xi), fz = z - static_cast<float>(zi);
  auto wrap = [period](int i) { return ((i % period) + period) % period; };
  auto h = [&](int a, int b) { return gen::Hash(wrap(a), wrap(b), seed); };
  float u = fx * fx * (3 - 2 * fx), v = fz * fz * (3 - 2 * fz);
  float a = h(xi, zi), b = h(xi + 1, zi), c = h(xi, zi + 1), d = h(xi + 1, zi + 1);
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}
// Octaves from `period` cells across the tile upwards; u, v in 0..1 over the tile.
float TileFractal(float u, float v, int period, int octaves, int seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * TileNoise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + o);
    norm += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / norm;
}

// Brightness patterns around 0.5 in r, g, b, a: road gravel, grass, rock, mud.
std::array<float, 4> DetailAt(float u, float v) {
  // Gravel: pebbles of a few centimetres over fine grit.
  float grit = TileFractal(u, v, 64, 3, 301);
  float pebbles = TileNoise(u * 96, v * 96, 96, 307);
  float gravel = 0.5f + 0.45f * (grit - 0.5f) + 0.3f * (Smooth(0.62f, 0.8f, pebbles) - 0.25f);
  // Grass: thin blades (stretched along one axis), tufts and bare spots between them.
  float blades = TileNoise(u * 160, v * 24, 160, 311) * 0.6f + TileNoise(u * 256, v * 40, 256, 313) * 0.4f;
  float tufts = TileFractal(u, v, 8, 3, 317);
  float grass = 0.5f + 0.5f * (blades - 0.5f) + 0.35f * (tufts - 0.5f);
  // Rock: cracks (ridges of noise) over grain.
  float ridge = 1.0f - std::fabs(2.0f * TileFractal(u, v, 6, 4, 331) - 1.0f);
  float grain = TileFractal(u, v, 48, 3, 337);
  float rock = 0.55f - 0.45f * Smooth(0.82f, 0.97f, ridge) + 0.35f * (grain - 0.5f);
  // Mud: soft blotches, darker wet hollows and tyre-smeared streaks.
  float blotch = TileFractal(u, v, 4, 4, 349);
  float streak = TileNoise(u * 6, v * 48, 6, 353);
  float mud = 0.5f + 0.5f * (blotch - 0.5f) - 0.2f * Smooth(0.6f, 0.75f, blotch) + 0.12f * (streak - 0.5f);
  return {gravel, grass, rock, mud};
}

std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) s = "0";
  return s;
}


}  // namespace

// First line of every JSON file this tool writes; the content check looks for it.
constexpr const char* kMarker =
    "// Generated by tools/gen-terrain/gen_terrain.cpp - do not edit; run: cmake -S tools/gen-terrain -B "
    "/tmp/gen-terrain && cmake --build /tmp/gen-terrain && /tmp/gen-terrain/gen_terrain content\n";

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--sample") {
    // Heights at world points, for placing scenery: gen_terrain --sample x z [x z ...]
    for (int i = 2; i + 1 < argc; i += 2) {
      float x = std::strtof(argv[i], nullptr), z = std::strtof(argv[i + 1], nullptr);
      std::printf("%g %g %.3f\n", static_cast<double>(x), static_cast<double>(z), static_cast<double>(Height(x, z)));
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_terrain <content folder> | --sample x z [x z ...]\n");
    return 2;
  }
  const std::filesystem::path content = argv[1];
  std::vector<float> heights(static_cast<size_t>(kSamples) * kSamples);
  for (int r = 0; r < kSamples; ++r)
    for (int c = 0; c < kSamples; ++c)
      heights[static_cast<size_t>(r) * kSamples + c] = std::round(Height(-kHalf + c * kCell, -kHalf + r * kCell) * 1000.0f) / 1000.0f;

  std::ostringstream list;
  for (int r = 0; r < kSamples; ++r) {
    list << (r ? ",\n" : "\n");
    for (int c = 0; c < kSamples; ++c) list << (c ? "," : "") << Num(heights[static_cast<size_t>(r) * kSamples + c]);
  }

  std::ostringstream mesh;
  mesh << kMarker << "{\"heightfield\": {\"size\": [510, 1, 510], \"columns\": " << kSamples << ", \"rows\": " << kSamples
       << ", \"heights\": [" << list.str() << "\n]}}\n";

  std::ostringstream tpl;
  tpl << kMarker
      << "// The test-drive terrain, 256 x 256 samples 2 m apart, heights in metres.\n"
         "// The collider and the render mesh hold the same heights.\n"
         "{\n  \"objects\": [\n    {\n      \"name\": \"Terrain\",\n      \"layer\": \"Terrain\",\n"
         "      \"position\": [-255, 0, -255],\n      \"components\": [\n"
         "        {\"type\": \"MeshRenderer\", \"Mesh\": \"terrain/TestDrive.json\", \"Texture\": \"terrain/TestDriveColor.png\",\n"
         "         \"SplatTexture\": \"terrain/TestDriveSplat.png\", \"DetailTexture\": \"terrain/GroundDetail.png\", \"DetailTile\": 4,\n"
         "         \"CastShadows\": false},\n"
         "        {\"type\": \"GroundSurface\", \"SplatMap\": \"terrain/TestDriveSplat.png\", \"Size\": [510, 510]},\n"
         "        {\"type\": \"TerrainCollider\", \"resolution\": "
      << kSamples << ", \"size\": [510, 1, 510], \"heights\": [" << list.str() << "\n        ]}\n      ]\n    }\n  ]\n}\n";

  constexpr int kTex = 1024;
  std::vector<uint8_t> pixels(static_cast<size_t>(kTex) * kTex * 3);
  for (int j = 0; j < kTex; ++j)
    for (int i = 0; i < kTex; ++i) {
      // Texture row j, column i sit at v = j / (kTex - 1), u = i / (kTex - 1): z and x across the terrain.
      float x = -kHalf + 2 * kHalf * i / (kTex - 1), z = -kHalf + 2 * kHalf * j / (kTex - 1);
      Rgb c = Colour(x, z);
      uint8_t* p = &pixels[(static_cast<size_t>(j) * kTex + i) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

  // The splat map: road, grass, rock and mud weights in r, g, b, a, laid out as the colour map.
  constexpr int kSplat = 512;
  std::vector<uint8_t> splat(static_cast<size_t>(kSplat) * kSplat * 4);
  for (int j = 0; j < kSplat; ++j)
    for (int i = 0; i < kSplat; ++i) {
      float x = -kHalf + 2 * kHalf * i / (kSplat - 1), z = -kHalf + 2 * kHalf * j / (kSplat - 1);
      Splat w = SplatAt(x, z);
      uint8_t* p = &splat[(static_cast<size_t>(j) * kSplat + i) * 4];
      const float v[4] = {w.road, w.grass, w.rock, w.mud};
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::clamp(v[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }

  // The ground detail patterns (both terrains use them), repeating across the picture.
  constexpr int kDetail = 512;
  std::vector<uint8_t> detail(static_cast<size_t>(kDetail) * kDetail * 4);
  for (int j = 0; j < kDetail; ++j)
    for (int i = 0; i < kDetail; ++i) {
      std::array<float, 4> d = DetailAt(static_cast<float>(i) / kDetail, static_cast<float>(j) / kDetail);
      uint8_t* p = &detail[(static_cast<size_t>(j) * kDetail + i) * 4];
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::clamp(d[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }

  bool ok = WriteText(content / "terrain" / "TestDrive.json", mesh.str()) &&
            WriteText(content / "resources" / "TestDrive" / "Terrain.json", tpl.str());
  const std::string png = (content / "terrain" / "TestDriveColor.png").string();
  ok = ok && stbi_write_png(png.c_str(), kTex, kTex, 3, pixels.data(), kTex * 3) != 0;
  const std::string splatPng = (content / "terrain" / "TestDriveSplat.png").string();
  ok = ok && stbi_write_png(splatPng.c_str(), kSplat, kSplat, 4, splat.data(), kSplat * 4) != 0;
  const std::string detailPng = (content / "terrain" / "GroundDetail.png").string();
  ok = ok && stbi_write_png(detailPng.c_str(), kDetail, kDetail, 4, detail.data(), kDetail * 4) != 0;
  if (!ok) {
    std::fprintf(stderr, "gen_terrain: could not write the files under %s\n", content.string().c_str());
    return 1;
  }
  std::printf("heights %.2f .. %.2f m\n", static_cast<double>(*std::min_element(heights.begin(), heights.end())),
              static_cast<double>(*std::max_element(heights.begin(), heights.end())));
  return 0;
}
