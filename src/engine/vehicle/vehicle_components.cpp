// The vehicle controller and vehicle camera components over the vehicle model.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_system.h"
#include "engine/physics/wheel_collider.h"
#include "engine/vehicle/vehicle_model.h"
#include "platform/input.h"
#include "platform/vehicle.h"

namespace tr {

namespace {

// Load context for setting plain numbers through reflection, as ApplyClip does. A value that tried
// to refer to an object would throw.
class NoReferences : public LoadContext {
 public:
  GameObject* ResolveObject(const Json&) override { throw LoadError("no references here"); }
};

// The walk starts at the parent, so a transform does not count as being under itself.
bool IsUnder(const Transform& t, const Transform& ancestor) {
  for (const Transform* p = t.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// Puts a wheel's model at the pose its collider gives the visible wheel (centre on
// the suspension, steer, spin). `turn` is the model's rest rotation relative to the
// collider's object, taken the first time (`seen` false). A model inside the rigid
// body's hierarchy is placed relative to the body's transform, so it sits where the
// body is drawn (the interpolated pose after the fixed steps).
void PlaceWheelModel(const WheelCollider& wc, Transform& model, Quat& turn, bool& seen) {
  if (!seen) {
    // This is the turn that, applied after the collider's rotation, gives back the model's own
    // rotation. A mesh modelled lying on its side therefore keeps that offset while the wheel
    // steers and spins.
    turn = glm::inverse(wc.transform().rotation()) * model.rotation();
    seen = true;
  }
  Vec3 p;
  Quat q;
  wc.GetWorldPose(p, q);
  q = q * turn;
  Rigidbody* rb = wc.attachedRigidbody();
  // The collider's pose follows the physics body, while the model must follow the drawn one. With
  // no rotation, a body at z 10.0 drawn at 9.8 and a wheel at 11.5 give a local offset of 1.5, so
  // the model goes to 11.3. Without this the wheels would jitter against the bodywork.
  if (rb && rb->handle() && IsUnder(model, rb->transform())) {
    phys::Pose local = rb->handle()->pose().Inverse() * phys::Pose{p, q};
    const Transform& bt = rb->transform();
    p = bt.position() + bt.rotation() * local.position;
    q = bt.rotation() * local.rotation;
  }
  // Normalized because the chain of quaternion products gathers rounding error.
  model.SetPositionAndRotation(p, glm::normalize(q));
}

}  // namespace

// ---- VehicleController -----------------------------------------------------------

VehicleController::VehicleController() = default;
// Defined in this file because destroying the unique_ptr to the model needs the complete
// VehicleModel type, which vehicle_model.h brings in.
VehicleController::~VehicleController() = default;

// wantRunning_ stands in for the engine state until the first model is built; from then on the
// model answers.
void VehicleController::Awake() { wantRunning_ = engineRunningAtStart; }

Rigidbody* VehicleController::rigid() const { return gameObject()->GetComponentInParent<Rigidbody>(); }

// Makes sure a model exists for the current body and wheels, building a new one when any of those
// handles has changed. False means there is no physics body yet; callers then skip their work and
// can try again later.
bool VehicleController::EnsureModel() {
  Rigidbody* rb = rigid();
  std::array<phys::WheelCollider*, 4> w{};
  Ref<WheelCollider>* refs[4] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                 &RearRightWheelCollider};
  // A wheel reference that is set but has no physics handle also asks for a rebind. A reference
  // left empty does not, so a vehicle with fewer than four wheels does not rebind on every call.
  bool needBuild = !rb || !rb->handle();
  for (int i = 0; i < 4; ++i) needBuild = needBuild || (*refs[i] && !(*refs[i])->handle());
  if (needBuild)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Rebind();
  if (!rb || !rb->handle()) return false;
  // Read only after the rebind, which may have changed the handles.
  for (int i = 0; i < 4; ++i) w[i] = *refs[i] ? (*refs[i])->handle() : nullptr;
  if (model_ && model_->body() == rb->handle() && model_->wheels() == w) return true;
  // A rebuilt model takes over whether the old engine was running, so a physics rebind does not
  // stall the vehicle. The first model takes the wanted state instead.
  bool running = model_ ? model_->engineRunning() : wantRunning_;
  // The model is handed this component's own tuning by pointer, not a separate set of values.
  model_ = std::make_unique<veh::VehicleModel>(rb->handle(), w, static_cast<VehicleTuning*>(this));
  model_->applyToWheels = false;  // the wheel components carry the torques (see FixedUpdate)
  model_->SetRunningNow(running);
  // A start asked for before there was a body is carried out now, after the running state has been
  // set.
  if (startPending_) {
    startPending_ = false;
    model_->StartEngine();
  }
  return true;
}

bool VehicleController::engineRunning() const { return model_ ? model_->engineRunning() : wantRunning_; }
// A postponed start counts as starting, so a second StartEngine does nothing and KillOrStartEngine
// cancels it.
bool VehicleController::engineStarting() const { return startPending_ || (model_ && model_->engineStarting()); }

// Without a body the request is only noted; the next EnsureModel that builds a model carries it
// out.
void VehicleController::StartEngine() {
  if (engineRunning() || engineStarting()) return;
  if (EnsureModel()) model_->StartEngine();
  else startPending_ = true;
}

// Clears the wish and the postponed start as well as stopping the model, so a model built for the
// first time later does not come up running.
void VehicleController::KillEngine() {
  wantRunning_ = false;
  startPending_ = false;
  if (model_) model_->StopEngine();
}

// An engine still starting counts as on, so a second press during the start turns it off.
void VehicleController::KillOrStartEngine() {
  if (engineRunning() || engineStarting()) KillEngine();
  else StartEngine();
}

// Until a model exists, these readers give resting values: no revs, first gear, clutch 0, the
// lowest pitch and forward.
float VehicleController::engineRPM() const { return model_ ? model_->rpm() : 0.0f; }
int VehicleController::currentGear() const { return model_ ? model_->gear() : 1; }
float VehicleController::clutch() const { return model_ ? model_->clutch() : 0.0f; }
float VehicleController::enginePitch() const { return model_ ? model_->enginePitch() : minEngineSoundPitch; }
int VehicleController::direction() const { return model_ ? model_->direction() : 1; }

void VehicleController::SetDirection(int d) {
  if (!EnsureModel()) return;
  // FixedUpdate copies this permission only once per physics step. Copying it here lets a change
  // made just before this call count for the direction being set.
  model_->canGoReverse = canGoReverseNow;
  model_->setDirection(d);
}

void VehicleController::DetachTrailer() {
  Component* c = attachedTrailer.get();
  // Cleared before the trailer is told, so code run by its detach already finds no trailer
  // attached here. An empty reference or a component of another type makes the cast give null, and
  // nothing more happens.
  attachedTrailer = nullptr;
  if (auto* t = dynamic_cast<VehicleTrailer*>(c)) t->DetachTrailer();
}

void VehicleController::Update() {
  // With readInput off, the four inputs keep whatever other code last set. FixedUpdate hands them
  // to the model, so input read once per frame serves every physics step that follows.
  if (readInput) {
    throttleInput = Input::Throttle();
    brakeInput = Input::Brake();
    steerInput = Input::Steer();
    handbrakeInput = Input::Handbrake() ? 1.0f : 0.0f;
  }
  // Indicator lights blink with the timer: on for the first half of each second.
  if (indicatorsOn != shownIndicator_) {
    // A changed signal starts from zero, so it lights at once instead of joining the old blink
    // halfway.
    indicatorTimer = 0.0f;
    shownIndicator_ = indicatorsOn;
  }
  float dt = Time::deltaTime();
  if (indicatorsOn != IndicatorState::Off && dt > 0) indicatorTimer += dt;
  // A timer at 2.3 leaves 0.3 and the lights are on; at 2.7 it leaves 0.7 and they are off. Both
  // sides share the timer, so with All they blink together.
  bool on = indicatorsOn != IndicatorState::Off && std::fmod(indicatorTimer, 1.0f) < 0.5f;
  bool left = indicatorsOn == IndicatorState::Left || indicatorsOn == IndicatorState::All;
  bool right = indicatorsOn == IndicatorState::Right || indicatorsOn == IndicatorState::All;
  // Compared with the object's real state on each update, so a lamp switched by other code is put
  // back here. SetActive runs only when there is a difference.
  if (LeftIndicatorLights && LeftIndicatorLights->activeSelf() != (on && left)) LeftIndicatorLights->SetActive(on && left);
  if (RightIndicatorLights && RightIndicatorLights->activeSelf() != (on && right)) RightIndicatorLights->SetActive(on && right);
  // The indicators above need no physics body, so they are handled before this return.
  if (!EnsureModel()) return;
  model_->Update(dt);
  UpdatePedalLights();
}

void VehicleController::UpdatePedalLights() {
  // Switched when the pedal or the gear changes, not held every frame, so the
  // game can switch the same lamps for its own reasons (the handbrake, a
  // blinking reverse light) in between.
  bool braking = brakeInput > 0.05f;
  bool reversing = direction() < 0;
  if (pedalLights) {
    if (BrakeLights && braking != brakeLit_) BrakeLights->SetActive(braking);
    if (ReverseLights && reversing != reverseLit_) ReverseLights->SetActive(reversing);
  }
  // Remembered even while pedalLights is off. Turning it back on therefore switches no lamp until
  // the pedal or gear next changes.
  brakeLit_ = braking;
  reverseLit_ = reversing;
}

// One physics step of the drive: inputs go into the model, the model steps, and its commands and
// the ground's feel go out to the wheels. The order matters, since commands read before FixedStep
// would be those of the step before.
void VehicleController::FixedUpdate() {
  if (!EnsureModel()) return;
  veh::VehicleModel& m = *model_;
  m.throttleInput = throttleInput;
  m.brakeInput = brakeInput;
  m.steerInput = steerInput;
  m.handbrakeInput = handbrakeInput;
  m.canGoReverse = canGoReverseNow;
  m.FixedStep(Time::fixedDeltaTime());
  speed = m.speedKmh;
  // The wheel components own their torques and steering; the physics system
  // hands them to the wheels when it steps.
  Ref<WheelCollider>* refs[4] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                 &RearRightWheelCollider};
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = refs[i]->get();
    // An empty wheel slot is skipped, and its command goes unused.
    if (!w) continue;
    const veh::WheelCommand& c = m.commands()[i];
    w->motorTorque = c.motorTorque;
    w->brakeTorque = c.brakeTorque;
    w->steerAngle = c.steerAngle;
    // The tyre's grip and rolling drag come from the ground it stands on.
    if (phys::WheelCollider* h = w->handle()) {
      // Starts at the default feel, which stays for a wheel in the air or on ground with no
      // GroundSurface.
      GroundSurface::Feel feel;
      WheelHit hit;
      if (w->GetGroundHit(hit) && hit.collider) {
        // The search up the hierarchy runs only when this wheel touches a different collider than
        // last time; otherwise the remembered surface is used.
        if (hit.collider != groundSeen_[i]) {
          groundSeen_[i] = hit.collider;
          // On the collider's object or above it (one map over all of a terrain's chunks).
          groundSurface_[i] = hit.collider->gameObject()->GetComponentInParent<GroundSurface>();
        }
        // Asked again on every step because a splat map can change the feel from point to point on
        // the same collider.
        if (GroundSurface* g = groundSurface_[i].get()) feel = g->FeelAt(hit.point);
      }
      // Written on each step, contact or not, so a wheel that leaves mud does not keep the mud's
      // grip.
      h->surfaceGrip = feel.grip;
      h->surfaceDrag = feel.drag;
      h->surfaceDig = feel.dig;
    }
  }
}

