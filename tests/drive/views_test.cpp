// The cockpit's views in a driving run, through the buttons, the dispatcher
// and the keys on the virtual clock: the seven camera positions and the 360
// hint, the side mirrors (the cockpit's pictures and the jeep's mirror
// cameras), and the weather announcement with its report.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drive/playmode_fixture.h"
#include "engine/render/model.h"
#include "engine/render/resources.h"
#include "game/drive/chase_camera_drag.h"
#include "game/state/pref_keys.h"
#include "game/world/cargo.h"
#include "game/world/trailer.h"
#include "game/world/vehicle_parts.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

constexpr const char* kPanel = "Canvas/PlayPanel/";
std::string P(const std::string& rest) { return kPanel + rest; }

class Views : public PlayModeTest {
 protected:
  void Drive() {
    StartRun("start=Village,destination=Quarry,trailer=1,jeep=1");
    RunToCockpit();
    Run(3.5);  // the start-up's 360 hint has faded
    ASSERT_NE(Jeep(), nullptr);
    truck = Jeep()->GetComponent<TruckPlayer>();
    camera = FindObjectOfType<VehicleCamera>();
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(camera, nullptr);
  }
  // A key press as the player makes it: down for a frame, then up.
  void Key(const char* key) {
    Input::SetKey(key, true);
    Frames(1);
    Input::SetKey(key, false);
    Frames(1);
  }
  Image* Hint() const { return play->Camera360 ? play->Camera360->GetComponent<Image>() : nullptr; }
  Text* HintCaption() const { return play->Camera360 ? play->Camera360->FindChild("Text")->GetComponent<Text>() : nullptr; }

  // A drag by pointer `id` from `from` by `by` pixels over `frames` frames, released at the end.
  void DragBy(int id, Vec2 from, Vec2 by, int frames = 10) {
    Input::SetPointer(id, from, true);
    Frames(1);
    for (int i = 1; i <= frames; ++i) {
      Input::SetPointer(id, from + by * (static_cast<float>(i) / frames), true);
      Frames(1);
    }
    Input::SetPointer(id, from + by, false);
    Frames(1);
  }
  // Where the chase view is round the jeep, degrees from straight behind,
  // positive on its left side, and its elevation over the point it looks at.
  float Bearing() const {
    const Transform& t = Jeep()->transform();
    const Vec3 o = camera->transform().position() - t.position();
    const Vec3 back = -(t.rotation() * Vec3(0, 0, 1)), left = -(t.rotation() * Vec3(1, 0, 0));
    return glm::degrees(std::atan2(glm::dot(o, left), glm::dot(o, back)));
  }
  float Elevation() const {
    const Vec3 o = camera->transform().position() - (Jeep()->transform().position() + Vec3(0, camera->TPSHeight * 0.5f, 0));
    return glm::degrees(std::atan2(o.y, glm::length(Vec2(o.x, o.z))));
  }
  // The centre of the on-screen control for an action.
  static Vec2 ControlCentre(DriveAction action) {
    for (DriveButton* b : FindObjectsOfType<DriveButton>()) {
      if (b->Action != action || !b->gameObject()->activeInHierarchy()) continue;
      const Vec4 r = ScreenRect(b->gameObject());
      return Vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    }
    ADD_FAILURE() << "no control on screen for the action";
    return Vec2(-1);
  }

  TruckPlayer* truck = nullptr;
  VehicleCamera* camera = nullptr;
};

// The middle of the screen, over the jeep, is open: no control takes a touch there.
const Vec2 kOverTheJeep(640, 380);

