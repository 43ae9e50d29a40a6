/*
 * Runs small text scripts against a booted engine and checks the exit code, the log lines and the
 * state they leave behind. The fixture writes a scene to a temporary content folder, boots the
 * engine on it and steps frames until the script asks to quit. Components declared here give the
 * scripts something to act on: the scripts reach their fields and operations by the names
 * registered through reflection, while the tests read the same objects directly. Two static
 * members outlive a scene, so they must be reset before use. The last test starts the real
 * executable instead and checks its process exit codes and printed output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "engine/script/script.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

// The target of most script steps. It has one integer and one text member, with an operation
// taking each kind, so the tables below can check how script words are converted: "many" is
// refused for Add, and an unquoted Bob is refused for Rename.
class Counter : public Component {
  TR_COMPONENT(Counter, Component)
  int Count = 0;
  std::string Label;
  void Increment() { ++Count; }
  void Add(int n) { Count += n; }
  void Rename(std::string name) { Label = std::move(name); }
  // Covers the whole UI with a sheet on a canvas sorted above it.
  void ShowLid() { FindObjectAtPath("Lid/Sheet")->SetActive(true); }
  // Something drawn above the UI (as a full-screen ad is) covers the screen.
  void RaiseOverlay() { overlayUp = true; }
  // Static, so it survives a scene load and carries over from one test to the next; SetUp sets it
  // back to false. The pointer cover registered there reads it on each call.
  static inline bool overlayUp = false;
  void Pause() { Time::setTimeScale(0); }
  Routine ShowLaterCo() {
    // Waits in real time, so a time scale of 0 does not hold it up. Scripts that wait for "Later"
    // need a timeout above these 2 seconds: 3 is enough, and with 1 the Timeout case would fail
    // even after a click.
    co_await WaitForSecondsRealtime{2.0f};
    // "Later" starts inactive in the scene and is looked up only after the wait. The null check
    // lets the routine end quietly in a scene without that child.
    if (GameObject* g = transform().Find("Later") ? transform().Find("Later")->gameObject() : nullptr) g->SetActive(true);
  }
};
// The strings here are the names used by scripts ("Counter.Add") and by the scene's OnClick
// entries ("Increment"). Renaming one means changing the scene text and the scripts too, and the
// compiler will not catch a mismatch.
TR_REFLECT(Counter) {
  t.field("Count", &Counter::Count);
  t.field("Label", &Counter::Label);
  t.op("Increment", &Counter::Increment);
  t.op("Add", &Counter::Add);
  t.op("Rename", &Counter::Rename);
  t.op("ShowLid", &Counter::ShowLid);
  t.op("RaiseOverlay", &Counter::RaiseOverlay);
  t.op("Pause", &Counter::Pause);
  // Registered as a routine rather than an op because it suspends. The Go button starts it by this
  // name, next to Increment.
  t.routine("ShowLaterCo", &Counter::ShowLaterCo);
}

// Records the pointer every frame it is held or let go.
class PointerLog : public Component {
  TR_COMPONENT(PointerLog, Component)
  struct Seen {
    Vec2 position;
    bool held, down, up;
  };
  // Shared by all instances and kept between tests, so a test that reads it must clear it first.
  static inline std::vector<Seen> seen;
  void Update() override {
    // The release frame is tested separately because the pointer may no longer be held then.
    // Without the second condition the log would end one entry early and the last entry could not
    // show the release.
    if (Input::pointerHeld() || Input::pointerUpThisFrame())
      seen.push_back({Input::pointerPosition(), Input::pointerHeld(), Input::pointerDownThisFrame(),
                      Input::pointerUpThisFrame()});
  }
};
// Nothing to expose to scripts, but the type still has to be registered for the scene text to
// create it by name.
TR_REFLECT(PointerLog) {}

// A type the scene has none of.
class Gauge : public Component {
  TR_COMPONENT(Gauge, Component)
};
// Registered although no object carries it. That separates two errors: "@Gauge" is a known type
// with no active component, while "@Nope" is not a type at all.
TR_REFLECT(Gauge) {}

// Each object serves particular cases. Go does two things on a click: it adds one to Count and
// starts the routine that shows Later. Off is active but not interactable, so it still counts when
// "@Button" is resolved, whereas the inactive Later does not; that gives the 2 buttons in the
// expected message. Lid sorts above Canvas, and its Sheet stretches over the whole area, so
// activating Sheet covers Go. Adding an active Button, Canvas, Text or Counter here changes the
// results of the "@Type" cases.
constexpr const char* kScene = R"({"objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}, {"type": "Counter"}, {"type": "PointerLog"}],
   "children": [
     {"name": "Go", "rect": {"size": [200, 80]}, "components": [{"type": "Image"}, {"type": "Text", "Text": "GO"},
        {"type": "Button", "OnClick": [{"Target": "Canvas", "Method": "Increment"}, {"Target": "Canvas", "Method": "ShowLaterCo"}]}]},
     {"name": "Off", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [100, 50]},
      "components": [{"type": "Image"}, {"type": "Button", "Interactable": false,
        "OnClick": [{"Target": "Canvas", "Method": "Increment"}]}]},
     {"name": "Later", "active": false, "rect": {"anchor": [1, 1], "pivot": [1, 1], "size": [100, 50]},
      "components": [{"type": "Image"}, {"type": "Button"}]}
   ]},
  {"name": "Lid", "rect": {}, "components": [{"type": "Canvas", "SortingOrder": 5}],
   "children": [{"name": "Sheet", "active": false, "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                 "components": [{"type": "Image"}]}]}
]})";

class Scripts : public EngineTest {
 protected:
  void SetUp() override {
    // A fresh in-memory store for each test, installed before the engine boots. Preferences set by
    // one script cannot reach another, which cases such as MissingPref depend on.
    SetPrefsStore(MakeMemoryPrefsStore());
    EngineTest::SetUp();
    // Scene files have to exist before Main is loaded below.
    WriteContent("scenes/Main.json", kScene);
    WriteContent("scenes/Other.json", R"({"objects": [{"name": "Elsewhere"}]})");
    Boot(content.path());
    ASSERT_TRUE(engine->LoadSceneNow("Main"));
    Counter::overlayUp = false;
    // The returned text names what covers the point and appears in the click error: "covered by
    // the overlay". The returned id is kept so that TearDown can remove the cover.
    overlay_ = Input::AddPointerCover([](Vec2) { return Counter::overlayUp ? std::string("the overlay") : std::string(); });
  }
  void TearDown() override {
    Input::RemovePointerCover(overlay_);
    // Undoes what an "internet off" step leaves behind, since the forced state belongs to the
    // device layer and not to the scene.
    device::ForceReachability(device::ReachabilityForce::None);
    EngineTest::TearDown();
    SetPrefsStore(nullptr);
  }
  // Runs the script to its end; returns the exit code.
  int Run(const std::string& text, int maxFrames = 3600) {
    std::string err;
    auto s = ParseScript(text, "test.script", &err);
    EXPECT_TRUE(s) << err;
    // EXPECT_TRUE does not stop the function, so this return keeps the empty result from being
    // dereferenced below.
    if (!s) return -1;
    RunScript(std::move(*s));
    for (int i = 0; i < maxFrames && !engine->quitRequested; ++i) Frames(1);
    return engine->quitRequested ? engine->exitCode : -1;
  }
  int Count() { return FindObject("Canvas")->GetComponent<Counter>()->Count; }
  int overlay_ = 0;
};

TEST_F(Scripts, TheFirstFailingExpectationEndsTheRun) {
  int code = Run(R"(
    # a comment
    expect scene Main
    expect active Canvas/Go
    expect inactive Canvas/Later
    expect text Canvas/Go "STOP"
    click Canvas/Go
  )");
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(HasLog("test.script:6: expectation failed: text of Canvas/Go is \"GO\""));
  EXPECT_EQ(Count(), 0);  // nothing after the failing line ran
}

TEST_F(Scripts, AFullPassingRun) {
  // Count goes 0, 1 by the click, 6 by Add 5, then 7 by Increment; the logged field shows 6
  // because it is read before the last step. The step after "quit" would fail if it ran, so exit
  // code 0 also proves that quitting stops the script.
  int code = Run(R"(
    click Canvas/Go
    expect field Canvas Counter.Count 1
    wait-until active Canvas/Later timeout 3
    call Canvas Counter.Add 5
    expect field Canvas Counter.Count 6
    set-pref Mode text "Fast lane"
    set-pref Level int 7
    set-pref Volume float -15
    expect pref Mode "Fast lane"
    expect pref Level "7"
    expect pref Volume "-15"
    key down W
    log halfway
    log field Canvas Counter.Count
    log field "Canvas" is a word here
    call Canvas Counter.Increment
    wait 0.5
    quit
    expect scene Never
  )");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Count(), 7);
  // The script presses W and has no step to release it, so the key is still held once the run is
  // over.
  EXPECT_TRUE(Input::GetKey("W"));
  EXPECT_TRUE(HasLog("halfway"));
  EXPECT_TRUE(HasLog("Canvas Counter.Count = 6"));
  // "log field" followed by an object and a member prints a value. This longer sentence is logged
  // as ordinary text, with the quotes removed.
  EXPECT_TRUE(HasLog("field Canvas is a word here"));
  // The routine shows "Later" after 2 s of real time; wait-until saw it.
  EXPECT_GE(Time::realtimeSinceStartup(), 2.0);
}

TEST_F(Scripts, DragHoldsTheMouseDownMovesItEvenlyAndLetsGoAtTheEnd) {
  PointerLog::seen.clear();
  // Round sizes make the fractions easy to check: 0.2 and 0.5 give (200, 250), 0.8 and 0.1 give
  // (800, 50).
  SetUiScreenSize(Vec2(1000, 500));
  EXPECT_EQ(Run("drag 0.2 0.5 0.8 0.1 1\nlog after\nquit\n"), 0);
  // Put back before the first ASSERT, which would leave the function early and keep the odd size
  // for later tests.
  SetUiScreenSize(Vec2(1280, 720));
  const auto& seen = PointerLog::seen;
  ASSERT_GE(seen.size(), 60u);
  EXPECT_LE(seen.size(), 63u) << "about a second at 60 frames a second";
  EXPECT_TRUE(seen.front().down);
  EXPECT_EQ(seen.front().position, Vec2(200, 250));
  // Stops before the last entry, which is the release. All earlier ones must be held with no
  // release among them, so the drag is one unbroken press.
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].held) << i;
    EXPECT_FALSE(seen[i].up) << i;
    if (i > 0) {
      // 600 pixels in about 60 steps is 10 a frame. The tolerance leaves room for a step more or
      // less: 59 steps give 10.17 and 61 give 9.84.
      EXPECT_NEAR(seen[i].position.x - seen[i - 1].position.x, 10.0f, 0.5f) << "evenly, frame " << i;
    }
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].position, Vec2(800, 50)) << "the end point is held for a frame";
  EXPECT_TRUE(seen.back().up);
  EXPECT_EQ(seen.back().position, Vec2(800, 50));
}

TEST_F(Scripts, WaitCountsRealTimeInFrames) {
  // With game time stopped, a wait that counted scaled time would never finish and Run would
  // return -1.
  Time::setTimeScale(0);
  EXPECT_EQ(Run("wait 1\nquit\n"), 0);
  EXPECT_EQ(Time::frameCount(), 61u);  // 60 frames of waiting, then the frame that quits
}

// One row of the failure table. The message may be just a part of the log line, as in
// "Counter.Count is 0", which leaves out the script name and line.
struct FailCase {
  const char* name;
  const char* script;
  const char* message;
};
class FailingScripts : public Scripts, public ::testing::WithParamInterface<FailCase> {};

// Checks the message as well as the code, because exit code 1 alone would not tell a failed
// expectation from a misspelt step.
TEST_P(FailingScripts, ExitOneWithTheLineNamed) {
  EXPECT_EQ(Run(GetParam().script), 1);
  EXPECT_TRUE(HasLog(GetParam().message)) << GetParam().message;
}

// Rows whose message says "test.script:2" use their first line to set up the state that the second
// trips over. An ambiguous "@Type" is an error even under wait-until, while a type with no active
// component is waited for until the timeout. 3000000000 is refused because a signed 32-bit integer
// ends at 2147483647. The lambda at the end turns each row's name into the test name, so names
// must be unique and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingScripts,
    ::testing::Values(
        FailCase{"UnknownStep", "log ok\njump high\n", "test.script:2: unknown step 'jump'"},
        FailCase{"WrongScene", "expect scene Other\n", "test.script:1: expectation failed: scene is \"Main\""},
        FailCase{"Timeout", "wait-until active Canvas/Later timeout 1\n", "test.script:1: timed out"},
        FailCase{"NoButton", "click Canvas/Nothing\n", "test.script:1: no button at Canvas/Nothing"},
        FailCase{"WrongField", "expect field Canvas Counter.Count 3\n", "Counter.Count is 0"},
        FailCase{"UnknownOp", "call Canvas Counter.Explode\n", "Counter has no operation Explode"},
        FailCase{"LogUnknownField", "log field Canvas Counter.Colour\n", "test.script:1: no field Counter.Colour on Canvas"},
        FailCase{"MissingPref", "expect pref Missing \"\"\n", "test.script:1: expectation failed: pref Missing is not stored"},
        // Clicks go where a pointer at the button's centre would.
        FailCase{"ClickNotInteractable", "click Canvas/Off\n", "test.script:1: cannot click Canvas/Off: not interactable"},
        FailCase{"ClickInactive", "click Canvas/Later\n", "test.script:1: cannot click Canvas/Later: not active"},
        FailCase{"ClickUnderAPanel", "call Canvas Counter.ShowLid\nclick Canvas/Go\n",
                 "test.script:2: cannot click Canvas/Go: covered by Lid/Sheet"},
        FailCase{"ClickUnderTheOverlay", "call Canvas Counter.RaiseOverlay\nclick Canvas/Go\n",
                 "test.script:2: cannot click Canvas/Go: covered by the overlay"},
        // Numbers are read whole.
        FailCase{"WaitWord", "wait abc\n", "test.script:1: wait needs SECONDS, not \"abc\""},
        FailCase{"WaitUnit", "wait 1.5s\n", "test.script:1: wait needs SECONDS, not \"1.5s\""},
        FailCase{"WaitNegative", "wait -1\n", "test.script:1: wait needs SECONDS, not \"-1\""},
        FailCase{"TimeoutWord", "wait-until active Canvas/Go timeout soon\n", "test.script:1: timeout needs SECONDS"},
        FailCase{"IntWord", "set-pref K int xyz\n", "test.script:1: set-pref int needs a 32-bit integer, not \"xyz\""},
        FailCase{"IntFraction", "set-pref K int 2.5\n", "set-pref int needs a 32-bit integer, not \"2.5\""},
        FailCase{"IntTooLarge", "set-pref K int 3000000000\n", "set-pref int needs a 32-bit integer"},
        FailCase{"FloatComma", "set-pref K float 1,5\n", "test.script:1: set-pref float needs a number, not \"1,5\""},
        FailCase{"CallIntWord", "call Canvas Counter.Add many\n", "test.script:1: Counter.Add takes an integer, not \"many\""},
        FailCase{"FieldNumberWord", "expect field Canvas Counter.Count seven\n",
                 "test.script:1: Counter.Count holds a number: \"seven\" is not one"},
        // Texts are in double quotes.
        FailCase{"SetPrefTextUnquoted", "set-pref K text Yes\n", "test.script:1: set-pref text needs the text in double quotes"},
        FailCase{"ExpectTextUnquoted", "expect text Canvas/Go GO\n", "test.script:1: text needs the expected text in double quotes"},
        FailCase{"WaitUntilTextUnquoted", "wait-until text Canvas/Go STOP timeout 5\n",
                 "test.script:1: text needs the expected text in double quotes"},
        FailCase{"ExpectPrefTextUnquoted", "set-pref Mode text \"Fast\"\nexpect pref Mode Fast\n",
                 "test.script:2: pref Mode holds a text: write the expected text in double quotes"},
        FailCase{"FieldTextUnquoted", "expect field Canvas Counter.Label x\n",
                 "test.script:1: Counter.Label holds a text: write the expected text in double quotes"},
        FailCase{"CallTextUnquoted", "call Canvas Counter.Rename Bob\n",
                 "test.script:1: Counter.Rename takes a text: write it in double quotes"},
        // Preferences compare by the type they were stored with.
        FailCase{"ZeroIsNotAnEmptyText", "set-pref N int 0\nexpect pref N \"\"\n",
                 "test.script:2: expectation failed: pref N is the integer 0"},
        FailCase{"EmptyTextIsNotZero", "set-pref E text \"\"\nexpect pref E \"0\"\n",
                 "test.script:2: expectation failed: pref E is \"\""},
        FailCase{"NumericTextIsNotANumber", "set-pref T text \"7\"\nexpect pref T \"7.0\"\n",
                 "test.script:2: expectation failed: pref T is \"7\""},
        FailCase{"NoDataFile", "expect data-file \"nope.txt\"\n",
                 "test.script:1: expectation failed: no file \"nope.txt\" in the data folder"},
        FailCase{"DataFileOutOfTheFolder", "expect data-file \"../etc/passwd\"\n",
                 "test.script:1: data-file needs a file name in double quotes, without a folder"},
        FailCase{"DataFileUnquoted", "expect data-file nope.txt\n", "data-file needs a file name in double quotes"},
        // "@Type" is the one active and enabled component of a type.
        FailCase{"UnknownType", "call @Nope Counter.Add 1\n", "test.script:1: no component type Nope"},
        FailCase{"NoneOfTheType", "expect field @Gauge Gauge.Value 1\n",
                 "test.script:1: expectation failed: no active Gauge in the scene"},
        FailCase{"SeveralOfTheType", "click @Button\n",
                 "test.script:1: 2 active Button components (Canvas/Go, Canvas/Off): name one by its path"},
        FailCase{"SeveralIsNotInactive", "wait-until inactive @Canvas timeout 5\n",
                 "test.script:1: 2 active Canvas components (Canvas, Lid): name one by its path"},
        FailCase{"NoneToClick", "click @Gauge\n", "test.script:1: no active Gauge in the scene"},
        FailCase{"WaitForNoneTimesOut", "wait-until text @Gauge \"x\" timeout 1\n",
                 "test.script:1: timed out after 1 s: no active Gauge in the scene"},
        FailCase{"DragTooFew", "drag 0.5 0.5 0.6\n", "test.script:1: drag needs X Y TO_X TO_Y SECONDS"},
        FailCase{"DragOffScreen", "drag 0.5 0.5 1.5 0.5 1\n",
                 "test.script:1: drag needs fractions of the screen from 0 to 1 and SECONDS, not \"1.5\""},
        FailCase{"TimeScale", "expect time-scale 0\n", "test.script:1: expectation failed: time scale is 1"},
        FailCase{"TimeScaleWord", "expect time-scale paused\n", "test.script:1: time-scale needs a number, not \"paused\""},
        FailCase{"StoredIsNotMissing", "set-pref E text \"\"\nexpect pref E missing\n",
                 "test.script:2: expectation failed: pref E is stored"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PassCase {
  const char* name;
  const char* script;
};
class PassingScripts : public Scripts, public ::testing::WithParamInterface<PassCase> {};

// Exit code 0 is not enough here: no log line may carry the "test.script:" prefix that error
// messages start with.
TEST_P(PassingScripts, ExitZero) {
  EXPECT_EQ(Run(GetParam().script), 0);
  for (const auto& l : engine->logLines()) EXPECT_EQ(l.find("test.script:"), std::string::npos) << l;
}

// These mirror the failure table. A stored float -15 equals -15.0 because it is compared as a
// number, whereas the stored text "7" does not match "7.0" above. "expect inactive @Gauge" passes
// when there is no such component. In the last row the script goes on to its next step with the
// time scale at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassingScripts,
    ::testing::Values(PassCase{"EmptyText", "set-pref E text \"\"\nexpect pref E \"\"\n"},
                      PassCase{"ZeroInt", "set-pref N int 0\nexpect pref N 0\nexpect pref N \"0\"\n"},
                      PassCase{"FloatAsNumber", "set-pref V float -15\nexpect pref V -15.0\n"},
                      PassCase{"Missing", "expect pref Never missing\n"},
                      PassCase{"QuotedTexts", "call Canvas Counter.Rename \"Bo b\"\nexpect field Canvas Counter.Label \"Bo b\"\n"
                                              "wait-until text Canvas/Go \"GO\" timeout 1\n"},
                      PassCase{"ClickAnUncoveredButton", "click Canvas/Go\nexpect field Canvas Counter.Count 1\n"},
                      PassCase{"ByType", "call @Counter Counter.Add 2\nexpect field @Counter Counter.Count 2\n"
                                         "expect text @Text \"GO\"\nexpect active @Counter\nexpect inactive @Gauge\n"},
                      PassCase{"TimeScale", "expect time-scale 1\ncall @Counter Counter.Pause\nexpect time-scale 0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The script has no "quit", so code 0 comes from reaching its end. The forced state lasts beyond
// the run, which is why it can still be read here and why TearDown resets it.
TEST_F(Scripts, InternetCanBeForced) {
  EXPECT_EQ(Run("internet off\n"), 0);
  EXPECT_FALSE(device::IsInternetReachable());
}

// Tests the parser alone, without an engine. The error must name the script and line it was given.
TEST(ScriptParse, UnterminatedQuoteIsAnError) {
  std::string err;
  EXPECT_FALSE(ParseScript("log \"open\n", "x.script", &err));
  EXPECT_NE(err.find("x.script:1"), std::string::npos);
  auto s = ParseScript("expect text A/B \"two words\" # not a comment inside\n", "y", &err);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->steps.size(), 1u);
  // Quotes join two words into one and are dropped, so the words are expect, text, A/B and then
  // the quoted text at index 3. The # part after them adds no second step.
  EXPECT_EQ(s->steps[0].words[3], "two words");
}

// The executable: a failing expectation in a script ends the process with 1; a
// screenshot asked of a headless run is refused with 2.
TEST(ScriptCli, FailingExpectationExitsOneAndHeadlessScreenshotTwo) {
  TempDir dir;
  std::string content = dir.file("content");
  std::filesystem::create_directories(content + "/scenes");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the program reads it. The two script files below rely on the same thing.
  std::ofstream(content + "/scenes/Start.json") << R"({"objects": [{"name": "Thing"}]})";
  std::ofstream(dir.file("pass.script")) << "expect active Thing\nwait 0.5\n";
  std::ofstream(dir.file("fail.script")) << "expect active Thing\nexpect inactive Thing\n";
  // Runs the game binary through the shell and returns its exit code with everything it printed.
  // Error output is merged into the same pipe, so messages are found whichever stream they use.
  auto run = [&](const std::string& args) {
    std::string cmd = std::string(TR_GAME_BINARY) + " --headless --start-scene Start --content-dir " + content +
                      " --data-dir " + dir.file("data") + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // Called only after the output has been read to its end, so the child is not cut off while
    // still writing. If popen failed, status is -1, which does not count as a normal exit and
    // gives a code of -1, as does a process ended by a signal.
    int status = p ? pclose(p) : -1;
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  auto [passCode, passOut] = run("--script " + dir.file("pass.script"));
  // pass.script has no "quit" either: the process ends by itself with 0 when the steps run out.
  EXPECT_EQ(passCode, 0) << passOut;
  auto [failCode, failOut] = run("--script " + dir.file("fail.script"));
  EXPECT_EQ(failCode, 1) << failOut;
  EXPECT_NE(failOut.find("fail.script:2: expectation failed"), std::string::npos) << failOut;

  // A headless run draws no frames: a screenshot is refused before anything starts.
  auto [shotCode, shotOut] = run("--screenshot " + dir.file("shot.png") + " --after 0.1");
  // Code 2 marks a command line that was refused, as opposed to 1 for a script that ran and
  // failed.
  EXPECT_EQ(shotCode, 2) << shotOut;
  EXPECT_NE(shotOut.find("--screenshot needs the window build"), std::string::npos) << shotOut;
  EXPECT_FALSE(std::filesystem::exists(dir.file("shot.png")));

  // --quality picks a level of content/quality.json by number; anything else is refused.
  auto [qualityCode, qualityOut] = run("--quality 2 --script " + dir.file("pass.script"));
  EXPECT_EQ(qualityCode, 0) << qualityOut;
  EXPECT_NE(qualityOut.find("quality: level 2 (Medium)"), std::string::npos) << qualityOut;
  // A number beyond the levels, a negative one, a word and a fraction must each be refused with
  // code 2, and the output must mention the option.
  for (const char* bad : {"6", "-1", "two", "1.5", ""}) {
    // The single quotes make the shell pass the value as exactly one argument, so "--script"
    // cannot be taken for it.
    auto [code, out] = run(std::string("--quality '") + bad + "' --script " + dir.file("pass.script"));
    EXPECT_EQ(code, 2) << bad << ": " << out;
    EXPECT_NE(out.find("--quality"), std::string::npos) << bad << ": " << out;
  }
}

}  // namespace
}  // namespace tr::testing