void VehicleController::LateUpdate() {
  Ref<WheelCollider>* wheels[4] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                   &RearRightWheelCollider};
  Ref<GameObject>* models[4] = {&FrontLeftWheelModel, &FrontRightWheelModel, &RearLeftWheelModel, &RearRightWheelModel};
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = wheels[i]->get();
    GameObject* m = models[i]->get();
    if (!w || !m) continue;
    // The rest turn belongs to one model object. When another model is put in the slot this is
    // false, and PlaceWheelModel measures the turn afresh.
    bool seen = wheelModelSeen_[i] == m;
    PlaceWheelModel(*w, m->transform(), wheelModelTurn_[i], seen);
    wheelModelSeen_[i] = m;
  }
  UpdateSound();
}

void VehicleController::OnCollisionEnter(const Collision& collision) {
  // Falls back to the length of the velocity when the collision carries no speed of its own.
  float speed = collision.relativeSpeed > 0 ? collision.relativeSpeed : glm::length(collision.relativeVelocity);
  if (!IsHardHit(speed)) return;
  // VehicleCamera compares this count with the last one it saw to start its shake, so it must go
  // up with each hard hit.
  ++hardHits;
  lastHitSpeed = speed;
  // With a minimumCollisionForce of 5, a hit at 5 plays at 0.4, one at 10 at 0.4 + 0.6 * 5 / 10 =
  // 0.7, and one at 15 or more at full volume.
  if (AudioSource* hit = HitSound.get()) {
    // Louder the harder: full at three times the hard-hit speed.
    hit->Volume = std::clamp(0.4f + 0.6f * (speed - minimumCollisionForce) / std::max(1.0f, 2.0f * minimumCollisionForce), 0.0f, 1.0f);
    // Stopped first so that a new hit starts the sound from the beginning even if the last one is
    // still playing.
    hit->Stop();
    hit->Play();
  }
}

