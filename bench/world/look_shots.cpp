// Offscreen pictures of the test drive for judging the look:
//   SDL_VIDEODRIVER=offscreen look_shots OUTPUT_FOLDER [PREFIX]
// Loads the TestDrive scene at the High quality level, puts jeep 1 at a few
// places of the world at several hours and weathers (lamps on at night) and
// writes PREFIX-<shot>.png for each: noon, sunset, night with low and with high
// beams, rain on the mud, driving through the pond, shadows by the trees.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "platform/vehicle.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [PREFIX]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string prefix = argc > 2 ? argv[2] : "look";
  std::filesystem::create_directories(out);
  tr::EngineOptions o;
  o.headless = false;
  o.dataDir = (std::filesystem::temp_directory_path() / "tr-look-shots").string();
  o.seed = 5;
  tr::Engine engine(o);
  std::string err;
  if (!engine.LoadSceneNow("TestDrive", &err)) {
    std::fprintf(stderr, "TestDrive: %s\n", err.c_str());
    return 1;
  }
  tr::QualitySettings::SetQualityLevel(3);
  for (int i = 0; i < 90; ++i) engine.Frame(1.0 / 60.0);
  tr::GameObject* jeep = tr::FindObject("Vehicle (1)");
  tr::GameObject* skyObject = tr::FindObject("Sky");
  if (!jeep || !skyObject) return 1;
  auto* controller = jeep->GetComponent<tr::VehicleController>();
  auto* body = jeep->GetComponent<tr::Rigidbody>();
  auto* sky = skyObject->GetComponent<tr::Sky>();
  controller->readInput = false;

  struct Shot {
    const char* name;
    int hour, minute;
    const char* weather;
    float x, z, yaw;  // where the jeep starts and which way it faces (degrees, 0 north)
    int lamps;        // 0 off, 1 low beams, 2 high beams
    float throttle;
    float seconds;
  };
  const Shot shots[] = {
      {"noon", 12, 0, "Clear Sky", 0, -150, 0, 0, 0.0f, 2.0f},
      {"sunset", 18, 40, "Cloudy 1", 5, 75, 90, 0, 0.0f, 2.0f},
      {"night-low-beams", 23, 30, "Clear Sky", 0, -150, 0, 1, 0.0f, 2.0f},
      {"night-high-beams", 23, 30, "Clear Sky", 0, -150, 0, 2, 0.0f, 2.0f},
      {"rain-on-mud", 15, 0, "Heavy Rain", 22, -70, 90, 0, 0.7f, 3.5f},
      {"water-spray", 11, 0, "Clear Sky", -108, -60, 90, 0, 0.7f, 3.5f},
      {"shadows", 10, 30, "Clear Sky", -52, 30, -30, 0, 0.0f, 2.0f},
  };
  int failures = 0;
  for (const Shot& s : shots) {
    sky->SetTime(2021, 6, s.hour, s.minute, 0);
    sky->ChangeWeather(s.weather);
    auto* terrain = tr::FindObject("Environment/Terrain");
    float y = 0.0f;
    if (terrain)
      if (auto* tc = terrain->GetComponent<tr::TerrainCollider>()) y = tc->SampleHeight(s.x, s.z);
    // Moved while kinematic, so the body follows the transform, then let go.
    body->isKinematic = true;
    for (int i = 0; i < 3; ++i) {
      jeep->transform().SetPositionAndRotation(tr::Vec3(s.x, y + 0.15f, s.z), tr::QuatFromEuler(tr::Vec3(0, s.yaw, 0)));
      engine.Frame(1.0 / 60.0);
    }
    body->isKinematic = false;
    body->setVelocity(tr::Vec3(0.0f));
    body->setAngularVelocity(tr::Vec3(0.0f));
    if (controller->LowHeadLights) controller->LowHeadLights->SetActive(s.lamps == 1);
    if (controller->HighHeadLights) controller->HighHeadLights->SetActive(s.lamps == 2);
    controller->brakeInput = s.throttle > 0 ? 0.0f : 1.0f;
    controller->throttleInput = s.throttle;
    const int frames = static_cast<int>(s.seconds * 60);
    for (int i = 0; i < frames; ++i) engine.Frame(1.0 / 60.0);
    const std::string file = out + "/" + prefix + "-" + s.name + ".png";
    if (!tr::Graphics::SaveScreenshot(file, &err)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), err.c_str());
      ++failures;
    } else {
      std::printf("%s  %02d:%02d %s\n", file.c_str(), s.hour, s.minute, s.weather);
    }
  }
  return failures == 0 ? 0 : 1;
}
