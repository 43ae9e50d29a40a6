#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "platform/engine.h"
#include "support/temp_dir.h"

namespace tr {
namespace {

std::vector<int> Draws(std::optional<uint64_t> seed) {
  tr::testing::TempDir data;
  EngineOptions o;
  o.headless = true;
  o.dataDir = data.path();
  o.seed = seed;
  o.echoLog = false;
  Engine engine(o);
  std::vector<int> out;
  for (int i = 0; i < 32; ++i) out.push_back(Random::Range(0, 1000000));
  return out;
}

// Every seed, 0 and the largest included, replays the same choices; different
// seeds give different ones.
TEST(Random, EverySeedReplaysItsSequence) {
  for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{1234}, ~uint64_t{0}}) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(Draws(seed), Draws(seed));
  }
  EXPECT_NE(Draws(0), Draws(1));
  EXPECT_NE(Draws(~uint64_t{0}), Draws(~uint64_t{0} - 1));
}

}  // namespace
}  // namespace tr
