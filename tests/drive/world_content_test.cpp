// The driving world's templates: the map and its named parts, the six
// locations, and the minimap's route drawings.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "drive/playmode_fixture.h"
#include "game/world/location_points.h"
#include "game/world/minimap.h"
#include "game/world/scenery_toggles.h"
#include "game/world/world_components.h"
#include "platform/render.h"

namespace tr::testing {
namespace {

// Builds the driving world's templates and checks their structure, so a content edit that drops or
// renames a part fails here. The World fixture instantiates the environment and the locations
// afresh for each test, and the tests find parts by path. The names in kLocations tie everything
// together: one name must appear under the spawns, trailer markers, finishes, yards, fuel stations
// and route drawings. Routes builds its own tiles, locations and one drawing, runs a few frames,
// then judges the result by which tiles have lost their ToggleMiniMap.
class World : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    env = Instantiate("GamePlay/Environment");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use env and
    // locations without checking them again.
    ASSERT_NE(env, nullptr);
    locations = Instantiate("GamePlay/Locations");
    ASSERT_NE(locations, nullptr);
  }
  // Walks the tree depth first with its own stack, root included. The last child is visited first,
  // so callers should not rely on sibling order.
  static std::vector<GameObject*> Tagged(GameObject* root, const std::string& tag) {
    std::vector<GameObject*> out;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      if (g->tag() == tag) out.push_back(g);
      for (Transform* c : g->transform().children()) stack.push_back(c->gameObject());
    }
    return out;
  }
  GameObject* env = nullptr;
  GameObject* locations = nullptr;
};

TEST_F(World, MapIsTwoKilometresOfChunkedGroundOnWhichCargoMustNotLand) {
  GameObject* terrain = env->FindChild("Terrain");
  ASSERT_NE(terrain, nullptr);
  auto chunks = terrain->GetComponentsInChildren<TerrainCollider>(true);
  ASSERT_EQ(chunks.size(), 64u);
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (TerrainCollider* c : chunks) {
    GameObject* g = c->gameObject();
    Vec3 p = g->transform().position();
    minX = std::min(minX, p.x);
    // A chunk's position is its lowest corner, so its far edge is position plus size: one at x =
    // 768 and 256 wide reaches 1024.
    maxX = std::max(maxX, p.x + c->size.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z + c->size.z);
    EXPECT_NE(g->GetComponent<GameOver>(), nullptr) << g->name();
    auto* lod = g->GetComponent<TerrainChunkLod>();
    ASSERT_NE(lod, nullptr) << g->name();
    // With one mesh in both slots, switching by distance would change nothing.
    EXPECT_NE(lod->NearMesh, lod->FarMesh);
    EXPECT_EQ(g->layer(), LayerFromName("Terrain"));
  }
  EXPECT_GE(maxX - minX, 2000.0f);
  EXPECT_GE(maxZ - minZ, 2000.0f);
  // Walls along the four edges keep the jeep in.
  EXPECT_EQ(env->FindChild("MapEdges")->transform().childCount(), 4);
}

TEST_F(World, WaterMudAndFuelAreTaggedTriggers) {
  struct Kind {
    const char* tag;
    size_t atLeast;
  } kinds[] = {{"water", 4}, {"MudPatch", 4}, {"RefillPetrol", 6}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    auto found = Tagged(env, k.tag);
    EXPECT_GE(found.size(), k.atLeast);
    for (GameObject* g : found) {
      auto* c = g->GetComponent<Collider>();
      ASSERT_NE(c, nullptr) << g->path();
      // A solid collider would stop the jeep at the edge instead of letting it drive in.
      EXPECT_TRUE(c->isTrigger) << g->path();
    }
  }
  // Two of the water triggers are fords on roads.
  EXPECT_NE(env->FindChild("Water/Ford1"), nullptr);
  EXPECT_NE(env->FindChild("Water/Ford2"), nullptr);
}

TEST_F(World, EveryLocationHasItsSpawnTrailerAndFinishGroups) {
  for (const std::string& name : kLocations) {
    SCOPED_TRACE(name);
    GameObject* spawn = locations->FindChild("StartingPoint/" + name);
    ASSERT_NE(spawn, nullptr);
    auto* toggle = spawn->GetComponent<ToggleStartingPoint>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_GE(toggle->MyStartingPoints.size(), 2u);
    EXPECT_LE(toggle->MyStartingPoints.size(), 3u);
    GameObject* marker = locations->FindChild("CargoTrailerPositions/" + name);
    ASSERT_NE(marker, nullptr);
    for (const Ref<GameObject>& p : toggle->MyStartingPoints) {
      ASSERT_TRUE(p);
      ASSERT_GT(p->transform().childCount(), 0);
      // The cargo zone has to be the first child of its starting point; another child placed
      // before it fails the tag check.
      GameObject* zone = p->transform().GetChild(0)->gameObject();
      EXPECT_EQ(zone->tag(), "SelectCargo");
      EXPECT_TRUE(zone->GetComponent<Collider>()->isTrigger);
      // Height is left out. A zone 9 m off in x and 12 m off in z is 15 m away and passes.
      float d = glm::length(Vec2(zone->transform().position().x - marker->transform().position().x,
                                 zone->transform().position().z - marker->transform().position().z));
      EXPECT_LT(d, 16.0f) << "the zone is beside the trailer";
    }
    GameObject* finish = locations->FindChild("FinishPoints/" + name);
    ASSERT_NE(finish, nullptr);
    auto* ft = finish->GetComponent<ToggleFinishPoint>();
    ASSERT_NE(ft, nullptr);
    EXPECT_GE(ft->MyFinishPoints.size(), 2u);
    for (const Ref<GameObject>& f : ft->MyFinishPoints) {
      EXPECT_EQ(f->tag(), "FinishPoint");
      EXPECT_TRUE(f->GetComponent<Collider>()->isTrigger);
    }
    GameObject* yard = env->FindChild("SetPieces/" + name);
    ASSERT_NE(yard, nullptr);
    EXPECT_NE(yard->FindChild("Bay1End"), nullptr) << "painted parking bays";
    EXPECT_NE(env->FindChild("FuelStations/Fuel" + name + "/RefillZone"), nullptr);
  }
}

