#include "game/world/scenery_toggles.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"
#include "platform/render.h"

namespace tr {

namespace {
bool IsPlayer(Collider* other) { return other && other->gameObject()->CompareTag("Player"); }
}  // namespace

TR_REFLECT(ObjectsToggle) { t.routine("delayCo", &ObjectsToggle::delayCo); }

void ObjectsToggle::OnTriggerEnter(Collider* other) {
  if (!IsPlayer(other) || transform().childCount() == 0) return;
  StopCoroutine("delayCo");
  transform().GetChild(0)->gameObject()->SetActive(true);
}

void ObjectsToggle::OnTriggerExit(Collider* other) {
  if (!IsPlayer(other) || transform().childCount() == 0) return;
  StartCoroutine("delayCo", Arg(transform().GetChild(0)->gameObject()));
}

Routine ObjectsToggle::delayCo(GameObject* child) {
  Ref<GameObject> target = child;
  co_await WaitForEndOfFrame{};
  if (target) target->SetActive(false);
}

TR_REFLECT(EnvToggle) { t.field("Env", &EnvToggle::Env); }

void EnvToggle::OnTriggerEnter(Collider* other) {
  if (!IsPlayer(other) || Env) return;
  GameObject* g = Instantiate("GamePlay/" + gameObject()->name());
  if (!g) return;
  g->SetActive(true);
  Env = g;
}

void EnvToggle::OnTriggerExit(Collider* other) {
  if (!IsPlayer(other) || !Env) return;
  Destroy(Env.get());
  Env = nullptr;
}

TR_REFLECT(TerrainChunkLod) {
  t.field("NearMesh", &TerrainChunkLod::NearMesh);
  t.field("FarMesh", &TerrainChunkLod::FarMesh);
  t.field("FarDistance", &TerrainChunkLod::FarDistance);
  t.field("ChunkSize", &TerrainChunkLod::ChunkSize);
}

void TerrainChunkLod::LateUpdate() {
  Camera* cam = Camera::main();
  auto* r = gameObject()->GetComponent<MeshRenderer>();
  if (!cam || !r) return;
  const Vec3 eye = cam->transform().position();
  const Vec3 corner = transform().position();
  float dx = std::max({corner.x - eye.x, 0.0f, eye.x - (corner.x + ChunkSize)});
  float dz = std::max({corner.z - eye.z, 0.0f, eye.z - (corner.z + ChunkSize)});
  const std::string& want = std::hypot(dx, dz) > FarDistance && !FarMesh.empty() ? FarMesh : NearMesh;
  if (want == current_) return;
  current_ = want;
  r->MeshPath = want;
}

}  // namespace tr
