// Every scene and template the game ships loads without an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <limits>
#include <optional>
#include <typeinfo>

#include "engine/core/loader.h"
#include "platform/prefs.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Files(const std::string& sub) {
  std::vector<std::string> out;
  fs::path root = fs::path(TR_CONTENT_DIR) / sub;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(fs::relative(e.path(), root).replace_extension("").string());
  std::sort(out.begin(), out.end());
  return out;
}

class Content : public EngineTest {
 protected:
  void SetUp() override {
    SetPrefsStore(MakeMemoryPrefsStore());
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetPrefsStore(nullptr);
  }
};

// The whole game's engine: every system it registers has its row in the
// system order table, and the systems run in that table's order.
TEST_F(Content, EveryEngineSystemHasItsPlaceInTheOrderTable) {
  for (const auto& l : engine->logLines()) EXPECT_EQ(l.find("not in the system order table"), std::string::npos) << l;
  std::pair<int, int> last{std::numeric_limits<int>::min(), -1};
  ASSERT_GE(engine->systems().size(), 10u);
  for (const auto& s : engine->systems()) {
    std::string name = typeid(*s).name();
    std::optional<std::pair<int, int>> place;
    for (const char* n : {"InputSystem", "TweenSystem", "WebSystem", "ServicesSystem", "RenderSystem", "AdsOverlaySystem",
                          "AnimationSystem", "AudioSystem", "DeviceSystem", "PhysicsSystem", "SkyRenderSystem",
                          "AdsSystem", "UiSystem"})
      if (name.find(std::to_string(std::string_view(n).size()) + n) != std::string::npos) place = SystemPlace(n);
    ASSERT_TRUE(place) << name;
    EXPECT_LT(last, *place) << name;
    last = *place;
  }
}

// The typed finders (GetComponent, FindObjectsOfType) go by the reflected
// hierarchy: for every type of the game it must say what a dynamic_cast
// says, so each type's declared base is its nearest reflected C++ base.
TEST_F(Content, EveryReflectedTypeIsWhatItsClassIs) {
  const std::vector<const TypeInfo*> types = AllTypes();
  ASSERT_GE(types.size(), 50u);
  int made = 0;
  for (const TypeInfo* x : types) {
    if (!x->create) continue;
    std::unique_ptr<Component> c = x->create();
    ASSERT_TRUE(c) << x->name;
    ++made;
    EXPECT_EQ(&c->type(), x) << x->name;
    for (const TypeInfo* t : types) {
      if (t->isInstance) {
        EXPECT_EQ(c->type().IsA(*t), t->isInstance(c.get())) << x->name << " as " << t->name;
      }
    }
  }
  EXPECT_GE(made, 50);
}

TEST_F(Content, EverySceneLoads) {
  auto scenes = Files("scenes");
  EXPECT_FALSE(scenes.empty());
  for (const auto& name : scenes) {
    std::string err;
    EXPECT_TRUE(engine->LoadSceneNow(name, &err)) << name << ": " << err;
    Frames(2);
  }
}

TEST_F(Content, EveryTemplateParses) {
  for (const auto& path : Files("resources")) {
    std::string err;
    EXPECT_TRUE(engine->templates().Get(path, &err)) << path << ": " << err;
  }
}

// Every sound under content/audio is named by some scene or template: a
// clip that nothing plays is dead weight in the game's files.
TEST_F(Content, EverySoundIsPlayedBySomeSceneOrTemplate) {
  std::string json;
  for (auto& e : fs::recursive_directory_iterator(TR_CONTENT_DIR))
    if (e.is_regular_file() && e.path().extension() == ".json") {
      std::ifstream in(e.path(), std::ios::binary);
      json.append(std::istreambuf_iterator<char>(in), {});
    }
  ASSERT_FALSE(json.empty());
  // The engine's own audio tests decode this 8-bit file; the game plays none of it.
  const std::set<std::string> engineTestAssets = {"audio/click.wav"};
  int sounds = 0;
  for (auto& e : fs::recursive_directory_iterator(fs::path(TR_CONTENT_DIR) / "audio")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".wav" && ext != ".ogg")) continue;
    const std::string rel = fs::relative(e.path(), TR_CONTENT_DIR).generic_string();
    ++sounds;
    if (engineTestAssets.count(rel)) continue;
    EXPECT_NE(json.find('"' + rel + '"'), std::string::npos) << rel << " is played by no scene or template";
  }
  EXPECT_GT(sounds, 20);
}

}  // namespace
}  // namespace tr::testing