TEST_F(Views, SevenCameraPressesComeBackToTheChaseViewWithCaptions) {
  Drive();
  EXPECT_FALSE(Active(P("Camera360"))) << "the start-up's hint is gone";
  EXPECT_EQ(TextAt(P("CameraButton/CameraNumberText")), "1/7");
  using M = VehicleCameraMode;
  struct Step {
    const char* caption;
    M mode;
    GameObject* pose;  // the fixed pose on the wheel-camera mount, or null
  };
  const Step steps[] = {
      {"2/7", M::FirstPerson, nullptr},
      {"3/7", M::Wheel, truck->OldWheelcamPos.get()},
      {"4/7", M::Wheel, truck->FrontCameraPosition.get()},
      {"5/7", M::Wheel, truck->RightSideCameraPoition.get()},
      {"6/7", M::Wheel, truck->LeftSideCameraPosition.get()},
      {"7/7", M::Wheel, truck->TopCameraPosition.get()},
      {"1/7", M::Chase, nullptr},
  };
  // The same cycle by the button, by the dispatcher's name and by the key.
  for (const char* how : {"button", "dispatcher", "key"}) {
    std::set<std::pair<float, float>> seen;  // where the view went, so that no two poses are one
    for (const Step& s : steps) {
      if (std::string(how) == "button") ASSERT_TRUE(Click(P("CameraButton")));
      else if (std::string(how) == "dispatcher") play->OnBtnClick("Camera");
      else Key("V");
      Frames(1);
      EXPECT_EQ(TextAt(P("CameraButton/CameraNumberText")), s.caption) << how;
      EXPECT_EQ(camera->cameraMode, s.mode) << how << " " << s.caption;
      EXPECT_EQ(Active(P("Camera360")), s.mode == M::Chase) << how << " " << s.caption;
      if (s.pose) {
        const Transform& mount = truck->WheelCameraAnchor->transform();
        EXPECT_EQ(mount.localPosition(), s.pose->transform().localPosition()) << s.caption;
        EXPECT_GT(std::abs(glm::dot(mount.localRotation(), s.pose->transform().localRotation())), 0.99999f) << s.caption;
        // The view itself sits on the mount, on the jeep.
        EXPECT_LT(glm::length(camera->transform().position() - mount.position()), 1e-3f) << s.caption;
        seen.insert({mount.localPosition().x, mount.localPosition().z});
      }
      if (s.mode == M::FirstPerson) {
        GameObject* seat = Jeep()->FindChild("CameraPoses/FirstPersonCamera");
        ASSERT_NE(seat, nullptr);
        EXPECT_LT(glm::length(camera->transform().position() - seat->transform().position()), 1e-3f)
            << "the first-person view is from the driver's seat";
      }
    }
    EXPECT_EQ(seen.size(), 5u) << how << ": five different fixed poses";
    EXPECT_EQ(play->CameraNumber, 1);
  }
}

TEST_F(Views, FixedCameraPosesThreeToSevenAndNoOthers) {
  Drive();
  Transform& mount = truck->WheelCameraAnchor->transform();
  const struct {
    int number;
    GameObject* pose;  // null: the mount stays where it was
  } cases[] = {{2, nullptr}, {3, truck->OldWheelcamPos.get()}, {4, truck->FrontCameraPosition.get()},
               {5, truck->RightSideCameraPoition.get()}, {6, truck->LeftSideCameraPosition.get()},
               {7, truck->TopCameraPosition.get()}, {8, nullptr}, {0, nullptr}};
  for (const auto& c : cases) {
    mount.setLocalPosition(Vec3(0, 50, 0));
    play->FixedCamera(c.number);
    EXPECT_EQ(mount.localPosition(), c.pose ? c.pose->transform().localPosition() : Vec3(0, 50, 0)) << c.number;
  }
}

TEST_F(Views, CameraNumberOutsideTheCycleGoesBackToTheChaseView) {
  Drive();
  play->CameraNumber = 9;
  play->OnBtnClick("Camera");
  EXPECT_EQ(play->CameraNumber, 1);
  EXPECT_EQ(TextAt(P("CameraButton/CameraNumberText")), "1/7");
  EXPECT_EQ(camera->cameraMode, VehicleCameraMode::Chase);
}

