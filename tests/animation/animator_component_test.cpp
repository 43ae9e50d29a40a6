// The Animator component and ".anim" clip assets in a headless engine.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// Records the operations that animation events call.
class EventReceiver : public Component {
  TR_COMPONENT(EventReceiver, Component)
  std::vector<std::string> calls;
  void TimeLineOnFrontCanvas() { calls.push_back("TimeLineOnFrontCanvas"); }
  // The argument is written into the record, so the tests check the value that arrived as well as
  // the call. A JSON arg of 1 must reach Count as the integer 1 to be recorded as "Count:1".
  void PlaySfx(std::string name) { calls.push_back("PlaySfx:" + name); }
  void Count(int n) { calls.push_back("Count:" + std::to_string(n)); }
  // Adds nothing to calls; its effect is seen through the object's active flag.
  void HideSelf() { gameObject()->SetActive(false); }
};

}  // namespace

// Clips name an operation by these strings, so they must match the "op" values in the JSON of this
// test's clips.
TR_REFLECT(EventReceiver) {
  t.op("TimeLineOnFrontCanvas", &EventReceiver::TimeLineOnFrontCanvas);
  t.op("PlaySfx", &EventReceiver::PlaySfx);
  t.op("Count", &EventReceiver::Count);
  t.op("HideSelf", &EventReceiver::HideSelf);
}

namespace {

// Body rises 1 unit per second, so its y equals the clip time in seconds. The event at time 0
// marks the start of each pass with Count:1.
constexpr const char* kIdle = R"({"name": "Idle", "loop": true, "length": 1,
  "tracks": [{"path": "Body", "position": {"keys": [{"t": 0, "v": [0, 0, 0]}, {"t": 1, "v": [0, 1, 0]}]}}],
  "events": [{"time": 0, "op": "Count", "arg": 1}]})";
// The Body track holds a constant scale of 2. The track without a path moves the Animator's own
// object, by 5 units in 0.5 s or 10 units per second. Count:2 marks a pass of this clip.
constexpr const char* kRun = R"({"name": "Run", "loop": true, "length": 0.5,
  "tracks": [{"path": "Body", "scale": {"keys": [{"t": 0, "v": [2, 2, 2]}]}},
             {"position": {"keys": [{"t": 0, "v": [0, 0, 0]}, {"t": 0.5, "v": [0, 0, 5]}]}}],
  "events": [{"time": 0, "op": "Count", "arg": 2}]})";
// Once-only intro: events call the menu controller by object name.
constexpr const char* kIntro = R"({"length": 3,
  "tracks": [{"path": "Cam", "position": {"interp": "smooth", "keys": [{"t": 0, "v": [0, 2, -10]}, {"t": 3, "v": [6, 2, -4]}]}}],
  "events": [{"time": 1, "op": "PlaySfx", "arg": "Transition", "target": "Menu"},
             {"time": 3, "op": "TimeLineOnFrontCanvas", "target": "Menu"}]})";

// Writes three clips and one scene, then boots and loads it, so the files must be written before
// the load. Eagle lists its Run state before Idle and has no cross-fade, so a switch shows in full
// at once. TimeLine starts inactive and its clip sends events to Menu, which holds the receiver.
class AnimatorInEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteContent("anims/Idle.anim", kIdle);
    WriteContent("anims/Run.anim", kRun);
    WriteContent("anims/MenuIntro.anim", kIntro);
    WriteContent("scenes/Anim.json", R"({"objects": [
      {"name": "Menu", "components": [{"type": "EventReceiver"}]},
      {"name": "Eagle", "components": [
         {"type": "EventReceiver"},
         {"type": "Animator", "Clips": ["anims/Idle.anim", "anims/Run.anim"], "CrossFade": 0,
          "States": [{"Parameter": "Run", "Clip": "Run"}, {"Parameter": "Idle", "Clip": "Idle"}],
          "DefaultClip": "Idle"}],
       "children": [{"name": "Body"}]},
      {"name": "TimeLine", "active": false, "components": [
         {"type": "Animator", "Clips": ["anims/MenuIntro.anim"], "DefaultClip": "MenuIntro"}],
       "children": [{"name": "Cam"}]}]})");
    Boot(content.path());
    std::string error;
    ASSERT_TRUE(engine->LoadSceneNow("Anim", &error)) << error;
  }
  // The result of FindObject is used without a null check, so the name must belong to an active
  // object. The same holds for ReceiverOf.
  Animator* Of(const char* name) { return FindObject(name)->GetComponent<Animator>(); }
  EventReceiver* ReceiverOf(const char* name) { return FindObject(name)->GetComponent<EventReceiver>(); }
};

