// The scene "PlayMode" from its start-up to the cockpit: the loading bar,
// the jeep and trailer at every location, the sky and view distance from the
// stored settings, the jeep's start values and the minimap.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "drive/playmode_fixture.h"
#include "game/state/game_controller.h"
#include "game/world/minimap.h"
#include "game/world/vehicle_parts.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/sky.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

using PlayMode = PlayModeTest;

TEST_F(PlayMode, LoadingBarRunsThroughItsStepsThenShowsTheCockpit) {
  StartRun("start=Quarry,destination=Mine,trailer=2,jeep=3");
  EXPECT_TRUE(Active("Canvas/LoadingPanel"));
  EXPECT_FALSE(Active("Canvas/PlayPanel"));
  Run(2.0);
  EXPECT_TRUE(Active("Canvas/LoadingPanel")) << "the sky step waits 2 s behind the panel";
  EXPECT_TRUE(Active("MiniMapBase")) << "shown from step 4";
  RunToCockpit();
  EXPECT_EQ(play->ProgressShown, (std::vector<int>{10, 25, 40, 50, 65, 70, 75, 90, 100}));
  EXPECT_EQ(play->LoadingSlider->value(), 100.0f);
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));
  EXPECT_TRUE(Active("Canvas/PlayPanel"));
  EXPECT_TRUE(play->Environment && play->Environment->name() == "Environment");
  EXPECT_EQ(TextAt("Canvas/PlayPanel/FuelPopUp/RefillAmountText"), "REFILL WITH 100 GOLD");
  EXPECT_EQ(TextAt("Canvas/PlayPanel/CameraButton/CameraNumberText"), "1/7");
  // The large map marks the start and the destination only.
  EXPECT_EQ(TextAt("Canvas/PlayPanel/MiniMapBig/Map/Quarry/Text"), "START");
  EXPECT_EQ(TextAt("Canvas/PlayPanel/MiniMapBig/Map/Mine/Text"), "FINISH");
  EXPECT_TRUE(ObjectAt("Canvas/PlayPanel/MiniMapBig/Map/Quarry")->activeSelf());
  EXPECT_FALSE(ObjectAt("Canvas/PlayPanel/MiniMapBig/Map/Village")->activeSelf());
  // The chosen jeep and trailer came from their templates.
  ASSERT_NE(Jeep(), nullptr);
  EXPECT_EQ(Jeep()->name(), "Vehicle (3)");
  EXPECT_EQ(vehicles->CurrentVehicle, 3);
  ASSERT_NE(Trailer(), nullptr);
  EXPECT_EQ(Trailer()->name(), "Trailer2");
}

// For every location the jeep starts at one of its spawn points and the
// trailer at its marker, and both stand still on the ground for 5 s.
class EveryLocation : public PlayModeTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryLocation, JeepAndTrailerStartOnTheGroundAndStayAtRest) {
  const std::string start = GetParam();
  const std::string destination = start == "Village" ? "Mine" : "Village";
  StartRun("start=" + start + ",destination=" + destination + ",trailer=1,jeep=1");
  RunToCockpit();
  GameObject* jeep = Jeep();
  GameObject* trailer = Trailer();
  ASSERT_NE(jeep, nullptr);
  ASSERT_NE(trailer, nullptr);
  ASSERT_TRUE(vehicles->SpawnPoint);
  EXPECT_EQ(vehicles->SpawnPoint->transform().parent()->gameObject()->name(), start);
  EXPECT_LT(Horizontal(jeep->transform().position(), vehicles->SpawnPoint->transform().position()), 0.5f);
  Transform* marker = ObjectAt("Locations/CargoTrailerPositions/" + start) ? &ObjectAt("Locations/CargoTrailerPositions/" + start)->transform() : nullptr;
  ASSERT_NE(marker, nullptr);
  EXPECT_LT(Horizontal(trailer->transform().position(), marker->position()), 0.3f);
  // The cargo-selection zone beside the trailer is shown (not a restart).
  GameObject* zone = vehicles->SpawnPoint->transform().GetChild(0)->gameObject();
  EXPECT_TRUE(zone->activeInHierarchy());
  EXPECT_EQ(zone->tag(), "SelectCargo");
  EXPECT_LT(Horizontal(zone->transform().position(), marker->position()), 16.0f);

