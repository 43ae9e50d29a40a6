// TruckTutorial's button dispatcher, its light, mirror and camera cycles and the speed limiter.
#include "game/drive/cockpit_parts.h"
#include "game/drive/vehicle_game.h"
#include "game/state/pref_keys.h"
#include "game/tutorial/truck_tutorial.h"
#include "game/world/vehicle_parts.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace tr {

using cockpit::Click;
using cockpit::PlayOn;

// Routes a pressed button by its name to the matching step; a name outside this list does nothing.
// Horn, Weather and SeatBelt skip the Click call that the other branches make. The controller c
// may be null here and is handed on as it is.
void TruckTutorial::OnBtnClick(std::string btnname) {
  VehicleController* c = car();
  if (btnname == "Horn") {
    cockpit::Horn(HornAudioSource, HornClips);
  } else if (btnname == "Weather") {
    PlayOn(WeatherAudioSource, WeatherMale, true);
    // The pop-up follows 2 seconds after the clip is started. It is found by its name as text, so
    // renaming the method means changing this string too.
    Invoke("ShowWeatherPopUp", 2.0f);
  } else if (btnname == "Light") {
    Click();
    NextLightState();
  } else if (btnname == "HazardLight") {
    Click();
    SetIndicator(IndicatorState::All);
  } else if (btnname == "LeftIndicator") {
    Click();
    SetIndicator(IndicatorState::Left);
  } else if (btnname == "RightIndicator") {
    Click();
    SetIndicator(IndicatorState::Right);
  } else if (btnname == "SideMirrors") {
    Click();
    NextSideMirrorState();
  } else if (btnname == "EngineStartOrStop") {
    Click();
    if (auto* engine = Truck ? Truck->GetComponent<VehicleGame>() : nullptr) engine->KillOrStartEngine();
  } else if (btnname == "SeatBelt") {
    cockpit::FastenSeatBelt(*this);
  } else if (btnname == "Drive" || btnname == "Reverse") {
    Click();
    cockpit::SelectGear(*this, c, camera(), btnname == "Drive" ? 1 : -1);
  } else if (btnname == "Camera") {
    Click();
    NextCamera();
  } else if (btnname == "LetsGo") {
    Click();
    // Stored before the load begins, because TutorialVehicleMode::Awake reads this value: a jeep
    // created after this point comes up with its tutorial mode off.
    Prefs().SetString(prefkey::IsTutorial, prefkey::No);
    SetActive(PlayPanel, false);
    SetActive(LoadingPanel, true);
    StartCoroutine("LoadSceneCo");
  } else if (btnname == "SpeedChangeHolder") {
    Click();
    cockpit::ToggleSpeedLimiter(*this, c);
  }
}

void TruckTutorial::NextLightState() { cockpit::NextLightState(*this, car()); }

void TruckTutorial::SetIndicator(IndicatorState button) {
  if (VehicleController* c = car()) c->indicatorsOn = cockpit::NextIndicator(c->indicatorsOn, button);
}

// The same cycle as in a driving run: the cockpit's pictures and the jeep's mirror cameras.
void TruckTutorial::NextSideMirrorState() {
  TruckPlayer* truck = Truck ? Truck->GetComponent<TruckPlayer>() : nullptr;
  cockpit::StepSideMirrors(*this, truck ? truck->SideMirrorLeft : Ref<GameObject>(),
                           truck ? truck->SideMirrorRight : Ref<GameObject>());
}

// The position being left picks the action, while the label shows the new one. Leaving 1 gives
// first person and reads "2/7", leaving 2 gives the wheel camera at OldWheelcamPos and reads
// "3/7", and leaving 7 wraps round to the chase view and reads "1/7".
void TruckTutorial::NextCamera() {
  VehicleCamera* cam = camera();
  const int before = CameraNumber;
  CameraNumber = before >= 7 ? 1 : before + 1;
  // Positions 2 to 6 put the wheel camera on one of the jeep's fixed poses.
  const Ref<GameObject>* poses[] = {nullptr, nullptr, &OldWheelcamPos, &FrontCameraPosition, &RightSideCameraPoition,
                                    &LeftSideCameraPosition, &TopCameraPosition};
  if (before == 1) {
    SetActive(Camera360, false);
    if (cam) {
      cam->ChangeCamera(VehicleCameraMode::FirstPerson);
      cam->nearClip = 0.1f;
    }
  } else if (before >= 2 && before <= 6) {
    // Only the step from 2 switches the mode; the steps from 3 to 6 just move the anchor and rely
    // on the wheel mode still being set.
    if (cam && before == 2) {
      cam->nearClip = 0.1f;
      cam->ChangeCamera(VehicleCameraMode::Wheel);
    }
    const Ref<GameObject>& pose = *poses[before];
    // With the pose or the anchor missing nothing is moved, yet the camera number still goes on.
    if (pose && WheelCameraAnchor) {
      WheelCameraAnchor->transform().setLocalPosition(pose->transform().localPosition());
      WheelCameraAnchor->transform().setLocalRotation(pose->transform().localRotation());
    }
  } else {
    if (cam) {
      cam->ChangeCamera(VehicleCameraMode::Chase);
      cam->nearClip = 0.1f;
    }
    if (Camera360) {
      Camera360->SetActive(true);
      if (auto* image = Camera360->GetComponent<Image>()) {
        // An earlier fade ends at alpha 0, so the picture is made opaque before it fades again
        // over 3 seconds and its object is switched off.
        image->color = Color(1, 1, 1, 1);
        GameObject* icon = Camera360.get();
        tween::ImageColor(*image, Color(1, 1, 1, 0), 3.0f).OnComplete([icon] { icon->SetActive(false); });
      }
    }
  }
  if (CameraNumberText) CameraNumberText->text = std::to_string(CameraNumber) + "/7";
}

void TruckTutorial::ChangeTruckSpeed(int value) { cockpit::StepMaxSpeed(*this, car(), value, 5, 10.0f); }

}  // namespace tr
