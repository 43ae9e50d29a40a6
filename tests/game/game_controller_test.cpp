// The game-state object: creation, first-start defaults, save-file
// operations and their failures, the settings reset, and single-instance
// behaviour across scene loads.
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "support/allocation_count.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

constexpr int kStartingGold = 750;

// A memory store that also records the order of writes.
class RecordingPrefs : public PreferenceStore {
 public:
  explicit RecordingPrefs(std::vector<std::string>* writes) : inner_(MakeMemoryPrefsStore()), writes_(writes) {}
  std::string GetString(std::string_view k) const override { return inner_->GetString(k); }
  std::int32_t GetInt(std::string_view k) const override { return inner_->GetInt(k); }
  float GetFloat(std::string_view k) const override { return inner_->GetFloat(k); }
  bool SetString(std::string_view k, std::string_view v) override { return Note(k), inner_->SetString(k, v); }
  bool SetInt(std::string_view k, std::int32_t v) override { return Note(k), inner_->SetInt(k, v); }
  bool SetFloat(std::string_view k, float v) override { return Note(k), inner_->SetFloat(k, v); }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  PrefType TypeOf(std::string_view k) const override { return inner_->TypeOf(k); }
  bool DeleteKey(std::string_view k) override { return inner_->DeleteKey(k); }
  bool DeleteAll() override { return inner_->DeleteAll(); }

 private:
  void Note(std::string_view k) { writes_->emplace_back(k); }
  std::unique_ptr<PreferenceStore> inner_;
  std::vector<std::string>* writes_;
};

using Value = std::variant<std::string, int, float>;

// The first-start defaults, in the order they are stored.
const std::vector<std::pair<std::string, Value>> kFirstStartDefaults = {
    {"SteeringControl", "Arrows"}, {"Graphics", "Low"},      {"Shadows", "Off"},        {"AntiAliasing", "Off"},
    {"CameraFar", "400m"},         {"Effects", "Off"},       {"TextureQuality", "Full"}, {"ControlSide", "Left"},
    {"VehicleControl", "Arrows"},  {"SfxVolume", 0.0f},      {"MusicVolume", -15.0f},   {"MasterVolume", 0.0f},
    {"IsOneTime", "Yes"},          {"IsTutorial", "Yes"},    {"IsMainTurtorial", "Yes"}, {"BgMusicNumber", 1},
    {"IsEagleUnlocked", "No"},     {"EagleAdsWatchedToUnlock", 0},
};

void ExpectStored(const std::string& key, const Value& v) {
  SCOPED_TRACE(key);
  ASSERT_TRUE(Prefs().HasKey(key));
  if (auto* s = std::get_if<std::string>(&v)) EXPECT_EQ(Prefs().GetString(key), *s);
  else if (auto* i = std::get_if<int>(&v)) EXPECT_EQ(Prefs().GetInt(key), *i);
  else EXPECT_FLOAT_EQ(Prefs().GetFloat(key), std::get<float>(v));
}

std::string SceneWithController(int gold) {
  return R"({"objects": [ { "name": "GameController", "components": [ { "type": "GameController", "TotalCash": )" +
         std::to_string(gold) + R"( } ] } ]})";
}

class GameControllerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteContent("scenes/First.json", SceneWithController(kStartingGold));
    WriteContent("scenes/Second.json", SceneWithController(5));
    WriteContent("scenes/Empty.json", R"({"objects": []})");
    Boot(content.path());
  }

  // Loads the first scene and returns its controller.
  GameController* Start() {
    EXPECT_TRUE(engine->LoadSceneNow("First"));
    GameController* gc = GameController::Existing();
    EXPECT_NE(gc, nullptr);
    return gc;
  }
  SaveFile File() const { return SaveFile(data.path(), kStartingGold); }
  TruckGameData Record() {
    auto r = File().Read();
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : TruckGameData{};
  }
  std::string SavePath() const { return data.file(std::string(SaveFile::kFileName)); }
  static std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

TEST_F(GameControllerTest, FirstStartStoresTheEighteenDefaultsInOrderAndANewSaveFile) {
  std::vector<std::string> writes;
  SetPrefsStore(std::make_unique<RecordingPrefs>(&writes));
  ASSERT_FALSE(fs::exists(SavePath()));
  Start();

  std::vector<std::string> keys;
  for (auto& [k, v] : kFirstStartDefaults) keys.push_back(k);
  EXPECT_THAT(writes, ElementsAreArray(keys));
  for (auto& [k, v] : kFirstStartDefaults) ExpectStored(k, v);
  auto declaredViews = GameController::FirstStartDefaultKeys();
  std::vector<std::string> declared(declaredViews.begin(), declaredViews.end());
  EXPECT_EQ(declared, keys);

  // The scene's starting gold, no jeep list.
  EXPECT_EQ(Record(), TruckGameData::New(kStartingGold));
  EXPECT_FALSE(Record().TruckUnlockedOrNot.has_value());
}

