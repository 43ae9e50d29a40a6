// The vehicle controller and vehicle camera components over the vehicle model.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_system.h"
#include "engine/vehicle/vehicle_model.h"
#include "platform/input.h"
#include "platform/vehicle.h"

namespace tr {

namespace {

GameObject* FindDescendant(GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  for (Transform* c : root->transform().children()) {
    if (c->gameObject()->name() == name) return c->gameObject();
    if (GameObject* g = FindDescendant(c->gameObject(), name)) return g;
  }
  return nullptr;
}

class NoReferences : public LoadContext {
 public:
  GameObject* ResolveObject(const Json&) override { throw LoadError("no references here"); }
};

bool IsUnder(const Transform& t, const Transform& ancestor) {
  for (const Transform* p = t.parent(); p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// Puts a wheel's model at the pose its collider gives the visible wheel (centre on
// the suspension, steer, spin). `turn` is the model's rest rotation relative to the
// collider's object, taken the first time (`seen` false). A model inside the rigid
// body's hierarchy is placed relative to the body's transform, so the body's render
// interpolation, applied after this, carries it along.
void PlaceWheelModel(const WheelCollider& wc, Transform& model, Quat& turn, bool& seen) {
  if (!seen) {
    turn = glm::inverse(wc.transform().rotation()) * model.rotation();
    seen = true;
  }
  Vec3 p;
  Quat q;
  wc.GetWorldPose(p, q);
  q = q * turn;
  Rigidbody* rb = wc.attachedRigidbody();
  if (rb && rb->handle() && IsUnder(model, rb->transform())) {
    phys::Pose local = rb->handle()->pose().Inverse() * phys::Pose{p, q};
    const Transform& bt = rb->transform();
    p = bt.position() + bt.rotation() * local.position;
    q = bt.rotation() * local.rotation;
  }
  model.SetPositionAndRotation(p, glm::normalize(q));
}

}  // namespace

// ---- VehicleController -----------------------------------------------------------

VehicleController::VehicleController() = default;
VehicleController::~VehicleController() = default;

void VehicleController::Awake() {
  GameObject* root = LightHolder ? LightHolder.get() : gameObject();
  struct Named {
    const char* name;
    Ref<GameObject>* slot;
  } lights[] = {{"LowHeadLightHodler", &LowHeadLights},   {"HighHeadLightHodler", &HighHeadLights},
                {"BrakeLightHolder", &BrakeLights},       {"ReverseLightHolder", &ReverseLights},
                {"LeftIndicatorHolder", &LeftIndicatorLights}, {"RightIndicatorHolder", &RightIndicatorLights}};
  for (Named& n : lights) {
    *n.slot = FindDescendant(root, n.name);
    if (*n.slot) (*n.slot)->SetActive(false);
  }
  wantRunning_ = engineRunningAtStart;
  if (engineRunningAtStart) engineSoundStopped = false;
}

Rigidbody* VehicleController::rigid() const { return gameObject()->GetComponentInParent<Rigidbody>(); }

bool VehicleController::EnsureModel() {
  Rigidbody* rb = rigid();
  std::array<phys::WheelCollider*, 4> w{};
  Ref<WheelCollider>* refs[4] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                 &RearRightWheelCollider};
  bool needBuild = !rb || !rb->handle();
  for (int i = 0; i < 4; ++i) needBuild = needBuild || (*refs[i] && !(*refs[i])->handle());
  if (needBuild)
    if (PhysicsSystem* s = PhysicsSystem::Get()) s->Rebind();
  if (!rb || !rb->handle()) return false;
  for (int i = 0; i < 4; ++i) w[i] = *refs[i] ? (*refs[i])->handle() : nullptr;
  if (model_ && model_->body() == rb->handle() && model_->wheels() == w) return true;
  bool running = model_ ? model_->engineRunning() : wantRunning_;
  veh::VehicleSettings s;
  s.engineRunningAtStart = running;
  model_ = std::make_unique<veh::VehicleModel>(rb->handle(), w, s);
  PushSettings();
  if (startPending_) {
    startPending_ = false;
    model_->StartEngine();
  }
  return true;
}

void VehicleController::PushSettings() {
  veh::VehicleSettings& s = model_->settings();
  s.idleRpm = minEngineRPM;
  s.maxRpm = std::max(minEngineRPM + 1.0f, maxEngineRPM);
  s.torqueCurve.clear();
  for (const Vec2& p : engineTorqueCurve) s.torqueCurve.push_back({p.x, p.y});
  if (!gearRatios.empty()) s.gearRatios = gearRatios;
  s.reverseRatio = reverseGearRatio;
  s.finalDrive = finalDriveRatio;
  s.drive = drive == VehicleDrive::FrontWheels  ? veh::DriveWheels::Front
            : drive == VehicleDrive::RearWheels ? veh::DriveWheels::Rear
                                                : veh::DriveWheels::All;
  s.maxSteerAngle = maxSteerAngle;
  s.highSpeedSteerAngle = highSpeedSteerAngle;
  s.brakeTorque = brakeTorque;
  s.handbrakeTorque = handbrakeTorque;
  s.maxSpeedKmh = std::max(0.0f, maxspeed);
  s.antiRollFront = antiRollFrontHorizontal;
  s.antiRollRear = antiRollRearHorizontal;
  s.minCollisionForce = minimumCollisionForce;
  s.minEnginePitch = minEngineSoundPitch;
  s.maxEnginePitch = maxEngineSoundPitch;
  s.fuelConsumptionRate = std::max(0.0f, fuelConsumptionRate);
  s.fuelConsumption = useFuelConsumption;
  model_->setTankCapacity(fuelTankCapacity);
  model_->setFuel(fuel);
  model_->canGoReverse = canGoReverseNow;
  model_->throttleInput = throttleInput;
  model_->brakeInput = brakeInput;
  model_->steerInput = steerInput;
  model_->handbrakeInput = handbrakeInput;
  model_->indicatorTimer = indicatorTimer;
  model_->setIndicator(static_cast<veh::IndicatorState>(static_cast<int>(indicatorsOn)));
}

bool VehicleController::engineRunning() const { return model_ ? model_->engineRunning() : wantRunning_; }
bool VehicleController::engineStarting() const { return startPending_ || (model_ && model_->engineStarting()); }

void VehicleController::StartEngine() {
  if (engineRunning() || engineStarting()) return;
  engineSoundStopped = false;
  if (EnsureModel()) model_->StartEngine();
  else startPending_ = true;
}

void VehicleController::KillEngine() {
  wantRunning_ = false;
  startPending_ = false;
  engineSoundStopped = true;
  if (model_) model_->StopEngine();
}

void VehicleController::KillOrStartEngine() {
  if (engineRunning() || engineStarting()) KillEngine();
  else StartEngine();
}

float VehicleController::engineRPM() const { return model_ ? model_->rpm() : 0.0f; }
int VehicleController::currentGear() const { return model_ ? model_->gear() : 1; }
float VehicleController::clutch() const { return model_ ? model_->clutch() : 0.0f; }
float VehicleController::enginePitch() const { return model_ ? model_->enginePitch() : minEngineSoundPitch; }
int VehicleController::direction() const { return model_ ? model_->direction() : 1; }

void VehicleController::SetDirection(int d) {
  if (!EnsureModel()) return;
  model_->canGoReverse = canGoReverseNow;
  model_->setDirection(d);
}

void VehicleController::DetachTrailer() {
  Component* c = attachedTrailer.get();
  attachedTrailer = nullptr;
  if (auto* t = dynamic_cast<VehicleTrailer*>(c)) t->DetachTrailer();
}

void VehicleController::Update() {
  if (readInput) {
    throttleInput = Input::Throttle();
    brakeInput = Input::Brake();
    steerInput = Input::Steer();
    handbrakeInput = Input::Handbrake() ? 1.0f : 0.0f;
  }
  if (!EnsureModel()) return;
  PushSettings();
  model_->Update(Time::deltaTime());
  indicatorTimer = model_->indicatorTimer;
  // Indicator lights blink with the timer.
  bool on = model_->indicatorLightOn();
  bool left = indicatorsOn == IndicatorState::Left || indicatorsOn == IndicatorState::All;
  bool right = indicatorsOn == IndicatorState::Right || indicatorsOn == IndicatorState::All;
  if (LeftIndicatorLights && LeftIndicatorLights->activeSelf() != (on && left)) LeftIndicatorLights->SetActive(on && left);
  if (RightIndicatorLights && RightIndicatorLights->activeSelf() != (on && right)) RightIndicatorLights->SetActive(on && right);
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
  brakeLit_ = braking;
  reverseLit_ = reversing;
}

void VehicleController::FixedUpdate() {
  if (!EnsureModel()) return;
  PushSettings();
  model_->FixedStep(Time::fixedDeltaTime());
  fuel = model_->fuel();
  speed = model_->speedKmh;
  // The physics system copies the wheel components into the wheels before it steps.
  Ref<WheelCollider>* refs[4] = {&FrontLeftWheelCollider, &FrontRightWheelCollider, &RearLeftWheelCollider,
                                 &RearRightWheelCollider};
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = refs[i]->get();
    if (!w || !w->handle()) continue;
    w->motorTorque = w->handle()->motorTorque;
    w->brakeTorque = w->handle()->brakeTorque;
    w->steerAngle = w->handle()->steerAngle;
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
    bool seen = wheelModelSeen_[i] == m;
    PlaceWheelModel(*w, m->transform(), wheelModelTurn_[i], seen);
    wheelModelSeen_[i] = m;
  }
  UpdateSound();
}

void VehicleController::UpdateSound() {
  AudioSource* loop = EngineSound.get();
  AudioSource* start = EngineStartSound.get();
  bool starting = engineStarting();
  if (starting && !wasStarting_ && start && !engineSoundStopped) start->Play();
  if (!starting && start && start->isPlaying() && (!engineRunning() || engineSoundStopped)) start->Stop();
  wasStarting_ = starting;
  if (!loop) return;
  bool audible = engineRunning() && !engineSoundStopped;
  if (!audible) {
    if (loop->isPlaying()) loop->Stop();
    return;
  }
  if (!loop->Loop) loop->Loop = true;
  loop->Pitch = enginePitch();
  float throttle = std::clamp(throttleInput, 0.0f, 1.0f);
  loop->Volume = std::clamp(minEngineSoundVolume + (maxEngineSoundVolume - minEngineSoundVolume) * throttle, 0.0f, 1.0f);
  if (!loop->isPlaying()) loop->Play();
}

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
  t.field("minEngineSoundVolume", &VehicleController::minEngineSoundVolume);
  t.field("maxEngineSoundVolume", &VehicleController::maxEngineSoundVolume);
  t.field("LightHolder", &VehicleController::LightHolder);
  t.field("minEngineRPM", &VehicleController::minEngineRPM);
  t.field("maxEngineRPM", &VehicleController::maxEngineRPM);
  t.field("engineTorqueCurve", &VehicleController::engineTorqueCurve);
  t.field("gearRatios", &VehicleController::gearRatios);
  t.field("reverseGearRatio", &VehicleController::reverseGearRatio);
  t.field("finalDriveRatio", &VehicleController::finalDriveRatio);
  t.field("drive", &VehicleController::drive);
  t.field("maxSteerAngle", &VehicleController::maxSteerAngle);
  t.field("highSpeedSteerAngle", &VehicleController::highSpeedSteerAngle);
  t.field("brakeTorque", &VehicleController::brakeTorque);
  t.field("handbrakeTorque", &VehicleController::handbrakeTorque);
  t.field("maxspeed", &VehicleController::maxspeed);
  t.field("antiRollFrontHorizontal", &VehicleController::antiRollFrontHorizontal);
  t.field("antiRollRearHorizontal", &VehicleController::antiRollRearHorizontal);
  t.field("minimumCollisionForce", &VehicleController::minimumCollisionForce);
  t.field("minEngineSoundPitch", &VehicleController::minEngineSoundPitch);
  t.field("maxEngineSoundPitch", &VehicleController::maxEngineSoundPitch);
  t.field("engineRunningAtStart", &VehicleController::engineRunningAtStart);
  t.field("readInput", &VehicleController::readInput);
  t.field("fuelTankCapacity", &VehicleController::fuelTankCapacity);
  t.field("fuel", &VehicleController::fuel);
  t.field("fuelConsumptionRate", &VehicleController::fuelConsumptionRate);
  t.field("useFuelConsumption", &VehicleController::useFuelConsumption);
  t.field("canGoReverseNow", &VehicleController::canGoReverseNow);
  t.field("indicatorsOn", &VehicleController::indicatorsOn);
  t.field("engineSoundStopped", &VehicleController::engineSoundStopped);
  t.field("pedalLights", &VehicleController::pedalLights);
  t.field("speed", &VehicleController::speed);
  t.readout("rpm", &VehicleController::engineRPM);
  t.readout("gear", &VehicleController::currentGear);
  t.readout("direction", &VehicleController::direction);
  t.readout("engineRunning", &VehicleController::engineRunning);
  t.op("StartEngine", &VehicleController::StartEngine);
  t.op("KillEngine", &VehicleController::KillEngine);
  t.op("KillOrStartEngine", &VehicleController::KillOrStartEngine);
  t.op("DetachTrailer", &VehicleController::DetachTrailer);
  t.op("SetDirection", &VehicleController::SetDirection);
  t.op("RefillFuel", &VehicleController::RefillFuel);
}

