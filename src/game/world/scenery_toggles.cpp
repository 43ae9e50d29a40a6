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

// Every chunk asks each frame; the camera is looked up once a frame for all of them.
void TerrainChunkLod::LateUpdate() {
  static uint64_t seenFrame = ~0ull;
  static Ref<Camera> seenCamera;
  if (Time::frameCount() != seenFrame) {
    seenFrame = Time::frameCount();
    seenCamera = Camera::main();
  }
  Camera* cam = seenCamera.get();
  if (!renderer_ || renderer_->gameObject() != gameObject()) renderer_ = gameObject()->GetComponent<MeshRenderer>();
  MeshRenderer* r = renderer_.get();
  if (!cam || !r) return;
  const Vec3 eye = cam->transform().position();
  const Vec3 corner = transform().position();
  float dx = std::max({corner.x - eye.x, 0.0f, eye.x - (corner.x + ChunkSize)});
  float dz = std::max({corner.z - eye.z, 0.0f, eye.z - (corner.z + ChunkSize)});
  // Squared distances: std::hypot's care for overflow costs more than the rest of this.
  const bool far = FarDistance < 0.0f || dx * dx + dz * dz > FarDistance * FarDistance;
  const std::string& want = far && !FarMesh.empty() ? FarMesh : NearMesh;
  if (want == current_) return;
  current_ = want;
  r->MeshPath = want;
}

}  // namespace tr