// Works on changes between frames: wasStarting_ holds last frame's state, so the start sound plays
// once as starting begins, not on every frame of it.
void VehicleController::UpdateSound() {
  AudioSource* loop = EngineSound.get();
  AudioSource* start = EngineStartSound.get();
  bool starting = engineStarting();
  if (starting && !wasStarting_ && start && !engineSoundStopped) start->Play();
  // Stopped while starting: the start sound ends too.
  if (wasStarting_ && !starting && !engineRunning() && start && start->isPlaying()) start->Stop();
  // Updated before the early returns below, so the start sound also works for a vehicle without a
  // loop sound.
  wasStarting_ = starting;
  if (!loop) return;
  // The loop waits until the engine is really running; while it is starting, only the start sound
  // is heard.
  bool audible = engineRunning() && !engineSoundStopped;
  if (!audible) {
    if (loop->isPlaying()) loop->Stop();
    return;
  }
  if (!loop->Loop) loop->Loop = true;
  loop->Pitch = enginePitch();
  float throttle = std::clamp(throttleInput, 0.0f, 1.0f);
  // Volume follows the throttle between the two limits: with 0.3 and 0.9, half throttle gives 0.6.
  // Negative throttle counts as none.
  loop->Volume = std::clamp(minEngineSoundVolume + (maxEngineSoundVolume - minEngineSoundVolume) * throttle, 0.0f, 1.0f);
  // Played only when silent, so the loop is not started again on every frame.
  if (!loop->isPlaying()) loop->Play();
}