// ---- WheelModelFollower ------------------------------------------------------------

void WheelModelFollower::LateUpdate() {
  if (WheelCollider* w = wheelCollider.get()) PlaceWheelModel(*w, transform(), turn_, seen_);
}

TR_REFLECT(WheelModelFollower) { t.field("wheelCollider", &WheelModelFollower::wheelCollider); }

// ---- VehicleCamera ---------------------------------------------------------------

VehicleCamera::VehicleCamera() : model_(std::make_unique<veh::VehicleCameraModel>()) {}
VehicleCamera::~VehicleCamera() = default;

void VehicleCamera::SetTarget(GameObject* vehicle) {
  playerVehicle = vehicle;
  model_->SnapToTarget();
}

void VehicleCamera::ChangeCamera(VehicleCameraMode mode) {
  cameraMode = mode;
  model_->SnapToTarget();
}

void VehicleCamera::Start() { ApplyClip(); }

void VehicleCamera::ApplyClip() {
  if (appliedNear_ == nearClip && appliedFar_ == farClip) return;
  appliedNear_ = nearClip;
  appliedFar_ = farClip;
  // The Camera component belongs to the renderer; its clip planes are set through reflection.
  Component* cam = gameObject()->GetComponent("Camera");
  if (!cam) {
    for (Transform* c : transform().children())
      if ((cam = c->gameObject()->GetComponent("Camera"))) break;
  }
  if (!cam) return;
  NoReferences ctx;
  if (const FieldInfo* f = cam->type().FindField("NearClipPlane")) f->read(*cam, Json(nearClip), ctx);
  if (const FieldInfo* f = cam->type().FindField("FarClipPlane")) f->read(*cam, Json(farClip), ctx);
}

