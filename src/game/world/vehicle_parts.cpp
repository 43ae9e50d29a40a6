/*
 * Connects the player's vehicle to the job and the cameras. Trigger entries are sorted by tag and
 * passed to the PlayController, which is looked up once and kept; mud and water change the body's
 * drag and drive the wheel spray until the exit. Hard collisions add to the controller's
 * deduction, with a pause between them timed by Invoke. Camera distances are set on Awake and
 * again from the current trailer's entry when the trailer has been hitched.
 */
#include "game/world/vehicle_parts.h"

#include <algorithm>
#include <cmath>

#include "game/drive/play_controller.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(TruckPlayer) {
  t.field("CamDistance", &TruckPlayer::CamDistance);
  t.field("CamHeight", &TruckPlayer::CamHeight);
  t.field("_TrailerCameraConfigure", &TruckPlayer::_TrailerCameraConfigure);
  t.field("OldWheelcamPos", &TruckPlayer::OldWheelcamPos);
  t.field("WheelCameraAnchor", &TruckPlayer::WheelCameraAnchor);
  t.field("TopCameraPosition", &TruckPlayer::TopCameraPosition);
  t.field("LeftSideCameraPosition", &TruckPlayer::LeftSideCameraPosition);
  t.field("RightSideCameraPoition", &TruckPlayer::RightSideCameraPoition);
  t.field("FrontCameraPosition", &TruckPlayer::FrontCameraPosition);
  t.field("SideMirrorLeft", &TruckPlayer::SideMirrorLeft);
  t.field("SideMirrorRight", &TruckPlayer::SideMirrorRight);
  t.field("carController", &TruckPlayer::carController);
  t.field("TrailersPos", &TruckPlayer::TrailersPos);
  t.field("MyEagle", &TruckPlayer::MyEagle);
  t.field("WheelSpray", &TruckPlayer::WheelSpray);
  t.field("collisionReady", &TruckPlayer::collisionReady);
  // CameraConfig is overloaded, so the cast is needed to select the version without arguments.
  t.op("CameraConfig", static_cast<void (TruckPlayer::*)()>(&TruckPlayer::CameraConfig));
  t.op("SetFixedCameraPos", &TruckPlayer::SetFixedCameraPos);
  // Invoke in OnCollisionEnter asks for this operation by its text, so the two names must stay the
  // same.
  t.op("CollisionReadyAgain", &TruckPlayer::CollisionReadyAgain);
}

void TruckPlayer::Awake() {
  playController_ = PlayControllerComponent();
  carController = gameObject()->GetComponentInParent<VehicleController>();
  CameraConfig(CamDistance, CamHeight);
  if (Prefs().GetString(prefkey::IsEagleUnlocked) == prefkey::Yes && MyEagle) MyEagle->SetActive(true);
}

// Returns the kept controller, or searches again when there is none or it is about to be
// destroyed. The result can be null. Callers cast it to PlayController, which holds as long as
// nothing but this search fills the field.
Component* TruckPlayer::PlayControllerComponent() {
  if (playController_ && !playController_->destroyPending()) return playController_;
  playController_ = FindObjectOfType<PlayController>();
  return playController_;
}

void TruckPlayer::CameraConfig(float distance, float height) {
  if (VehicleCamera* camera = FindObjectOfType<VehicleCamera>()) {
    camera->TPSDistance = distance;
    camera->TPSHeight = height;
  }
}

void TruckPlayer::CameraConfig() {
  // CurrentTrailer counts from 1: 1 picks entry 0, while 0 gives -1 and leaves the camera as it
  // was. AttachTrailer indexes TrailersPos the same way, so both lists must keep the same trailer
  // order.
  const int index = GameController::CurrentTrailer - 1;
  if (index < 0 || index >= static_cast<int>(_TrailerCameraConfigure.size())) return;
  const TrailerCameraConfigure& c = _TrailerCameraConfigure[static_cast<size_t>(index)];
  CameraConfig(c.TrolleyCamDistance, c.TrolleyCamHeight);
}

