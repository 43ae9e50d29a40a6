/*
 * Runs small JSON scenes in a booted engine and checks layout, clicks, sliders and driving
 * controls from the outside. Pointer, key and gamepad states are set on Input, frames are stepped
 * so the UI can react, and the outcome is read from component state, from Input or from the Clicks
 * component that button and slider events call by name. Input set between frames has no effect on
 * the UI until the next frame runs, so a press and its release need a frame each. Screen positions
 * are in pixels with y pointing up.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/input/finger_pointers.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Receives the events of the test scenes. Hit counts, while Named and Changed keep their argument,
// so a test can tell which button fired and with what value.
class Clicks : public Component {
  TR_COMPONENT(Clicks, Component)
  int count = 0;
  // Kept as a list because the number of slider events matters as much as their values.
  std::vector<float> values;
  std::string last;
  void Hit() { ++count; }
  void Named(std::string s) { last = s; }
  void Changed(float v) { values.push_back(v); }
};
// These strings are what a scene's "Method" entries refer to; a name that is not registered here
// makes the scene fail to load.
TR_REFLECT(Clicks) {
  t.op("Hit", &Clicks::Hit);
  t.op("Named", &Clicks::Named);
  t.op("Changed", &Clicks::Changed);
}

// Later siblings are drawn on top. On a 1280 x 720 screen "Under" spans x 540 to 740 and "Cover" x
// 590 to 690, which leaves a strip of "Under" free on either side. "Blocker" starts inactive, so
// the popup canvas covers nothing until a test switches it on.
constexpr const char* kUi = R"({"objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [1280, 720]}, {"type": "Clicks"}],
   "children": [
     {"name": "Left", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 20], "size": [100, 50]},
      "components": [{"type": "Image"}, {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Named", "Argument": "left"},
                                                                     {"Target": "Canvas", "Method": "Hit"}]}]},
     {"name": "Stretch", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [-40, 60]},
      "components": [{"type": "Image"}]},
     {"name": "Under", "rect": {"size": [200, 200]},
      "components": [{"type": "Image"}, {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Named", "Argument": "under"}]}]},
     {"name": "Cover", "rect": {"size": [100, 100]}, "components": [{"type": "Image"}]},
     {"name": "Slider", "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "size": [400, 40]},
      "components": [{"type": "Image"}, {"type": "Slider", "MinValue": -80, "MaxValue": 0, "Value": -20,
                     "OnValueChanged": [{"Target": "Canvas", "Method": "Changed"}]}]}
   ]},
  {"name": "Popup", "rect": {}, "components": [{"type": "Canvas", "SortingOrder": 5}],
   "children": [{"name": "Blocker", "active": false, "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                 "components": [{"type": "Image", "Color": [0, 0, 0, 0.5]}]}]}
]})";

class Ui : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteContent("scenes/Ui.json", kUi);
    Boot(content.path());
    std::string err;
    ASSERT_TRUE(engine->LoadSceneNow("Ui", &err)) << err;
    SetUiScreenSize(Vec2(1280, 720));
    // Lets the layout take in the new screen size before a test reads rectangles or taps.
    Frames(1);
    // Points into the Ui scene. A test that loads another scene has to look up its own Clicks, as
    // the shortcut test does.
    clicks = FindObject("Canvas")->GetComponent<Clicks>();
  }
  // Press and release are separated by a frame; set within one frame, the press would be
  // overwritten before the UI saw it.
  void Tap(Vec2 p) {
    Input::SetPointer(p, true);
    Frames(1);
    Input::SetPointer(p, false);
    Frames(1);
  }
  Clicks* clicks = nullptr;
};

TEST_F(Ui, AnUnknownOperationInACallIsALoadError) {
  WriteContent("scenes/BadCall.json", R"({"objects": [{"name": "Canvas", "rect": {},
      "components": [{"type": "Canvas"}, {"type": "Clicks"}],
      "children": [{"name": "B", "rect": {}, "components": [{"type": "Image"},
          {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Explode"}]}]}]}]})");
  std::string err;
  EXPECT_FALSE(engine->LoadSceneNow("BadCall", &err));
  // The message has to lead the scene's author to the spot: the path of the button, the event, the
  // target object and the operation that was not found.
  EXPECT_NE(err.find("object 'Canvas/B': Button.OnClick: object 'Canvas' has no component with operation 'Explode'"),
            std::string::npos)
      << err;
}

TEST_F(Ui, AnchorsPivotsAndCanvasScale) {
  EXPECT_EQ(ScreenRect(FindObject("Canvas/Left")), Vec4(10, 20, 100, 50));
  // Stretched between the left and right edges, the width is 1280 - 40 = 1240, centred from x =
  // 20. The pivot at the top puts the lower edge at 720 - 60 = 660.
  EXPECT_EQ(ScreenRect(FindObject("Canvas/Stretch")), Vec4(20, 660, 1240, 60));
  // Twice the reference size: everything doubles.
  SetUiScreenSize(Vec2(2560, 1440));
  Frames(1);
  EXPECT_EQ(ScreenRect(FindObject("Canvas/Left")), Vec4(20, 40, 200, 100));
  EXPECT_EQ(ScreenRect(FindObject("Canvas/Stretch")), Vec4(40, 1320, 2480, 120));
}

// An expanding canvas keeps its whole reference rectangle on screen: on a
// 4:3 screen it scales by the width, on a 21:9 one by the height, and a
// canvas that matches halfway would reach past the 4:3 screen's sides.
TEST_F(Ui, AnExpandingCanvasKeepsItsReferenceRectangleOnEveryScreen) {
  Canvas* canvas = FindObject("Canvas")->GetComponent<Canvas>();
  // The expected factor is the smaller of width / 1280 and height / 720. For 1024 x 768 these are
  // 0.8 and 1.067, giving 0.8; for 2520 x 1080 they are 1.97 and 1.5, giving 1.5.
  const struct {
    Vec2 screen;
    float expand;
  } cases[] = {{{1280, 720}, 1.0f}, {{1024, 768}, 0.8f}, {{2520, 1080}, 1.5f}, {{2340, 1080}, 1.5f}, {{640, 720}, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)));
    SetUiScreenSize(c.screen);
    canvas->ScaleMode = CanvasScaleMode::MatchWidthOrHeight;
    // The scale factor is worked out during a frame, so each change of mode needs one before the
    // factor is read.
    Frames(1);
    const float halfway = canvas->scaleFactor;
    canvas->ScaleMode = CanvasScaleMode::Expand;
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, c.expand);
    EXPECT_LE(1280.0f * canvas->scaleFactor, c.screen.x + 0.01f);
    EXPECT_LE(720.0f * canvas->scaleFactor, c.screen.y + 0.01f);
    // Compares aspect ratios without dividing: true when the screen is narrower than 16:9, as with
    // 1024 x 768, where 737280 < 983040.
    if (c.screen.x * 720.0f < c.screen.y * 1280.0f) {
      EXPECT_GT(1280.0f * halfway, c.screen.x) << "halfway is too wide";
    }
  }
  canvas->ScaleMode = CanvasScaleMode::MatchWidthOrHeight;
}

TEST_F(Ui, PointerClickTakesTheTopmostGraphic) {
  // Inside "Left", which spans 10 to 110 by 20 to 70. Its button lists two calls, Named and Hit,
  // and both have to run.
  Tap(Vec2(50, 40));
  EXPECT_EQ(clicks->count, 1);
  EXPECT_EQ(clicks->last, "left");
  // "Cover" is drawn above the middle of "Under" and has no button: it swallows the click.
  Tap(Vec2(640, 360));
  EXPECT_EQ(clicks->last, "left");
  // x = 560 lies on "Under" but left of "Cover", which begins at 590.
  Tap(Vec2(640 - 80, 360));
  EXPECT_EQ(clicks->last, "under");
  // A popup canvas sorted above everything blocks the whole screen.
  FindObject("Popup")->FindChild("Blocker")->SetActive(true);
  Frames(1);
  Tap(Vec2(50, 40));
  // The count is still 1 from the first tap, because the button "Under" calls Named and not Hit.
  EXPECT_EQ(clicks->count, 1);
}

// Stands in for something drawn above the UI that takes the pointer and,
// like the ads, says so for the clicks the UI is asked for.
struct Overlay : EngineSystem {
  // The cover callback answers with the name of what covers the point, or an empty string for
  // nothing. It captures this, so the destructor has to unregister it before the object goes away.
  Overlay() : coverId(Input::AddPointerCover([this](Vec2) { return covering ? std::string("the overlay") : std::string(); })) {}
  ~Overlay() override { Input::RemovePointerCover(coverId); }
  int order() const override { return 5; }
  void BeginFrame() override {
    // Consuming is repeated in every frame while covering is set, so both the press and the
    // release of a tap are taken.
    if (covering) Input::ConsumePointer();
  }
  bool covering = false;
  int coverId;
};

TEST_F(Ui, ReleasingOutsideTheButtonOrAConsumedPointerDoesNotClick) {
  Input::SetPointer(Vec2(50, 40), true);
  Frames(1);
  // The press began on the button, but the release lands far outside its rectangle, which cancels
  // the click.
  Input::SetPointer(Vec2(500, 500), false);
  Frames(1);
  EXPECT_EQ(clicks->count, 0);

  auto overlay = std::make_unique<Overlay>();
  // Ownership moves to the engine with AddSystem, so a plain pointer is kept for switching the
  // overlay afterwards.
  Overlay* o = overlay.get();
  AddSystem(std::move(overlay));
  o->covering = true;
  Tap(Vec2(50, 40));
  EXPECT_EQ(clicks->count, 0);
  o->covering = false;
  Tap(Vec2(50, 40));
  EXPECT_EQ(clicks->count, 1);
}

// A click asked of the UI (script step, test) and a pointer tap at the
// button's centre take the same path: both press it, or neither does.
struct ClickCase {
  const char* name;
  const char* button;
  std::function<void(Ui&)> arrange;
  const char* reason;  // "" when the click goes through
};
// Joins the Ui fixture with a parameter, so the cases start from the same freshly loaded scene.
class UiClicks : public Ui, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(UiClicks, AClickAndAPointerTapAgree) {
  const ClickCase& c = GetParam();
  // The arrangement comes before the button is used, so both kinds of click see the same state.
  c.arrange(*this);
  Button* b = FindObjectAtPath(c.button)->GetComponent<Button>();
  EXPECT_EQ(ClickButton(b), c.reason);
  const int afterClick = clicks->count;
  // Tests the first character of the reason: an empty string starts with the terminator, which is
  // false, so one click is expected.
  EXPECT_EQ(afterClick, *c.reason ? 0 : 1);
  Vec4 r = ScreenRect(b->gameObject());
  // The rectangle is read after the arrangement and so follows a button that was moved. In the
  // "OffScreen" case its centre is (-250, 45), and the tap goes there.
  Tap(Vec2(r.x + r.z / 2, r.y + r.w / 2));
  // The tap must add as many clicks as ClickButton did: 1 then 1 more, or 0 then 0.
  EXPECT_EQ(clicks->count - afterClick, afterClick) << "the pointer disagrees";
}

void AddOverlay(Ui&, bool covering) {
  auto o = std::make_unique<Overlay>();
  o->covering = covering;
  AddSystem(std::move(o));
}
void SetActive(const char* path, bool on) { FindObjectAtPath(path)->SetActive(on); }

// The last argument turns a case's name into the test's suffix, so names must be unique and made
// of characters that googletest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiClicks,
    ::testing::Values(
        ClickCase{"Free", "Canvas/Left", [](Ui&) {}, ""},
        ClickCase{"OverlayAway", "Canvas/Left", [](Ui& t) { AddOverlay(t, false); }, ""},
        ClickCase{"UnderAGraphic", "Canvas/Under", [](Ui&) {}, "covered by Canvas/Cover"},
        ClickCase{"UnderAPopupCanvas", "Canvas/Left", [](Ui&) { SetActive("Popup/Blocker", true); },
                  "covered by Popup/Blocker"},
        ClickCase{"UnderTheOverlay", "Canvas/Left", [](Ui& t) { AddOverlay(t, true); }, "covered by the overlay"},
        ClickCase{"NotInteractable", "Canvas/Left",
                  [](Ui&) { FindObject("Canvas/Left")->GetComponent<Button>()->Interactable = false; }, "not interactable"},
        ClickCase{"Inactive", "Canvas/Left", [](Ui&) { SetActive("Canvas/Left", false); }, "not active"},
        ClickCase{"OffScreen", "Canvas/Left",
                  [](Ui&) { FindObject("Canvas/Left")->rectTransform()->anchoredPosition = Vec2(-300, 20); },
                  "off screen"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ui, NonInteractableOrInactiveButtonsIgnorePresses) {
  Button* b = FindObject("Canvas/Left")->GetComponent<Button>();
  b->Interactable = false;
  // Press goes straight to the button, past any pointer handling, so the button itself has to
  // check that it is interactable and active.
  b->Press();
  Tap(Vec2(50, 40));
  EXPECT_EQ(clicks->count, 0);
  b->Interactable = true;
  b->gameObject()->SetActive(false);
  b->Press();
  EXPECT_EQ(clicks->count, 0);
}

TEST_F(Ui, SliderRaisesAnEventOnlyWhenItsValueChanges) {
  Slider* s = FindObject("Canvas/Slider")->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(s->value(), -20);
  // Setting the value it already has must stay silent.
  s->SetValue(-20);
  EXPECT_TRUE(clicks->values.empty());
  s->SetValue(-100);  // clamped
  s->SetValue(-80);   // already there
  // Two calls, one event: -100 is clamped to the minimum of -80, and the second call then changes
  // nothing.
  ASSERT_EQ(clicks->values.size(), 1u);
  EXPECT_FLOAT_EQ(clicks->values[0], -80);
  // Dragging to the right end of the slider's rectangle.
  Input::SetPointer(Vec2(640 + 199, 20), true);
  Frames(1);
  Input::SetPointer(Vec2(640 + 199, 20), false);
  Frames(1);
  // Exactly one more event: the release happens at the same position and so leaves the value as it
  // was.
  ASSERT_EQ(clicks->values.size(), 2u);
  EXPECT_NEAR(clicks->values[1], -0.2f, 0.01f);  // 399 of 400 pixels along -80..0
}

// On the 1280 x 720 screen "Gas" spans x 1180 to 1280, "Handbrake" 1060 to 1160 and "Left" 0 to
// 100, all from the bottom edge up to y = 100. "Wheel" is centred on (200, 360). The pointer
// positions in the tests below rely on these places.
constexpr const char* kControls = R"({"objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Gas", "rect": {"anchor": [1, 0], "pivot": [1, 0], "size": [100, 100]},
     "components": [{"type": "Image"}, {"type": "DriveButton", "Action": "Throttle"}]},
    {"name": "Left", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [100, 100]},
     "components": [{"type": "Image"}, {"type": "DriveButton", "Action": "SteerLeft"}]},
    {"name": "Handbrake", "rect": {"anchor": [1, 0], "pivot": [1, 0], "anchoredPosition": [-120, 0], "size": [100, 100]},
     "components": [{"type": "Image"}, {"type": "DriveButton", "Action": "Handbrake"}]},
    {"name": "Wheel", "rect": {"anchor": [0, 0.5], "pivot": [0.5, 0.5], "anchoredPosition": [200, 0], "size": [200, 200]},
     "components": [{"type": "Image"}, {"type": "SteeringWheel", "MaxAngle": 90, "ReturnSpeed": 180}]}
  ]}
]})";

TEST_F(Ui, TwoFingersHoldThrottleAndSteerAtOnce) {
  WriteContent("scenes/Controls.json", kControls);
  ASSERT_TRUE(engine->LoadSceneNow("Controls"));
  Frames(1);
  // The first argument tells the fingers apart; with one shared id the second press would move the
  // first instead of adding to it.
  Input::SetPointer(1, Vec2(1230, 50), true);  // right pedal
  Input::SetPointer(2, Vec2(50, 50), true);    // left arrow
  Frames(1);
  EXPECT_FLOAT_EQ(Input::Throttle(), 1.0f);
  EXPECT_FLOAT_EQ(Input::Steer(), -1.0f);
  Input::SetPointer(2, Vec2(50, 50), false);
  Frames(1);
  EXPECT_FLOAT_EQ(Input::Throttle(), 1.0f);
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f);
  Input::SetPointer(1, Vec2(1230, 50), false);
  Frames(1);
  EXPECT_FLOAT_EQ(Input::Throttle(), 0.0f);
}

// The UI writes the touch actions from its buttons every frame; the gamepad's
// handbrake is its own input and stays held through that.
TEST_F(Ui, GamepadHandbrakeSurvivesTheDrivingControlsPass) {
  WriteContent("scenes/Controls.json", kControls);
  ASSERT_TRUE(engine->LoadSceneNow("Controls"));
  Input::SetGamepadButton(GamepadButton::A, true);
  // Several frames, so that a UI pass which cleared the gamepad's state would be noticed.
  Frames(3);
  EXPECT_TRUE(Input::Handbrake());
  Input::SetPointer(Vec2(1110, 50), true);  // the on-screen handbrake as well
  Frames(1);
  // The handbrake has two sources now and stays on until the last of them lets go.
  Input::SetGamepadButton(GamepadButton::A, false);
  Frames(1);
  EXPECT_TRUE(Input::Handbrake()) << "the finger still holds it";
  Input::SetPointer(Vec2(1110, 50), false);
  Frames(1);
  EXPECT_FALSE(Input::Handbrake());
}

// Window finger events, as the window feeds them: ids from the finger map.
TEST_F(Ui, FingersFromTheWindowHoldThrottleAndSteerAtOnce) {
  WriteContent("scenes/Controls.json", kControls);
  ASSERT_TRUE(engine->LoadSceneNow("Controls"));
  Frames(1);
  // The rows build on one another: a finger put down in one row stays down until a later row lifts
  // it, so their order cannot be changed.
  struct Step {
    const char* what;
    std::function<void(FingerPointers&)> feed;
    float throttle, steer;
  } steps[] = {
      {"finger on the pedal", [](FingerPointers& f) { f.Down(1, 40, Vec2(1230, 50)); }, 1, 0},
      {"second finger on the left arrow", [](FingerPointers& f) { f.Down(1, 41, Vec2(50, 50)); }, 1, -1},
      {"both slide a little, still on their buttons",
       [](FingerPointers& f) {
         // Both new positions are still inside the 100-pixel buttons, so neither action may drop
         // out.
         f.Move(1, 40, Vec2(1220, 60));
         f.Move(1, 41, Vec2(60, 40));
       },
       1, -1},
      {"the first finger lifts", [](FingerPointers& f) { f.Up(1, 40, Vec2(1220, 60)); }, 0, -1},
      {"a new finger on the pedal again", [](FingerPointers& f) { f.Down(1, 42, Vec2(1240, 30)); }, 1, -1},
      {"the arrow finger slides off its button", [](FingerPointers& f) { f.Move(1, 41, Vec2(400, 40)); }, 1, 0},
      {"the arrow finger lifts", [](FingerPointers& f) { f.Up(1, 41, Vec2(400, 40)); }, 1, 0},
      {"the pedal finger lifts", [](FingerPointers& f) { f.Up(1, 42, Vec2(1240, 30)); }, 0, 0},
  };
  // One map serves the whole sequence, since it has to remember which fingers are down between
  // rows. Finger 42 arrives while 41 is still held and must not disturb it.
  FingerPointers fingers;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.feed(fingers);
    Frames(1);
    EXPECT_FLOAT_EQ(Input::Throttle(), s.throttle);
    EXPECT_FLOAT_EQ(Input::Steer(), s.steer);
  }
}

// A key or gamepad button bound to a cockpit action presses the button that
// carries the shortcut, once per press.
TEST_F(Ui, CockpitShortcutPressesItsButtonOncePerPress) {
  WriteContent("scenes/Shortcut.json", R"({"objects": [
    {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}, {"type": "Clicks"}], "children": [
      {"name": "Engine", "rect": {"size": [100, 50]}, "components": [{"type": "Image"},
        {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Hit"}]},
        {"type": "CockpitShortcut", "Action": "EngineStartOrStop"}]}]}]})");
  ASSERT_TRUE(engine->LoadSceneNow("Shortcut"));
  Frames(1);
  Clicks* c = FindObject("Canvas")->GetComponent<Clicks>();
  Input::SetKey("I", true);
  // Held for five frames, the key still counts as one press.
  Frames(5);
  EXPECT_EQ(c->count, 1);
  Input::SetKey("I", false);
  Input::SetKey("L", true);  // another action's key
  Frames(2);
  Input::SetKey("L", false);
  EXPECT_EQ(c->count, 1);
  // A gamepad button bound to the same action reaches the same on-screen button.
  Input::SetGamepadButton(GamepadButton::B, true);
  Frames(2);
  Input::SetGamepadButton(GamepadButton::B, false);
  EXPECT_EQ(c->count, 2);
  FindObject("Canvas/Engine")->GetComponent<Button>()->Interactable = false;
  Input::SetKey("I", true);
  Frames(1);
  Input::SetKey("I", false);
  EXPECT_EQ(c->count, 2) << "a disabled button ignores its shortcut";
}

TEST_F(Ui, SteeringWheelTurnsWithTheDragAndSpringsBack) {
  WriteContent("scenes/Controls.json", kControls);
  ASSERT_TRUE(engine->LoadSceneNow("Controls"));
  // The wheel steers in this mode, so it is selected before the first frame of the scene.
  Input::setMode(InputMode::SteeringWheel);
  Frames(1);
  Vec2 centre(200, 360);
  Input::SetPointer(Vec2(centre.x, centre.y + 80), true);  // grab the top of the wheel
  Frames(1);
  // From the top to the right-hand side is 90 degrees, which equals MaxAngle and therefore gives
  // full steer.
  Input::SetPointer(Vec2(centre.x + 80, centre.y), true);  // a quarter turn clockwise
  Frames(1);
  EXPECT_NEAR(Input::Steer(), 1.0f, 1e-3f);
  Input::SetPointer(Vec2(centre.x + 80, centre.y), false);
  Seconds(0.25);  // 180 degrees per second: half of the 90 degree lock in a quarter second
  EXPECT_NEAR(Input::Steer(), 0.5f, 0.05f);
  // The remaining 45 degrees need another quarter second; the longer wait shows that the wheel
  // stops at exactly zero instead of swinging past.
  Seconds(0.5);
  EXPECT_FLOAT_EQ(Input::Steer(), 0.0f);
  // The mode is set through a static call rather than on this scene, so it is put back for
  // whatever runs next.
  Input::setMode(InputMode::TouchButtons);
}

}  // namespace
}  // namespace tr::testing
