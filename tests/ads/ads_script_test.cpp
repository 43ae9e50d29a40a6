// `ads ...` steps in a script run.
#include <gtest/gtest.h>

#include "engine/script/script.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Runs ads steps as script text through the parser and the engine's script runner, then checks the
// exit code and the settings they leave.
class AdsScript : public EngineTest {
 protected:
  // Returns the exit code once the engine asks to quit. A result of -1 means that the text did not
  // parse or that the run had not ended after 600 frames.
  int Run(const std::string& text) {
    std::string err;
    auto s = ParseScript(text, "ads.script", &err);
    EXPECT_TRUE(s) << err;
    if (!s) return -1;
    RunScript(std::move(*s));
    for (int i = 0; i < 600 && !engine->quitRequested; ++i) Frames(1);
    return engine->quitRequested ? engine->exitCode : -1;
  }
};

TEST_F(AdsScript, StepsSetTheSimulatedNetwork) {
  EXPECT_EQ(Run("ads fill interstitial\nads reward close\nads show-fails on\nads latency 0.25\n"), 0);
  const AdNetworkSettings& s = AdNetworkSimulator::Settings();
  EXPECT_EQ(s.fill, AdFill::Interstitial);
  EXPECT_EQ(s.reward, RewardOutcome::Close);
  EXPECT_TRUE(s.showFails);
  EXPECT_DOUBLE_EQ(s.loadLatency, 0.25);
}

TEST_F(AdsScript, BadStepEndsTheRunWithAnError) {
  // The bad value still parses and fails only when its step runs, so the result is 1 and not -1.
  EXPECT_EQ(Run("ads fill most\nads reward close\n"), 1);
  EXPECT_EQ(AdNetworkSimulator::Settings().fill, AdFill::All);
  EXPECT_EQ(AdNetworkSimulator::Settings().reward, RewardOutcome::Earn);  // the run stopped at the bad line
}

}  // namespace
}  // namespace tr::testing