TEST_F(Views, The360HintFadesOutOverThreeSecondsOfRealTime) {
  Drive();
  for (int i = 0; i < 7; ++i) play->OnBtnClick("Camera");
  ASSERT_TRUE(Active(P("Camera360")));
  ASSERT_NE(Hint(), nullptr);
  ASSERT_NE(HintCaption(), nullptr);
  EXPECT_EQ(Hint()->color, Color(1, 1, 1, 1)) << "opaque white as it appears";
  const float captionAlpha = HintCaption()->color.a;
  // Frozen game time does not hold the fade.
  Time::setTimeScale(0.0f);
  Run(1.5);
  EXPECT_NEAR(Hint()->color.a, 0.5f, 0.05f);
  EXPECT_NEAR(HintCaption()->color.a, 0.5f * captionAlpha, 0.05f) << "the caption fades with the icon";
  EXPECT_EQ(Hint()->color.r, 1.0f);
  Run(1.4);
  EXPECT_TRUE(Active(P("Camera360")));
  Run(0.2);
  EXPECT_FALSE(Active(P("Camera360"))) << "hidden when the fade ends";
  Time::setTimeScale(1.0f);

  // Leaving the chase view during a fade hides the hint at once; coming back
  // starts a whole new fade, with the caption as bright as before.
  for (int i = 0; i < 7; ++i) play->OnBtnClick("Camera");
  Run(2.0);
  play->OnBtnClick("Camera");
  EXPECT_FALSE(Active(P("Camera360")));
  for (int i = 0; i < 6; ++i) play->OnBtnClick("Camera");
  ASSERT_TRUE(Active(P("Camera360")));
  EXPECT_EQ(Hint()->color.a, 1.0f);
  EXPECT_FLOAT_EQ(HintCaption()->color.a, captionAlpha);
  Run(2.0);
  EXPECT_TRUE(Active(P("Camera360"))) << "the earlier fade does not cut the new one short";
  Run(1.2);
  EXPECT_FALSE(Active(P("Camera360")));
}

TEST_F(Views, SideMirrorsShowExactlyTheNamedViewsInTheCockpitAndOnTheJeep) {
  Drive();
  GameObject* jeepLeft = truck->SideMirrorLeft.get();
  GameObject* jeepRight = truck->SideMirrorRight.get();
  ASSERT_NE(jeepLeft, nullptr);
  ASSERT_NE(jeepRight, nullptr);
  EXPECT_FALSE(jeepLeft->activeSelf()) << "no mirror camera draws while the mirrors are off";
  EXPECT_FALSE(jeepRight->activeSelf());
  // Each jeep mirror camera draws into the picture its cockpit mirror shows.
  for (auto [view, mirror] : {std::pair{"SideMirrorLeft", jeepLeft}, std::pair{"SideMirrorRight", jeepRight}}) {
    auto* cam = mirror->GetComponent<Camera>();
    GameObject* picture = ObjectAt(P(view) + "/View");
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(cam->TargetTexture, picture->GetComponent<Image>()->Sprite) << view;
    EXPECT_LT(picture->GetComponent<Image>()->UVRect.z, 0.0f) << view << ": shown mirrored";
    // Like the main view, a mirror leaves out the minimap's tiles (the layer the minimap camera draws).
    auto* minimap = ObjectAt("MiniMapBase/MiniMapFollower/MiniMapCamera")->GetComponent<Camera>();
    EXPECT_EQ(cam->CullingMask & minimap->CullingMask, 0) << view;
  }
  struct Step {
    const char* state;
    bool left, right;
  };
  const Step steps[] = {{"Left", true, false}, {"Right", false, true}, {"Both", true, true}, {"Off", false, false}};
  for (const char* how : {"button", "key"}) {
    for (const Step& s : steps) {
      if (std::string(how) == "button") ASSERT_TRUE(Click(P("MirrorButton")));
      else Key("M");
      EXPECT_EQ(play->SideMirrorState, s.state) << how;
      EXPECT_EQ(Active(P("SideMirrorLeft")), s.left) << how << " " << s.state;
      EXPECT_EQ(Active(P("SideMirrorRight")), s.right) << how << " " << s.state;
      EXPECT_EQ(jeepLeft->activeInHierarchy(), s.left) << how << " " << s.state;
      EXPECT_EQ(jeepRight->activeInHierarchy(), s.right) << how << " " << s.state;
    }
  }
  // A state outside the cycle leaves everything as it is.
  play->SideMirrorState = "Sideways";
  play->OnBtnClick("SideMirrors");
  EXPECT_EQ(play->SideMirrorState, "Sideways");
  EXPECT_FALSE(jeepLeft->activeSelf());
  EXPECT_FALSE(Active(P("SideMirrorLeft")));
}

