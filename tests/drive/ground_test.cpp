// The driving world's ground under the tyres: the map's splat map says what
// the ground is where the colour map shows it, and the jeep feels it, yet
// every mud patch and ford on the roads stays passable.
#include <gtest/gtest.h>

#include "drive/playmode_fixture.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

class WorldGround : public PlayModeTest {
 protected:
  VehicleController* Car() const { return Jeep() ? Jeep()->GetComponent<VehicleController>() : nullptr; }
  static GroundSurface* Ground() {
    GameObject* terrain = FindObject("Terrain");
    return terrain ? terrain->GetComponent<GroundSurface>() : nullptr;
  }
  static std::vector<GameObject*> Tagged(const std::string& tag) {
    std::vector<GameObject*> out;
    for (Collider* c : FindObjectsOfType<Collider>())
      if (c->isTrigger && c->gameObject()->CompareTag(tag)) out.push_back(c->gameObject());
    return out;
  }
};

// The heaviest weight where the generator put each kind; what the four leave of 1 is sand.
TEST_F(WorldGround, TheMapsGroundIsWhatItShows) {
  StartRun("start=Village,destination=Mine,trailer=1,jeep=1");
  GroundSurface* ground = Ground();
  ASSERT_NE(ground, nullptr) << "the world's terrain carries the ground kinds";
  struct Case {
    const char* what;
    float x, z;
    int kind;  // 0 road, 1 grass, 2 rock, 3 mud, 4 sand
  } cases[] = {{"the village yard", -40, 40, 0},   {"a field", -400, -600, 1},       {"the rim mountains", 1000, 0, 2},
               {"the mine's yard", 170, 770, 0},   {"the harbour lake's bed", 634, 560, 4}};
  auto heaviest = [&](const Vec3& at, float* weight) {
    Vec4 w;
    EXPECT_TRUE(ground->WeightsAt(at, &w));
    float k[5] = {w[0], w[1], w[2], w[3], std::max(0.0f, 1.0f - (w[0] + w[1] + w[2] + w[3]))};
    int best = 0;
    for (int i = 1; i < 5; ++i)
      if (k[i] > k[best]) best = i;
    *weight = k[best];
    return best;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float weight = 0;
    EXPECT_EQ(heaviest(Vec3(c.x, 0, c.z), &weight), c.kind);
    EXPECT_GT(weight, 0.6f);
  }
  const auto mud = Tagged("MudPatch");
  ASSERT_EQ(mud.size(), 6u);
  for (GameObject* m : mud) {
    SCOPED_TRACE(m->name());
    float weight = 0;
    EXPECT_EQ(heaviest(m->transform().position(), &weight), 3) << "mud over the road's gravel";
    const GroundSurface::Feel feel = ground->FeelAt(m->transform().position());
    EXPECT_LT(feel.grip, 0.85f);
    EXPECT_GT(feel.drag, 1.5f);
  }
  int fords = 0;
  for (GameObject* w : Tagged("water")) {
    if (w->name().rfind("Ford", 0) != 0) continue;
    SCOPED_TRACE(w->name());
    ++fords;
    float weight = 0;
    EXPECT_EQ(heaviest(w->transform().position(), &weight), 0) << "the road goes on under the water";
  }
  EXPECT_EQ(fords, 2);
  EXPECT_FALSE(ground->WeightsAt(Vec3(1100, 0, 0), nullptr)) << "off the map";
}

// Each mud patch and ford driven through from 30 m before it, along the road:
// the jeep gets across, and the mud holds it back more than the road.
TEST_F(WorldGround, EveryMudPatchAndFordIsPassable) {
  StartRun("start=Village,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  VehicleController* car = Car();
  ASSERT_NE(car, nullptr);
  car->readInput = false;
  car->StartEngine();
  Run(1.2);
  std::vector<GameObject*> volumes = Tagged("MudPatch");
  for (GameObject* w : Tagged("water"))
    if (w->name().rfind("Ford", 0) == 0) volumes.push_back(w);
  ASSERT_EQ(volumes.size(), 8u);
  for (GameObject* v : volumes) {
    SCOPED_TRACE(v->name());
    const Vec3 centre = v->transform().position();
    Vec3 dir = v->transform().TransformDirection(Vec3(0, 0, 1));
    dir.y = 0;
    dir = glm::normalize(dir);
    Vec3 at = centre - dir * 30.0f;
    at.y = GroundAt(at) + 0.4f;
    GameObject* jeep = Jeep();
    car->throttleInput = 0;
    car->brakeInput = 0;
    jeep->SetActive(false);
    jeep->transform().SetPositionAndRotation(at, QuatFromEuler(Vec3(0, glm::degrees(std::atan2(dir.x, dir.z)), 0)));
    jeep->SetActive(true);
    Run(1.0);
    car->SetDirection(1);
    const Vec3 goal = centre + dir * 40.0f;
    float entry = -1, slowest = 1e9f;
    bool across = false;
    for (int i = 0; i < static_cast<int>(60 * kFps) && !across; ++i) {
      Transform& t = jeep->transform();
      const float along = glm::dot(t.position() - centre, dir);
      if (entry < 0 && along > -10.0f) entry = car->speed;
      if (std::fabs(along) < 5.0f) slowest = std::min(slowest, car->speed);
      across = along > 25.0f;
      Vec3 local = t.InverseTransformPoint(goal);
      car->throttleInput = 1.0f;
      car->steerInput = std::clamp(local.x / std::max(2.0f, std::fabs(local.z)) * 2.0f, -1.0f, 1.0f);
      Frames(1, 1.0 / kFps);
    }
    car->throttleInput = 0;
    EXPECT_TRUE(across) << "stuck " << glm::dot(jeep->transform().position() - centre, dir) << " m along";
    EXPECT_LT(slowest, entry) << "it holds the jeep back";
    EXPECT_GT(slowest, 1.0f) << "km/h at the slowest: it never stops";
  }
}

}  // namespace
}  // namespace tr::testing