// The strings are the names that data uses for these members, so changing one cuts off data
// written with the old name even though the code still compiles.
TR_REFLECT(VehicleController) {
  t.field("FrontLeftWheelCollider", &VehicleController::FrontLeftWheelCollider);
  t.field("FrontRightWheelCollider", &VehicleController::FrontRightWheelCollider);
  t.field("RearLeftWheelCollider", &VehicleController::RearLeftWheelCollider);
  t.field("RearRightWheelCollider", &VehicleController::RearRightWheelCollider);
  t.field("FrontLeftWheelModel", &VehicleController::FrontLeftWheelModel);
  t.field("FrontRightWheelModel", &VehicleController::FrontRightWheelModel);
  t.field("RearLeftWheelModel", &VehicleController::RearLeftWheelModel);
  t.field("RearRightWheelModel", &VehicleController::RearRightWheelModel);
  t.field("EngineSound", &VehicleController::EngineSound);
  t.field("EngineStartSound", &VehicleController::EngineStartSound);
  t.field("HitSound", &VehicleController::HitSound);
  t.field("minEngineSoundVolume", &VehicleController::minEngineSoundVolume);
  t.field("maxEngineSoundVolume", &VehicleController::maxEngineSoundVolume);
  t.field("LightHolder", &VehicleController::LightHolder);
  t.field("minEngineRPM", &VehicleTuning::minEngineRPM);
  t.field("maxEngineRPM", &VehicleTuning::maxEngineRPM);
  t.field("engineTorqueCurve", &VehicleTuning::engineTorqueCurve);
  t.field("gearRatios", &VehicleTuning::gearRatios);
  t.field("reverseGearRatio", &VehicleTuning::reverseGearRatio);
  t.field("finalDriveRatio", &VehicleTuning::finalDriveRatio);
  t.field("drive", &VehicleTuning::drive);
  t.field("maxSteerAngle", &VehicleTuning::maxSteerAngle);
  t.field("highSpeedSteerAngle", &VehicleTuning::highSpeedSteerAngle);
  t.field("brakeTorque", &VehicleTuning::brakeTorque);
  t.field("handbrakeTorque", &VehicleTuning::handbrakeTorque);
  t.field("maxspeed", &VehicleTuning::maxspeed);
  t.field("antiRollFrontHorizontal", &VehicleTuning::antiRollFrontHorizontal);
  t.field("antiRollRearHorizontal", &VehicleTuning::antiRollRearHorizontal);
  t.field("minimumCollisionForce", &VehicleTuning::minimumCollisionForce);
  t.field("minEngineSoundPitch", &VehicleTuning::minEngineSoundPitch);
  t.field("maxEngineSoundPitch", &VehicleTuning::maxEngineSoundPitch);
  t.field("engineRunningAtStart", &VehicleTuning::engineRunningAtStart);
  t.field("readInput", &VehicleController::readInput);
  t.field("drivetrainEfficiency", &VehicleTuning::drivetrainEfficiency);
  t.field("shiftUpRPM", &VehicleTuning::shiftUpRPM);
  t.field("shiftDownRPM", &VehicleTuning::shiftDownRPM);
  t.field("shiftTime", &VehicleTuning::shiftTime);
  t.field("shiftPause", &VehicleTuning::shiftPause);
  t.field("converterStallRPM", &VehicleTuning::converterStallRPM);
  t.field("converterTorqueRatio", &VehicleTuning::converterTorqueRatio);
  t.field("highSpeedSteerKmh", &VehicleTuning::highSpeedSteerKmh);
  t.field("steerSpeed", &VehicleTuning::steerSpeed);
  t.field("engineBrakeTorque", &VehicleTuning::engineBrakeTorque);
  t.field("speedLimitBand", &VehicleTuning::speedLimitBand);
  t.field("tractionControl", &VehicleTuning::tractionControl);
  t.field("tractionSlip", &VehicleTuning::tractionSlip);
  t.field("antiLockBrakes", &VehicleTuning::antiLockBrakes);
  t.field("antiLockSlip", &VehicleTuning::antiLockSlip);
  t.field("engineStartDelay", &VehicleTuning::engineStartDelay);
  t.field("fuelTankCapacity", &VehicleTuning::fuelTankCapacity);
  t.field("fuel", &VehicleTuning::fuel);
  t.field("fuelConsumptionRate", &VehicleTuning::fuelConsumptionRate);
  t.field("useFuelConsumption", &VehicleTuning::useFuelConsumption);
  t.field("canGoReverseNow", &VehicleController::canGoReverseNow);
  t.field("indicatorsOn", &VehicleController::indicatorsOn);
  t.field("engineSoundStopped", &VehicleController::engineSoundStopped);
  t.field("pedalLights", &VehicleController::pedalLights);
  t.field("hardHits", &VehicleController::hardHits);
  t.field("lastHitSpeed", &VehicleController::lastHitSpeed);
  // Output only in effect: each FixedUpdate that has a model overwrites it.
  t.field("speed", &VehicleController::speed);
  // These are bound to getters that ask the model, so they have no stored value of their own.
  t.readout("rpm", &VehicleController::engineRPM);
  t.readout("gear", &VehicleController::currentGear);
  t.readout("direction", &VehicleController::direction);
  t.readout("engineRunning", &VehicleController::engineRunning);
  // Operations can be called by name from data, for example by a button's OnClick, so their names
  // need the same care as the field names.
  t.op("StartEngine", &VehicleController::StartEngine);
  t.op("KillEngine", &VehicleController::KillEngine);
  t.op("KillOrStartEngine", &VehicleController::KillOrStartEngine);
  t.op("DetachTrailer", &VehicleController::DetachTrailer);
  t.op("SetDirection", &VehicleController::SetDirection);
  t.op("RefillFuel", &VehicleController::RefillFuel);
}

