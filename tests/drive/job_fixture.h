#pragma once
// A job in "PlayMode" driven from the tests: the pair towed (moved with both
// bodies switched off and on) to a few metres before a volume and driven in
// from there, the jeep reversed into the waiting trailer until it hitches,
// the cargo zone entered.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive/playmode_fixture.h"
#include "engine/core/json_reader.h"
#include "game/state/game_controller.h"
#include "game/world/trailer.h"
#include "platform/vehicle.h"

namespace tr::testing {

// The world's road network as its generator wrote it (content/terrain/WorldRoads.json).
inline nlohmann::json WorldRoads() {
  std::ifstream in(std::string(TR_CONTENT_DIR) + "/terrain/WorldRoads.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json doc;
  JsonReadError error;
  JsonReadOptions options;
  options.allowComments = true;
  if (!ReadJson(text, doc, error, options)) return {};
  return doc;
}

// The straightest `length` metres of the roads leaving location `from`: where
// the stretch starts and which way it runs (level, x and z).
inline bool StraightRoad(const std::string& from, float length, Vec3* start, Vec3* dir) {
  const nlohmann::json roads = WorldRoads();
  if (!roads.contains("edges")) return false;
  float best = 1e9f;
  for (const nlohmann::json& e : roads["edges"]) {
    if (e["a"] != from && e["b"] != from) continue;
    std::vector<Vec3> pts;
    for (const nlohmann::json& p : e["points"]) pts.emplace_back(p[0].get<float>(), 0.0f, p[1].get<float>());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      size_t j = i + 1;
      float run = 0;
      while (j < pts.size() && run < length) run += glm::length(pts[j] - pts[j - 1]), ++j;
      if (run < length) break;
      const Vec3 d = glm::normalize(pts[j - 1] - pts[i]);
      float off = 0;  // how far the road strays from the straight line
      for (size_t k = i; k < j; ++k) off = std::max(off, glm::length(glm::cross(pts[k] - pts[i], d)));
      if (off < best) best = off, *start = pts[i], *dir = d;
    }
  }
  return best < 1e9f;
}

class JobFlow : public PlayModeTest {
 protected:
  VehicleController* Car() const { return Jeep() ? Jeep()->GetComponent<VehicleController>() : nullptr; }
  TrailerScriptUpdated* Parts() const { return Trailer() ? Trailer()->GetComponent<TrailerScriptUpdated>() : nullptr; }

  // Moves the jeep (and a hitched trailer with it) to a pose, standing still.
  void Tow(const Vec3& at, const Quat& rotation) {
    GameObject* jeep = Jeep();
    jeep->SetActive(false);
    jeep->transform().SetPositionAndRotation(at, rotation);
    jeep->SetActive(true);
  }
  // Drives at `throttle` in `direction` until `done` or the time is up, steering for `target`.
  template <class Done>
  bool DriveUntil(int direction, float throttle, double seconds, Done done, const Vec3* target = nullptr) {
    VehicleController* car = Car();
    car->canGoReverseNow = true;
    car->SetDirection(direction);
    for (int i = 0; i < static_cast<int>(seconds * kFps); ++i) {
      if (done()) {
        car->throttleInput = 0;
        return true;
      }
      car->throttleInput = throttle;
      if (target) {
        Transform& t = Jeep()->transform();
        Vec3 local = t.InverseTransformPoint(*target);
        car->steerInput = std::clamp(direction * local.x / std::max(2.0f, std::fabs(local.z)) * 2.0f, -1.0f, 1.0f);
      }
      Frames(1, 1.0 / kFps);
    }
    car->throttleInput = 0;
    return done();
  }
  void StartJeep() {
    VehicleController* car = Car();
    ASSERT_NE(car, nullptr);
    car->readInput = false;
    car->StartEngine();
    Run(1.2);
  }
  // Backs the jeep up to the waiting trailer until it hitches.
  void Hitch() {
    Transform& t = Trailer()->transform();
    Vec3 at = t.TransformPoint(Vec3(0, 0, 2.9f + 2.45f + 2.5f));
    at.y = GroundAt(at) + 0.3f;
    Tow(at, t.rotation());
    Run(1.0);
    StartJeep();
    ASSERT_TRUE(DriveUntil(-1, 0.4f, 10.0, [&] { return static_cast<bool>(Parts()->carController); })) << "reversed into the hitch";
    Run(1.0);
    ASSERT_TRUE(Parts()->IsTrailerAttached);
  }
  // Tows the pair to 8 m before the active cargo-selection zone, facing it, and drives in.
  void EnterCargoZone() {
    GameObject* zone = vehicles->SpawnPoint->transform().GetChild(0)->gameObject();
    ASSERT_TRUE(zone->activeInHierarchy());
    ApproachAndDriveInto(zone->transform().position(), [&] { return Time::timeScale() == 0.0f; });
  }
  template <class Done>
  void ApproachAndDriveInto(Vec3 goal, Done done) {
    Vec3 from = Jeep()->transform().position();
    Vec3 dir = goal - from;
    dir.y = 0;
    dir = glm::normalize(dir);
    Vec3 at = goal - dir * 12.0f;
    at.y = GroundAt(at) + 0.4f;
    const float yaw = glm::degrees(std::atan2(dir.x, dir.z));
    Car()->throttleInput = 0;
    Tow(at, QuatFromEuler(Vec3(0, yaw, 0)));
    Run(1.5);
    ASSERT_TRUE(DriveUntil(1, 0.5f, 20.0, done, &goal)) << "drove into the volume";
  }
  int Gold() { return GameController::Instance()->GetTotalCash(); }
  // Opens the cargo panel at the spawn point and starts job 0 in "Easy" as the player does.
  void TakeFirstEasyJob() {
    play->OnBtnClick("JobCargoSelectionPanel");
    Frames(1);
    ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job0"));
    ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
    ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/EasyMode"));
    Run(1.0);
  }
};

}  // namespace tr::testing
