#pragma once
// User-interface widgets: retained components on objects with a rect
// transform, laid out per canvas and drawn by the renderer's UI pass.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace tr::render {
class Texture;
}

namespace tr {

// How a canvas scales its reference resolution to the screen: blending the
// width's and the height's scale by MatchWidthOrHeight, or (Expand) by the
// smaller of the two, so that the whole reference rectangle is on screen
// whatever the screen's shape, with room to spare along the other side.
enum class CanvasScaleMode { MatchWidthOrHeight, Expand };
TR_ENUM(CanvasScaleMode, "MatchWidthOrHeight", "Expand");

// Scales its subtree from a reference resolution to the screen.
class Canvas : public Component {
  TR_COMPONENT(Canvas, Component)
  Vec2 ReferenceResolution{1280.0f, 720.0f};
  CanvasScaleMode ScaleMode = CanvasScaleMode::MatchWidthOrHeight;
  float MatchWidthOrHeight = 0.5f;  // 0 width, 1 height
  int SortingOrder = 0;             // higher draws on top
  bool OverrideSorting = false;     // for nested canvases: use own SortingOrder
  float scaleFactor = 1.0f;  // set by the layout pass
};

// Something drawn: a tint colour, and whether it takes pointer hits.
class Graphic : public Component {
  TR_COMPONENT(Graphic, Component)
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  bool RaycastTarget = true;
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };
TR_ENUM(FillMethod, "None", "Horizontal", "Vertical", "Radial360");

class Image : public Graphic {
  TR_COMPONENT(Image, Graphic)
  std::string Sprite;  // texture path under content/, empty for a plain rectangle
  // A picture set by code (a download, see DecodePicture); drawn instead of Sprite.
  std::shared_ptr<render::Texture> texture;
  FillMethod Fill = FillMethod::None;
  float FillAmount = 1.0f;  // 0..1
  int FillOrigin = 0;       // horizontal: 0 left, 1 right; radial: 0 bottom, 1 right, 2 top, 3 left
  bool Clockwise = true;
  bool PreserveAspect = false;
  // The part of the picture drawn (x, y, w, h in 0..1); a negative width or
  // height mirrors it (a side mirror shows its camera's view flipped).
  Vec4 UVRect{0.0f, 0.0f, 1.0f, 1.0f};
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
TR_ENUM(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
        "LowerCenter", "LowerRight");

class Text : public Graphic {
  TR_COMPONENT(Text, Graphic)
  std::string text;
  int FontSize = 24;
  TextAnchor Alignment = TextAnchor::MiddleCenter;
  std::string Font;  // TTF path; empty for the default font
  bool Bold = false;
  bool Wrap = false;  // break lines at spaces to fit the rectangle's width
};

// A call bound in data: an operation of a component on an object, with an
// optional argument (a number, text, flag, or an object path).
struct PersistentCall {
  Ref<GameObject> Target;
  std::string Component;  // type name; empty: the first component with that operation
  std::string Method;
  Json Argument;          // null for none
  void Invoke() const;
  void Invoke(float value) const;  // slider events pass their value when the data gives none
};
template <>
struct Codec<Json> {
  static void Read(Json& v, const Json& j, LoadContext&) { v = j; }
  static Json Write(const Json& v, SaveContext&) { return v; }
};
// Read from {"Target": path, "Component": type, "Method": name, "Argument": value};
// a method that the target has no component for is a load error.
template <>
struct Codec<PersistentCall> {
  static void Read(PersistentCall& v, const Json& j, LoadContext& ctx);
  static Json Write(const PersistentCall& v, SaveContext& ctx);
};

class Button : public Component {
  TR_COMPONENT(Button, Component)
  bool Interactable = true;
  Color NormalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color PressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  Ref<Graphic> TargetGraphic;  // tinted by state; defaults to the Graphic on this object
  std::vector<PersistentCall> OnClick;

