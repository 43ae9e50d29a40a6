#include <gtest/gtest.h>

#include "platform/input.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

class InputTest : public EngineTest {};

TEST_F(InputTest, GamepadAHoldsTheHandbrakeAndAnUnpluggedPadLetsGo) {
  Input::SetGamepadButton(GamepadButton::A, true);
  Input::SetGamepadAxes(-0.5f, 0.7f, 0.0f);
  Frames(2);
  EXPECT_TRUE(Input::Handbrake());
  EXPECT_FLOAT_EQ(Input::Throttle(), 0.7f);
  Input::ReleaseGamepad();
  EXPECT_FALSE(Input::Handbrake());
  EXPECT_FLOAT_EQ(Input::Throttle(), 0.0f);
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f);
}

}  // namespace
}  // namespace tr::testing
