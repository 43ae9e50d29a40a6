/*
 * Holds the input state and answers the static Input calls from it. Setters compare the new state
 * with the held one and note presses and releases as edges, which stay readable until
 * AfterLateUpdate clears them. Steer, Throttle and Brake combine keys, touch and gamepad values at
 * the time of the call, with wheel and tilt added to steering in their own modes. The state lives
 * in the InputSystem that TheInput finds, except for the pointer covers, which sit in a
 * process-wide map.
 */
#include "engine/input/input_system.h"

#include <algorithm>
#include <cmath>

namespace tr {

TR_SYSTEM(InputSystem);

InputSystem& TheInput() {
  static InputSystem fallback;  // used only when no engine has the system
  InputSystem* s = FindSystem<InputSystem>();
  return s ? *s : fallback;
}

// Ends the frame's edges while held state carries over. A press and release within one frame sets
// both edges, so neither is lost to code that asks before this runs.
void InputSystem::AfterLateUpdate() {
  down.clear();
  up.clear();
  pointerDown = pointerUp = pointerConsumed = false;
  padDown = padUp = 0;
  for (auto it = extraPointers.begin(); it != extraPointers.end();) {
    it->second.down = it->second.up = false;
    // A lifted pointer stays in the map until here so that pointers() can still report its
    // release. erase returns the next iterator, which keeps the loop valid.
    it = it->second.held ? std::next(it) : extraPointers.erase(it);
  }
}

bool Input::GetKey(std::string_view n) { return TheInput().held.count(n) > 0; }
bool Input::GetKeyDown(std::string_view n) { return TheInput().down.count(n) > 0; }
bool Input::GetKeyUp(std::string_view n) { return TheInput().up.count(n) > 0; }
// Edges are noted only on a real change: key repeat finds the name already held and adds no second
// press, and releasing a key that is not held does nothing.
void Input::SetKey(std::string_view name, bool isDown) {
  auto& in = TheInput();
  std::string n(name);
  if (isDown) {
    if (in.held.insert(n).second) in.down.insert(n);
  } else if (in.held.erase(n)) {
    in.up.insert(n);
  }
}

Vec2 Input::pointerPosition() { return TheInput().pointer; }
bool Input::pointerHeld() { return TheInput().pointerHeld; }
bool Input::pointerDownThisFrame() { return TheInput().pointerDown; }
bool Input::pointerUpThisFrame() { return TheInput().pointerUp; }
void Input::SetPointer(int id, Vec2 p, bool isDown) {
  // Pointer 0 lives in its own fields, which the single-pointer calls read; other ids go into the
  // map.
  if (id == 0) return SetPointer(p, isDown);
  auto& in = TheInput();
  auto [it, fresh] = in.extraPointers.try_emplace(id, Pointer{id, p, false, false, false});
  Pointer& ptr = it->second;
  ptr.position = p;
  if (isDown && !ptr.held) ptr.down = true;
  if (!isDown && ptr.held) ptr.up = true;
  ptr.held = isDown;
  // A release for an id that was not down leaves no entry behind, so it never appears in
  // pointers().
  if (fresh && !isDown) in.extraPointers.erase(it);
}
std::vector<Input::Pointer> Input::pointers() {
  auto& in = TheInput();
  std::vector<Pointer> out;
  if (in.pointerHeld || in.pointerDown || in.pointerUp) out.push_back({0, in.pointer, in.pointerHeld, in.pointerDown, in.pointerUp});
  for (auto& [id, p] : in.extraPointers) out.push_back(p);
  return out;
}
void Input::ConsumePointer() { TheInput().pointerConsumed = true; }
bool Input::pointerConsumed() { return TheInput().pointerConsumed; }

namespace {
std::map<int, Input::PointerCover>& Covers() {
  static std::map<int, Input::PointerCover> covers;
  return covers;
}
}  // namespace

// Ids start at 1 and are not reused, so an old id cannot remove a newer cover.
int Input::AddPointerCover(PointerCover cover) {
  static int nextId = 0;
  Covers().emplace(++nextId, std::move(cover));
  return nextId;
}
void Input::RemovePointerCover(int id) { Covers().erase(id); }
// Covers are asked in the order they were added, and the first non-empty answer wins. A cover must
// not remove itself while being asked, since the loop still stands on its entry.
std::string Input::PointerCoverAt(Vec2 p) {
  for (auto& [id, cover] : Covers())
    if (std::string what = cover(p); !what.empty()) return what;
  return {};
}
void Input::SetPointer(Vec2 p, bool isDown) {
  auto& in = TheInput();
  in.pointer = p;
  // Both edge tests need the previous held value, so pointerHeld is written last.
  if (isDown && !in.pointerHeld) in.pointerDown = true;
  if (!isDown && in.pointerHeld) in.pointerUp = true;
  in.pointerHeld = isDown;
}

namespace {
bool AnyKey(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (Input::GetKey(n)) return true;
  return false;
}
}  // namespace

// Sources add up before the clamp: a held "A" with the pad at 0.25 gives -0.75, and left with
// right cancels to 0. "A" and "Left" together still count as one step.
float Input::Steer() {
  auto& in = TheInput();
  float s = 0;
  if (AnyKey({"A", "Left"}) || in.touch[static_cast<int>(DriveAction::SteerLeft)]) s -= 1;
  if (AnyKey({"D", "Right"}) || in.touch[static_cast<int>(DriveAction::SteerRight)]) s += 1;
  if (in.mode == InputMode::SteeringWheel) s += in.wheelSteer;
  if (in.mode == InputMode::Tilt) s += in.tilt;
  s += in.padSteer;
  return std::clamp(s, -1.0f, 1.0f);
}
float Input::Throttle() {
  auto& in = TheInput();
  float t = AnyKey({"W", "Up"}) || in.touch[static_cast<int>(DriveAction::Throttle)] ? 1.0f : 0.0f;
  // The larger source wins instead of the sum: the pad at 0.4 alone gives 0.4, and with "W" held
  // the result is 1.
  return std::clamp(std::max(t, in.padThrottle), 0.0f, 1.0f);
}
float Input::Brake() {
  auto& in = TheInput();
  float b = AnyKey({"S", "Down"}) || in.touch[static_cast<int>(DriveAction::Brake)] ? 1.0f : 0.0f;
  return std::clamp(std::max(b, in.padBrake), 0.0f, 1.0f);
}
bool Input::Handbrake() {
  return AnyKey({"Space"}) || TheInput().touch[static_cast<int>(DriveAction::Handbrake)] ||
         GetGamepadButton(GamepadButton::A);
}
void Input::SetTouchAction(DriveAction a, bool held) { TheInput().touch[static_cast<int>(a)] = held; }
void Input::SetWheelSteer(float v) { TheInput().wheelSteer = std::clamp(v, -1.0f, 1.0f); }
void Input::SetGamepadAxes(float steer, float throttle, float brake) {
  auto& in = TheInput();
  in.padSteer = std::clamp(steer, -1.0f, 1.0f);
  in.padThrottle = std::clamp(throttle, 0.0f, 1.0f);
  in.padBrake = std::clamp(brake, 0.0f, 1.0f);
}
// Writes the same value that SetAccelerometer computes, but without the calibration; whichever is
// called last counts.
void Input::SetTilt(float lateral) { TheInput().tilt = std::clamp(lateral, -1.0f, 1.0f); }
float Input::tilt() { return TheInput().tilt; }
InputMode Input::mode() { return TheInput().mode; }
void Input::setMode(InputMode m) {
  auto& in = TheInput();
  // Recalibrates only on entering Tilt, so setting the mode again while already in it keeps the
  // current calibration.
  if (m == InputMode::Tilt && in.mode != InputMode::Tilt) RecalibrateTilt();
  in.mode = m;
}

void Input::SetAccelerometer(Vec3 reading) {
  auto& in = TheInput();
  in.tilt = in.tiltCalibration.Read(reading);
}
void Input::RecalibrateTilt() {
  auto& in = TheInput();
  in.tiltCalibration.Recalibrate();
  // Drops the value read under the old calibration, so steering gets no tilt until the next
  // reading.
  in.tilt = 0;
}

namespace {
static_assert(kGamepadButtonCount <= 32, "gamepad buttons are bits of a 32-bit mask");
uint32_t Bit(GamepadButton b) { return 1u << static_cast<int>(b); }
}  // namespace

void Input::SetGamepadButton(GamepadButton b, bool isDown) {
  auto& in = TheInput();
  const uint32_t bit = Bit(b);
  // Compared with padHeld before it changes below, so a button reported as down again gives no
  // second press.
  if (isDown && !(in.padHeld & bit)) in.padDown |= bit;
  if (!isDown && (in.padHeld & bit)) in.padUp |= bit;
  in.padHeld = isDown ? in.padHeld | bit : in.padHeld & ~bit;
}
bool Input::GetGamepadButton(GamepadButton b) { return (TheInput().padHeld & Bit(b)) != 0; }
bool Input::GetGamepadButtonDown(GamepadButton b) { return (TheInput().padDown & Bit(b)) != 0; }
void Input::ReleaseGamepad() {
  auto& in = TheInput();
  // Buttons still held get a release edge, as if let go one by one. The axes are zeroed too, or
  // the last steering and pedal values would keep acting.
  in.padUp |= in.padHeld;
  in.padHeld = 0;
  SetGamepadAxes(0, 0, 0);
}

// The one table of cockpit bindings. Driving keeps W/A/S/D, the arrows and
// Space, tilt Q and E; on the gamepad the left stick steers, the triggers are
// the pedals, A is the handbrake and the right stick stands in for tilt.
const std::vector<CockpitBinding>& Input::cockpitBindings() {
  using B = GamepadButton;
  static const std::vector<CockpitBinding> table = {
      {CockpitAction::EngineStartOrStop, {"I"}, {B::B}},
      {CockpitAction::Light, {"L"}, {B::X}},
      {CockpitAction::LeftIndicator, {"Z"}, {B::LeftShoulder}},
      {CockpitAction::RightIndicator, {"C"}, {B::RightShoulder}},
      {CockpitAction::HazardLight, {"X"}, {B::Back}},
      {CockpitAction::Horn, {"H"}, {B::LeftStick}},
      {CockpitAction::Camera, {"V"}, {B::Y}},
      {CockpitAction::SideMirrors, {"M"}, {B::DpadLeft}},
      {CockpitAction::SeatBelt, {"B"}, {B::DpadRight}},
      {CockpitAction::Drive, {"F"}, {B::DpadUp}},
      {CockpitAction::Reverse, {"R"}, {B::DpadDown}},
      {CockpitAction::OnPause, {"Escape", "P"}, {B::Start}},
  };
  return table;
}

// Reads press edges, so holding a key does not repeat the action, and any one of its bindings is
// enough: "Escape", "P" or the pad's Start for OnPause. The answer stays true for the rest of the
// frame, however often it is asked.
bool Input::CockpitPressed(CockpitAction a) {
  for (const CockpitBinding& b : cockpitBindings()) {
    if (b.action != a) continue;
    for (std::string_view k : b.keys)
      if (GetKeyDown(k)) return true;
    for (GamepadButton g : b.buttons)
      if (GetGamepadButtonDown(g)) return true;
  }
  return false;
}

std::string_view Input::CockpitActionName(CockpitAction a) {
  const auto& names = EnumNames<CockpitAction>::names;
  const auto i = static_cast<size_t>(a);
  // A value outside the name table gives an empty view instead of reading past its end.
  return i < names.size() ? names[i] : std::string_view();
}

}  // namespace tr
