#pragma once
// The test-drive world headless: the environment template, a jeep from its
// template at one of the environment's markers, and an optional trailer
// hitched the way the game hitches it (parented at the jeep's TrailersPos
// entry, joint connected with its authored motions, jeep held still while
// it settles). Steps at 50 frames per second on the virtual clock.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/state/game_controller.h"
#include "game/world/trailer.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "support/engine_fixture.h"

namespace tr::testing {

class WorldTest : public EngineTest {
 protected:
  static constexpr double kFrame = 0.02;

  void SetUp() override {
    EngineTest::SetUp();
    environment = Instantiate("TestDrive/Environment");
    ASSERT_NE(environment, nullptr);
    GameObject* t = environment->FindChild("Terrain");
    ASSERT_NE(t, nullptr);
    terrain = t->GetComponent<TerrainCollider>();
    ASSERT_NE(terrain, nullptr);
  }

  Transform* Marker(const std::string& name) {
    GameObject* g = environment->FindChild("Markers/" + name);
    return g ? &g->transform() : nullptr;
  }

  // The jeep at a marker (raised a little), its engine started and run up.
  void SpawnJeep(const std::string& marker, const std::string& path = "Vehicles/Vehicle (1)") {
    Transform* m = Marker(marker);
    ASSERT_NE(m, nullptr) << marker;
    SpawnJeepAt(m->position() + Vec3(0, 0.1f, 0), m->rotation(), path);
  }
  // The jeep at a point and heading of one's own.
  void SpawnJeepAt(const Vec3& at, const Quat& rotation, const std::string& path = "Vehicles/Vehicle (1)") {
    jeep = Instantiate(path, at, rotation);
    ASSERT_NE(jeep, nullptr) << path;
    controller = jeep->GetComponent<VehicleController>();
    body = jeep->GetComponent<Rigidbody>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(body, nullptr);
    controller->readInput = false;
    lineStart = at;
    lineDir = jeep->transform().forward();
  }
  void StartEngine() {
    controller->StartEngine();
    Run(1.2);
  }

  // Trailer 1 put at the jeep's hitch point: the jeep's "Anchor" is inside its
  // hitch volume, so the trailer hitches itself (AttachTrailer, then Waitt).
  void HitchTrailer(int number = 1) {
    Run(0.5);  // the jeep settles on its wheels first, as a player stops before the hitch
    GameController::CurrentTrailer = number;
    const std::string model = "Trailer" + std::to_string(number);
    Vec3 local = jeep->FindChild("TrailersPos/" + model)->transform().localPosition();
    GameObject* anchor = jeep->FindChild("Anchor");
    ASSERT_NE(anchor, nullptr);
    hitchOnJeep = anchor->transform().localPosition();
    trailer = Instantiate("Trailers/" + model, jeep->transform().TransformPoint(local), jeep->transform().rotation());
    ASSERT_NE(trailer, nullptr);
    trailerBody = trailer->GetComponent<Rigidbody>();
    joint = trailer->GetComponent<ConfigurableJoint>();
    ASSERT_NE(joint, nullptr);
    Run(1.0);
    auto* parts = trailer->GetComponent<TrailerScriptUpdated>();
    ASSERT_NE(parts, nullptr);
    ASSERT_TRUE(parts->IsTrailerAttached) << "the anchor in the hitch volume hitches the trailer";
    ASSERT_EQ(jeep->FindChild("Anchor"), nullptr) << "the hitch marker is used up by the hitching";
    GameController::CurrentTrailer = 1;
  }

  // Distance between the jeep's hitch point and the trailer's joint anchor.
  float HitchGap() const {
    Vec3 onJeep = jeep->transform().TransformPoint(hitchOnJeep);
    return glm::length(onJeep - trailer->transform().TransformPoint(joint->localAnchor));
  }

  // Steers the jeep along the line through lineStart in lineDir.
  void KeepOnLine(float gain = 1.0f) {
    Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), lineDir));
    float off = glm::dot(jeep->transform().position() - lineStart, right);
    float heading = glm::dot(jeep->transform().forward(), right);
    controller->steerInput = std::clamp(-gain * (0.15f * off + 2.0f * heading), -1.0f, 1.0f);
  }

  void Run(double seconds) { Seconds(seconds, 1.0 / kFrame); }
  float SpeedKmh() const { return glm::length(body->velocity()) * 3.6f; }

  GameObject* environment = nullptr;
  TerrainCollider* terrain = nullptr;
  GameObject* jeep = nullptr;
  VehicleController* controller = nullptr;
  Rigidbody* body = nullptr;
  GameObject* trailer = nullptr;
  Rigidbody* trailerBody = nullptr;
  ConfigurableJoint* joint = nullptr;
  Vec3 hitchOnJeep{0.0f};
  Vec3 lineStart{0.0f}, lineDir{0, 0, 1};
};

}  // namespace tr::testing
