// InstancedMeshRenderer: many copies of one small model that never move,
// kept per part in one instance set grouped by cells of the ground. The sets
// are built once (again when the instances or the object's pose change); each
// frame hands the renderer one draw per part, which culls whole cells.
#include <algorithm>
#include <cmath>
#include <map>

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
// Cells wholly farther than this from the camera draw round parts with fewer sides.
constexpr float kFarDistance = 100.0f;
}  // namespace

struct InstancedMeshRenderer::State {
  struct Part {
    std::shared_ptr<render::Mesh> mesh;
    std::shared_ptr<render::Mesh> farMesh;  // a built-in round shape with fewer sides
    render::Material material;
    std::shared_ptr<render::InstanceSet> set;
  };
  std::vector<Part> parts;
  std::vector<Vec3> centres;  // per instance, world space
  size_t builtFrom = 0;
  uint64_t builtVersion = ~0ull;
  size_t partsFrom = ~size_t(0);
  // What the last frame culled against, for visibleCount().
  Vec3 eye{0.0f};
  float range = -1.0f;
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
  state_->range = -1.0f;
}

int InstancedMeshRenderer::visibleCount() const {
  const State& s = *state_;
  if (!(s.range > 0.0f)) return 0;
  const float r2 = s.range * s.range;
  int n = 0;
  for (const Vec3& c : s.centres) {
    const float dx = c.x - s.eye.x, dz = c.z - s.eye.z;
    n += dx * dx + dz * dz <= r2;
  }
  return n;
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
      else part.farMesh = render::CoarsePrimitiveMesh(p.Mesh);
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
  s.centres.clear();
  const Mat4& world = transform().localToWorld();
  const int n = instanceCount();
  // Each instance's pose, and the cells in row order (z, then x), so that
  // neighbouring cells of a row lie next to each other in the sets.
  std::vector<Mat4> poses(static_cast<size_t>(n));
  std::map<std::pair<int, int>, std::vector<int>> cells;
  for (int i = 0; i < n; ++i) {
    const float* v = &Instances[static_cast<size_t>(i) * 5];
    const Vec3 at(v[0], v[1], v[2]);
    poses[static_cast<size_t>(i)] =
        glm::translate(world, at) * glm::mat4_cast(QuatFromEuler(Vec3(0, v[3], 0))) * glm::scale(Mat4(1.0f), Vec3(v[4]));
    const Vec3 c = Vec3(poses[static_cast<size_t>(i)][3]);
    s.centres.push_back(c);
    cells[{static_cast<int>(std::floor(c.z / kCellSize)), static_cast<int>(std::floor(c.x / kCellSize))}].push_back(i);
  }
  for (size_t p = 0; p < s.parts.size(); ++p) {
    State::Part& part = s.parts[p];
    part.set.reset();
    if (!part.mesh) continue;
    auto set = std::make_shared<render::InstanceSet>();
    set->models.reserve(static_cast<size_t>(n));
    const InstancePart& def = Parts[p];
    for (const auto& [key, members] : cells) {
      const uint32_t first = static_cast<uint32_t>(set->models.size());
      for (int i : members)
        set->models.push_back(glm::scale(glm::translate(poses[static_cast<size_t>(i)], def.Offset), def.Scale));
      set->CloseCell(first, *part.mesh);
    }
    part.set = std::move(set);
  }
}

void InstancedMeshRenderer::AddTo(render::SceneFrame& frame) {
  State& s = *state_;
  s.range = -1.0f;
  if (!isActiveAndEnabled() || Parts.empty()) return;
  Camera* cam = Camera::main();
  if (!cam) return;
  Prepare();
  const float range = std::min(CullDistance, cam->FarClipPlane);
  if (!(range > 0.0f)) return;
  s.eye = cam->transform().position();
  s.range = range;
  const int layer = gameObject()->layer();
  for (const State::Part& part : s.parts) {
    if (!part.set) continue;
    render::InstanceDraw d;
    d.mesh = part.mesh.get();
    d.material = &part.material;
    d.set = part.set.get();
    d.layer = layer;
    d.castShadows = CastShadows;
    d.cullDistance = range;
    d.cullCentre = s.eye;
    d.farMesh = part.farMesh.get();
    d.farDistance = kFarDistance;
    frame.instanceSets.push_back(d);
  }
}

}  // namespace tr
