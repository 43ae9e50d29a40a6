// TruckTutorial's button dispatcher, its light, mirror and camera cycles and the speed limiter.
#include "game/audio/audio_controller.h"
#include "game/state/pref_keys.h"
#include "game/tutorial/truck_tutorial.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/tween.h"

namespace tr {

namespace {
void Click() {
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("BtnClick");
}
void PlayOn(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, bool unlessPlaying) {
  if (!source || !clip) return;
  if (unlessPlaying && source->isPlaying() && source->Clip == clip) return;
  source->Clip = clip;
  source->Play();
}
const Color kRed(1, 0, 0, 1), kWhite(1, 1, 1, 1), kGreen(0, 1, 0, 1), kGrey(0.5f, 0.5f, 0.5f, 1);
}  // namespace

void TruckTutorial::OnBtnClick(std::string btnname) {
  VehicleController* c = car();
  if (btnname == "Horn") {
    if (!HornAudioSource || HornClips.empty()) return;
    if (HornAudioSource->isPlaying()) return;
    HornAudioSource->Clip = HornClips[static_cast<size_t>(Random::Range(0, static_cast<int>(HornClips.size())))];
    HornAudioSource->Play();
  } else if (btnname == "Weather") {
    PlayOn(WeatherAudioSource, WeatherMale, true);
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
    if (c) c->KillOrStartEngine();
  } else if (btnname == "SeatBelt") {
    IsSeatBeltFastened = true;
    IsCheckingSeatBelt = false;
    StopCoroutine("FastenSeatBeltCo");
    StopCoroutine("SeatBeltBlinking");
    if (SeatbeltImage) SeatbeltImage->color = kGreen;
    PlayOn(SeatBeltAudioSource, SeatBeltFastened, false);
  } else if (btnname == "Drive") {
    Click();
    if (DriveText) DriveText->color = kRed;
    if (ReverseText) ReverseText->color = kWhite;
    if (c) {
      c->canGoReverseNow = false;
      c->SetDirection(1);
    }
    if (ReverseText)
      if (auto* beep = ReverseText->gameObject()->GetComponent<AudioSource>()) beep->Stop();
    if (VehicleCamera* cam = camera()) cam->TPSPitchAngle = 0.0f;
  } else if (btnname == "Reverse") {
    Click();
    if (DriveText) DriveText->color = kWhite;
    if (ReverseText) {
      ReverseText->color = kRed;
      if (auto* beep = ReverseText->gameObject()->GetComponent<AudioSource>()) beep->Play();
    }
    if (c) {
      c->canGoReverseNow = true;
      c->SetDirection(-1);
    }
    if (VehicleCamera* cam = camera()) cam->TPSPitchAngle = -10.0f;
  } else if (btnname == "Camera") {
    Click();
    NextCamera();
  } else if (btnname == "LetsGo") {
    Click();
    Prefs().SetString(prefkey::IsTutorial, prefkey::No);
    SetActive(PlayPanel, false);
    SetActive(LoadingPanel, true);
    StartCoroutine("LoadSceneCo");
  } else if (btnname == "SpeedChangeHolder") {
    Click();
    ShowMaxSpeed();
    if (!SpeedChangeHolder) return;
    const bool shown = SpeedChangeHolder->activeSelf();
    SpeedChangeHolder->SetActive(!shown);
    const Color tint = shown ? kWhite : kGrey;
    if (SpeedIcon) SpeedIcon->color = tint;
    if (SpeedText) SpeedText->color = tint;
  }
}

// The button states follow every press; the jeep's lamps only when there is a jeep.
void TruckTutorial::NextLightState() {
  bool low = false, high = false;
  if (LightState == "Off") {
    LightState = "LowBeam";
    low = true;
  } else if (LightState == "LowBeam") {
    LightState = "HighBeam";
    high = true;
  } else if (LightState == "HighBeam") {
    LightState = "Off";
  } else {
    return;
  }
  SetActive(LightOff, !low && !high);
  SetActive(LightLowBeam, low);
  SetActive(LightHighBeam, high);
  if (VehicleController* c = car(); c && c->gameObject()->activeInHierarchy()) {
    SetActive(c->LowHeadLights, low);
    SetActive(c->HighHeadLights, high);
  }
}

void TruckTutorial::SetIndicator(IndicatorState button) {
  VehicleController* c = car();
  if (!c) return;
  c->indicatorsOn = c->indicatorsOn == button ? IndicatorState::Off : button;
}

void TruckTutorial::NextSideMirrorState() {
  static constexpr const char* kNext[][2] = {{"Off", "Left"}, {"Left", "Right"}, {"Right", "Both"}, {"Both", "Off"}};
  for (auto& [from, to] : kNext) {
    if (SideMirrorState != from) continue;
    SideMirrorState = to;
    SetActive(SideMirrorLeft, SideMirrorState == "Left" || SideMirrorState == "Both");
    SetActive(SideMirrorRight, SideMirrorState == "Right" || SideMirrorState == "Both");
    return;
  }
}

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
    if (cam && before == 2) {
      cam->nearClip = 0.1f;
      cam->ChangeCamera(VehicleCameraMode::Wheel);
    }
    const Ref<GameObject>& pose = *poses[before];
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
        image->color = Color(1, 1, 1, 1);
        GameObject* icon = Camera360.get();
        tween::ImageColor(*image, Color(1, 1, 1, 0), 3.0f).OnComplete([icon] { icon->SetActive(false); });
      }
    }
  }
  if (CameraNumberText) CameraNumberText->text = std::to_string(CameraNumber) + "/7";
}

void TruckTutorial::ChangeTruckSpeed(int value) {
  Click();
  VehicleController* c = car();
  if (value == 1 && MaxSpeedStep < 5) {
    ++MaxSpeedStep;
    if (c) c->maxspeed += 10.0f;
  } else if (value == -1 && MaxSpeedStep > 0) {
    --MaxSpeedStep;
    if (c) c->maxspeed -= 10.0f;
  }
  ShowMaxSpeed();
}

}  // namespace tr
