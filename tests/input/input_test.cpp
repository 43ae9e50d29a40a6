/*
 * Checks how raw device events turn into the values the game reads: held controls, cockpit
 * actions, pointers and steering by tilt. Tests feed Input's static setters, step frames where an
 * edge has to pass, and read the result back through Input. FingerPointers stands in front of
 * Input and gives touch fingers small pointer ids, while TiltCalibration turns accelerometer
 * readings into a lock between -1 and 1 and is tested both alone and through Input. Since Input is
 * shared static state, tests let go of the fingers they put down and leave tilt mode when they are
 * done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input/finger_pointers.h"
#include "engine/input/tilt_calibration.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// The fixture gives these tests a running engine whose frames they can step. The TiltCalibration
// tests need none and use plain TEST.
class InputTest : public EngineTest {};

TEST_F(InputTest, GamepadAHoldsTheHandbrakeAndAnUnpluggedPadLetsGo) {
  Input::SetGamepadButton(GamepadButton::A, true);
  Input::SetGamepadAxes(-0.5f, 0.7f, 0.0f);
  Frames(2);
  EXPECT_TRUE(Input::Handbrake());
  EXPECT_FLOAT_EQ(Input::Throttle(), 0.7f);
  // No frame is stepped after this, so the release must take effect at once. A pad unplugged in
  // mid-drive would otherwise leave the throttle at 0.7.
  Input::ReleaseGamepad();
  EXPECT_FALSE(Input::Handbrake());
  EXPECT_FLOAT_EQ(Input::Throttle(), 0.0f);
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f);
}

// ---- Cockpit ------------------------------------------------------------------

// Records, frame by frame, which cockpit actions were pressed, as a
// component's Update would see them.
struct CockpitProbe : EngineSystem {
  // One set is added per frame, even when it is empty, so an index into the list is the number of
  // frames since the last clear.
  void AfterUpdate() override {
    std::set<CockpitAction> now;
    for (int a = 0; a < kCockpitActionCount; ++a)
      if (Input::CockpitPressed(static_cast<CockpitAction>(a))) now.insert(static_cast<CockpitAction>(a));
    frames.push_back(now);
  }
  std::vector<std::set<CockpitAction>> frames;
};

// The engine takes ownership of the probe. The raw pointer is fetched before the move and is good
// only as long as the engine keeps the system.
CockpitProbe* AddProbe() {
  auto p = std::make_unique<CockpitProbe>();
  CockpitProbe* raw = p.get();
  AddSystem(std::move(p));
  return raw;
}

// The bindings players are told about (README).
struct Bound {
  CockpitAction action;
  const char* key;
  GamepadButton button;
};
// OnPause has two rows because it has two keys, so its one pad button is simply tried twice.
constexpr Bound kBound[] = {
    {CockpitAction::EngineStartOrStop, "I", GamepadButton::B},
    {CockpitAction::Light, "L", GamepadButton::X},
    {CockpitAction::LeftIndicator, "Z", GamepadButton::LeftShoulder},
    {CockpitAction::RightIndicator, "C", GamepadButton::RightShoulder},
    {CockpitAction::HazardLight, "X", GamepadButton::Back},
    {CockpitAction::Horn, "H", GamepadButton::LeftStick},
    {CockpitAction::Camera, "V", GamepadButton::Y},
    {CockpitAction::SideMirrors, "M", GamepadButton::DpadLeft},
    {CockpitAction::SeatBelt, "B", GamepadButton::DpadRight},
    {CockpitAction::Drive, "F", GamepadButton::DpadUp},
    {CockpitAction::Reverse, "R", GamepadButton::DpadDown},
    {CockpitAction::OnPause, "Escape", GamepadButton::Start},
    {CockpitAction::OnPause, "P", GamepadButton::Start},
};

TEST_F(InputTest, EachCockpitKeyAndButtonPressesItsActionForOneFrame) {
  CockpitProbe* probe = AddProbe();
  // Each source turns a row into a press or release on its own device, so keys and buttons go
  // through the same steps.
  struct Source {
    const char* what;
    std::function<void(const Bound&, bool)> set;
  } sources[] = {{"key", [](const Bound& b, bool d) { Input::SetKey(b.key, d); }},
                 {"gamepad", [](const Bound& b, bool d) { Input::SetGamepadButton(b.button, d); }}};
  for (const Source& s : sources) {
    for (const Bound& b : kBound) {
      SCOPED_TRACE(std::string(s.what) + " " + b.key);
      // The probe also recorded the frames of the previous row, and the indexes below count from
      // this press.
      probe->frames.clear();
      s.set(b, true);
      Frames(3);  // held for three frames
      s.set(b, false);
      Frames(1);
      ASSERT_EQ(probe->frames.size(), 4u);
      // Comparing whole sets also shows that the key or button triggers no other action.
      EXPECT_EQ(probe->frames[0], std::set<CockpitAction>{b.action});
      // Frames 1 and 2 still have the key held and frame 3 has it released. None of them may
      // report the press again.
      for (size_t f = 1; f < 4; ++f) EXPECT_TRUE(probe->frames[f].empty()) << "frame " << f;
    }
  }
}

TEST_F(InputTest, APressAndReleaseBetweenFramesStillCounts) {
  CockpitProbe* probe = AddProbe();
  // Both events arrive before a frame runs, so the key is already up when the frame looks. The
  // press has to be remembered until then, or a quick tap would be lost.
  Input::SetKey("H", true);
  Input::SetKey("H", false);
  Input::SetGamepadButton(GamepadButton::Y, true);
  Input::SetGamepadButton(GamepadButton::Y, false);
  Frames(2);
  ASSERT_EQ(probe->frames.size(), 2u);
  EXPECT_EQ(probe->frames[0], (std::set<CockpitAction>{CockpitAction::Horn, CockpitAction::Camera}));
  // The remembered press is used up by the first frame and does not repeat in the second.
  EXPECT_TRUE(probe->frames[1].empty());
  // Only the press is remembered. The held state follows the last event and is already up.
  EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::Y));
}

TEST_F(InputTest, CockpitBindingsLeaveDrivingAndTiltAloneAndNeverShare) {
  // A cockpit action bound to one of these keys would fire while the player is driving.
  const std::set<std::string_view> driving = {"W", "A", "S", "D", "Up", "Down", "Left", "Right", "Space", "Q", "E"};
  const std::set<GamepadButton> drivingPad = {GamepadButton::A};  // the handbrake
  std::map<std::string_view, CockpitAction> keyOwner;
  std::map<GamepadButton, CockpitAction> padOwner;
  for (const CockpitBinding& b : Input::cockpitBindings()) {
    SCOPED_TRACE(std::string(Input::CockpitActionName(b.action)));
    EXPECT_FALSE(b.keys.empty());
    for (std::string_view k : b.keys) {
      EXPECT_EQ(driving.count(k), 0u) << k;
      // emplace keeps the first owner when the key is already in the map. A second entry for the
      // same key passes only if it names the same action.
      auto [it, fresh] = keyOwner.emplace(k, b.action);
      EXPECT_TRUE(fresh || it->second == b.action) << k;
    }
    for (GamepadButton g : b.buttons) {
      EXPECT_EQ(drivingPad.count(g), 0u);
      auto [it, fresh] = padOwner.emplace(g, b.action);
      EXPECT_TRUE(fresh || it->second == b.action);
    }
  }
  // Every action has a key.
  std::set<CockpitAction> covered;
  for (auto& [k, a] : keyOwner) covered.insert(a);
  // Only keys are counted here, so an action reachable by pad button alone fails the check.
  EXPECT_EQ(covered.size(), static_cast<size_t>(kCockpitActionCount));
}

TEST_F(InputTest, CockpitActionNamesAreTheButtonNames) {
  // The names are looked up by the action's number, so this list must follow the order of the enum
  // and have an entry for each action.
  const char* names[] = {"EngineStartOrStop", "Light",      "LeftIndicator", "RightIndicator",
                         "HazardLight",       "Horn",       "Camera",        "SideMirrors",
                         "SeatBelt",          "Drive",      "Reverse",       "OnPause"};
  for (int a = 0; a < kCockpitActionCount; ++a) EXPECT_EQ(Input::CockpitActionName(static_cast<CockpitAction>(a)), names[a]);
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
  // In the second case, finger 100 takes 0 and 101 takes 1. Lifting 100 frees 0, so 102 gets 0,
  // and 103 gets 2 because 1 is still held.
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
    // Each case starts with fresh finger bookkeeping, but the pointers themselves live in Input
    // and are shared between cases.
    FingerPointers fingers;
    float x = 10;
    for (const FingerStep& s : c.steps) {
      // Each step has its own position, 20, 30, 40 and so on, so a match below proves that this
      // very step reached the pointer.
      Vec2 p(x += 10, 20);
      if (s.kind == 'd') fingers.Down(s.touch, s.finger, p);
      if (s.kind == 'm') fingers.Move(s.touch, s.finger, p);
      if (s.kind == 'u') fingers.Up(s.touch, s.finger, p);
      EXPECT_EQ(fingers.idOf(s.touch, s.finger), s.id) << s.kind << " " << s.touch << "/" << s.finger;
      if (s.id >= 0) {
        auto ptrs = Input::pointers();
        auto it = std::find_if(ptrs.begin(), ptrs.end(), [&](const Input::Pointer& q) { return q.id == s.id; });
        // This must stop the test when the pointer is missing, because the next lines dereference
        // the iterator.
        ASSERT_NE(it, ptrs.end());
        EXPECT_TRUE(it->held);
        EXPECT_EQ(it->position, p);
      }
    }
    // A released pointer stays listed until the frame ends, so one frame is stepped before the
    // list is expected to be empty. Without both steps, pointers held here would take ids from the
    // next case.
    fingers.ReleaseAll();
    Frames(1);
    EXPECT_TRUE(Input::pointers().empty());
  }
}

TEST_F(InputTest, LiftingAFingerReleasesItsPointerOnly) {
  FingerPointers fingers;
  fingers.Down(1, 10, Vec2(100, 100));
  fingers.Down(1, 11, Vec2(500, 100));
  // The frame ends the "pressed this frame" state of both fingers, which the check on ptrs[1].down
  // relies on.
  Frames(1);
  fingers.Up(1, 10, Vec2(120, 100));
  // The calls without an id speak of pointer 0, which was the first finger. They report it as
  // lifted, at its last position, while the second finger is still down.
  EXPECT_FALSE(Input::pointerHeld());
  EXPECT_TRUE(Input::pointerUpThisFrame());
  EXPECT_EQ(Input::pointerPosition(), Vec2(120, 100));
  auto ptrs = Input::pointers();
  // The lifted pointer is still in the list so that its release can be seen this frame.
  ASSERT_EQ(ptrs.size(), 2u);
  EXPECT_EQ(ptrs[1].id, 1);
  EXPECT_TRUE(ptrs[1].held);
  EXPECT_FALSE(ptrs[1].down) << "pressed a frame ago";
  fingers.ReleaseAll();
  EXPECT_EQ(fingers.count(), 0u);
  EXPECT_TRUE(Input::pointers().back().up);
}

TEST_F(InputTest, AFingerLeavesPointerZeroToTheMouseHoldingIt) {
  // The mouse uses pointer 0, so the finger that comes next has to take 1 and must not move the
  // mouse's position.
  Input::SetPointer(Vec2(5, 5), true);  // the mouse
  FingerPointers fingers;
  fingers.Down(1, 3, Vec2(300, 300));
  EXPECT_EQ(fingers.idOf(1, 3), 1);
  EXPECT_EQ(Input::pointerPosition(), Vec2(5, 5));
  Input::SetPointer(Vec2(5, 5), false);
  // The mouse has let go of 0 and the first finger still holds 1, so the lowest free id is 0
  // again.
  fingers.Down(1, 4, Vec2(400, 300));
  EXPECT_EQ(fingers.idOf(1, 4), 0);
  fingers.ReleaseAll();
}

// ---- Tilt -----------------------------------------------------------------------

constexpr float kG = 9.80665f;
// Turns degrees into radians for the standard sine and cosine.
constexpr float kRad = 3.14159265f / 180.0f;

// The accelerometer reading of a device whose screen-plane "up" direction
// sits at `rollDegrees` (0: +x points up) and which leans back `leanDegrees`.
Vec3 Reading(float rollDegrees, float leanDegrees) {
  // Leaning back moves gravity out of the screen plane and keeps its total length. At a lean of 30
  // degrees about 8.49 of the 9.81 stay in the plane, and about 4.90 go to z.
  float planar = kG * std::cos(leanDegrees * kRad);
  return Vec3(planar * std::cos(rollDegrees * kRad), planar * std::sin(rollDegrees * kRad), kG * std::sin(leanDegrees * kRad));
}

TEST(TiltCalibration, TiltIsTheRollFromTheRestPositionClampedToFullLock) {
  struct Case {
    const char* name;
    float restRoll, lean, turn;  // degrees
    // The expected value is the turn divided by 45 degrees and clamped to -1 and 1: 9 gives 0.2,
    // and 80 gives 1. In the wrap case the roll goes from 170 to 190, which is the same direction
    // as -170, and must still count as a turn of 20 and not of -340.
    float expected;
  } cases[] = {
      {"at rest", 0, 30, 0, 0.0f},
      {"a small turn to the right", 0, 30, 9, 0.2f},
      {"to the left", 0, 30, -22.5f, -0.5f},
      {"full lock at 45 degrees", 0, 0, 45, 1.0f},
      {"beyond full lock is clamped", 0, 0, 80, 1.0f},
      {"beyond full lock to the left", 0, 0, -120, -1.0f},
      {"held the other way round in landscape", 180, 30, 18, 0.4f},
      {"across the half-turn wrap", 170, 20, 20, 20.0f / 45.0f},
      {"rest held crooked", 25, 10, -9, -0.2f},
      {"leaning far back does not scale the turn", 0, 70, 9, 0.2f},
      {"portrait rest", 90, 40, -18, -0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiltCalibration t;
    // Readings taken while the rest is still being measured must give no steering, so each one
    // returns zero.
    for (int i = 0; i < TiltCalibration::kRestSamples; ++i) EXPECT_FLOAT_EQ(t.Read(Reading(c.restRoll, c.lean)), 0.0f);
    ASSERT_TRUE(t.calibrated());
    EXPECT_NEAR(t.Read(Reading(c.restRoll + c.turn, c.lean)), c.expected, 1e-4f);
  }
}

TEST(TiltCalibration, TheRestIsTheAverageOfTheFirstReadings) {
  TiltCalibration t;
  // Shaky hands: the readings wobble 4 degrees either side of 10.
  const float rolls[] = {6, 14, 6, 14, 10};
  // The five rolls add up to 50, an average of 10. If the number of rest samples changes, this
  // stops the build until the list is changed with it.
  static_assert(std::size(rolls) == TiltCalibration::kRestSamples);
  for (float r : rolls) t.Read(Reading(r, 20));
  EXPECT_NEAR(t.restAngleDegrees(), 10.0f, 0.05f);
  // The rest may be off by up to 0.05 degrees, about 0.0011 of full lock, so the tolerance here is
  // wider than in the other tests.
  EXPECT_NEAR(t.Read(Reading(10, 20)), 0.0f, 2e-3f);
}

TEST(TiltCalibration, RecalibrateTakesANewRest) {
  TiltCalibration t;
  for (int i = 0; i < TiltCalibration::kRestSamples; ++i) t.Read(Reading(0, 30));
  EXPECT_NEAR(t.Read(Reading(30, 30)), 30.0f / 45.0f, 1e-4f);
  t.Recalibrate();
  EXPECT_FALSE(t.calibrated());
  // The same reading that gave 0.667 a moment ago now counts as rest and gives zero.
  for (int i = 0; i < TiltCalibration::kRestSamples; ++i) EXPECT_FLOAT_EQ(t.Read(Reading(30, 30)), 0.0f);
  EXPECT_NEAR(t.Read(Reading(30, 30)), 0.0f, 1e-4f);
  EXPECT_NEAR(t.Read(Reading(39, 30)), 0.2f, 1e-4f);
}

TEST(TiltCalibration, ALyingFlatDeviceKeepsTheLastTiltAndSetsNoRest) {
  TiltCalibration t;
  // Nearly all of gravity lies on z and only about 0.36 is left in the screen plane, too little to
  // tell a direction from.
  const Vec3 flat(0.3f, -0.2f, kG);
  // Ten readings are more than a rest needs, so calibrated() would be true by now if flat readings
  // were counted.
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(t.Read(flat), 0.0f);
  EXPECT_FALSE(t.calibrated()) << "flat readings have no roll to rest at";
  for (int i = 0; i < TiltCalibration::kRestSamples; ++i) t.Read(Reading(0, 40));
  EXPECT_NEAR(t.Read(Reading(-18, 40)), -0.4f, 1e-4f);
  // The value stays at -0.4 and does not drop to zero, so steering does not jump when the device
  // passes through flat.
  EXPECT_NEAR(t.Read(flat), -0.4f, 1e-4f);
}

TEST_F(InputTest, TiltModeSteersFromTheAccelerometerAndChoosingItRecalibrates) {
  // Readings are calibrated and measured outside tilt mode too. tilt() shows 22.5 / 45 = 0.5 while
  // Steer() leaves it unused.
  for (int i = 0; i < TiltCalibration::kRestSamples; ++i) Input::SetAccelerometer(Reading(0, 30));
  Input::SetAccelerometer(Reading(22.5f, 30));
  EXPECT_NEAR(Input::tilt(), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f) << "tilt steers only in tilt mode";

  Input::setMode(InputMode::Tilt);  // held at 22.5 degrees: the new rest
  EXPECT_FLOAT_EQ(Input::tilt(), 0.0f);
  // Choosing the mode dropped the old rest at 0 degrees, so a full set of samples at 22.5 is
  // needed before a turn can be measured.
  for (int i = 0; i < TiltCalibration::kRestSamples; ++i) Input::SetAccelerometer(Reading(22.5f, 30));
  Input::SetAccelerometer(Reading(22.5f + 9, 30));
  EXPECT_NEAR(Input::Steer(), 0.2f, 1e-4f);
  // If this call started a new rest, the next reading would be taken as a sample and would steer 0
  // and not -0.2.
  Input::setMode(InputMode::Tilt);  // already tilt: keeps the rest
  Input::SetAccelerometer(Reading(22.5f - 9, 30));
  EXPECT_NEAR(Input::Steer(), -0.2f, 1e-4f);
  Input::RecalibrateTilt();
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f);
  // The mode is part of Input's static state, so it is put back for whatever runs next.
  Input::setMode(InputMode::TouchButtons);
}

}  // namespace
}  // namespace tr::testing