TEST_F(Views, WeatherAnnouncesThenShowsTheReportTwoSecondsOfGameTimeLater) {
  Prefs().SetString(prefkey::TimeOfDay, "Night");
  Prefs().SetString(prefkey::Weather, "HeavyRain");
  Drive();
  AudioSource* voice = play->WeatherAudioSource.get();
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(play->WeatherMale, nullptr);
  ASSERT_TRUE(Click(P("WeatherButton")));
  EXPECT_EQ(voice->Clip, play->WeatherMale);
  EXPECT_TRUE(voice->isPlaying());
  Run(1.0);
  const float into = voice->time();
  EXPECT_GT(into, 0.5f);
  // A second press while the announcement plays does not start it again.
  play->OnBtnClick("Weather");
  EXPECT_GE(voice->time(), into);
  Run(0.9);
  EXPECT_FALSE(Active(P("WeatherPopUp")));
  Run(0.2);
  ASSERT_TRUE(Active(P("WeatherPopUp")));
  // The report reads the sky the run set from the stored night and heavy rain.
  EXPECT_TRUE(Active(P("WeatherPopUp/TimeOfDay_Night")));
  EXPECT_FALSE(Active(P("WeatherPopUp/TimeOfDay_Day")));
  EXPECT_TRUE(Active(P("WeatherPopUp/Weather_Rain")));
  EXPECT_FALSE(Active(P("WeatherPopUp/Weather_ClearSky")));
  EXPECT_NE(TextAt(P("WeatherPopUp/TemperatureText")), "--");
  Run(6.0);
  EXPECT_FALSE(Active(P("WeatherPopUp"))) << "the report leaves by itself";
}

TEST_F(Views, TheWeatherReportWaitsWhileGameTimeIsFrozen) {
  Drive();
  play->OnBtnClick("Weather");
  Time::setTimeScale(0.0f);
  Run(5.0);
  EXPECT_FALSE(Active(P("WeatherPopUp"))) << "2 s of game time have not passed";
  Time::setTimeScale(1.0f);
  Run(1.9);
  EXPECT_FALSE(Active(P("WeatherPopUp")));
  Run(0.2);
  EXPECT_TRUE(Active(P("WeatherPopUp")));
}

