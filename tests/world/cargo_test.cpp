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



// Gentle throttle up to 40 km/h along the runway, cruising, then a gentle
// stop: every bale stays on the bed.
TEST_F(ToughLoad, CarefulDrivingKeepsIt) {
  Load();
  ASSERT_EQ(OnBed(), rig::kToughBales);
  float peak = 0;
  for (int i = 0; i < 22 * 50; ++i) {
    KeepOnLine(0.6f);
    float v = SpeedKmh();
    peak = std::max(peak, v);
    controller->throttleInput = i < 15 * 50 && v < 40 ? 0.4f : 0.0f;
    controller->brakeInput = i >= 15 * 50 ? 0.3f : 0.0f;
    Frames(1, kFrame);
    ASSERT_EQ(OnBed(), rig::kToughBales) << "at " << i * kFrame << " s, " << v << " km/h";
  }
  EXPECT_GT(peak, 38.0f);
  EXPECT_LT(SpeedKmh(), 0.5f) << "stopped";
}

}  // namespace
}  // namespace tr::testing