TEST_F(GameControllerTest, CreationKeepsTheScreenOnAndTimeRunning) {
  Time::setTimeScale(0.0f);
  App::setSleepTimeout(30);
  Start();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(App::sleepTimeout(), App::SleepTimeoutNever);
  // A later copy runs the same first step before it destroys itself.
  Time::setTimeScale(0.0f);
  ASSERT_TRUE(engine->LoadSceneNow("Second"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(GameControllerTest, DefaultsNeverReplaceStoredValues) {
  Prefs().SetString("ControlSide", "Right");
  Prefs().SetFloat("MusicVolume", -3.5f);
  Prefs().SetString("IsTutorial", "No");
  Prefs().SetInt("BgMusicNumber", 2);
  Start();
  EXPECT_EQ(Prefs().GetString("ControlSide"), "Right");
  EXPECT_FLOAT_EQ(Prefs().GetFloat("MusicVolume"), -3.5f);
  EXPECT_EQ(Prefs().GetString("IsTutorial"), "No");
  EXPECT_EQ(Prefs().GetInt("BgMusicNumber"), 2);
  EXPECT_EQ(Prefs().GetString("SteeringControl"), "Arrows");  // the missing ones are still stored
}

TEST_F(GameControllerTest, AnExistingSaveFileIsKeptAcrossRestarts) {
  GameController* gc = Start();
  gc->SetTotalCash(42);
  // A new process on the same data folder: its scene's starting gold does not apply.
  Boot(content.path());
  gc = Start();
  EXPECT_EQ(gc->GetTotalCash(), 42);
}

TEST_F(GameControllerTest, GoldIsStoredAsGivenIncludingNegativeTotals) {
  GameController* gc = Start();
  EXPECT_EQ(gc->GetTotalCash(), kStartingGold);
  for (int amount : {0, 1, -250, 2147483647}) {
    gc->SetTotalCash(amount);
    EXPECT_EQ(gc->GetTotalCash(), amount);
    EXPECT_EQ(Record().TotalCash, amount);
  }
}

// The menu asks for the gold once per label and for each jeep's flag: every
// query reads and decodes the whole file, and once warm none allocates.
TEST_F(GameControllerTest, QueriesReadTheFileEachTimeAndAllocateNothing) {
  GameController* gc = Start();
  gc->PopulateTrucksData(4, {true, false, true, false});
  gc->SetTotalCash(4321);
  EXPECT_EQ(gc->GetTotalCash(), 4321);
  const long before = tr::test::AllocationCount();
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    sum += gc->GetTotalCash() + gc->GetTruckData("TotalTrucks") + gc->GetTruckData("CurrentTruck");
    sum += gc->GetThisTruckUnlockedOrNot(2) ? 1 : 0;
  }
  EXPECT_EQ(tr::test::AllocationCount() - before, 0);
  EXPECT_EQ(sum, 10 * (4321 + 4 + 0 + 1));

  // Not a copy kept in memory: a file changed behind the controller's back
  // is what the next query sees.
  TruckGameData changed = Record();
  changed.TotalCash = 99;
  ASSERT_TRUE(File().Write(changed));
  EXPECT_EQ(gc->GetTotalCash(), 99);
}

TEST_F(GameControllerTest, PopulateTrucksDataStoresTheListOnceOnly) {
  GameController* gc = Start();
  gc->PopulateTrucksData(3, {true, false, false});
  TruckGameData first = Record();
  EXPECT_TRUE(first.IsTrucksDataPopulated);
  EXPECT_EQ(first.TotalTrucks, 3);
  EXPECT_EQ(first.CurrentTruck, 0);
  EXPECT_EQ(first.TruckUnlockedOrNot, (std::vector<bool>{true, false, false}));

  gc->SetCurrentTruck(2);
  std::string before = Bytes(SavePath());
  gc->PopulateTrucksData(5, {true, true, true, true, true});
  EXPECT_EQ(Bytes(SavePath()), before);  // not even rewritten
  EXPECT_EQ(gc->GetTruckData("TotalTrucks"), 3);
  EXPECT_EQ(gc->GetTruckData("CurrentTruck"), 2);
}

TEST_F(GameControllerTest, GetTruckDataKnowsTwoNamesExactly) {
  GameController* gc = Start();
  gc->PopulateTrucksData(4, {true, false, false, false});
  gc->SetCurrentTruck(3);
  gc->SetTotalCash(900);
  const std::pair<const char*, int> cases[] = {
      {"CurrentTruck", 3}, {"TotalTrucks", 4}, {"TotalCash", 0}, {"currentTruck", 0}, {"", 0}, {"CurrentTruck ", 0}};
  for (auto [name, expected] : cases) EXPECT_EQ(gc->GetTruckData(name), expected) << name;
}

TEST_F(GameControllerTest, UnlockFlagsFollowTheStoredList) {
  GameController* gc = Start();
  // No list yet: the index cannot be valid, and nothing is written.
  std::string before = Bytes(SavePath());
  EXPECT_THROW(gc->SetUnlockThisTruck(0), std::out_of_range);
  EXPECT_THROW(gc->GetThisTruckUnlockedOrNot(0), std::out_of_range);
  EXPECT_EQ(Bytes(SavePath()), before);

  gc->PopulateTrucksData(3, {true, false, false});
  EXPECT_TRUE(gc->GetThisTruckUnlockedOrNot(0));
  EXPECT_FALSE(gc->GetThisTruckUnlockedOrNot(2));
  gc->SetUnlockThisTruck(2);
  EXPECT_TRUE(gc->GetThisTruckUnlockedOrNot(2));
  EXPECT_FALSE(gc->GetThisTruckUnlockedOrNot(1));
  EXPECT_EQ(Record().TruckUnlockedOrNot, (std::vector<bool>{true, false, true}));
  for (int bad : {3, -1}) {
    EXPECT_THROW(gc->SetUnlockThisTruck(bad), std::out_of_range) << bad;
    EXPECT_THROW(gc->GetThisTruckUnlockedOrNot(bad), std::out_of_range) << bad;
  }
}

TEST_F(GameControllerTest, ResetSettingsStoresTheSettingsDefaultsWithMusicAtZero) {
  GameController* gc = Start();
  gc->SetTotalCash(123);
  const std::vector<std::pair<std::string, Value>> changed = {
      {"SteeringControl", "Tilt"}, {"Graphics", "High"},     {"Shadows", "High"},     {"AntiAliasing", "4X"},
      {"CameraFar", "800m"},       {"Effects", "On"},        {"TextureQuality", "Half"}, {"SfxVolume", -7.0f},
      {"MusicVolume", -20.0f},     {"MasterVolume", -1.0f},  {"ControlSide", "Right"},  {"VehicleControl", "Other"},
  };
  for (auto& [k, v] : changed) {
    if (auto* s = std::get_if<std::string>(&v)) Prefs().SetString(k, *s);
    else Prefs().SetFloat(k, std::get<float>(v));
  }
  Prefs().SetString("IsTutorial", "No");
  Prefs().SetInt("BgMusicNumber", 2);
  Prefs().DeleteKey("Graphics");  // stored whether or not it exists
  std::string save = Bytes(SavePath());

  gc->ResetSettings();

  const std::vector<std::pair<std::string, Value>> reset = {
      {"SteeringControl", "Arrows"}, {"Graphics", "Low"},      {"Shadows", "Off"},         {"AntiAliasing", "Off"},
      {"CameraFar", "400m"},         {"Effects", "Off"},       {"TextureQuality", "Full"}, {"SfxVolume", 0.0f},
      {"MusicVolume", 0.0f},         {"MasterVolume", 0.0f},   {"ControlSide", "Left"},    {"VehicleControl", "Arrows"},
  };
  for (auto& [k, v] : reset) ExpectStored(k, v);
  // Other keys and the save file are untouched.
  EXPECT_EQ(Prefs().GetString("IsTutorial"), "No");
  EXPECT_EQ(Prefs().GetInt("BgMusicNumber"), 2);
  EXPECT_EQ(Bytes(SavePath()), save);
}

TEST_F(GameControllerTest, ALaterSceneCopyLeavesTheFirstAlone) {
  GameController* first = Start();
  first->IsGameOver = true;
  ASSERT_TRUE(engine->LoadSceneNow("Second"));
  Frames(2);
  auto all = FindObjectsOfType<GameController>(true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], first);
  EXPECT_EQ(GameController::Instance(), first);
  EXPECT_EQ(first->TotalCash, kStartingGold);
  EXPECT_TRUE(first->IsGameOver);
  // And a scene without one still has it.
  ASSERT_TRUE(engine->LoadSceneNow("Empty"));
  EXPECT_EQ(GameController::Existing(), first);
}

// With no controller in the scene, Instance makes one from the template
// (the gold of a new save is data); without the template, a bare one.
TEST_F(GameControllerTest, InstanceMakesAControllerFromTheTemplateWhenThereIsNone) {
  struct Case {
    bool withTemplate;
    int gold;
  };
  for (const Case c : {Case{true, 640}, Case{false, 0}}) {
    SCOPED_TRACE(c.withTemplate ? "template" : "no template");
    const fs::path templ = fs::path(content.path()) / "resources" / (std::string(GameController::kTemplate) + ".json");
    if (c.withTemplate) {
      WriteContent("resources/" + std::string(GameController::kTemplate) + ".json", SceneWithController(c.gold));
    } else {
      fs::remove(templ);
    }
    fs::remove(SavePath());
    Boot(content.path());
    ASSERT_TRUE(engine->LoadSceneNow("Empty"));
    ASSERT_EQ(GameController::Existing(), nullptr);
    GameController* gc = GameController::Instance();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->gameObject()->name(), "GameController");
    EXPECT_EQ(GameController::Instance(), gc);
    // Its creation steps ran at once: defaults and a save file with the template's gold.
    EXPECT_EQ(Prefs().GetString("IsTutorial"), "Yes");
    EXPECT_EQ(Record(), TruckGameData::New(c.gold));
    EXPECT_EQ(HasLog("GameController: no template"), !c.withTemplate);
    ASSERT_TRUE(engine->LoadSceneNow("First"));
    EXPECT_EQ(FindObjectsOfType<GameController>(true).size(), 1u);
  }
}