TEST_F(Views, ADragOnOpenScreenTurnsTheChaseViewRoundTheJeepAndOneFromAControlDoesNot) {
  Drive();
  auto* drag = camera->gameObject()->GetComponent<ChaseCameraDrag>();
  ASSERT_NE(drag, nullptr) << "the chase view can be turned";
  ASSERT_TRUE(ChaseCameraDrag::OpenScreenAt(kOverTheJeep));
  const float behind = Bearing(), level = Elevation();
  EXPECT_NEAR(behind, 0.0f, 3.0f) << "the chase view starts behind the jeep";

  // Right by a quarter of the screen's height (180 px) turns it 45 degrees:
  // the jeep's near side goes with the finger, so its left side comes round.
  DragBy(1, kOverTheJeep, Vec2(180, 0));
  EXPECT_NEAR(drag->yaw(), 45.0f, 0.5f);
  EXPECT_NEAR(Bearing(), behind + 45.0f, 3.0f);
  // Back and on past behind, to the right side; then on all round to the front.
  DragBy(1, kOverTheJeep, Vec2(-360, 0));
  EXPECT_NEAR(Bearing(), behind - 45.0f, 3.0f);
  DragBy(1, kOverTheJeep, Vec2(-540, 0), 30);
  EXPECT_NEAR(std::abs(Bearing()), 180.0f, 3.0f) << "from the front";
  DragBy(1, kOverTheJeep, Vec2(720, 0), 40);
  EXPECT_NEAR(Bearing(), behind, 3.0f) << "all round and back behind";
  // Down shows it from above, within a limit; up lowers it, within a limit.
  DragBy(1, kOverTheJeep, Vec2(0, -80));
  EXPECT_NEAR(Elevation(), level + 20.0f, 1.0f);
  DragBy(1, kOverTheJeep, Vec2(0, -600), 30);
  EXPECT_NEAR(drag->pitch(), drag->MaxPitch, 1e-3f);
  DragBy(1, kOverTheJeep, Vec2(0, 700), 30);
  EXPECT_NEAR(drag->pitch(), drag->MinPitch, 1e-3f);
  EXPECT_NEAR(Elevation(), level + drag->MinPitch, 1.0f);
  DragBy(1, kOverTheJeep, Vec2(0, drag->MinPitch * 4));  // back to the usual height
  EXPECT_NEAR(drag->pitch(), 0.0f, 0.01f);

  // A drag that starts on the gas pedal holds the gas and leaves the view; so
  // does one from a cockpit button.
  const float yaw = drag->yaw();
  const Vec2 gas = ControlCentre(DriveAction::Throttle);
  Input::SetPointer(2, gas, true);
  Frames(1);
  EXPECT_GT(Input::Throttle(), 0.0f);
  for (int i = 1; i <= 10; ++i) {
    Input::SetPointer(2, gas + Vec2(-30.0f * i, 10.0f * i), true);
    Frames(1);
  }
  EXPECT_EQ(drag->yaw(), yaw) << "the pedal's finger does not turn the view";
  EXPECT_FALSE(drag->dragging());
  Input::SetPointer(2, gas, true);
  Frames(1);
  // With that finger still on the pedal, another on open screen turns the view.
  for (int i = 0; i <= 10; ++i) {
    Input::SetPointer(3, kOverTheJeep + Vec2(-18.0f * i, 0), true);
    Frames(1);
    EXPECT_GT(Input::Throttle(), 0.0f) << "the pedal stays held during the other finger's drag";
  }
  Input::SetPointer(3, kOverTheJeep + Vec2(-180, 0), false);
  Input::SetPointer(2, gas, false);
  Frames(1);
  EXPECT_NEAR(drag->yaw(), yaw - 45.0f, 0.5f);
  EXPECT_EQ(Input::Throttle(), 0.0f);
  const Vec4 button = ScreenRect(ObjectAt(P("CameraButton")));
  DragBy(0, Vec2(button.x + button.z * 0.5f, button.y + button.w * 0.5f), Vec2(-200, -100));
  EXPECT_NEAR(drag->yaw(), yaw - 45.0f, 0.5f) << "a drag from a button leaves the view";
  EXPECT_EQ(camera->cameraMode, VehicleCameraMode::Chase) << "and does not press the button it left";
}

TEST_F(Views, TheTurnedViewStaysWhileTheJeepStandsAndEasesBackBehindOnceItDrivesOn) {
  Drive();
  auto* drag = camera->gameObject()->GetComponent<ChaseCameraDrag>();
  ASSERT_NE(drag, nullptr);
  DragBy(1, kOverTheJeep, Vec2(-360, -40));
  const float yaw = drag->yaw(), pitch = drag->pitch();
  ASSERT_NEAR(yaw, -90.0f, 0.5f);
  ASSERT_NEAR(pitch, 10.0f, 0.5f);
  Run(drag->ReturnAfter + 3.0);
  EXPECT_EQ(drag->yaw(), yaw) << "the jeep stands: the view stays where the player turned it";
  EXPECT_EQ(drag->pitch(), pitch);
  EXPECT_NEAR(Bearing(), -90.0f, 3.0f);

  // Driving on at 14-20 km/h it eases back behind, without jumps.
  auto* car = Jeep()->GetComponent<VehicleController>();
  ASSERT_TRUE(Click(P("EngineButton")));
  Run(1.7);
  ASSERT_TRUE(car->engineRunning());
  float last = std::abs(drag->yaw());
  bool driven = false;
  for (int i = 0; i < static_cast<int>(8 * kFps) && drag->yaw() != 0.0f; ++i) {
    Input::SetKey("W", car->speed < 14.0f);
    Input::SetKey("S", car->speed > 20.0f);
    Frames(1, 1.0 / kFps);
    driven = driven || car->speed > drag->ReturnAboveKmh;
    const float now = std::abs(drag->yaw());
    EXPECT_LE(now, last + 1e-4f);
    EXPECT_LT(last - now, 5.0f) << "eases, no jump";
    last = now;
  }
  Input::SetKey("W", false);
  Input::SetKey("S", false);
  EXPECT_TRUE(driven);
  EXPECT_EQ(drag->yaw(), 0.0f) << "back behind the jeep";
  EXPECT_EQ(drag->pitch(), 0.0f);
  EXPECT_EQ(camera->orbitYaw, 0.0f);
}

