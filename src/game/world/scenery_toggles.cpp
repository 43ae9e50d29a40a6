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

TR_REFLECT(EnvToggle) {
  t.field("Env", &EnvToggle::Env);
  t.routine("workCo", &EnvToggle::workCo);
}

namespace {
// What is left of this frame's budget, shared by every volume.
int TakeBudget(int want) {
  static uint64_t frame = ~0ull;
  static int left = 0;
  if (Time::frameCount() != frame) {
    frame = Time::frameCount();
    left = EnvToggle::kObjectsPerFrame;
  }
  const int got = std::min(want, left);
  left -= got;
  return got;
}

int ObjectsIn(const Transform& t) {
  int n = 1;
  for (const Transform* c : t.children()) n += ObjectsIn(*c);
  return n;
}
}  // namespace

void EnvToggle::OnTriggerEnter(Collider* other) {
  if (!IsPlayer(other) || Env) return;
  // Built under a hidden holder, so none of its pieces wakes up yet; the pieces
  // the template shows are hidden and then shown a batch a frame.
  GameObject* holder = GameObject::Create("EnvToggleHolder");
  holder->SetActive(false);
  GameObject* g = Instantiate("GamePlay/" + gameObject()->name(), &holder->transform());
  if (!g) {
    DestroyImmediate(holder);
    return;
  }
  showing_.clear();
  for (Transform* c : g->transform().children())
    if (c->gameObject()->activeSelf()) {
      showing_.push_back(c->gameObject());
      c->gameObject()->SetActive(false);
    }
  g->transform().SetParent(nullptr, false);
  DestroyImmediate(holder);
  g->SetActive(true);
  Env = g;
  PreloadNeighbours();
  WorkThisFrameAndGoOn();
}

void EnvToggle::OnTriggerExit(Collider* other) {
  if (!IsPlayer(other) || !Env) return;
  // Pieces never shown go with the instance at its end.
  showing_.clear();
  dismantling_.push_back(Env);
  Env = nullptr;
  WorkThisFrameAndGoOn();
}

// Does this frame's share at once and leaves the rest to workCo.
void EnvToggle::WorkThisFrameAndGoOn() {
  Work(TakeBudget(kObjectsPerFrame));
  if (!working_ && (!showing_.empty() || !dismantling_.empty()) && gameObject()->activeInHierarchy()) {
    working_ = true;
    StartCoroutine("workCo");
  }
}

// Shows Env's next pieces, then takes apart left instances, within `budget` objects.
void EnvToggle::Work(int budget) {
  size_t shown = 0;
  while (shown < showing_.size() && budget > 0) {
    if (GameObject* piece = showing_[shown].get()) {
      budget -= ObjectsIn(piece->transform());
      piece->SetActive(true);
    }
    ++shown;
  }
  showing_.erase(showing_.begin(), showing_.begin() + static_cast<std::ptrdiff_t>(shown));
  while (!dismantling_.empty() && budget > 0) {
    GameObject* g = dismantling_.front().get();
    if (!g) {
      dismantling_.erase(dismantling_.begin());
      continue;
    }
    // Children already marked for destruction are skipped: the last pass of this
    // frame may meet them again.
    Transform& t = g->transform();
    int i = 0;
    for (; i < t.childCount() && budget > 0; ++i) {
      GameObject* piece = t.GetChild(i)->gameObject();
      if (piece->destroyPending()) continue;
      budget -= piece->activeInHierarchy() ? ObjectsIn(piece->transform()) : 1;
      Destroy(piece);
    }
    if (budget > 0 || i == t.childCount()) {
      bool left = false;
      for (int k = i; k < t.childCount() && !left; ++k) left = !t.GetChild(k)->gameObject()->destroyPending();
      if (!left) {
        Destroy(g);
        dismantling_.erase(dismantling_.begin());
      }
    }
  }
}

Routine EnvToggle::workCo() {
  while (!showing_.empty() || !dismantling_.empty()) {
    co_await WaitForNextFrame{};
    Work(TakeBudget(kObjectsPerFrame));
  }
  working_ = false;
}

// Switched off with work left: what was in hand is done at once (the pieces of
// an instance are not shown when the volume is going with its scene).
void EnvToggle::OnDisable() {
  working_ = false;
  if (!gameObject()->destroyPending())
    for (auto& piece : showing_)
      if (piece) piece->SetActive(true);
  showing_.clear();
  for (auto& g : dismantling_)
    if (g) Destroy(g.get());
  dismantling_.clear();
}

// The volumes that touch this one are where the jeep can go next.
void EnvToggle::PreloadNeighbours() {
  Transform* parent = transform().parent();
  auto* mine = gameObject()->GetComponent<BoxCollider>();
  if (!parent || !mine) return;
  const Vec3 at = transform().position();
  const Vec3 reach = mine->size * 0.5f;
  for (Transform* sibling : parent->children()) {
    if (sibling == &transform()) continue;
    auto* other = sibling->gameObject()->GetComponent<EnvToggle>();
    auto* box = sibling->gameObject()->GetComponent<BoxCollider>();
    if (!other || !box) continue;
    const Vec3 d = glm::abs(sibling->position() - at);
    const Vec3 touch = reach + box->size * 0.5f;
    if (d.x <= touch.x && d.z <= touch.z) PreloadTemplate("GamePlay/" + sibling->gameObject()->name());
  }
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