// ---- WheelModelFollower ------------------------------------------------------------

void WheelModelFollower::LateUpdate() {
  // Places a single model without a controller. The rest turn is measured once, with the first
  // wheel followed, and kept in this component from then on.
  if (WheelCollider* w = wheelCollider.get()) PlaceWheelModel(*w, transform(), turn_, seen_);
}

TR_REFLECT(WheelModelFollower) { t.field("wheelCollider", &WheelModelFollower::wheelCollider); }

// ---- VehicleCamera ---------------------------------------------------------------

VehicleCamera::VehicleCamera() : model_(std::make_unique<veh::VehicleCameraModel>()) {}
VehicleCamera::~VehicleCamera() = default;

// The snap goes with the change of vehicle. Assigning playerVehicle directly changes the target
// too, but without it.
void VehicleCamera::SetTarget(GameObject* vehicle) {
  playerVehicle = vehicle;
  model_->SnapToTarget();
}

// Clears the orbit so that angles set in one view do not carry over into the next. Writing
// cameraMode directly changes the view on the next LateUpdate but leaves the orbit as it was.
void VehicleCamera::ChangeCamera(VehicleCameraMode mode) {
  cameraMode = mode;
  orbitYaw = 0.0f;
  orbitPitch = 0.0f;
  model_->SnapToTarget();
}