TEST_F(Views, AWallBesideTheJeepKeepsTheTurnedViewInFrontOfIt) {
  Drive();
  auto* drag = camera->gameObject()->GetComponent<ChaseCameraDrag>();
  ASSERT_NE(drag, nullptr);
  // A wall 3 m to the jeep's left, in the layer of the world's buildings.
  const Transform& t = Jeep()->transform();
  const Vec3 left = -(t.rotation() * Vec3(1, 0, 0));
  GameObject* wall = GameObject::Create("Wall");
  wall->transform().SetPositionAndRotation(t.position() + left * 3.5f, t.rotation());
  wall->setLayer(LayerFromName("Obstacles"));
  auto* box = wall->AddComponent<BoxCollider>();
  box->size = Vec3(1.0f, 12.0f, 30.0f);
  Run(0.2);
  DragBy(1, kOverTheJeep, Vec2(360, 0));  // round to the jeep's left side
  ASSERT_NEAR(drag->yaw(), 90.0f, 0.5f);
  Run(0.5);
  const Vec3 o = camera->transform().position() - t.position();
  EXPECT_GT(glm::dot(o, left), 1.0f) << "on the jeep's left";
  EXPECT_LT(glm::dot(o, left), 3.0f - camera->obstructionGap + 0.05f) << "and in front of the wall";
  // Turned back behind, nothing is in the way: the usual distance.
  DragBy(1, kOverTheJeep, Vec2(-360, 0));
  Run(0.5);
  const Vec3 look = t.position() + Vec3(0, camera->TPSHeight * 0.5f, 0);
  EXPECT_NEAR(glm::length(camera->transform().position() - look),
              glm::length(Vec2(camera->TPSDistance, camera->TPSHeight * 0.5f)), 0.3f);
}

TEST_F(Views, AnotherViewEndsTheTurnAndTheChaseViewComesBackBehindTheJeep) {
  Drive();
  auto* drag = camera->gameObject()->GetComponent<ChaseCameraDrag>();
  ASSERT_NE(drag, nullptr);
  DragBy(1, kOverTheJeep, Vec2(300, -60));
  ASSERT_GT(std::abs(Bearing()), 60.0f);
  ASSERT_TRUE(Click(P("CameraButton")));  // first person
  Frames(1);
  EXPECT_EQ(drag->yaw(), 0.0f);
  EXPECT_EQ(camera->orbitYaw, 0.0f);
  // In the other views a drag turns nothing.
  DragBy(1, kOverTheJeep, Vec2(300, 0));
  EXPECT_EQ(drag->yaw(), 0.0f);
  EXPECT_EQ(camera->orbitYaw, 0.0f);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Click(P("CameraButton")));
  ASSERT_EQ(camera->cameraMode, VehicleCameraMode::Chase);
  Run(0.5);
  EXPECT_NEAR(Bearing(), 0.0f, 3.0f) << "the chase view is back behind the jeep";
  // A drag still in progress when the view changes does not carry over.
  Input::SetPointer(1, kOverTheJeep, true);
  Frames(1);
  Input::SetPointer(1, kOverTheJeep + Vec2(100, 0), true);
  Frames(1);
  ASSERT_TRUE(drag->dragging());
  play->OnBtnClick("Camera");
  Frames(1);
  for (int i = 0; i < 6; ++i) play->OnBtnClick("Camera");
  Input::SetPointer(1, kOverTheJeep + Vec2(200, 0), true);
  Frames(1);
  Input::SetPointer(1, kOverTheJeep + Vec2(200, 0), false);
  Frames(1);
  EXPECT_EQ(drag->yaw(), 0.0f);
}