// Views 3 to 7 each have a marker; another number, or an unset marker, leaves the anchor where it
// is.
void TruckPlayer::SetFixedCameraPos(int number) {
  GameObject* source = nullptr;
  switch (number) {
    case 3: source = OldWheelcamPos.get(); break;
    case 4: source = FrontCameraPosition.get(); break;
    case 5: source = RightSideCameraPoition.get(); break;
    case 6: source = LeftSideCameraPosition.get(); break;
    case 7: source = TopCameraPosition.get(); break;
    default: return;
  }
  if (!source || !WheelCameraAnchor) return;
  // The pose is copied once in local space, so marker and anchor need the same parent frame for
  // the view to match the marker.
  WheelCameraAnchor->transform().setLocalPosition(source->transform().localPosition());
  WheelCameraAnchor->transform().setLocalRotation(source->transform().localRotation());
}

// Each volume's object is switched off first, so every volume fires once per run.
void TruckPlayer::OnTriggerEnter(Collider* other) {
  if (!other) return;
  GameObject* volume = other->gameObject();
  auto* play = static_cast<PlayController*>(PlayControllerComponent());
  if (volume->CompareTag("FinishPoint")) {
    volume->SetActive(false);
    if (play) play->StartCoroutine("OnJobCompleteCo");
  } else if (volume->CompareTag("RefillPetrol")) {
    volume->SetActive(false);
    if (play) play->OpenFuelStation();
  } else if (volume->CompareTag("SelectCargo")) {
    volume->SetActive(false);
    // The stopped time and the kinematic body both outlast this call, and nothing in this class
    // undoes them.
    Time::setTimeScale(0.0f);
    if (carController && carController->rigid()) carController->rigid()->SetKinematic(true);
    if (play) play->OnBtnClick("JobCargoSelectionPanel");
  }
}

namespace {
bool IsDragVolume(const GameObject* g) { return g->CompareTag("MudPatch") || g->CompareTag("water"); }
Rigidbody* PlayerBody(VehicleController* car) { return car ? car->rigid() : nullptr; }
}  // namespace

void TruckPlayer::OnTriggerStay(Collider* other) {
  if (!other || !IsDragVolume(other->gameObject())) return;
  // Repeated on every stay call, so after leaving one of two overlapping volumes the next stay in
  // the other raises the drag again.
  if (Rigidbody* body = PlayerBody(carController.get())) body->drag = 2.0f;
  // Brown mud or white water from the wheels, as much as the speed throws up.
  const bool water = other->gameObject()->CompareTag("water");
  // The absolute value makes reversing throw up spray too.
  const float kmh = carController ? std::fabs(carController->speed) : 0.0f;
  for (const Ref<ParticleSystem>& s : WheelSpray) {
    if (!s) continue;
    s->StartColor = water ? Color(0.82f, 0.88f, 0.9f, 0.7f) : Color(0.13f, 0.09f, 0.05f, 0.95f);
    // The same colour with zero alpha lets particles fade out without changing hue.
    s->EndColor = Color(s->StartColor.r, s->StartColor.g, s->StartColor.b, 0.0f);
    // At a speed of 10 the rate is 60; from 15 upwards it stays at 90.
    s->EmissionRate = std::clamp(kmh * 6.0f, 0.0f, 90.0f);
    if (kmh > 1.0f && !s->isPlaying()) s->Play();
  }
}

void TruckPlayer::OnTriggerExit(Collider* other) {
  if (!other || !IsDragVolume(other->gameObject())) return;
  // Drag goes back to this fixed value, not to what it was before entry, so a different normal
  // drag has to be changed here as well.
  if (Rigidbody* body = PlayerBody(carController.get())) body->drag = 0.05f;
  for (const Ref<ParticleSystem>& s : WheelSpray)
    if (s) s->Stop();
}

void TruckPlayer::OnCollisionEnter(const Collision& collision) {
  if (!carController || !collisionReady) return;
  // Tested before the flag is cleared, so a soft bump does not use up the pause and hide a hard
  // hit right after it.
  if (!carController->IsHardHit(collision.relativeSpeed)) return;
  // Hard hits at 0, 0.4 and 1.2 seconds add 5 + 0 + 5 = 10, as the second falls within the
  // one-second pause.
  collisionReady = false;
  if (auto* play = static_cast<PlayController*>(PlayControllerComponent())) play->RecklessDeduction += 5;
  Invoke("CollisionReadyAgain", 1.0f);
}

void TruckPlayer::CollisionReadyAgain() { collisionReady = true; }

}  // namespace tr
