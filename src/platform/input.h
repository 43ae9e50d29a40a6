#pragma once
// Keyboard, pointer (mouse and touch), game controllers and tilt, mapped to
// driving actions. The window feeds it from SDL; the script driver and tests
// feed it directly.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/types.h"

namespace tr {

// Driving actions the vehicle reads.
enum class DriveAction { Throttle, Brake, SteerLeft, SteerRight, Handbrake };

// The cockpit's buttons, named as its button dispatcher names them. Keys and
// gamepad buttons press them (bindings in the input module).
enum class CockpitAction {
  EngineStartOrStop, Light, LeftIndicator, RightIndicator, HazardLight, Horn,
  Camera, SideMirrors, SeatBelt, Drive, Reverse, OnPause,
};
TR_ENUM(CockpitAction, "EngineStartOrStop", "Light", "LeftIndicator", "RightIndicator", "HazardLight", "Horn", "Camera",
        "SideMirrors", "SeatBelt", "Drive", "Reverse", "OnPause");
inline constexpr int kCockpitActionCount = 12;
static_assert(EnumNames<CockpitAction>::names.size() == kCockpitActionCount);

// Game controller buttons, in SDL's game controller layout.
enum class GamepadButton {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DpadUp, DpadDown, DpadLeft, DpadRight,
};
inline constexpr int kGamepadButtonCount = 15;

// The keys (SDL names) and gamepad buttons that press one cockpit action.
struct CockpitBinding {
  CockpitAction action;
  std::vector<std::string_view> keys;
  std::vector<GamepadButton> buttons;
};

// How steering is given on a phone; the desktop maps keys and sticks onto all three.
enum class InputMode { TouchButtons, SteeringWheel, Tilt };

struct Input {
  // Key names are SDL's ("W", "Up", "Space", "Escape", "Left Shift"...).
  static bool GetKey(std::string_view name);
  static bool GetKeyDown(std::string_view name);  // pressed this frame
  static bool GetKeyUp(std::string_view name);    // released this frame
  static void SetKey(std::string_view name, bool down);

  // Pointer in screen pixels, origin bottom-left.
  static Vec2 pointerPosition();
  static bool pointerHeld();
  static bool pointerDownThisFrame();
  static bool pointerUpThisFrame();
  static void SetPointer(Vec2 position, bool down);
  // Several pointers at once (touch): id 0 is the mouse or the first finger,
  // and the single-pointer calls above read it.
  struct Pointer {
    int id;
    Vec2 position;
    bool held;
    bool down;  // pressed this frame
    bool up;    // released this frame
  };
  static void SetPointer(int id, Vec2 position, bool down);
  static std::vector<Pointer> pointers();

  // Something drawn above the game UI (a full-screen ad) took this frame's
  // pointer: the UI then ignores it.
  static void ConsumePointer();
  static bool pointerConsumed();
  // What is drawn above the game UI also says what covers a screen point (a
  // name, "" where nothing does): a click the UI is asked for there (a script
  // step, a test) does not reach the UI either. Registered for the process;
  // the id removes it.
  using PointerCover = std::function<std::string(Vec2 screenPoint)>;
  static int AddPointerCover(PointerCover cover);
  static void RemovePointerCover(int id);
  static std::string PointerCoverAt(Vec2 screenPoint);

  // -1..1 steering and 0..1 pedals from keys, gamepad and touch controls combined.
  static float Steer();
  static float Throttle();
  static float Brake();
  static bool Handbrake();  // Space, the touch button or gamepad A
  // Touch controls and the steering wheel widget write here.
  static void SetTouchAction(DriveAction action, bool held);
  static void SetWheelSteer(float value);  // -1..1
  // Gamepad axes (-1..1) and tilt (a lateral tilt from the sensor or a stand-in, -1..1).
  static void SetGamepadAxes(float steer, float throttle, float brake);
  static void SetTilt(float lateral);
  static float tilt();
  // A raw accelerometer reading (m/s², device axes, gravity included) sets the
  // tilt, measured from a rest position that the first readings set.
  static void SetAccelerometer(Vec3 reading);
  // The next accelerometer readings set a new rest position.
  static void RecalibrateTilt();

  // Gamepad buttons: held, and pressed this frame. Any connected controller.
  static void SetGamepadButton(GamepadButton b, bool down);
  static bool GetGamepadButton(GamepadButton b);
  static bool GetGamepadButtonDown(GamepadButton b);
  // A controller went away: its buttons are released and its axes return to zero.
  static void ReleaseGamepad();

  // A cockpit action pressed this frame by a bound key or gamepad button.
  static bool CockpitPressed(CockpitAction action);
  static std::string_view CockpitActionName(CockpitAction action);
  static const std::vector<CockpitBinding>& cockpitBindings();

  static InputMode mode();
  // Switching to tilt recalibrates it: the player holds the device the way
  // they mean to drive when they choose tilt.
  static void setMode(InputMode m);
};

}  // namespace tr
