// The ground under a vehicle's tyres: grip and rolling drag by kind, blended by a splat map.
#include <algorithm>
#include <cmath>

// The decoder's own private copy: this module needs no renderer.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace tr {

GroundSurface::Feel GroundSurface::FeelOf(GroundKind kind) {
  // Grip relative to a firm dirt road; drag times the tyre's rolling resistance;
  // how much a spinning tyre still pulls on loose ground that it digs into.
  switch (kind) {
    case GroundKind::Road: return {1.0f, 1.0f, 0.0f};
    case GroundKind::Grass: return {0.78f, 2.0f, 0.2f};
    case GroundKind::Rock: return {0.95f, 1.0f, 0.0f};
    case GroundKind::Mud: return {0.6f, 3.0f, 0.8f};
    case GroundKind::Sand: return {0.6f, 5.0f, 0.6f};
  }
  return {};
}

void GroundSurface::Awake() {
  splat_.clear();
  w_ = h_ = 0;
  if (SplatMap.empty()) return;
  // Content paths only: no folder climbing out of the content.
  if (SplatMap.find("..") != std::string::npos || SplatMap.front() == '/') {
    Log("GroundSurface: splat map \"" + SplatMap + "\" must be a path inside the content folder");
    return;
  }
  int w = 0, h = 0, comp = 0;
  const std::string path = App::contentPath() + "/" + SplatMap;
  stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &comp, 4);
  if (!pixels || w < 2 || h < 2 || w > 8192 || h > 8192) {
    Log("GroundSurface: cannot read the splat map \"" + SplatMap + "\": " +
        (pixels ? std::string("wrong size") : std::string(stbi_failure_reason())));
    if (pixels) stbi_image_free(pixels);
    return;
  }
  w_ = w;
  h_ = h;
  splat_.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
}

bool GroundSurface::WeightsAt(const Vec3& world, Vec4* weights) const {
  if (splat_.empty() || !(Size.x > 0) || !(Size.y > 0)) return false;
  Vec3 local = world - transform().position();
  float u = local.x / Size.x, v = local.z / Size.y;
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return false;
  float fx = u * static_cast<float>(w_ - 1), fy = v * static_cast<float>(h_ - 1);
  int x0 = std::min(static_cast<int>(fx), w_ - 2), y0 = std::min(static_cast<int>(fy), h_ - 2);
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int x, int y) {
    const uint8_t* p = &splat_[(static_cast<size_t>(y) * w_ + x) * 4];
    return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
  };
  Vec4 a = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
  Vec4 b = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
  *weights = a * (1 - ty) + b * ty;
  return true;
}

GroundSurface::Feel GroundSurface::FeelAt(const Vec3& world) const {
  Vec4 w;
  if (!WeightsAt(world, &w)) return FeelOf(Kind);
  const GroundKind kinds[4] = {GroundKind::Road, GroundKind::Grass, GroundKind::Rock, GroundKind::Mud};
  Feel f{0.0f, 0.0f, 0.0f};
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    Feel k = FeelOf(kinds[i]);
    f.grip += k.grip * w[i];
    f.drag += k.drag * w[i];
    f.dig += k.dig * w[i];
    sum += w[i];
  }
  // What the four weights leave of 1 is sand; less than the byte rounding of four weights is not.
  if (sum < 1.0f - 2.5f / 255.0f) {
    const float sand = 1.0f - sum;
    Feel k = FeelOf(GroundKind::Sand);
    f.grip += k.grip * sand;
    f.drag += k.drag * sand;
    f.dig += k.dig * sand;
    sum = 1.0f;
  }
  if (!(sum > 1e-3f)) return FeelOf(Kind);
  return {f.grip / sum, f.drag / sum, f.dig / sum};
}

TR_REFLECT(GroundSurface) {
  t.field("Kind", &GroundSurface::Kind);
  t.field("SplatMap", &GroundSurface::SplatMap);
  t.field("Size", &GroundSurface::Size);
}

}  // namespace tr