void VehicleCamera::Start() { ApplyClip(); }

// Cheap enough to run in every LateUpdate, since it returns at once while both planes match the
// last ones applied.
void VehicleCamera::ApplyClip() {
  if (appliedNear_ == nearClip && appliedFar_ == farClip) return;
  // Noted before the camera is looked for, so an object without one is searched once per change
  // and not on every frame.
  appliedNear_ = nearClip;
  appliedFar_ = farClip;
  // The Camera component belongs to the renderer; its clip planes are set through reflection.
  Component* cam = gameObject()->GetComponent("Camera");
  // The camera may sit on this object or on a direct child; the first child that has one is used,
  // and deeper levels are not searched.
  if (!cam) {
    for (Transform* c : transform().children())
      if ((cam = c->gameObject()->GetComponent("Camera"))) break;
  }
  if (!cam) return;
  NoReferences ctx;
  // The lookup may return null, so a camera type without this field is simply left alone.
  if (const FieldInfo* f = cam->type().FindField("NearClipPlane")) f->read(*cam, Json(nearClip), ctx);
  if (const FieldInfo* f = cam->type().FindField("FarClipPlane")) f->read(*cam, Json(farClip), ctx);
}

// Builds the view in layers: the model gives a pose, an obstruction may pull it in, and the shake
// is added last. Each layer changes only the local pose p, so nothing is fed back into the model's
// own following.
void VehicleCamera::LateUpdate() {
  ApplyClip();
  GameObject* target = playerVehicle.get();
  if (!target) return;
  veh::VehicleCameraModel& m = *model_;
  m.mode = cameraMode == VehicleCameraMode::FirstPerson ? veh::CameraMode::FirstPerson
           : cameraMode == VehicleCameraMode::Wheel      ? veh::CameraMode::Wheel
                                                         : veh::CameraMode::Chase;
  // Copied on every frame, so changes made while the game runs take effect at once.
  m.distance = TPSDistance;
  m.height = TPSHeight;
  m.pitchAngle = TPSPitchAngle;
  m.followSharpness = followSharpness;
  m.orbitYaw = orbitYaw;
  m.orbitPitch = orbitPitch;
  const Transform& t = target->transform();
  m.SetTarget({t.position(), t.rotation()});
  if (firstPersonAnchor) {
    const Transform& a = firstPersonAnchor->transform();
    // The anchor's pose is turned into one relative to the vehicle: with no rotation, a vehicle at
    // x 100 and an anchor at 100.4 give 0.4. It is worked out each frame, so an anchor that moves
    // within the vehicle is followed.
    m.firstPersonMount = phys::Pose{t.position(), t.rotation()}.Inverse() * phys::Pose{a.position(), a.rotation()};
  }
  if (wheelCameraAnchor) {
    const Transform& a = wheelCameraAnchor->transform();
    // Unlike the first person mount, this one is given in world space.
    m.wheelMount = {a.position(), a.rotation()};
  } else if (m.mode == veh::CameraMode::Wheel) {
    // With no anchor, the wheel view falls back to the vehicle's own pose.
    m.wheelMount = {t.position(), t.rotation()};
  }
  phys::Pose p = m.Update(Time::deltaTime());
  // Only the chase view is pulled in, and a mask of 0 turns this off.
  if (m.mode == veh::CameraMode::Chase && obstructionMask != 0) {
    // From the point looked at out to the view: the first wall or bank in
    // between brings the view in before it, never closer than a metre.
    const Vec3 look = t.position() + Vec3(0, TPSHeight * 0.5f, 0);
    const Vec3 out = p.position - look;
    const float reach = glm::length(out);
    RaycastHit hit;
    // The ray runs past the view by the gap, so a wall just behind it counts too. With a reach of
    // 6 and a gap of 0.3, a hit at 4 puts the view at 3.7, one at 6.2 at 5.9, and one at 0.8 at 1.
    // The length check avoids dividing by zero.
    if (reach > 1e-3f && Physics::Raycast(look, out / reach, &hit, reach + obstructionGap, obstructionMask))
      p.position = look + out / reach * std::max(std::min(1.0f, reach), hit.distance - obstructionGap);
  }
  // A new hard hit of the target starts a shake, stronger the harder the hit.
  if (auto* vc = target->GetComponent<VehicleController>()) {
    // For a new target the present count is only noted, so hits it took before the camera followed
    // it cause no shake.
    if (hitsOf_ != target) {
      hitsOf_ = target;
      hitsSeen_ = vc->hardHits;
    }
    if (vc->hardHits != hitsSeen_) {
      hitsSeen_ = vc->hardHits;
      // With a minimumCollisionForce of 5, a hit at 6 gives 6 / 15 = 0.4 and one at 15 or more
      // gives 1. Several hits since the last frame make one shake, from the speed of the latest.
      Shake(std::clamp(vc->lastHitSpeed / std::max(1.0f, 3.0f * vc->minimumCollisionForce), 0.3f, 1.0f));
    }
  }
  float dt = Time::deltaTime();
  // While time stands still no offset is added and the shake does not run down.
  if (shakeLeft_ > 0 && dt > 0) {
    shakeLeft_ = std::max(0.0f, shakeLeft_ - dt);
    shakeClock_ += dt;
    float fade = shakeSeconds > 0 ? shakeLeft_ / shakeSeconds : 0.0f;
    // Squaring the fade makes the shake die away quickly at first and end softly: with half the
    // time left, a quarter of the strength remains.
    float a = shakeMetres * shakeStrength_ * fade * fade;
    // Two incommensurate wobbles per axis, so the shake does not look like a swing.
    Vec3 off(std::sin(shakeClock_ * 47.0f) + 0.5f * std::sin(shakeClock_ * 83.0f),
             std::sin(shakeClock_ * 59.0f + 1.3f) + 0.5f * std::sin(shakeClock_ * 97.0f),
             0.5f * std::sin(shakeClock_ * 41.0f + 2.1f));
    // The offset is turned into the view's own axes, so the shake looks the same whichever way the
    // camera faces.
    p.position += p.rotation * (off * a);
  }
  transform().SetPositionAndRotation(p.position, p.rotation);
}

