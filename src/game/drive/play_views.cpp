// PlayController's views: the seven camera positions with their caption and
// the 360 hint, the side mirrors (the cockpit's pictures and the jeep's mirror
// cameras), and the spoken weather announcement followed by the report panel.
#include "game/audio/audio_controller.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/world/vehicle_parts.h"
#include "platform/vehicle.h"

namespace tr {

namespace {
using cockpit::Show;
using cockpit::Click;
}  // namespace

bool PlayController::OnViewBtnClick(const std::string& name) {
  if (name == "Camera") {
    Click();
    NextCameraPosition();
  } else if (name == "SideMirrors") {
    Click();
    NextSideMirrorState();
  } else if (name == "Weather") {
    if (WeatherAudioSource) {
      if (WeatherAudioSource->Clip != WeatherMale) WeatherAudioSource->Clip = WeatherMale;
      if (!WeatherAudioSource->isPlaying()) WeatherAudioSource->Play();
    }
    Invoke("WeatherPopUpF", 2.0f);
  } else {
    return false;
  }
  return true;
}

// 1 first person, 2 the wheel view on its own pose, 3-6 the wheel view moved
// to the front, right, left and top poses, 7 back to the chase view.
void PlayController::NextCameraPosition() {
  const int n = CameraNumber;
  ++CameraNumber;
  VehicleCamera* camera = FindObjectOfType<VehicleCamera>();
  if (n == 1) {
    camera360Fade_.Kill(true);
    Show(Camera360, false);
    if (camera) camera->ChangeCamera(VehicleCameraMode::FirstPerson);
  } else if (n == 2) {
    if (camera) camera->ChangeCamera(VehicleCameraMode::Wheel);
    FixedCamera(3);
  } else if (n >= 3 && n <= 6) {
    FixedCamera(n + 1);
  } else {
    // 7, and any number a scene may have set outside 1-7, go back to the chase view.
    CameraNumber = 1;
    if (camera) camera->ChangeCamera(VehicleCameraMode::Chase);
    ShowCamera360Hint();
  }
  if (CameraNumberText) CameraNumberText->text = std::to_string(CameraNumber) + "/7";
}

void PlayController::FixedCamera(int number) {
  TruckPlayer* truck = nullptr;
  if (GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr)
    truck = jeep->GetComponent<TruckPlayer>();
  if (!truck) truck = FindObjectOfType<TruckPlayer>();
  if (truck) truck->SetFixedCameraPos(number);
}

void PlayController::ShowCamera360Hint() {
  // A fade still running ends first (its end restores the caption's alpha).
  camera360Fade_.Kill(true);
  if (!Camera360) return;
  Camera360->SetActive(true);
  auto* image = Camera360->GetComponent<Image>();
  if (!image) return;
  image->color = Color(1, 1, 1, 1);
  // The hint's caption fades with its image.
  std::vector<std::pair<Ref<Text>, float>> captions;
  for (Text* t : Camera360->GetComponentsInChildren<Text>()) captions.emplace_back(t, t->color.a);
  Ref<Image> icon = image;
  Ref<PlayController> self = this;
  camera360Fade_ = tween::ColorTo(
                       *image, [icon] { return icon ? icon->color : Color(1, 1, 1, 0); },
                       [icon, captions](const Color& c) {
                         if (icon) icon->color = c;
                         for (auto& [t, alpha] : captions)
                           if (t) t->color.a = alpha * c.a;
                       },
                       Color(1, 1, 1, 0), 3.0f)
                       .OnComplete([self, captions] {
                         for (auto& [t, alpha] : captions)
                           if (t) t->color.a = alpha;
                         if (self) self->OffCamera360icon();
                       });
}

void PlayController::OffCamera360icon() { Show(Camera360, false); }

// Off -> Left -> Right -> Both -> Off, the cockpit's pictures and the jeep's
// mirror cameras alike.
void PlayController::NextSideMirrorState() {
  GameObject* jeep = _GamePlayVehiclesHandler ? _GamePlayVehiclesHandler->Vehicle.get() : nullptr;
  TruckPlayer* truck = jeep ? jeep->GetComponent<TruckPlayer>() : nullptr;
  cockpit::StepSideMirrors(*this, truck ? truck->SideMirrorLeft : Ref<GameObject>(),
                           truck ? truck->SideMirrorRight : Ref<GameObject>());
}

void PlayController::WeatherPopUpF() { Show(WeatherPopUp, true); }

}  // namespace tr