// The screen rectangle (x0, y0, x1, y1, pixels from the bottom-left) that
// the drawn parts of `root` cover as `cam` sees them, from the corners of
// each part's mesh bounds; parts under a child named `skip` are left out.
// False when a corner is behind the camera.
bool PictureOf(GameObject* root, const Camera& cam, const std::string& skip, Vec4* out) {
  Vec4 r(1e9f, 1e9f, -1e9f, -1e9f);
  bool inFront = true;
  auto add = [&](const Transform& t, const Vec3& lo, const Vec3& hi) {
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      const Vec3 p = cam.WorldToScreenPoint(t.TransformPoint(corner));
      inFront = inFront && p.z > 0.0f;
      r = Vec4(std::min(r.x, p.x), std::min(r.y, p.y), std::max(r.z, p.x), std::max(r.w, p.y));
    }
  };
  auto skipped = [&](GameObject* g) {
    for (Transform* t = &g->transform(); t && t != &root->transform(); t = t->parent())
      if (t->gameObject()->name() == skip) return true;
    return false;
  };
  for (ModelRenderer* m : root->GetComponentsInChildren<ModelRenderer>()) {
    if (!m->gameObject()->activeInHierarchy() || skipped(m->gameObject())) continue;
    auto model = m->drawable();
    if (!model) continue;
    for (const auto& part : model->meshes[static_cast<size_t>(m->MeshIndex)].primitives)
      if (part.mesh) add(m->transform(), part.mesh->boundsMin, part.mesh->boundsMax);
  }
  for (MeshRenderer* m : root->GetComponentsInChildren<MeshRenderer>()) {
    if (!m->gameObject()->activeInHierarchy() || skipped(m->gameObject())) continue;
    if (auto mesh = m->mesh()) add(m->transform(), mesh->boundsMin, mesh->boundsMax);
  }
  *out = r;
  return inFront && r.x < r.z;
}