TEST_F(World, SceneryIsInstancedAndItsCollidersComeWithVolumes) {
  int trees = 0;
  for (auto* r : env->GetComponentsInChildren<InstancedMeshRenderer>(true)) {
    // Instances is a flat list in groups of five values: 15 entries pass, 16 mean a cut-off group.
    EXPECT_EQ(r->Instances.size() % 5, 0u);
    // Whatever is not named Fences or Rocks counts as trees, so a new kind of scenery needs
    // excluding here or it inflates the total.
    if (r->gameObject()->name() != "Fences" && r->gameObject()->name() != "Rocks") trees += r->instanceCount();
  }
  EXPECT_GT(trees, 1000);
  auto vols = env->FindChild("SceneryVolumes")->GetComponentsInChildren<EnvToggle>(true);
  ASSERT_FALSE(vols.empty());
  for (EnvToggle* v : vols) {
    // The volume's object name doubles as the template's file name, so the two must be renamed
    // together.
    std::ifstream f(std::string(TR_CONTENT_DIR) + "/resources/GamePlay/" + v->gameObject()->name() + ".json");
    EXPECT_TRUE(f.good()) << v->gameObject()->name();
  }
}

// Each of the 30 route drawings lights at least the tiles at its two ends.
class Routes : public AppTest, public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(Routes, LightTheTilesFromStartToDestination) {
  auto [start, destination] = GetParam();
  GameObject* tiles = Instantiate("GamePlay/MiniMapTiles");
  ASSERT_NE(tiles, nullptr);
  GameObject* loc = Instantiate("GamePlay/Locations");
  ASSERT_NE(loc, nullptr);
  GameObject* route = Instantiate("MiniMap/" + start + "/To" + destination);
  ASSERT_NE(route, nullptr);
  ASSERT_GT(route->transform().childCount(), 0);
  // The markers sit under the drawing's first child. It is switched on and given three frames,
  // because the checks below read what the markers leave behind.
  route->transform().GetChild(0)->gameObject()->SetActive(true);
  Frames(3);
  // The route runs from the trailer's marker at the start to the first parking bay at the destination.
  auto lit = [&](const std::string& marker) {
    Vec3 at = loc->FindChild(marker)->transform().position();
    // Rows come from z and columns from x, counted in 64 m steps from -1024. For x = 100, 1124 /
    // 64 is 17.56, so the column is 17.
    int r = static_cast<int>((at.z + 1024) / 64), c = static_cast<int>((at.x + 1024) / 64);
    GameObject* tile = tiles->FindChild("Tile_" + std::to_string(r) + "_" + std::to_string(c));
    // A missing tile counts as unlit, so a marker outside the grid fails the test instead of
    // dereferencing null.
    return tile && !tile->GetComponent<ToggleMiniMap>();
  };
  EXPECT_TRUE(lit("CargoTrailerPositions/" + start));
  EXPECT_TRUE(lit("FinishPoints/" + destination + "/FinishPoint1"));
  int count = 0;
  for (Transform* t : tiles->transform().children()) count += t->gameObject()->GetComponent<ToggleMiniMap>() ? 0 : 1;
  EXPECT_EQ(route->transform().GetChild(0)->childCount(), 0) << "every marker landed in a tile and was used up";
  // 600 / 64 is 9.375, so even a straight run along one axis touches ten tiles.
  EXPECT_GE(count, 10) << "a route of 600 m or more crosses at least ten 64 m tiles";
}

// Both directions of a pair are listed, since each has its own drawing: six names give 6 x 5 = 30.
std::vector<std::pair<std::string, std::string>> Pairs() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& a : kLocations)
    for (const std::string& b : kLocations)
      if (a != b) out.push_back({a, b});
  return out;
}
// GoogleTest accepts only letters, digits and underscores in these names, so location names must
// keep to them.
INSTANTIATE_TEST_SUITE_P(AllPairs, Routes, ::testing::ValuesIn(Pairs()),
                         [](const auto& info) { return info.param.first + "To" + info.param.second; });

}  // namespace
}  // namespace tr::testing