TEST_F(AnimatorInEngine, ParametersPickTheLoopingClip) {
  Animator* a = Of("Eagle");
  ASSERT_NE(a, nullptr);
  Transform* body = FindObject("Eagle/Body") ? &FindObject("Eagle/Body")->transform() : nullptr;
  ASSERT_NE(body, nullptr);
  Seconds(0.5);
  EXPECT_EQ(a->CurrentClipName(), "Idle");
  // Half a second at 1 unit per second gives 0.5; the tolerance leaves room for a frame more or
  // less, about 0.017 at 60 frames per second.
  EXPECT_NEAR(body->localPosition().y, 0.5f, 0.03f);

  a->SetBool("Run", true);
  Frames(1);
  EXPECT_EQ(a->CurrentClipName(), "Run");
  EXPECT_EQ(body->localScale(), Vec3(2.0f));
  Seconds(0.25);
  // At 10 units per second 0.25 s gives 2.5, and the single frame before it can add up to 10/60,
  // about 0.17. The range of roughly 2.48 to 2.68 covers both ends.
  EXPECT_NEAR(a->transform().localPosition().z, 2.5f + 5.0f / 60.0f, 0.1f);

  a->SetBool("Run", false);
  a->SetBool("Idle", true);
  Frames(1);
  EXPECT_EQ(a->CurrentClipName(), "Idle");
  EXPECT_TRUE(a->GetBool("Idle"));
  // A parameter that was never set reads as false.
  EXPECT_FALSE(a->GetBool("Nope"));
  // Each clip's event fired once per pass: Idle started, Run started and looped once, Idle again.
  const auto& calls = ReceiverOf("Eagle")->calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "Count:1");
  EXPECT_EQ(calls.back(), "Count:1");
  // Run is current for about 0.27 s of its 0.5 s length before the switch back, so its event at
  // time 0 fires once.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Count:2"), 1);
}

TEST_F(AnimatorInEngine, IntroPlaysWhenShownAndCallsItsEventsOnce) {
  GameObject* tl = FindObject("TimeLine");
  ASSERT_EQ(tl, nullptr);  // inactive objects are not found by name
  Animator* intro = nullptr;
  // The root list also holds inactive objects, which makes it the way to reach the hidden
  // Animator.
  for (GameObject* root : RootObjects())
    if (root->name() == "TimeLine") intro = root->GetComponent<Animator>();
  ASSERT_NE(intro, nullptr);
  EventReceiver* menu = ReceiverOf("Menu");
  Seconds(1.0);
  EXPECT_TRUE(menu->calls.empty());  // hidden: does not play

  intro->gameObject()->SetActive(true);
  Seconds(1.5);
  // After 1.5 s the event at 1 s has fired and the one at 3 s has not. Its "arg" arrives as the
  // operation's string parameter.
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"PlaySfx:Transition"}));
  Seconds(2.0);
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"PlaySfx:Transition", "TimeLineOnFrontCanvas"}));
  EXPECT_EQ(intro->transform().Find("Cam")->localPosition(), Vec3(6, 2, -4));  // holds its end
  Seconds(3.0);
  // Three more seconds would cover a whole second pass, so an unchanged count shows that the clip
  // does not loop.
  EXPECT_EQ(menu->calls.size(), 2u);

  // Shown again: plays again from the start.
  intro->gameObject()->SetActive(false);
  intro->gameObject()->SetActive(true);
  Frames(1);
  // A clip resumed at its end would have x at 6. The smooth curve also starts flat, so one frame
  // in x is still within 0.01 of 0, where linear motion would already be at about 0.033.
  EXPECT_NEAR(intro->transform().Find("Cam")->localPosition().x, 0.0f, 0.01f);
  Seconds(3.5);
  // Two events for each of the two showings.
  EXPECT_EQ(menu->calls.size(), 4u);
}