  struct Watch {
    GameObject* g;
    Vec3 first;
    float lowest, highest;
  } watch[] = {{jeep, jeep->transform().position(), 1e9f, -1e9f}, {trailer, trailer->transform().position(), 1e9f, -1e9f}};
  for (int i = 0; i < 5 * static_cast<int>(kFps); ++i) {
    Frames(1, 1.0 / kFps);
    for (Watch& w : watch) {
      w.lowest = std::min(w.lowest, w.g->transform().position().y);
      w.highest = std::max(w.highest, w.g->transform().position().y);
    }
  }
  for (const Watch& w : watch) {
    SCOPED_TRACE(w.g->name());
    Vec3 now = w.g->transform().position();
    // An unbraked jeep may roll on by a few centimetres a second after its drop onto the yard.
    EXPECT_LT(Horizontal(now, w.first), 0.3f) << "at rest";
    EXPECT_GT(w.lowest, w.first.y - 0.05f) << "no fall";
    EXPECT_LT(w.highest, w.first.y + 0.05f) << "no bounce";
    EXPECT_NEAR(now.y, GroundAt(now), 0.4f) << "on the ground";
  }
  EXPECT_EQ(vehicles->Respawns, 0);
}

INSTANTIATE_TEST_SUITE_P(Locations, EveryLocation, ::testing::ValuesIn(kLocations),
                         [](const auto& info) { return info.param; });

TEST_F(PlayMode, SkyAndViewDistanceComeFromTheStoredSettings) {
  struct Case {
    const char* timeOfDay;
    const char* weather;
    const char* cameraFar;
    float hour;
    const char* preset;
    float farClip;
  } cases[] = {{"Night", "Clear", "600m", 24.0f, "Clear Sky", 600.0f},
               {"Noon", "LightClouds", "800m", 12.0f, "Cloudy 2", 800.0f},
               {"Morning?", "Storm?", "1000m", 11.0f, "Clear Sky", 500.0f}};  // unknown: the scene's own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeOfDay);
    Prefs().SetString("TimeOfDay", c.timeOfDay);
    Prefs().SetString("Weather", c.weather);
    Prefs().SetString("CameraFar", c.cameraFar);
    StartRun("start=Village,destination=Harbour");
    RunToCockpit();
    Sky* sky = Sky::Current();
    ASSERT_NE(sky, nullptr);
    EXPECT_NEAR(sky->TimeOfDay(), c.hour, 0.01f);
    EXPECT_EQ(sky->WeatherPresetName(), c.preset);
    auto* vc = FindObjectOfType<VehicleCamera>();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->farClip, c.farClip);
    EXPECT_EQ(vc->gameObject()->GetComponent<Camera>()->FarClipPlane, c.farClip);
    EXPECT_EQ(vc->playerVehicle.get(), Jeep()) << "the camera follows the jeep";
  }
}

// The cockpit's minimap picture dims with the daylight: full colours at noon,
// a dimmer night map at night, in between at sunset and sunrise; the weather
// does not dim it.
TEST_F(PlayMode, TheMinimapDimsAtNightAndShowsItsDayColoursByDay) {
  struct Case {
    const char* timeOfDay;
    const char* weather;
    float least, most;  // the picture's tint, as the mean of red, green and blue
  } cases[] = {{"Noon", "Clear", 0.99f, 1.0f}, {"Noon", "HeavyRain", 0.99f, 1.0f}, {"Night", "Clear", 0.5f, 0.75f},
               {"Sunset", "Clear", 0.75f, 0.99f}, {"Sunrise", "Clear", 0.75f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.timeOfDay) + " " + c.weather);
    Prefs().SetString("TimeOfDay", c.timeOfDay);
    Prefs().SetString("Weather", c.weather);
    StartRun("start=Village,destination=Harbour");
    RunToCockpit();
    ASSERT_TRUE(Active("Canvas/PlayPanel/MiniMapView/Map"));
    auto* map = ObjectAt("Canvas/PlayPanel/MiniMapView/Map")->GetComponent<Image>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Sprite, "MiniMap") << "the minimap camera's picture";
    const float tint = (map->color.r + map->color.g + map->color.b) / 3.0f;
    EXPECT_GE(tint, c.least);
    EXPECT_LE(tint, c.most);
    EXPECT_EQ(map->color.a, 1.0f) << "as opaque as by day";
    // At night the blue stays highest: a moonlit map, not a brown one.
    if (std::string(c.timeOfDay) == "Night") {
      EXPECT_GT(map->color.b, map->color.r);
    }
  }
}