// A new shake replaces one still running, even a stronger one; strengths do not add up.
void VehicleCamera::Shake(float strength) {
  shakeStrength_ = std::clamp(strength, 0.0f, 1.0f);
  shakeLeft_ = shakeSeconds;
  shakeClock_ = 0.0f;
}

TR_REFLECT(VehicleCamera) {
  t.field("playerVehicle", &VehicleCamera::playerVehicle);
  // Set from data or by code, this takes effect in LateUpdate; ChangeCamera is the way that also
  // resets the orbit and snaps.
  t.field("cameraMode", &VehicleCamera::cameraMode);
  t.field("TPSDistance", &VehicleCamera::TPSDistance);
  t.field("TPSHeight", &VehicleCamera::TPSHeight);
  t.field("TPSPitchAngle", &VehicleCamera::TPSPitchAngle);
  t.field("followSharpness", &VehicleCamera::followSharpness);
  t.field("firstPersonAnchor", &VehicleCamera::firstPersonAnchor);
  t.field("wheelCameraAnchor", &VehicleCamera::wheelCameraAnchor);
  t.field("nearClip", &VehicleCamera::nearClip);
  t.field("farClip", &VehicleCamera::farClip);
  t.field("shakeSeconds", &VehicleCamera::shakeSeconds);
  t.field("shakeMetres", &VehicleCamera::shakeMetres);
  t.field("orbitYaw", &VehicleCamera::orbitYaw);
  t.field("orbitPitch", &VehicleCamera::orbitPitch);
  t.field("obstructionMask", &VehicleCamera::obstructionMask);
  t.field("obstructionGap", &VehicleCamera::obstructionGap);
}

}  // namespace tr
