// InstancedMeshRenderer: many copies of one small model, culled by distance
// through a grid of cells and handed to the frame as draw items that share
// one mesh and one material per part.
#include <cmath>
#include <unordered_map>

#include "engine/render/renderer.h"
#include "platform/render.h"

namespace tr {

TR_REFLECT(InstancedMeshRenderer) {
  t.field("Parts", &InstancedMeshRenderer::Parts);
  t.field("Instances", &InstancedMeshRenderer::Instances);
  t.field("CullDistance", &InstancedMeshRenderer::CullDistance);
  t.field("CastShadows", &InstancedMeshRenderer::CastShadows);
}

namespace {
constexpr float kCellSize = 64.0f;
int64_t CellKey(int cx, int cz) { return (static_cast<int64_t>(cx) << 32) ^ static_cast<uint32_t>(cz); }
}  // namespace

struct InstancedMeshRenderer::State {
  struct Part {
    std::shared_ptr<render::Mesh> mesh;
    render::Material material;
  };
  std::vector<Part> parts;
  std::vector<Mat4> models;  // instance x part, in world space
  std::vector<Vec3> centres;
  std::unordered_map<int64_t, std::vector<int>> cells;
  size_t builtFrom = 0;
  uint64_t builtVersion = ~0ull;
  size_t partsFrom = ~size_t(0);
};

InstancedMeshRenderer::InstancedMeshRenderer() : state_(std::make_unique<State>()) {}
InstancedMeshRenderer::~InstancedMeshRenderer() {
  if (hook_ >= 0) Graphics::RemoveFrameHook(hook_);
}

void InstancedMeshRenderer::OnEnable() {
  if (hook_ < 0) hook_ = Graphics::AddFrameHook([this](render::SceneFrame& f) { AddTo(f); });
}
void InstancedMeshRenderer::OnDisable() {
  if (hook_ >= 0) Graphics::RemoveFrameHook(hook_);
  hook_ = -1;
  visible_ = 0;
}

void InstancedMeshRenderer::Prepare() {
  State& s = *state_;
  if (s.partsFrom != Parts.size()) {
    s.parts.clear();
    for (const InstancePart& p : Parts) {
      State::Part part;
      std::string err;
      part.mesh = render::LoadMesh(p.Mesh, &err);
      if (!part.mesh) Log("InstancedMeshRenderer " + gameObject()->path() + ": " + err);
      part.material.color = p.color;
      s.parts.push_back(std::move(part));
    }
    s.partsFrom = Parts.size();
    s.builtVersion = ~0ull;
  }
  const uint64_t version = transform().version();
  if (s.builtFrom == Instances.size() && s.builtVersion == version) return;
  s.builtFrom = Instances.size();
  s.builtVersion = version;
  s.models.clear();
  s.centres.clear();
  s.cells.clear();
  const Mat4& world = transform().localToWorld();
  const int n = instanceCount();
  s.models.reserve(static_cast<size_t>(n) * Parts.size());
  for (int i = 0; i < n; ++i) {
    const float* v = &Instances[static_cast<size_t>(i) * 5];
    Vec3 at(v[0], v[1], v[2]);
    Mat4 m = glm::translate(world, at) * glm::mat4_cast(QuatFromEuler(Vec3(0, v[3], 0))) * glm::scale(Mat4(1.0f), Vec3(v[4]));
    for (const InstancePart& p : Parts) s.models.push_back(glm::scale(glm::translate(m, p.Offset), p.Scale));
    Vec3 c = Vec3(m[3]);
    s.centres.push_back(c);
    s.cells[CellKey(static_cast<int>(std::floor(c.x / kCellSize)), static_cast<int>(std::floor(c.z / kCellSize)))].push_back(i);
  }
}

void InstancedMeshRenderer::AddTo(render::SceneFrame& frame) {
  visible_ = 0;
  if (!isActiveAndEnabled() || Parts.empty()) return;
  Camera* cam = Camera::main();
  if (!cam) return;
  Prepare();
  State& s = *state_;
  const float range = std::min(CullDistance, cam->FarClipPlane);
  if (!(range > 0.0f)) return;
  const Vec3 eye = cam->transform().position();
  const int c0x = static_cast<int>(std::floor((eye.x - range) / kCellSize)), c1x = static_cast<int>(std::floor((eye.x + range) / kCellSize));
  const int c0z = static_cast<int>(std::floor((eye.z - range) / kCellSize)), c1z = static_cast<int>(std::floor((eye.z + range) / kCellSize));
  const float r2 = range * range;
  const size_t parts = Parts.size();
  const int layer = gameObject()->layer();
  for (int cx = c0x; cx <= c1x; ++cx)
    for (int cz = c0z; cz <= c1z; ++cz) {
      auto it = s.cells.find(CellKey(cx, cz));
      if (it == s.cells.end()) continue;
      for (int i : it->second) {
        Vec3 d = s.centres[static_cast<size_t>(i)] - eye;
        if (d.x * d.x + d.z * d.z > r2) continue;
        ++visible_;
        for (size_t p = 0; p < parts; ++p) {
          if (!s.parts[p].mesh) continue;
          render::DrawItem item;
          item.mesh = s.parts[p].mesh.get();
          item.material = &s.parts[p].material;
          item.model = s.models[static_cast<size_t>(i) * parts + p];
          item.layer = layer;
          item.castShadows = CastShadows;
          frame.items.push_back(item);
        }
      }
    }
}

}  // namespace tr
