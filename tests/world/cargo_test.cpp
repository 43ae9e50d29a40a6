// A "Tough" load of thirty straw bales on the hitched trailer: it stays on the
// bed through careful driving, and slides and falls off when driven badly.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "game/state/game_controller.h"
#include "game/world/cargo.h"
#include "support/trailer_rig.h"
#include "world/world_fixture.h"

namespace tr::testing {
namespace {

class ToughLoad : public WorldTest {
 protected:
  void Load(const std::string& marker = "SpawnPoint") {
    SpawnJeep(marker);
    StartEngine();
    HitchTrailer();
    bales = rig::LoadToughBales(trailer);
    ASSERT_EQ(static_cast<int>(bales.size()), rig::kToughBales);
    Run(2.0);
  }
  int OnBed() const { return rig::CountOnBed(trailer, bales); }
  int CountCarried() const {
    int n = 0;
    for (Rigidbody* rb : bales) n += rb->handle() && rb->handle()->isCarried() ? 1 : 0;
    return n;
  }
  std::vector<Rigidbody*> bales;
};

// Every load of every trailer, set up "Tough" on the waiting trailer, lies
// inside the bed's walls and stays there: no piece starts inside a wall or
// the headboard (it would be thrown off at once and end the job). Round loads
// may still roll to and fro between the walls.
TEST_F(WorldTest, EveryLoadSettlesInsideEachTrailersBed) {
  struct Bed {
    int trailer;
    float top, halfX, zLow, zHigh;  // trailer-local inside of the walls
  } beds[] = {{1, 1.0f, 0.87f, -1.92f, 1.92f}, {2, 0.8f, 0.77f, -1.38f, 1.18f}, {3, 0.64f, 1.1f, -3.3f, 2.0f}};
  Transform* at = Marker("TrailerPoint");
  ASSERT_NE(at, nullptr);
  GameController::ToughOrEasyMode = "Tough";
  for (const Bed& bed : beds)
    for (int k = 0; k <= static_cast<int>(CargoItems::WoodLumber2); ++k) {
      const std::string kind = CargoName(static_cast<CargoItems>(k));
      SCOPED_TRACE("Trailer" + std::to_string(bed.trailer) + " " + kind);
      GameObject* trailer = Instantiate("Trailers/Trailer" + std::to_string(bed.trailer), at->position(), at->rotation());
      ASSERT_NE(trailer, nullptr);
      Run(0.1);
      trailer->GetComponent<VehicleCargoSetup>()->SetupCargo(kind);
      std::vector<Rigidbody*> pieces = trailer->FindChild("CargoItems/" + kind)->GetComponentsInChildren<Rigidbody>();
      ASSERT_FALSE(pieces.empty());
      Run(3.0);
      for (Rigidbody* rb : pieces) {
        const Vec3 p = trailer->transform().InverseTransformPoint(rb->worldCenterOfMass());
        EXPECT_LT(std::fabs(p.x), bed.halfX) << rb->gameObject()->name();
        EXPECT_GT(p.z, bed.zLow) << rb->gameObject()->name();
        EXPECT_LT(p.z, bed.zHigh) << rb->gameObject()->name();
        EXPECT_GT(p.y, bed.top) << rb->gameObject()->name();
      }
      DestroyImmediate(trailer);
    }
  GameController::ToughOrEasyMode = "";
}

// Gentle throttle up to 40 km/h along the runway, cruising, then a gentle
// stop: every bale stays on the bed.
TEST_F(ToughLoad, CarefulDrivingKeepsIt) {
  Load();
  ASSERT_EQ(OnBed(), rig::kToughBales);
  float peak = 0;
  int cruising = 0;
  for (int i = 0; i < 22 * 50; ++i) {
    KeepOnLine(0.6f);
    float v = SpeedKmh();
    peak = std::max(peak, v);
    controller->throttleInput = i < 15 * 50 && v < 40 ? 0.6f : 0.0f;
    controller->brakeInput = i >= 15 * 50 ? 0.3f : 0.0f;
    Frames(1, kFrame);
    ASSERT_EQ(OnBed(), rig::kToughBales) << "at " << i * kFrame << " s, " << v << " km/h";
    if (i == 13 * 50) cruising = CountCarried();
  }
  EXPECT_GT(peak, 38.0f);
  EXPECT_LT(SpeedKmh(), 0.5f) << "stopped";
  // Cruising, the resting load rides on the trailer instead of being simulated.
  EXPECT_GE(cruising, 24) << "of 30 bales carried at 40 km/h";
}

// Driven into a wall at 60 km/h: the load, riding on the trailer until then,
// is let go and flies on over the headboard and off.
TEST_F(ToughLoad, AHardStopThrowsItOff) {
  Load();
  GameObject* wall = GameObject::Create("Wall");
  wall->transform().setPosition(lineStart + lineDir * 110.0f + Vec3(0, 1.5f, 0));
  wall->transform().setRotation(jeep->transform().rotation());
  wall->AddComponent<BoxCollider>()->size = Vec3(8, 3, 1);
  int carried = 0;
  float peak = 0;
  for (int i = 0; i < 14 * 50; ++i) {  // reaches the wall after about 10 s
    KeepOnLine(0.6f);
    controller->throttleInput = SpeedKmh() < 60 ? 1.0f : 0.0f;
    Frames(1, kFrame);
    peak = std::max(peak, SpeedKmh());
    carried = std::max(carried, CountCarried());
  }
  EXPECT_GT(peak, 50.0f);
  EXPECT_LT(glm::dot(jeep->transform().position() - lineStart, lineDir), 110.0f) << "stopped by the wall";
  EXPECT_GE(carried, 20) << "the load rode on the trailer before";
  controller->throttleInput = 0;
  controller->brakeInput = 1;
  Run(4);
  EXPECT_LE(OnBed(), rig::kToughBales - 2) << "bales thrown off";
}

}  // namespace
}  // namespace tr::testing
