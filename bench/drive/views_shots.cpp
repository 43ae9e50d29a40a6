// Offscreen pictures of the cockpit's views with the trailer hitched, for
// judging how each camera position and the side mirrors frame the pair:
//   SDL_VIDEODRIVER=offscreen views_shots OUTPUT_PREFIX [WIDTHxHEIGHT]
// Starts "PlayMode" at the Village with trailer 1 and jeep 1, backs the jeep
// into the trailer until it hitches, pulls the pair straight for a few
// metres, then writes OUTPUT_PREFIX-trailer-camera-<n>.png for the seven
// camera positions and OUTPUT_PREFIX-trailer-mirrors.png with both mirrors.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/world/trailer.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

void Frames(tr::Engine& engine, int n) {
  for (int i = 0; i < n; ++i) engine.Frame(kDt);
}

bool Shot(const std::string& path) {
  std::string err;
  if (tr::Graphics::SaveScreenshot(path, &err)) return true;
  std::fprintf(stderr, "%s: %s\n", path.c_str(), err.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_PREFIX [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[1];
  tr::WindowSettings ws;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &ws.width, &ws.height) != 2) {
    std::fprintf(stderr, "size must be WIDTHxHEIGHT\n");
    return 2;
  }
  ws.vsync = false;
  tr::Graphics::ConfigureWindow(ws);
  const auto data = std::filesystem::temp_directory_path() / ("tr-views-shots-" + std::to_string(ws.width));
  std::filesystem::remove_all(data);
  tr::SetPrefsStore(tr::MakeMemoryPrefsStore());
  tr::EngineOptions o;
  o.headless = false;
  o.dataDir = data.string();
  o.contentDir = TR_CONTENT_DIR;
  o.seed = 5;
  o.echoLog = false;
  int status = 1;
  {
    tr::Engine engine(o);
    const tr::ScriptCommand* job = tr::FindScriptCommand("job");
    std::string err;
    if (!job || !(*job)({"start=Village,destination=Quarry,trailer=1,jeep=1"}).empty() ||
        !engine.LoadSceneNow("PlayMode", &err)) {
      std::fprintf(stderr, "PlayMode did not start: %s\n", err.c_str());
      return 1;
    }
    Frames(engine, 60 * 4);
    auto* play = tr::FindObjectOfType<tr::PlayController>();
    auto* handler = tr::FindObjectOfType<tr::GamePlayVehiclesHandler>();
    tr::GameObject* jeep = handler ? handler->Vehicle.get() : nullptr;
    tr::GameObject* trailer = play ? play->Trailer.get() : nullptr;
    auto* car = jeep ? jeep->GetComponent<tr::VehicleController>() : nullptr;
    auto* parts = trailer ? trailer->GetComponent<tr::TrailerScriptUpdated>() : nullptr;
    if (!car || !parts) {
      std::fprintf(stderr, "no jeep or trailer\n");
      return 1;
    }
    // In line in front of the trailer, facing away from it, then backed in.
    tr::Transform& t = trailer->transform();
    tr::Vec3 at = t.TransformPoint(tr::Vec3(0, 0, 2.9f + 2.45f + 2.5f));
    at.y += 0.4f;
    jeep->SetActive(false);
    jeep->transform().SetPositionAndRotation(at, t.rotation());
    jeep->SetActive(true);
    Frames(engine, 60);
    car->readInput = false;
    car->StartEngine();
    Frames(engine, 75);
    car->canGoReverseNow = true;
    car->SetDirection(-1);
    for (int i = 0; i < 60 * 10 && !parts->IsTrailerAttached; ++i) {
      car->throttleInput = 0.4f;
      engine.Frame(kDt);
    }
    car->throttleInput = 0.0f;
    if (!parts->IsTrailerAttached) {
      std::fprintf(stderr, "the trailer did not hitch\n");
      return 1;
    }
    Frames(engine, 60);
    car->SetDirection(1);
    car->canGoReverseNow = false;
    for (int i = 0; i < 60 * 4; ++i) {
      car->throttleInput = 0.35f;
      engine.Frame(kDt);
    }
    car->throttleInput = 0.0f;
    car->brakeInput = 1.0f;
    Frames(engine, 60 * 3);  // standing, and the start-up's 360 hint has faded
    status = 0;
    for (int n = 1; n <= 7; ++n) {
      Frames(engine, 20);
      if (!Shot(prefix + "-trailer-camera-" + std::to_string(n) + ".png")) status = 1;
      play->OnBtnClick("Camera");
    }
    Frames(engine, 200);  // back in the chase view, the hint gone
    for (int i = 0; i < 3; ++i) play->OnBtnClick("SideMirrors");
    Frames(engine, 10);
    if (!Shot(prefix + "-trailer-mirrors.png")) status = 1;
  }
  tr::SetPrefsStore(nullptr);
  std::filesystem::remove_all(data);
  return status;
}