TEST_F(GameControllerTest, JobSelectionsSurviveSceneLoads) {
  Start();
  GameController::StartingLocation = "Quarry";
  GameController::CurrentTrailer = 4;
  GameController::IsFromPlay = true;
  ASSERT_TRUE(engine->LoadSceneNow("Second"));
  EXPECT_EQ(GameController::StartingLocation, "Quarry");
  EXPECT_EQ(GameController::CurrentTrailer, 4);
  EXPECT_TRUE(GameController::IsFromPlay);
  GameController::StartingLocation.clear();
  GameController::CurrentTrailer = 1;
  GameController::IsFromPlay = false;
}

// ---- Save-file failures: reported to the caller, nothing written ----------

TEST_F(GameControllerTest, ADamagedFileFailsTheOperationAndWritesNothing) {
  GameController* gc = Start();
  gc->SetTotalCash(300);
  gc->SetTotalCash(400);  // the file it replaces (300) is kept as the backup
  { std::ofstream(SavePath(), std::ios::binary | std::ios::trunc) << "not a save file"; }

  try {
    gc->SetTotalCash(999);
    ADD_FAILURE() << "no error";
  } catch (const SaveFileError& e) {
    EXPECT_EQ(e.kind(), SaveError::Kind::Damaged);
  }
  // The save layer put the last good record back; the failed change is not in it.
  EXPECT_EQ(gc->GetTotalCash(), 300);
}

// Something that is not a file in the save's place is kept aside like a
// damaged file: the operation that finds it fails, the next ones work.
TEST_F(GameControllerTest, AFolderInPlaceOfTheSaveIsKeptAside) {
  GameController* gc = Start();
  fs::remove(SavePath());
  fs::remove(SavePath() + std::string(SaveFile::kBackupSuffix));
  fs::create_directory(SavePath());
  try {
    gc->GetTotalCash();
    ADD_FAILURE() << "no error";
  } catch (const SaveFileError& e) {
    EXPECT_EQ(e.kind(), SaveError::Kind::Damaged);
  }
  EXPECT_EQ(gc->GetTotalCash(), gc->TotalCash);
  gc->SetTotalCash(1);
  EXPECT_EQ(gc->GetTotalCash(), 1);
  int folders = 0;
  for (const auto& e : fs::directory_iterator(fs::path(SavePath()).parent_path())) {
    if (e.path().filename().string().rfind("GameData.Kestrelmoor.damaged-", 0) == 0) {
      folders += e.is_directory() && fs::is_empty(e.path());
    }
  }
  EXPECT_EQ(folders, 1);
}

}  // namespace
}  // namespace tr::testing