TEST_F(PlayMode, OnTimeBonusIsDrawnFrom10To49) {
  std::vector<int> seen;
  for (int run = 0; run < 6; ++run) {
    StartRun("start=Sawmill,destination=Harbour");
    Run(1.5);
    seen.push_back(play->OnTimeBonus);
  }
  for (int b : seen) {
    EXPECT_GE(b, 10);
    EXPECT_LE(b, 49);
  }
}

TEST_F(PlayMode, JeepTakesItsStartValuesFromTheJobAndTheStoredFuel) {
  Prefs().SetFloat("Vehicle2CurrentFuel", 30.0f);
  StartRun("start=Harbour,destination=Quarry,jeep=3");
  RunToCockpit();
  auto* car = Jeep()->GetComponent<VehicleController>();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(GameController::ThisTruckTotalFuel, 70.0f) << "jeep 3's tank";
  EXPECT_EQ(car->fuelTankCapacity, 70.0f);
  EXPECT_EQ(car->fuel, 30.0f) << "the stored fuel, not a full tank";
  EXPECT_EQ(car->maxspeed, 105.0f);
  EXPECT_EQ(play->FuelSlider->MaxValue, 70.0f);
  EXPECT_EQ(play->FuelSlider->value(), 15.0f);
  EXPECT_EQ(play->EngineRPMSlider->MaxValue, car->maxEngineRPM);
  EXPECT_FALSE(car->engineRunning()) << "the player starts the engine";
  // The cockpit's engine button starts it.
  EXPECT_TRUE(Click("Canvas/PlayPanel/EngineButton"));
  Run(1.5);
  EXPECT_TRUE(car->engineRunning());
}

TEST_F(PlayMode, FirstJeepIsRaisedByItsHeightAboveTheSpawnPoint) {
  StartRun("start=Village,destination=Mine,jeep=1");
  Frames(30, 1.0 / kFps);  // through step 5
  ASSERT_NE(Jeep(), nullptr);
  EXPECT_EQ(Jeep()->name(), "Vehicle (1)");
  ASSERT_FALSE(vehicles->Vehicle_Y_Diff.empty());
  EXPECT_EQ(vehicles->CurrentVehicle, 1);
  // Placed above the point by Vehicle_Y_Diff[0] and dropped onto its wheels.
  EXPECT_GT(vehicles->Vehicle_Y_Diff[0], 0.0f);
}

TEST_F(PlayMode, MinimapFollowsTheJeepFromTheTopViewAndCyclesItsViews) {
  StartRun("start=Mine,destination=Farmstead");
  RunToCockpit();
  auto* follower = FindObjectOfType<MiniMapFollower>();
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->MiniMapCameraPosition, "Top");
  EXPECT_TRUE(follower->IsStartFollowing);
  EXPECT_EQ(follower->Player.get(), Jeep());
  Vec3 f = follower->transform().position(), j = Jeep()->transform().position();
  EXPECT_NEAR(f.x, j.x, 0.01f);
  EXPECT_NEAR(f.z, j.z, 0.01f);
  EXPECT_EQ(f.y, follower->FollowerHeight);
  EXPECT_NEAR(follower->transform().eulerAngles().y, Jeep()->transform().eulerAngles().y, 0.5f);
  // The view button: Near, Far, Top again.
  const char* expect[] = {"Near", "Far", "Top"};
  for (const char* e : expect) {
    EXPECT_TRUE(Click("Canvas/PlayPanel/MiniMapView/ViewButton"));
    EXPECT_EQ(follower->MiniMapCameraPosition, e);
  }
  // The minimap camera draws only the minimap layer into the texture in the corner.
  auto* cam = follower->MiniMapCamera->GetComponent<Camera>();
  EXPECT_EQ(cam->CullingMask, 1 << LayerFromName("MiniMap"));
  EXPECT_EQ(cam->TargetTexture, "MiniMap");
  EXPECT_EQ(ObjectAt("Canvas/PlayPanel/MiniMapView/Map")->GetComponent<Image>()->Sprite, "MiniMap");
  EXPECT_EQ(Camera::main()->CullingMask & (1 << LayerFromName("MiniMap")), 0) << "the driving view leaves the minimap out";
  // The large map opens and closes.
  EXPECT_TRUE(Click("Canvas/PlayPanel/MiniMapView/MapButton"));
  EXPECT_TRUE(Active("Canvas/PlayPanel/MiniMapBig"));
  EXPECT_TRUE(Click("Canvas/PlayPanel/MiniMapBig/CloseButton"));
  EXPECT_FALSE(Active("Canvas/PlayPanel/MiniMapBig"));
}