// The cargo view frames the whole rig, each trailer hitched to each jeep, with
// every load, clear of the job list and the banners and within the screen,
// from 4:3 to 21:9.
TEST_F(Views, TheCargoViewShowsEachRigWithEveryLoadClearOfTheJobListFrom4By3To21By9) {
  const Vec2 sizes[] = {{1024, 768}, {1280, 960}, {1280, 720}, {1920, 1080}, {2340, 1080}, {2520, 1080}};
  const std::string panel = "Canvas/JobCargoSelectionPanel/";
  for (int trailer = 1; trailer <= 3; ++trailer)
    for (int jeep = 1; jeep <= 6; ++jeep) {
      SCOPED_TRACE("trailer " + std::to_string(trailer) + ", jeep " + std::to_string(jeep));
      StartRun("start=Quarry,destination=Mine,trailer=" + std::to_string(trailer) + ",jeep=" + std::to_string(jeep));
      RunToCockpit();
      auto* truck = Jeep() ? Jeep()->GetComponent<TruckPlayer>() : nullptr;
      ASSERT_TRUE(truck && truck->TrailersPos.size() >= static_cast<size_t>(trailer));
      const Vec3 hitch =
          Jeep()->transform().InverseTransformPoint(truck->TrailersPos[static_cast<size_t>(trailer) - 1]->transform().position());
      // Backed onto the trailer: the jeep's hitch in the trailer's hitch volume, where hitching leaves it.
      const Transform& t = Trailer()->transform();
      Jeep()->SetActive(false);
      Jeep()->transform().SetPositionAndRotation(t.position() - t.rotation() * hitch, t.rotation());
      Jeep()->SetActive(true);
      Run(1.0);
      auto* parts = Trailer()->GetComponent<TrailerScriptUpdated>();
      ASSERT_TRUE(parts && parts->IsTrailerAttached);
      play->OnBtnClick("JobCargoSelectionPanel");
      Frames(1);
      VehicleCargoSetup* cargo = Trailer()->GetComponent<VehicleCargoSetup>();
      ASSERT_NE(cargo, nullptr);
      ASSERT_TRUE(cargo->CargoSelectionCamera && cargo->CargoSelectionCamera->activeInHierarchy());
      auto* cam = cargo->CargoSelectionCamera->GetComponent<Camera>();
      ASSERT_NE(cam, nullptr);
      play->SelectJobCargo(0);  // LET'S GO shows
      Frames(1);
      // Headless, a camera drawing into a picture of the screen's size stands in for that screen.
      cam->TargetTexture = "CargoViewShape";
      for (Vec2 size : sizes) {
        SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
        cam->TargetSize = size;
        SetUiScreenSize(size);
        LayoutUi();
        Vec4 list(1e9f, 1e9f, -1e9f, -1e9f);  // x0, y0, x1, y1
        for (int i = 0; i < 5; ++i) {
          const Vec4 r = ScreenRect(ObjectAt(panel + "Jobs/Job" + std::to_string(i)));
          list = Vec4(std::min(list.x, r.x), std::min(list.y, r.y), std::max(list.z, r.x + r.z), std::max(list.w, r.y + r.w));
        }
        std::vector<std::pair<std::string, Vec4>> others;  // x, y, w, h
        for (const char* n : {"Title", "LetsPlayBtn", "MoreJobs"}) others.push_back({n, ScreenRect(ObjectAt(panel + n))});
        others.push_back({"top-left banner", Vec4(0, size.y - 50, 320, 50)});
        others.push_back({"bottom banner", Vec4((size.x - 320) / 2, 0, 320, 50)});
        Vec4 jeepPic;
        ASSERT_TRUE(PictureOf(Jeep(), *cam, "", &jeepPic)) << "the jeep all in front";
        // Every load the trailer carries, each shown on it as the cargo panel shows the chosen one.
        for (const Ref<GameObject>& item : cargo->MyCargoItems) {
          ASSERT_TRUE(item);
          cargo->ShowCargo(item->name());
          ASSERT_TRUE(item->activeInHierarchy());
          Vec4 pic;
          ASSERT_TRUE(PictureOf(Trailer(), *cam, "PointerArrowAndLines", &pic)) << item->name() << ": all in front";
          pic = Vec4(std::min(pic.x, jeepPic.x), std::min(pic.y, jeepPic.y), std::max(pic.z, jeepPic.z),
                     std::max(pic.w, jeepPic.w));
          EXPECT_GT(pic.x, list.z + 8.0f) << item->name() << ": clear of the job list";
          EXPECT_LT(pic.z, size.x) << item->name() << ": within the screen";
          EXPECT_GT(pic.y, 0.0f) << item->name();
          EXPECT_LT(pic.w, size.y) << item->name();
          for (auto& [name, o] : others)
            EXPECT_TRUE(pic.z <= o.x || o.x + o.z <= pic.x || pic.w <= o.y || o.y + o.w <= pic.y)
                << item->name() << " under " << name;
        }
        // Big enough to tell the load at a glance beside the jeep: the trailer a tenth of the screen's width at least
        // (the longest jeep on the small trailer takes most of the picture).
        Vec4 pic;
        cargo->ShowCargo(cargo->MyCargoItems.front()->name());
        ASSERT_TRUE(PictureOf(Trailer(), *cam, "PointerArrowAndLines", &pic));
        EXPECT_GT(pic.z - pic.x, size.x / 10.0f);
      }
      cam->TargetTexture.clear();
      SetUiScreenSize(Vec2(1280, 720));
    }
}

}  // namespace
}  // namespace tr::testing
