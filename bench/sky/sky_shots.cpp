// Renders a small outdoor scene under several skies and saves a PNG of each:
//   SDL_VIDEODRIVER=offscreen sky_shots OUTPUT_FOLDER
// Writes sky-noon.png, sky-noon-light-clouds.png, sky-noon-overcast.png, sky-sunset.png,
// sky-evening-clouds.png, sky-night.png, sky-fog.png and sky-storm.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/sky/sky_model.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/sky.h"

namespace {

tr::GameObject* Thing(const char* name, const char* mesh, tr::Vec3 pos, tr::Vec3 scale, tr::Color color) {
  tr::GameObject* g = tr::GameObject::Create(name);
  g->transform().setPosition(pos);
  g->transform().setLocalScale(scale);
  auto* m = g->AddComponent<tr::MeshRenderer>();
  m->MeshPath = mesh;
  m->color = color;
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage ends with 2, which a script can tell from the 1 given when a picture could not be
  // saved.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::filesystem::create_directories(out);
  tr::EngineOptions o;
  o.headless = false;
  o.dataDir = std::filesystem::temp_directory_path() / "tr-sky-shots";
  // A fixed seed, so that the random parts start alike in each run.
  o.seed = 3;
  o.echoLog = true;
  tr::Engine engine(o);

  Thing("Ground", "Plane", {0, 0, 0}, {60, 1, 60}, {0.35f, 0.45f, 0.25f, 1});
  Thing("Jeep", "Box", {0, 0.9f, 8}, {2.0f, 1.4f, 4.0f}, {0.75f, 0.12f, 0.08f, 1});
  Thing("Cab", "Box", {0, 2.0f, 7.4f}, {1.8f, 0.9f, 1.8f}, {0.8f, 0.8f, 0.85f, 1});
  for (int i = 0; i < 12; ++i) {
    // (i * 7) % 5 runs through 0, 2, 4, 1, 3 and repeats, which scatters the trees in depth: z is
    // 25, 43, 61, 34, 52 and then 25 again. x goes evenly from -30 to 30.5.
    const float x = -30.0f + 5.5f * i, z = 25.0f + 9.0f * ((i * 7) % 5);
    Thing("Trunk", "Cylinder", {x, 1.5f, z}, {0.5f, 3.0f, 0.5f}, {0.4f, 0.28f, 0.15f, 1});
    Thing("Crown", "Sphere", {x, 4.2f, z}, {3.0f, 3.0f, 3.0f}, {0.15f, 0.42f, 0.16f, 1});
  }
  Thing("Hill", "Sphere", {-40, -6, 120}, {90, 30, 40}, {0.32f, 0.42f, 0.24f, 1});

  tr::GameObject* camObj = tr::GameObject::Create("MainCamera");
  camObj->setTag("MainCamera");
  camObj->transform().setPosition({4, 3.5f, -6});
  camObj->transform().LookAt({0, 2.5f, 12});
  auto* cam = camObj->AddComponent<tr::Camera>();
  cam->FarClipPlane = 2000.0f;
  tr::GameObject::Create("Sun")->AddComponent<tr::Light>();

  tr::GameObject* skyObj = tr::GameObject::Create("Sky");
  tr::Sky* sky = skyObj->AddComponent<tr::Sky>();
  // The clock, the seasons and the weather are all stopped from changing by themselves, so each
  // picture shows the time and preset of its table row.
  sky->SetTimeProgression(false);
  sky->SetSeasonCalculation(false);
  sky->SetAutoWeather(false);
  // With a transition of zero seconds a shot does not start with a blend from the weather of the
  // shot before.
  sky->model().SetWeatherTransitionSeconds(0.0f);
  // Looks the object up by name, so it must already exist and keep the name given above.
  sky->AttachPlayer(tr::FindObject("Jeep"));
  sky->AttachCamera(camObj);

  struct Shot {
    const char* file;
    int hour, minute;
    const char* preset;
  };
  // The shots share one engine and one sky and are taken in this order. Midnight is written as
  // hour 24, and the printed line shows it as 24:00.
  const Shot shots[] = {{"sky-noon.png", 12, 0, "Clear Sky"},
                        {"sky-noon-light-clouds.png", 12, 0, "Cloudy 2"},
                        {"sky-noon-overcast.png", 12, 0, "Cloudy 4"},
                        {"sky-sunset.png", 17, 45, "Cloudy 1"},
                        {"sky-evening-clouds.png", 18, 30, "Cloudy 3"},
                        {"sky-night.png", 24, 0, "Clear Sky"},
                        {"sky-fog.png", 10, 0, "Foggy 1"},
                        {"sky-storm.png", 15, 0, "Storm"}};
  int failures = 0;
  for (const Shot& s : shots) {
    sky->SetTime(2021, 1, s.hour, s.minute, 0);
    sky->ChangeWeather(s.preset);
    // Let rain fill the air; for the storm, stop on a lightning flash.
    for (int i = 0; i < 600; ++i) {
      // Most skies stop after frame index 121, a little over two seconds of game time. The storm
      // goes on until a flash is brighter than 0.5, but for 600 frames or ten seconds at most;
      // after that it is saved without one.
      engine.Frame(1.0 / 60.0);
      // The preset is made a std::string because comparing two char pointers would compare
      // addresses and not the text.
      if (i > 120 && (std::string(s.preset) != "Storm" || sky->model().Output().lightningFlash > 0.5f)) break;
    }
    std::string err;
    // A failed save is reported and counted, and the remaining shots are still taken.
    if (!tr::Graphics::SaveScreenshot(out + "/" + s.file, &err)) {
      std::fprintf(stderr, "%s: %s\n", s.file, err.c_str());
      ++failures;
    } else {
      std::printf("%s/%s  %s %02d:%02d  %s\n", out.c_str(), s.file, s.preset, s.hour, s.minute,
                  sky->TemperatureText().c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}