TEST_F(PlayMode, JobStepRefusesWhatTheWorldDoesNotHave) {
  const ScriptCommand* cmd = FindScriptCommand("job");
  ASSERT_NE(cmd, nullptr);
  for (const char* bad : {"start=Atlantis", "trailer=4", "jeep=0", "jeep=7", "colour=red", "start=Mine,destination=Mine", "jeep"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE((*cmd)({bad}), "");
  }
  EXPECT_EQ((*cmd)({""}), "") << "all defaults";
  EXPECT_EQ(GameController::StartingLocation, "Farmstead");
  EXPECT_EQ(GameController::DestinationLocation, "Village");
  EXPECT_EQ(GameController::CurrentTrailer, 1);
}

// A drive started without the menu on a new data folder: the "job" step
// runs before any scene has a GameController, and the save it makes starts
// with the gold of the controller's template (it once started with none).
TEST_F(PlayMode, AJobOnANewDataFolderStartsWithTheTemplatesGold) {
  ASSERT_EQ(GameController::Existing(), nullptr);
  ASSERT_FALSE(SaveFile(App::persistentDataPath(), 0).Exists());
  std::ifstream in(std::string(TR_CONTENT_DIR) + "/resources/" + std::string(GameController::kTemplate) + ".json");
  std::stringstream text;
  text << in.rdbuf();
  const Json doc = Json::parse(text.str(), nullptr, false, true);
  ASSERT_FALSE(doc.is_discarded());
  const int gold = doc["objects"][0]["components"][0]["TotalCash"].get<int>();
  ASSERT_GT(gold, 0);
  StartRun("start=Quarry,destination=Mine");
  ASSERT_NE(GameController::Existing(), nullptr);
  EXPECT_EQ(GameController::Existing()->GetTotalCash(), gold);
  auto record = SaveFile(App::persistentDataPath(), 0).Read();
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record.value().TotalCash, gold);
  EXPECT_TRUE(record.value().IsTrucksDataPopulated);
}

// The ad manager's answer to "PlayFreeCash": 25 gold for a video, a word either way.
TEST_F(PlayMode, GoldForAVideoPaysOnlyWhenRewarded) {
  StartRun("start=Village,destination=Quarry");
  RunToCockpit();
  GameController* gc = GameController::Instance();
  const int before = gc->GetTotalCash();
  const std::pair<bool, const char*> answers[] = {{true, "25 GOLD BRICKS ADDED"}, {false, "AD SKIPPED OR NOT AVAILABLE"}};
  for (auto [rewarded, message] : answers) {
    SCOPED_TRACE(message);
    play->FreeGoldRewardedOrNot(rewarded);
    EXPECT_EQ(TextAt("Canvas/PlayPanel/FuelRefilledOrNot/Text"), message);
    EXPECT_TRUE(Active("Canvas/PlayPanel/FuelRefilledOrNot"));
    Run(2.2);
    EXPECT_FALSE(Active("Canvas/PlayPanel/FuelRefilledOrNot"));
  }
  EXPECT_EQ(gc->GetTotalCash(), before + 25);
  EXPECT_EQ(TextAt("Canvas/PlayPanel/Gold/Text"), std::to_string(before + 25));
}

// A jeep that falls below the world is put back on its spawn point.
TEST_F(PlayMode, JeepBelowTheWorldIsPutBackOnItsSpawnPoint) {
  StartRun("start=Farmstead,destination=Village");
  RunToCockpit();
  Jeep()->GetComponent<Rigidbody>()->MovePosition(Vec3(0, -200, 0));
  Run(0.5);
  EXPECT_EQ(vehicles->Respawns, 1);
  EXPECT_LT(Horizontal(Jeep()->transform().position(), vehicles->SpawnPoint->transform().position()), 0.5f);
  Run(2.0);
  EXPECT_EQ(vehicles->Respawns, 1);
}

}  // namespace
}  // namespace tr::testing
