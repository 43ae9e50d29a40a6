#include "game/world/trailer.h"

#include <algorithm>
#include <cmath>

#include "game/audio/audio_controller.h"
#include "game/state/game_controller.h"
#include "game/world/vehicle_parts.h"
#include "platform/render.h"

namespace tr {

void JointRestrictions::Get(const ConfigurableJoint& j) {
  motionX = j.xMotion;
  motionY = j.yMotion;
  motionZ = j.zMotion;
  angularMotionX = j.angularXMotion;
  angularMotionY = j.angularYMotion;
  angularMotionZ = j.angularZMotion;
}

void JointRestrictions::Set(ConfigurableJoint& j) const {
  j.xMotion = motionX;
  j.yMotion = motionY;
  j.zMotion = motionZ;
  j.angularXMotion = angularMotionX;
  j.angularYMotion = angularMotionY;
  j.angularZMotion = angularMotionZ;
}

void JointRestrictions::Reset(ConfigurableJoint& j) {
  JointRestrictions free;
  free.Set(j);
}

TR_REFLECT(TrailerScriptUpdated) {
  t.field("carController", &TrailerScriptUpdated::carController);
  t.field("rigid", &TrailerScriptUpdated::rigid);
  t.field("joint", &TrailerScriptUpdated::joint);
  t.field("COM", &TrailerScriptUpdated::COM);
  t.field("isSleeping", &TrailerScriptUpdated::isSleeping);
  t.field("trailerWheels", &TrailerScriptUpdated::trailerWheels);
  t.field("antiRoll", &TrailerScriptUpdated::antiRoll);
  t.field("ydiff", &TrailerScriptUpdated::ydiff);
  t.field("IsTrailerAttached", &TrailerScriptUpdated::IsTrailerAttached);
  t.op("Waitt", &TrailerScriptUpdated::Waitt);
  t.op("DetachTrailer", &TrailerScriptUpdated::DetachTrailer);
}

// A trailer waiting to be hitched is kinematic and unconstrained; its wheel
// colliders are split into left (local x below 0) and right, paired by index.
void TrailerScriptUpdated::Awake() {
  rigid = gameObject()->GetComponent<Rigidbody>();
  if (rigid) rigid->SetKinematic(true);
  joint = gameObject()->GetComponentInParent<ConfigurableJoint>();
  if (joint) jointRestrictions.Get(*joint);
  if (rigid) {
    rigid->interpolation = RigidbodyInterpolation::None;
    rigid->interpolation = RigidbodyInterpolation::Interpolate;
  }
  if (joint) joint->configuredInWorldSpace = true;
  allWheelColliders.clear();
  leftWheelColliders.clear();
  rightWheelColliders.clear();
  for (WheelCollider* w : gameObject()->GetComponentsInChildren<WheelCollider>()) {
    allWheelColliders.emplace_back(w);
    (w->transform().localPosition().x < 0.0f ? leftWheelColliders : rightWheelColliders).emplace_back(w);
  }
  if (joint && !joint->connectedBody) {
    carController = nullptr;
    joint->connectedBody = nullptr;
    JointRestrictions::Reset(*joint);
  }
}

void TrailerScriptUpdated::AttachTrailer(VehicleController* vehicle) {
  if (!vehicle) return;
  GameObject* jeep = vehicle->gameObject();
  auto* player = jeep->GetComponent<TruckPlayer>();
  const int index = GameController::CurrentTrailer - 1;
  GameObject* hitch = nullptr;
  if (player && index >= 0 && index < static_cast<int>(player->TrailersPos.size()))
    hitch = player->TrailersPos[static_cast<size_t>(index)].get();
  const int layer = LayerFromName("Vehicles");
  if (layer >= 0) {
    struct Walk {
      static void Set(GameObject* g, int layer) {
        if (!g->activeSelf()) return;
        g->setLayer(layer);
        for (Transform* c : g->transform().children()) Set(c->gameObject(), layer);
      }
    };
    Walk::Set(gameObject(), layer);
  }
  carController = vehicle;
  antiRoll = vehicle->antiRollRearHorizontal;
  transform().SetParent(&jeep->transform(), true);
  if (hitch) transform().setLocalPosition(hitch->transform().localPosition());
  Rigidbody* jeepBody = vehicle->rigid() ? vehicle->rigid() : jeep->GetComponent<Rigidbody>();
  if (joint) {
    joint->connectedBody = jeepBody;
    jointRestrictions.Set(*joint);
  }
  vehicle->attachedTrailer = this;
  if (rigid) rigid->SetKinematic(false);
  vehicle->speed = 0.0f;
  if (jeepBody) jeepBody->SetKinematic(true);
  if (GameObject* arrow = gameObject()->FindChild("PointerArrowAndLines")) arrow->SetActive(false);
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("TrailerAttach");
  Invoke("Waitt", 0.5f);
}

void TrailerScriptUpdated::Waitt() {
  VehicleController* vehicle = carController.get();
  if (!vehicle) return;
  if (Rigidbody* body = vehicle->rigid() ? vehicle->rigid() : vehicle->gameObject()->GetComponent<Rigidbody>())
    body->SetKinematic(false);
  if (auto* player = vehicle->gameObject()->GetComponent<TruckPlayer>()) player->CameraConfig();
  IsTrailerAttached = true;
  for (Component* c : AllComponents())
    if (c->type().name == "PlayController" && c->gameObject()->activeInHierarchy()) {
      c->CallOperation("OnTrailerAttached");
      break;
    }
}

void TrailerScriptUpdated::DetachTrailer() {
  carController = nullptr;
  if (joint) {
    joint->connectedBody = nullptr;
    JointRestrictions::Reset(*joint);
  }
}

void TrailerScriptUpdated::FixedUpdate() {
  IsTrailerAttached = joint && joint->connectedBody;
  // Resetting the centre of mass re-anchors the joint and keeps the body awake,
  // so it is reset only when the marker moved on the trailer. A marker right
  // under the trailer gives its place exactly; one deeper down is read back
  // from world space, which differs by rounding from step to step (a change
  // that small is no change).
  if (rigid && COM) {
    const Transform& marker = COM->transform();
    const Vec3 local =
        marker.parent() == &transform() ? marker.localPosition() : transform().InverseTransformPoint(marker.position());
    if (rigid->automaticCenterOfMass || glm::length(local - rigid->centerOfMass) > 1e-4f) rigid->SetCenterOfMass(local);
  }
  if (!carController) return;
  AntiRollBars();
  const float torque = carController->throttleInput * (IsTrailerAttached ? 1.0f : 0.0f);
  for (TrailerWheel& w : trailerWheels) w.AddTorque(torque);
}

namespace {
// A wheel collider where the simulation has it now, from the rigid body's own
// pose: the anti-roll spring must act on this step's travel (a step late, it
// fed the light single-axle trailer's roll more than its dampers took out and
// the trailer rocked itself up to spinning). The wheel's place on the trailer
// is rigid, so its transform relative to the trailer's is exact.
struct WheelPose {
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
  float scaleY = 1.0f;
  Vec3 up() const { return rotation * Vec3(0, 1, 0); }
};
WheelPose SimulatedPose(const Rigidbody& body, const Transform& trailer, const WheelCollider& w) {
  const Transform& t = w.transform();
  const Quat toBody = body.rotation() * glm::inverse(trailer.rotation());
  WheelPose p;
  p.position = body.position() + toBody * (t.position() - trailer.position());
  p.rotation = toBody * t.rotation();
  p.scaleY = t.lossyScale().y;
  return p;
}
// Suspension travel of a wheel from its ground contact: 0 compressed, 1 extended.
bool Travel(const WheelPose& pose, WheelCollider* w, float& travel) {
  travel = 1.0f;
  WheelHit hit;
  if (!w || !w->GetGroundHit(hit)) return false;
  const float y = (glm::inverse(pose.rotation) * (hit.point - pose.position)).y / pose.scaleY;
  travel = (-y - w->radius) / w->suspensionDistance;
  return true;
}
}  // namespace

// Each pair's pass runs twice in one step, applying the same forces twice.
void TrailerScriptUpdated::AntiRollBars() {
  if (!rigid) return;
  const size_t pairs = std::min(leftWheelColliders.size(), rightWheelColliders.size());
  for (size_t i = 0; i < pairs; ++i) {
    WheelCollider* l = leftWheelColliders[i].get();
    WheelCollider* r = rightWheelColliders[i].get();
    if (!l || !r) continue;
    const WheelPose pl = SimulatedPose(*rigid, transform(), *l), pr = SimulatedPose(*rigid, transform(), *r);
    for (int pass = 0; pass < 2; ++pass) {
      float tl = 1.0f, tr = 1.0f;
      const bool groundedL = Travel(pl, l, tl);
      const bool groundedR = Travel(pr, r, tr);
      if (!groundedL && !groundedR) continue;
      const float force = (tl - tr) * antiRoll;
      if (groundedL) rigid->AddForceAtPosition(-force * pl.up(), pl.position);
      if (groundedR) rigid->AddForceAtPosition(force * pr.up(), pr.position);
    }
  }
}

void TrailerScriptUpdated::Update() {
  isSleeping = rigid && glm::length(rigid->velocity()) < 0.01f && glm::length(rigid->angularVelocity()) < 0.01f;
  WheelAlign();
}

void TrailerScriptUpdated::WheelAlign() {
  if (isSleeping) return;
  const float dt = Time::deltaTime();
  for (TrailerWheel& w : trailerWheels) {
    if (!w.wheelModel) {
      const std::string& n = gameObject()->name();
      Log(n + " wheel of the " + n + " is missing wheel model. This wheel is disabled");
      setEnabled(false);
      return;
    }
    WheelCollider* c = w.wheelCollider.get();
    if (!c) continue;
    Transform& ct = c->transform();
    WheelHit hit;
    const bool grounded = c->GetGroundHit(hit);
    float k = c->suspensionDistance;
    if (grounded)
      k = 1.0f - (glm::dot(ct.position() - hit.point, ct.up()) - c->radius * ct.lossyScale().y) / c->suspensionDistance;
    w.compression += (k - w.compression) * std::clamp(dt * 50.0f, 0.0f, 1.0f);
    Transform& mt = w.wheelModel->transform();
    mt.setPosition(ct.position() + ct.up() * ((w.compression - 1.0f) * c->suspensionDistance));
    w.wheelRotation += c->rpm() * 6.0f * dt;
    const Quat cr = ct.rotation();
    mt.setRotation(cr * QuatFromEuler(Vec3(w.wheelRotation, c->steerAngle, cr.z)));
  }
}

TR_REFLECT(TrailerAttach) {}

// Hitching happens once per run: the trigger and the anchor are used up.
void TrailerAttach::OnTriggerEnter(Collider* other) {
  if (!other || !other->gameObject()->CompareTag("Anchor")) return;
  GameObject* anchor = other->gameObject();
  if (auto* vehicle = FindObjectOfType<VehicleController>())
    if (auto* trailer = gameObject()->GetComponentInParent<TrailerScriptUpdated>()) trailer->AttachTrailer(vehicle);
  if (auto* box = gameObject()->GetComponent<BoxCollider>()) box->setEnabled(false);
  for (GameObject* g : {gameObject(), anchor}) {
    if (auto* mesh = g->GetComponent<MeshRenderer>()) mesh->setEnabled(false);
    if (auto* model = g->GetComponent<ModelRenderer>()) model->setEnabled(false);
  }
  Destroy(anchor);
  Destroy(gameObject());
}

}  // namespace tr