void VehicleCamera::LateUpdate() {
  ApplyClip();
  GameObject* target = playerVehicle.get();
  if (!target) return;
  veh::VehicleCameraModel& m = *model_;
  m.mode = cameraMode == VehicleCameraMode::FirstPerson ? veh::CameraMode::FirstPerson
           : cameraMode == VehicleCameraMode::Wheel      ? veh::CameraMode::Wheel
                                                         : veh::CameraMode::Chase;
  m.distance = TPSDistance;
  m.height = TPSHeight;
  m.pitchAngle = TPSPitchAngle;
  m.followSharpness = followSharpness;
  const Transform& t = target->transform();
  m.SetTarget({t.position(), t.rotation()});
  if (firstPersonAnchor) {
    const Transform& a = firstPersonAnchor->transform();
    m.firstPersonMount = phys::Pose{t.position(), t.rotation()}.Inverse() * phys::Pose{a.position(), a.rotation()};
  }
  if (wheelCameraAnchor) {
    const Transform& a = wheelCameraAnchor->transform();
    m.wheelMount = {a.position(), a.rotation()};
  } else if (m.mode == veh::CameraMode::Wheel) {
    m.wheelMount = {t.position(), t.rotation()};
  }
  phys::Pose p = m.Update(Time::deltaTime());
  transform().SetPositionAndRotation(p.position, p.rotation);
}

TR_REFLECT(VehicleCamera) {
  t.field("playerVehicle", &VehicleCamera::playerVehicle);
  t.field("cameraMode", &VehicleCamera::cameraMode);
  t.field("TPSDistance", &VehicleCamera::TPSDistance);
  t.field("TPSHeight", &VehicleCamera::TPSHeight);
  t.field("TPSPitchAngle", &VehicleCamera::TPSPitchAngle);
  t.field("followSharpness", &VehicleCamera::followSharpness);
  t.field("firstPersonAnchor", &VehicleCamera::firstPersonAnchor);
  t.field("wheelCameraAnchor", &VehicleCamera::wheelCameraAnchor);
  t.field("nearClip", &VehicleCamera::nearClip);
  t.field("farClip", &VehicleCamera::farClip);
}

}  // namespace tr
