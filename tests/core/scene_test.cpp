/*
 * Tests loading of scenes and templates from JSON. Each test writes files into a temporary content
 * folder, loads or instantiates them through the engine, and checks the resulting objects, the
 * error text or the log. The areas covered are setting fields and references, a table of broken
 * scenes that must leave the current one untouched, objects kept across loads, and templates
 * instantiated directly, read ahead, nested in scenes or overridden. The fixture boots the engine
 * on the content folder first, so files written later in a test are found there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "probe.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

using ::testing::HasSubstr;

class Scenes : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Boot(content.path());
    Events().clear();
  }
};

// Target and Peer name objects that come later in the file, so references can be resolved only
// once all objects exist. Child is inactive, so its Probe must record nothing.
constexpr const char* kScene = R"({
  // comments are allowed
  "objects": [
    { "name": "Root", "tag": "Player", "position": [1, 2, 3],
      "components": [ { "type": "Probe", "Label": "root", "Count": 3, "Speed": 1.5, "Flag": true,
                        "Offset": [1, 0, 0], "Target": "Root/Child", "Peer": "Other",
                        "Words": ["a", "b"] } ],
      "children": [
        { "name": "Child", "active": false, "components": [ { "type": "Probe", "Label": "child" } ] }
      ] },
    { "name": "Other", "components": [ { "type": "Probe", "Label": "other" } ] }
  ]
})";

TEST_F(Scenes, LoadSetsFieldsAndResolvesReferences) {
  WriteContent("scenes/Test.json", kScene);
  ASSERT_TRUE(engine->LoadSceneNow("Test"));
  EXPECT_EQ(ActiveSceneName(), "Test");
  GameObject* root = FindObject("Root");
  ASSERT_NE(root, nullptr);
  auto* p = root->GetComponent<Probe>();
  EXPECT_EQ(p->Count, 3);
  EXPECT_FLOAT_EQ(p->Speed, 1.5f);
  EXPECT_TRUE(p->Flag);
  EXPECT_EQ(p->Offset, Vec3(1, 0, 0));
  // Looked up through its parent, since FindObject skips inactive objects.
  EXPECT_EQ(p->Target.get(), root->FindChild("Child"));
  EXPECT_EQ(p->Peer.get(), FindObject("Other")->GetComponent<Probe>());
  EXPECT_EQ(p->Words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(root->transform().position(), Vec3(1, 2, 3));
  EXPECT_EQ(FindWithTag("Player"), root);
  // Awake ran for active objects only, after every field was set.
  EXPECT_THAT(Events(), ::testing::ElementsAre("root.Awake", "root.OnEnable", "other.Awake", "other.OnEnable"));
  EXPECT_EQ(FieldText(*p, "Label"), "root");
  EXPECT_EQ(FieldText(*p, "Count"), "3");
  // A reference is turned back into the path of the object it points to.
  EXPECT_EQ(FieldText(*p, "Target"), "Root/Child");
}

// One broken scene and a piece of the message it must give. The name also becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct BadCase {
  const char* name;
  std::string text;
  std::string mustContain;
  std::vector<std::pair<std::string, std::string>> otherFiles = {};  // content path, text
};

// A case found by fuzzing, kept under tests/fuzz/regressions.
std::string Regression(const std::string& name) {
  // Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an
  // empty string and no error here.
  std::ifstream in(std::string(TR_SOURCE_DIR) + "/tests/fuzz/regressions/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// {"objects": [{"name": "L", "children": [ ... depth levels ... ]}]}
std::string NestedChildren(int depth) {
  // For depth 2 this gives two objects, one inside the other, the inner with an empty children
  // array. Each level adds an object and an array, so the JSON nests about twice as deep as the
  // objects do.
  std::string s = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) s += R"({"name": "L", "children": [)";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

// An object whose Probe.Count value is an array nested `depth` deep.
std::string NestedValue(int depth) {
  // Five levels of JSON surround the value, so depth 90 makes 95. That stays under the limit of
  // 100 and reaches the field's type check, while 50000 is stopped by the limit.
  return R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Count": )" + std::string(depth, '[') +
         std::string(depth, ']') + "}]}]}";
}

// A template of `depth` objects one inside the other, the innermost an instance of `inner`.
std::string NestedTemplate(int depth, const std::string& inner) {
  // With an empty inner name the innermost children array stays empty. At depth 30 a file nests
  // some 60 JSON levels, within the limit of 100 for one file. Two such templates joined make 60
  // objects in a chain, so only the limit of 48 objects can catch them.
  std::string s = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) s += R"({"name": "T", "children": [)";
  if (!inner.empty()) s += R"({"template": ")" + inner + R"("})";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

// Runs the scene fixture once for each BadCase.
class BadScenes : public Scenes, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadScenes, ErrorNamesTheFileTheObjectAndTheField) {
  const BadCase& c = GetParam();
  // The MissingFile case needs the file to be absent. Comparing with a std::string compares the
  // text; two plain char pointers would compare addresses.
  if (c.name != std::string("MissingFile")) WriteContent("scenes/Bad.json", c.text);
  for (const auto& [path, text] : c.otherFiles) WriteContent(path, text);
  WriteContent("scenes/Good.json", R"({"objects": [{"name": "Keeper"}]})");
  // A good scene is loaded first, so there is something that a failed load could damage.
  ASSERT_TRUE(engine->LoadSceneNow("Good"));
  std::string error;
  // Counted after the good load; the failed one must bring the world back to exactly this number.
  size_t before = engine->world().objectCount();
  EXPECT_FALSE(engine->LoadSceneNow("Bad", &error));
  EXPECT_THAT(error, HasSubstr("Bad.json"));
  EXPECT_THAT(error, HasSubstr(c.mustContain));
  EXPECT_LT(error.size(), 400u) << "values and paths are cut before they go into a message";
  // Nothing half-loaded stays and the old scene is untouched.
  EXPECT_EQ(engine->world().objectCount(), before);
  EXPECT_NE(FindObject("Keeper"), nullptr);
  EXPECT_EQ(ActiveSceneName(), "Good");
}

// Each case fixes the wording users see as well as the failure. 4294967297 is 2^32 + 1 and would
// become 1 if it were cut to 32 bits, so the message must quote the full number. Cases that need
// templates bring them as extra files. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenes,
    ::testing::Values(
        BadCase{"UnknownField", R"({"objects": [{"name": "A", "children": [{"name": "B",
            "components": [{"type": "Probe", "Nope": 1}]}]}]})", "object 'A/B': Probe has no field 'Nope'"},
        BadCase{"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Wobble"}]}]})",
                "unknown component type 'Wobble'"},
        BadCase{"WrongValueType", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Count": "x"}]}]})",
                "object 'A': Probe.Count: expected an integer"},
        BadCase{"MissingReference", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Target": "A/Zed"}]}]})",
                "Probe.Target: no object at path 'A/Zed'"},
        BadCase{"Malformed", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}", "Bad.json:2:"},
        BadCase{"UnknownKey", R"({"objects": [{"name": "A", "colour": 1}]})", "unknown key 'colour'"},
        BadCase{"MissingFile", "", "Bad.json"},
        // Numbers beyond their type: an error at the line, never an exception or a wrapped value.
        BadCase{"NumberOverflow", Regression("scene/NumberOverflow.json"), "Bad.json:1:41: number overflow parsing '1e400'"},
        BadCase{"PositionBeyondFloat", R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})",
                "object 'A': position: 1e+39 is out of range"},
        BadCase{"LayerBeyond32Bits", R"({"objects": [{"name": "A", "layer": 4294967297}]})",
                "object 'A': unknown layer 4294967297"},
        BadCase{"IntegerBeyond32Bits", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Count": 4294967297}]}]})",
                "Probe.Count: expected a whole number from -2147483648 to 2147483647, got 4294967297"},
        BadCase{"IntegerWithAFraction", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Count": 2.5}]}]})",
                "Probe.Count: expected a whole number from -2147483648 to 2147483647, got 2.5"},
        BadCase{"FloatBeyondRange", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "Speed": -1e39}]}]})",
                "Probe.Speed: expected a number from -3.4e38 to 3.4e38, got -1e+39"},
        // A template instance's "set" path of the wrong type.
        BadCase{"SetPathNotText", Regression("scene/SetPathNotText.json"), "\"set\": \"path\" must be a text, got 5",
                {{"resources/Wheel.json", R"({"objects": [{"name": "W", "components": [{"type": "Probe"}]}]})"}}},
        // Templates that include themselves, directly or through another.
        BadCase{"TemplateIncludesItself", Regression("scene/SelfTemplate.json"),
                "template 'Loop' includes itself (Loop -> Loop)",
                {{"resources/Loop.json", R"({"objects": [{"template": "Loop"}]})"}}},
        BadCase{"TemplatesIncludeEachOther", Regression("scene/PingTemplate.json"),
                "template 'PingA' includes itself (PingA -> PingB -> PingA)",
                {{"resources/PingA.json", R"({"objects": [{"template": "PingB"}]})"},
                 {"resources/PingB.json", R"({"objects": [{"template": "PingA"}]})"}}},
        BadCase{"TemplateOutsideTheContent", R"({"objects": [{"template": "../../etc/passwd"}]})",
                "template '../../etc/passwd' is not a resource path inside the content folder"},
        // Nesting: bounded in the file and across templates; long values are cut in the message.
        BadCase{"ChildrenNested20000Deep", NestedChildren(20000), "Bad.json: nested deeper than 100 levels"},
        BadCase{"ValueNested50000Deep", NestedValue(50000), "Bad.json: nested deeper than 100 levels"},
        BadCase{"DeepValueIsCutInTheMessage", NestedValue(90), "Probe.Count: expected an integer, got [[[[[[[[["},
        BadCase{"ObjectsNestedDeepThroughTemplates", NestedTemplate(30, "Deep"), "objects nest deeper than 48 levels",
                {{"resources/Deep.json", NestedTemplate(30, "")}}},
        BadCase{"LongNameIsCut", R"({"objects": [{"name": ")" + std::string(100000, 'N') + R"(", "colour": 1}]})",
                "NNN...': unknown key 'colour'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scenes, SceneLoadKeepsMarkedObjectsAndDropsTheRest) {
  WriteContent("scenes/One.json", R"({"objects": [{"name": "A"}, {"name": "Kept", "children": [{"name": "KeptChild"}]}]})");
  WriteContent("scenes/Two.json", R"({"objects": [{"name": "B"}]})");
  ASSERT_TRUE(engine->LoadSceneNow("One"));
  // Only root objects can outlive a load by themselves, so marking a child keeps its whole tree.
  DontDestroyOnLoad(FindObject("KeptChild"));  // marks its root
  // Only queues the change, unlike LoadSceneNow, so the old scene can still be searched until the
  // frame ends.
  LoadScene("Two");
  EXPECT_NE(FindObject("A"), nullptr);  // takes effect at the end of the frame
  Frames(1);
  EXPECT_EQ(ActiveSceneName(), "Two");
  EXPECT_EQ(FindObject("A"), nullptr);
  EXPECT_NE(FindObject("Kept/KeptChild"), nullptr);
  EXPECT_NE(FindObject("B"), nullptr);
}

TEST_F(Scenes, TemplatesInstantiateWithInternalReferencesRemapped) {
  WriteContent("resources/Things/Cart.json", R"({"objects": [{"name": "Cart",
      "components": [{"type": "Probe", "Label": "cart", "Target": "Cart/Wheel"}],
      "children": [{"name": "Wheel", "position": [0, 1, 0]}]}]})");
  GameObject* parent = GameObject::Create("Parent");
  // Moved off the origin, so that the copy below shows whether its position is taken relative to
  // the parent.
  parent->transform().setPosition(Vec3(10, 0, 0));
  GameObject* a = Instantiate("Things/Cart", &parent->transform());
  GameObject* b = Instantiate("Things/Cart", Vec3(0, 0, 5), Quat(1, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Each copy's "Cart/Wheel" must lead to its own wheel. A search of the whole world could give
  // both copies the same one.
  EXPECT_EQ(a->GetComponent<Probe>()->Target.get(), a->FindChild("Wheel"));
  EXPECT_EQ(b->GetComponent<Probe>()->Target.get(), b->FindChild("Wheel"));
  // The wheel's local (0, 1, 0) plus the parent's (10, 0, 0).
  EXPECT_EQ(a->FindChild("Wheel")->transform().position(), Vec3(10, 1, 0));
  EXPECT_EQ(b->transform().position(), Vec3(0, 0, 5));

  // Copies a live object instead of a template: references inside the copied tree must move to the
  // new wheel, and field values must carry over.
  GameObject* c = Instantiate(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name(), "Cart(Clone)");
  EXPECT_EQ(c->GetComponent<Probe>()->Target.get(), c->FindChild("Wheel"));
  EXPECT_EQ(c->GetComponent<Probe>()->Label, "cart");

  // A missing template gives null and a log line that names it, not an exception.
  EXPECT_EQ(Instantiate("Things/Missing"), nullptr);
  EXPECT_TRUE(HasLog("Things/Missing"));
}

// Templates read ahead in the background come out as without it, broken ones
// with the same error, whichever order they are read and used in.
TEST_F(Scenes, TemplatesReadAheadInstantiateAsWithoutIt) {
  // Holds an instance of another template, so making it needs a second file as well.
  const std::string cart = R"({"objects": [{"name": "Cart",
      "components": [{"type": "Probe", "Label": "cart", "Target": "Cart/Wheel"}],
      "children": [{"name": "Wheel", "position": [0, 1, 0]}, {"template": "Ahead/Part"}]}]})";
  // Cut off in the middle, so it fails as JSON.
  const std::string broken = R"({"objects": [{"name": "Cart", )";
  // Without template instances the reading thread makes the blueprint too.
  const std::string plain = R"({"objects": [{"name": "Cart",
      "components": [{"type": "Probe", "Label": "cart", "Target": "Cart/Wheel"}],
      "children": [{"name": "Wheel", "position": [0, 1, 0]}, {"name": "Part"}]}]})";
  // Well-formed JSON that fails later, on a key that objects do not have.
  const std::string badKey = R"({"objects": [{"name": "Cart", "colour": 1}]})";
  WriteContent("resources/Ahead/Part.json", R"({"objects": [{"name": "Part"}]})");
  // The same files go into two folders: Ahead is preloaded and Now is not, so the two can be
  // compared result by result.
  for (const char* dir : {"Ahead", "Now"}) {
    WriteContent(std::string("resources/") + dir + "/Cart.json", cart);
    WriteContent(std::string("resources/") + dir + "/Broken.json", broken);
    WriteContent(std::string("resources/") + dir + "/Plain.json", plain);
    WriteContent(std::string("resources/") + dir + "/BadKey.json", badKey);
    for (int i = 0; i < 8; ++i) WriteContent(std::string("resources/") + dir + "/Cart" + std::to_string(i) + ".json", cart);
  }
  // Asked for in one order, used in the reverse: queued reads are done on the spot.
  for (const char* name : {"Cart", "Broken", "Missing", "Plain", "BadKey", "../Outside"}) PreloadTemplate(std::string("Ahead/") + name);
  for (int i = 0; i < 8; ++i) PreloadTemplate("Ahead/Cart" + std::to_string(i));
  PreloadTemplate("Ahead/Cart");  // twice is once
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most reads done, some maybe not: the same either way
  // The last one asked for is used first, so some reads may still be queued when their template is
  // needed.
  for (int i = 7; i >= 0; --i) {
    GameObject* g = Instantiate("Ahead/Cart" + std::to_string(i));
    ASSERT_NE(g, nullptr) << i;
    EXPECT_EQ(g->GetComponent<Probe>()->Target.get(), g->FindChild("Wheel"));
  }
  for (const char* name : {"Cart", "Broken", "Missing", "Plain", "BadKey"}) {
    SCOPED_TRACE(name);
    // Emptied before each call, so that each copy of the log holds the lines of one Instantiate
    // only.
    engine->logLines().clear();
    GameObject* ahead = Instantiate(std::string("Ahead/") + name);
    // A copy, because the next line empties the engine's own list.
    const std::vector<std::string> aheadLog = engine->logLines();
    engine->logLines().clear();
    GameObject* now = Instantiate(std::string("Now/") + name);
    std::vector<std::string> nowLog = engine->logLines();
    EXPECT_EQ(ahead != nullptr, now != nullptr);
    // Must hold before the loop, which indexes both logs by the same number.
    ASSERT_EQ(aheadLog.size(), nowLog.size());
    for (size_t i = 0; i < nowLog.size(); ++i) {
      // Messages contain the file path, so the folder name is evened out before comparing. The
      // loop ends because "/Ahead/" does not contain "/Now/".
      for (size_t at; (at = nowLog[i].find("/Now/")) != std::string::npos;) nowLog[i].replace(at, 5, "/Ahead/");
      EXPECT_EQ(aheadLog[i], nowLog[i]);
    }
    if (ahead) {
      // Cart gets its second child from the Part template and Plain has it written out, so both
      // have two.
      EXPECT_EQ(ahead->transform().childCount(), 2);
      EXPECT_EQ(ahead->GetComponent<Probe>()->Label, "cart");
      EXPECT_EQ(ahead->FindChild("Wheel")->transform().localPosition(), Vec3(0, 1, 0));
    }
  }
  // Already tried once in the loop above; a second use must fail as well.
  EXPECT_EQ(Instantiate("Ahead/Broken"), nullptr) << "a broken template stays broken";
  // It was also preloaded above, which must not make a path outside the resources usable.
  EXPECT_EQ(Instantiate("../Outside"), nullptr);
}

TEST_F(Scenes, TemplateInstancesInsideAScene) {
  // Inside the template, paths begin with the template's own root name. They must still resolve
  // when an instance is renamed to Front or Back.
  WriteContent("resources/Wheel.json", R"({"objects": [{"name": "Wheel", "components": [{"type": "Probe", "Target": "Wheel/Hub"}],
      "children": [{"name": "Hub"}]}]})");
  // The scene, in contrast, uses the instance's new name, and its reference reaches an object that
  // came from the template.
  WriteContent("scenes/Car.json", R"({"objects": [{"name": "Car", "components": [{"type": "Probe", "Target": "Car/Front/Hub"}],
      "children": [{"template": "Wheel", "name": "Front", "position": [0, 0, 2]}, {"template": "Wheel", "name": "Back"}]}]})");
  std::string error;
  ASSERT_TRUE(engine->LoadSceneNow("Car", &error)) << error;
  GameObject* front = FindObject("Car/Front");
  GameObject* back = FindObject("Car/Back");
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(front->GetComponent<Probe>()->Target.get(), front->FindChild("Hub"));
  EXPECT_EQ(back->GetComponent<Probe>()->Target.get(), back->FindChild("Hub"));
  EXPECT_EQ(FindObject("Car")->GetComponent<Probe>()->Target.get(), front->FindChild("Hub"));
  // Position keys beside "template" place the instance relative to its parent.
  EXPECT_EQ(front->transform().localPosition(), Vec3(0, 0, 2));
}

TEST_F(Scenes, TemplateInstancesCanOverrideFieldsOfTheirComponents) {
  WriteContent("resources/Wheel.json", R"({"objects": [{"name": "Wheel", "components": [{"type": "Probe", "Count": 1}],
      "children": [{"name": "Hub", "components": [{"type": "Probe", "Label": "hub", "Target": "Wheel"}]}]}]})");
  // A "set" entry without a path means the instance's root; "Hub" is a path below that root. The
  // new Target is still written with the template's name, Wheel, although this instance is called
  // Front.
  WriteContent("scenes/Car.json", R"({"objects": [{"name": "Car", "children": [
      {"template": "Wheel", "name": "Front", "set": [
          {"type": "Probe", "fields": {"Count": 7}},
          {"path": "Hub", "type": "Probe", "fields": {"Label": "front hub", "Target": "Wheel/Hub"}}]},
      {"template": "Wheel", "name": "Back"}]}]})");
  std::string error;
  ASSERT_TRUE(engine->LoadSceneNow("Car", &error)) << error;
  GameObject* front = FindObject("Car/Front");
  EXPECT_EQ(front->GetComponent<Probe>()->Count, 7);
  EXPECT_EQ(front->FindChild("Hub")->GetComponent<Probe>()->Label, "front hub");
  // The override replaces the template's own Target, which pointed at the root.
  EXPECT_EQ(front->FindChild("Hub")->GetComponent<Probe>()->Target.get(), front->FindChild("Hub"));
  EXPECT_EQ(FindObject("Car/Back")->GetComponent<Probe>()->Count, 1);  // other instances keep the template's values

  // A path that matches nothing in the template fails the load instead of being skipped.
  WriteContent("scenes/Bad.json", R"({"objects": [{"template": "Wheel", "set": [{"path": "Rim", "type": "Probe", "fields": {}}]}]})");
  EXPECT_FALSE(engine->LoadSceneNow("Bad", &error));
  EXPECT_NE(error.find("no object 'Rim' in template 'Wheel'"), std::string::npos) << error;
  // Overrides check field names as strictly as components written out in full do.
  WriteContent("scenes/Bad.json", R"({"objects": [{"template": "Wheel", "set": [{"type": "Probe", "fields": {"Nope": 1}}]}]})");
  EXPECT_FALSE(engine->LoadSceneNow("Bad", &error));
  EXPECT_NE(error.find("Probe has no field 'Nope'"), std::string::npos) << error;
}

TEST_F(Scenes, OperationsByNameWithOneArgument) {
  GameObject* g = GameObject::Create("G");
  auto* p = g->AddComponent<Probe>();
  EXPECT_TRUE(p->CallOperation("Bump"));
  // The text "4" is turned into the argument kind that the operation declares, here an integer.
  EXPECT_TRUE(p->CallOperation("Add", Arg::Parse(p->type().FindOp("Add")->arg, "4")));
  EXPECT_TRUE(p->CallOperation("SetLabel", Arg("x")));
  EXPECT_FALSE(p->CallOperation("Missing"));
  // Bump adds 1 and Add adds 4; the unknown operation returned false and changed nothing.
  EXPECT_EQ(p->Count, 5);
  EXPECT_EQ(p->Label, "x");
}

}  // namespace
}  // namespace tr::testing