TEST_F(AnimatorInEngine, GameTimeStopsAtTimeScaleZeroUnscaledRuns) {
  Animator* a = Of("Eagle");
  Transform& body = FindObject("Eagle/Body")->transform();
  Frames(1);
  // The height after one frame is the reference for both halves: it must not change at all while
  // scaled time stands still, and must grow by 1 unit per second once UnscaledTime is set.
  const float y = body.localPosition().y;
  Time::setTimeScale(0.0f);
  Seconds(0.3);
  EXPECT_FLOAT_EQ(body.localPosition().y, y);
  a->UnscaledTime = true;
  Seconds(0.3);
  EXPECT_NEAR(body.localPosition().y, y + 0.3f, 0.03f);
}

// Covers an Animator set up from code after it was added to its object, with a clip that has no
// scene file behind it. The event that finds no receiver is logged and the Animator keeps its
// clip.
TEST_F(AnimatorInEngine, BuiltInCodeAndEventWithoutReceiverIsLogged) {
  GameObject* g = GameObject::Create("Lonely");
  auto* a = g->AddComponent<Animator>();
  std::string error;
  auto clip = AnimationFromJson(R"({"events": [{"time": 0.1, "op": "NoSuchOp"}]})", "Lonely", &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->name(), "Lonely");  // no name in the data: the fallback
  a->AddClip(clip);
  // Must equal the clip's name, which here comes from the fallback passed to AnimationFromJson.
  a->DefaultClip = "Lonely";
  Seconds(0.5);
  EXPECT_EQ(a->CurrentClipName(), "Lonely");
  EXPECT_TRUE(HasLog("Animation event 'NoSuchOp': no receiver on Lonely"));
}

TEST_F(AnimatorInEngine, EventThatHidesItsOwnObjectIsSafe) {
  // Both events have the same time, so they fall in one step and the second is still due when the
  // first hides the object.
  WriteContent("anims/Hide.anim", R"({"length": 1, "events": [{"time": 0.2, "op": "HideSelf"}, {"time": 0.2, "op": "Count", "arg": 7}]})");
  WriteContent("scenes/Hide.json", R"({"objects": [{"name": "H", "components": [
      {"type": "EventReceiver"}, {"type": "Animator", "Clips": ["anims/Hide.anim"], "DefaultClip": "Hide"}]}]})");
  ASSERT_TRUE(engine->LoadSceneNow("Hide"));
  GameObject* h = FindObject("H");
  ASSERT_NE(h, nullptr);
  // Fetched before the clip runs, because a hidden object can no longer be found by name. The
  // object is only deactivated, so the pointer stays valid.
  EventReceiver* r = h->GetComponent<EventReceiver>();
  Seconds(0.5);
  EXPECT_FALSE(h->activeSelf());
  // The rest of that step's events still ran after the first one hid the object.
  EXPECT_EQ(r->calls, (std::vector<std::string>{"Count:7"}));
}

// A clip that cannot be parsed or found must fail the whole scene load, and the clip's own message
// must come through in the scene's error. The first clip gives a position two numbers instead of
// three.
TEST_F(AnimatorInEngine, BrokenClipFileFailsTheLoadWithItsReason) {
  WriteContent("anims/Broken.anim", R"({"tracks": [{"position": {"keys": [{"t": 0, "v": [1, 2]}]}}]})");
  WriteContent("scenes/Broken.json", R"({"objects": [{"name": "B", "components": [
      {"type": "Animator", "Clips": ["anims/Broken.anim"]}]}]})");
  std::string error;
  EXPECT_FALSE(engine->LoadSceneNow("Broken", &error));
  EXPECT_NE(error.find("tracks[0].position.keys[0].v"), std::string::npos) << error;
  WriteContent("scenes/Missing.json", R"({"objects": [{"name": "B", "components": [
      {"type": "Animator", "Clips": ["anims/Nowhere.anim"]}]}]})");
  EXPECT_FALSE(engine->LoadSceneNow("Missing", &error));
  // error still held the first message before this load, so finding "Nowhere" shows that the
  // second failure wrote its own reason.
  EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
}

}  // namespace
}  // namespace tr::testing