  // Raises OnClick; does nothing when not interactable or not active. Clicks
  // (pointer, script driver, tests) reach it through ClickButton's hit test.
  void Press();
  bool pressedVisual = false;  // pointer is held on it
  Color CurrentTint() const;
};

class Slider : public Component {
  TR_COMPONENT(Slider, Component)
  float MinValue = 0.0f;
  float MaxValue = 1.0f;
  bool WholeNumbers = false;
  bool Interactable = true;
  Ref<GameObject> FillRect;    // its anchorMax.x follows the value
  Ref<GameObject> HandleRect;  // its anchors follow the value
  std::vector<PersistentCall> OnValueChanged;

  float Value = 0.0f;

  float value() const { return Value; }
  // Clamped (and rounded for whole numbers); raises OnValueChanged only when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  // Pointer drag along the slider's rectangle, x in screen pixels.
  void DragTo(float screenX);
  void Awake() override;

 private:
  void ApplyVisuals();
};

// A coloured outline around the graphic of the same object.
class Outline : public Component {
  TR_COMPONENT(Outline, Component)
  Color EffectColor{0.0f, 0.0f, 0.0f, 0.5f};
  Vec2 EffectDistance{1.0f, -1.0f};
};

TR_ENUM(DriveAction, "Throttle", "Brake", "SteerLeft", "SteerRight", "Handbrake");

// An on-screen driving pedal or arrow: its action is held while any finger
// (or the mouse) is held on it.
class DriveButton : public Component {
  TR_COMPONENT(DriveButton, Component)
  DriveAction Action = DriveAction::Throttle;
  bool held = false;  // read-only: set by the UI each frame
};

// Presses the Button on its object when a key or gamepad button bound to its
// cockpit action is pressed, so the button's calls run as for a tap.
class CockpitShortcut : public Component {
  TR_COMPONENT(CockpitShortcut, Component)
  CockpitAction Action = CockpitAction::EngineStartOrStop;
  void Update() override;
};

// The on-screen steering wheel: drag around its centre to turn; it springs
// back when let go. Its own rotation shows the angle.
class SteeringWheel : public Component {
  TR_COMPONENT(SteeringWheel, Component)
  float MaxAngle = 450.0f;     // degrees at full lock
  float ReturnSpeed = 720.0f;  // degrees per second back to centre
  float angle = 0.0f;          // current wheel angle, degrees, + is clockwise (right)
  int pointerId = -1;          // the pointer turning it, -1 when free
  float lastPointerAngle = 0.0f;
};

// Screen-space layout: the rectangle of a UI object in screen pixels
// (origin bottom-left), valid after the frame's layout pass.
Vec4 ScreenRect(const GameObject* g);
// The topmost interactable button under a screen point, or nullptr.
Button* HitTestButton(Vec2 screenPoint);
// A click on the button through the path a pointer click takes, at the
// centre of its rectangle: "" when it was pressed, else why not ("not
// active", "not interactable", "off screen", "covered by <what>"). The
// script driver and tests click this way; a pointer release ends in the same
// hit test and press.
std::string ClickButton(Button* button);
// The topmost slider under a screen point, or nullptr.
Slider* HitTestSlider(Vec2 screenPoint);
// The topmost active graphic that takes pointer hits under a screen point
// (any control, panel or picture a touch there lands on), or nullptr where
// the touch reaches the world.
const Graphic* HitTestGraphic(Vec2 screenPoint);
// Screen size the UI lays out for (the window, or 1280x720 headless).
Vec2 UiScreenSize();
void SetUiScreenSize(Vec2 size);
// Recomputes every canvas's layout now (normally once per frame).
void LayoutUi();

// Draw order for the renderer: every active graphic, bottom first, with its
// canvas and screen rectangle.
struct UiDrawItem {
  const Graphic* graphic;
  const Canvas* canvas;
  Vec4 rect;  // x, y, w, h in screen pixels, origin bottom-left
};
const std::vector<UiDrawItem>& UiDrawList();

}  // namespace tr
