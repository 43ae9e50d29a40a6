// A "Tough" load of thirty straw bales on the hitched trailer: it stays on the
// bed through careful driving, and slides and falls off when driven badly.
#include <gtest/gtest.h>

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
  std::vector<Rigidbody*> bales;
};



TEST_F(ToughLoad, Experiments) {
  Load();
  printf("after load on bed %d\n", OnBed());
  // careful: up to 40 with throttle 0.4, hold 10 s, brake 0.3 to stop
  for (int i = 0; i < 20 * 50; ++i) {
    KeepOnLine(0.6f);
    float v = SpeedKmh();
    controller->throttleInput = i < 15 * 50 && v < 40 ? 0.4f : 0.0f;
    controller->brakeInput = i >= 15 * 50 ? 0.3f : 0.0f;
    Frames(1, kFrame);
    if (i % 100 == 0) printf("t %d v %.1f onbed %d awake %d\n", i / 50, v, OnBed(), rig::CountAwake(bales));
  }
  printf("careful end on bed %d\n", OnBed());
  // hard: full throttle to 60 then full brake
  controller->brakeInput = 0;
  for (int i = 0; i < 20 * 50; ++i) {
    KeepOnLine(0.6f);
    float v = SpeedKmh();
    controller->throttleInput = i < 12 * 50 ? 1.0f : 0.0f;
    controller->brakeInput = i >= 12 * 50 ? 1.0f : 0.0f;
    Frames(1, kFrame);
    if (i % 100 == 0) printf("t %d v %.1f onbed %d awake %d\n", i / 50, v, OnBed(), rig::CountAwake(bales));
  }
  printf("hard end on bed %d\n", OnBed());
  controller->brakeInput = 0;
  for (int i = 0; i < 12 * 50; ++i) {
    float v = SpeedKmh();
    if (i < 8 * 50) KeepOnLine(0.6f); else controller->steerInput = (i / 25) % 2 ? 1.0f : -1.0f;
    controller->throttleInput = v < 60 ? 1.0f : 0.0f;
    Frames(1, kFrame);
    if (i % 25 == 0) printf("t %d v %.1f onbed %d awake %d up %.2f\n", i / 50, v, OnBed(), rig::CountAwake(bales), trailer->transform().up().y);
  }
  printf("swerve end on bed %d\n", OnBed());
}
}  // namespace
}  // namespace tr::testing
