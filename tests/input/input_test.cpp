#include <gtest/gtest.h>

#include <algorithm>

#include "engine/input/finger_pointers.h"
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

// ---- Fingers ------------------------------------------------------------------

// One step of a touch sequence: a finger (touch device, finger id) goes down,
// moves or lifts; `id` is the pointer id it should have afterwards (-1: none).
struct FingerStep {
  char kind;  // 'd' down, 'm' move, 'u' up
  int64_t touch, finger;
  int id;
};
struct FingerCase {
  const char* name;
  std::vector<FingerStep> steps;
};

TEST_F(InputTest, FingersTakeTheLowestFreePointerId) {
  const FingerCase cases[] = {
      {"first finger is pointer 0, the next ones 1 and 2",
       {{'d', 1, 100, 0}, {'d', 1, 7, 1}, {'m', 1, 100, 0}, {'d', 1, 55, 2}}},
      {"a lifted finger frees its id for the next one",
       {{'d', 1, 100, 0}, {'d', 1, 101, 1}, {'u', 1, 100, -1}, {'m', 1, 101, 1}, {'d', 1, 102, 0}, {'d', 1, 103, 2}}},
      {"a freed id in the middle is reused before a new one",
       {{'d', 1, 1, 0}, {'d', 1, 2, 1}, {'d', 1, 3, 2}, {'u', 1, 2, -1}, {'d', 1, 4, 1}}},
      {"the same finger id on another touch device is another finger",
       {{'d', 1, 0, 0}, {'d', 2, 0, 1}, {'u', 1, 0, -1}, {'m', 2, 0, 1}}},
      {"moves and lifts of unknown fingers are ignored", {{'m', 1, 9, -1}, {'u', 1, 9, -1}, {'d', 1, 10, 0}}},
      {"a repeated down keeps the finger's id", {{'d', 1, 5, 0}, {'d', 1, 5, 0}, {'d', 1, 6, 1}}},
  };
  for (const FingerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FingerPointers fingers;
    float x = 10;
    for (const FingerStep& s : c.steps) {
      Vec2 p(x += 10, 20);
      if (s.kind == 'd') fingers.Down(s.touch, s.finger, p);
      if (s.kind == 'm') fingers.Move(s.touch, s.finger, p);
      if (s.kind == 'u') fingers.Up(s.touch, s.finger, p);
      EXPECT_EQ(fingers.idOf(s.touch, s.finger), s.id) << s.kind << " " << s.touch << "/" << s.finger;
      if (s.id >= 0) {
        auto ptrs = Input::pointers();
        auto it = std::find_if(ptrs.begin(), ptrs.end(), [&](const Input::Pointer& q) { return q.id == s.id; });
        ASSERT_NE(it, ptrs.end());
        EXPECT_TRUE(it->held);
        EXPECT_EQ(it->position, p);
      }
    }
    fingers.ReleaseAll();
    Frames(1);
    EXPECT_TRUE(Input::pointers().empty());
  }
}

TEST_F(InputTest, LiftingAFingerReleasesItsPointerOnly) {
  FingerPointers fingers;
  fingers.Down(1, 10, Vec2(100, 100));
  fingers.Down(1, 11, Vec2(500, 100));
  Frames(1);
  fingers.Up(1, 10, Vec2(120, 100));
  EXPECT_FALSE(Input::pointerHeld());
  EXPECT_TRUE(Input::pointerUpThisFrame());
  EXPECT_EQ(Input::pointerPosition(), Vec2(120, 100));
  auto ptrs = Input::pointers();
  ASSERT_EQ(ptrs.size(), 2u);
  EXPECT_EQ(ptrs[1].id, 1);
  EXPECT_TRUE(ptrs[1].held);
  EXPECT_FALSE(ptrs[1].down) << "pressed a frame ago";
  fingers.ReleaseAll();
  EXPECT_EQ(fingers.count(), 0u);
  EXPECT_TRUE(Input::pointers().back().up);
}

TEST_F(InputTest, AFingerLeavesPointerZeroToTheMouseHoldingIt) {
  Input::SetPointer(Vec2(5, 5), true);  // the mouse
  FingerPointers fingers;
  fingers.Down(1, 3, Vec2(300, 300));
  EXPECT_EQ(fingers.idOf(1, 3), 1);
  EXPECT_EQ(Input::pointerPosition(), Vec2(5, 5));
  Input::SetPointer(Vec2(5, 5), false);
  fingers.Down(1, 4, Vec2(400, 300));
  EXPECT_EQ(fingers.idOf(1, 4), 0);
  fingers.ReleaseAll();
}

}  // namespace
}  // namespace tr::testing
