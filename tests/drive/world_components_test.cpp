// The world's small components on objects made here: minimap views and
// tiles, spawn and finish points, scenery toggles, exhaust, the eagle, the
// fixed layer, the cargo guard, the view distance and instanced scenery.
#include <gtest/gtest.h>

#include "drive/playmode_fixture.h"
#include "engine/render/renderer.h"
#include "game/drive/drive_mode.h"
#include "game/state/game_controller.h"
#include "game/world/location_points.h"
#include "game/world/minimap.h"
#include "game/world/scenery_toggles.h"
#include "game/world/world_components.h"
#include "platform/animation.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace tr::testing {
namespace {

using Components = AppTest;

// A null parent makes a root object. The position is set once the object already has its parent,
// and the returned pointer is a plain one, so a test that destroys the object must hold a Ref
// instead.
GameObject* Child(GameObject* parent, const std::string& name, Vec3 at = Vec3(0.0f)) {
  GameObject* g = GameObject::Create(name, parent ? &parent->transform() : nullptr);
  g->transform().setPosition(at);
  return g;
}

// Each of the three view objects stands at its own height, so the camera's y alone tells which of
// them it was moved to.
TEST_F(Components, MiniMapFollowerCyclesItsViewsAndFollowsTheHeadingOnly) {
  GameObject* f = Child(nullptr, "Follower");
  auto* follower = f->AddComponent<MiniMapFollower>();
  follower->MiniMapCamera = Child(f, "Camera");
  follower->MiniMapFar = Child(f, "Far", Vec3(0, 300, 0));
  follower->MiniMapTop = Child(f, "Top", Vec3(0, 200, 0));
  follower->MiniMapNear = Child(f, "Near", Vec3(0, 100, 0));
  // The first call already moves on from the starting view to Top, and the fourth step repeats the
  // first to show that the cycle wraps from Far back to Top.
  const std::pair<const char*, float> steps[] = {{"Top", 200}, {"Near", 100}, {"Far", 300}, {"Top", 200}};
  for (auto [view, height] : steps) {
    follower->SetMiniMapPos();
    EXPECT_EQ(follower->MiniMapCameraPosition, view);
    EXPECT_EQ(follower->MiniMapCamera->transform().position().y, height);
  }
  follower->MiniMapCameraPosition = "Sideways";
  follower->SetMiniMapPos();
  EXPECT_EQ(follower->MiniMapCameraPosition, "Sideways") << "an unknown view changes nothing";

  // Set back to a known view, because the unknown name above would stop the cycle; one step on
  // from Far is Top, which is what SetPlayer is checked for below.
  follower->MiniMapCameraPosition = "Far";
  GameObject* jeep = Child(nullptr, "Jeep", Vec3(40, 12, -30));
  // All three angles differ from zero, so a follower that copied pitch or roll as well as heading
  // would fail the last check.
  jeep->transform().setEulerAngles(Vec3(10, 70, 5));
  follower->FollowerHeight = 46.1f;
  follower->Distance_Between_Player_And_Follower = 3.0f;
  follower->SetPlayer(jeep);
  EXPECT_EQ(follower->MiniMapCameraPosition, "Top") << "SetPlayer advances the view once";
  Frames(1);
  Vec3 p = f->transform().position();
  EXPECT_NEAR(p.x, 40.0f, 1e-4f);
  // The height is FollowerHeight itself and is not added to the jeep's 12, which would give 58.1.
  EXPECT_NEAR(p.y, 46.1f, 1e-4f);
  // The distance is taken off along the world's z axis, -30 - 3 = -33, and not along the jeep's
  // heading of 70 degrees, which would shift x too.
  EXPECT_NEAR(p.z, -33.0f, 1e-4f);
  Vec3 e = f->transform().eulerAngles();
  EXPECT_NEAR(e.y, 70.0f, 0.01f);
  EXPECT_NEAR(e.x, 0.0f, 0.01f) << "pitch and roll stay the follower's own";
}

TEST_F(Components, MiniMapTileLightsOnceAndUsesUpWhatEntersIt) {
  GameObject* tile = Child(nullptr, "Tile", Vec3(0, 300, 0));
  // The tile stays inactive while its components are added and filled, so the look it takes on
  // activation comes from the fields set here.
  tile->SetActive(false);
  auto* mr = tile->AddComponent<MeshRenderer>();
  auto* box = tile->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = Vec3(10.0f);
  auto* t = tile->AddComponent<ToggleMiniMap>();
  t->MiniMapBase = {Color(1, 1, 1, 1), "base.png"};
  t->MinimapDestination = {Color(1, 0.5f, 0, 1), "route.png"};
  tile->SetActive(true);
  Frames(1);
  EXPECT_EQ(mr->TexturePath, "base.png") << "the base look when created";
  // Makes a marker well inside the tile's box, which reaches 5 to each side of its centre. The
  // body is kinematic so that gravity does not pull the marker out before the overlap is seen.
  auto marker = [&] {
    GameObject* m = Child(nullptr, "Marker", Vec3(1, 300, 1));
    m->AddComponent<Rigidbody>()->isKinematic = true;
    auto* s = m->AddComponent<SphereCollider>();
    s->isTrigger = true;
    s->radius = 0.25f;
    return m;
  };
  // A Ref turns false when its object is destroyed, so it can be tested after the frames below,
  // where a plain pointer would dangle.
  Ref<GameObject> first = marker();
  Frames(3);
  EXPECT_EQ(mr->TexturePath, "route.png");
  EXPECT_EQ(mr->color, Color(1, 0.5f, 0, 1));
  EXPECT_FALSE(first) << "the marker is destroyed";
  EXPECT_EQ(tile->GetComponent<ToggleMiniMap>(), nullptr) << "the tile changes only once";
  Ref<GameObject> second = marker();
  Frames(3);
  EXPECT_TRUE(second) << "a lit tile leaves later markers alone";
}

TEST_F(Components, SpawnPointGroupPicksAPointAndHidesItsZoneOnARestart) {
  GameObject* group = Child(nullptr, "Quarry");
  GameObject* point = Child(group, "SpawnPoint1");
  GameObject* zone = Child(point, "CargoSelection");
  // Point and group both start switched off, so the checks below show that GetStartingPoint turns
  // on the whole chain and not just the point.
  point->SetActive(false);
  group->SetActive(false);
  auto* t = group->AddComponent<ToggleStartingPoint>();
  t->MyStartingPoints = {point};
  // The normal start comes first: it leaves the zone shown, so the second pass proves that a
  // restart hides it.
  for (bool restarting : {false, true}) {
    SCOPED_TRACE(restarting);
    GameController::IsRestarting = restarting;
    EXPECT_EQ(t->GetStartingPoint(), &point->transform()) << "one point: always that one";
    EXPECT_TRUE(group->activeSelf());
    EXPECT_TRUE(point->activeSelf());
    EXPECT_EQ(zone->activeSelf(), !restarting);
  }
  // The flag is static and would otherwise carry over into whatever runs next in this process.
  GameController::IsRestarting = false;
  t->MyStartingPoints.clear();
  EXPECT_EQ(t->GetStartingPoint(), nullptr);
}

// Only the number of shown points is checked, not which one, so the test holds whichever point is
// picked; the five rounds repeat it with fresh groups.
TEST_F(Components, FinishGroupShowsOnePointWhenCreated) {
  for (int run = 0; run < 5; ++run) {
    GameObject* group = Child(nullptr, "Mine");
    group->SetActive(false);
    std::vector<GameObject*> points;
    for (int i = 0; i < 3; ++i) {
      points.push_back(Child(group, "FinishPoint" + std::to_string(i + 1)));
      points.back()->SetActive(false);
    }
    auto* t = group->AddComponent<ToggleFinishPoint>();
    // The list is filled while the group is still inactive, because the choice is made when the
    // group is activated.
    for (GameObject* p : points) t->MyFinishPoints.push_back(p);
    group->SetActive(true);
    int shown = 0;
    for (GameObject* p : points) shown += p->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // Destroyed at once, so that no group from an earlier round is left beside the next one of the
    // same name.
    DestroyImmediate(group);
  }
}

// Shared scene for the trigger tests: the volume's box reaches 10 to each side of the origin, and
// the player starts 100 away, clearly outside it.
class SceneryVolumes : public AppTest {
 protected:
  // A trigger volume and a Player-tagged jeep stand-in that can enter and leave it.
  void SetUp() override {
    AppTest::SetUp();
    volume = Child(nullptr, "Forest_0_0");
    auto* box = volume->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = Vec3(20.0f);
    player = Child(nullptr, "Jeep", Vec3(100, 0, 0));
    player->setTag("Player");
    body = player->AddComponent<Rigidbody>();
    // A kinematic body stays where MoveIn puts it, with no gravity or collision response to carry
    // it across the volume's edge.
    body->isKinematic = true;
    player->AddComponent<BoxCollider>();
  }
  // Jumps the player to the centre or back out, then runs three frames so that physics can report
  // the enter or exit and the work it starts can finish.
  void MoveIn(bool in) {
    player->transform().setPosition(in ? Vec3(0.0f) : Vec3(100, 0, 0));
    Frames(3);
  }
  GameObject* volume = nullptr;
  GameObject* player = nullptr;
  Rigidbody* body = nullptr;
};

TEST_F(SceneryVolumes, ObjectsToggleShowsItsFirstChildWhileThePlayerIsInside) {
  // Found by its place as the volume's first child, not by its name, so it must be added before
  // any other child.
  GameObject* detail = Child(volume, "Detail");
  detail->SetActive(false);
  auto* toggle = volume->AddComponent<ObjectsToggle>();
  MoveIn(true);
  EXPECT_TRUE(detail->activeSelf());
  MoveIn(false);
  EXPECT_FALSE(detail->activeSelf());
  // Leaving and entering again in one frame keeps it shown: the pending hide is stopped.
  MoveIn(true);
  Collider* c = player->GetComponent<Collider>();
  // Both handlers are called directly with no frame between them, which moving the player could
  // not do; the two frames after give a hide that was still pending the chance to show itself.
  toggle->OnTriggerExit(c);
  toggle->OnTriggerEnter(c);
  Frames(2);
  EXPECT_TRUE(detail->activeSelf());
}

TEST_F(SceneryVolumes, EnvToggleCreatesOneInstanceWhileThePlayerIsInside) {
  auto* toggle = volume->AddComponent<EnvToggle>();
  Collider* c = player->GetComponent<Collider>();
  MoveIn(true);
  ASSERT_TRUE(toggle->Env);
  // Kept to compare addresses, so that a second instance put in place of the first would be
  // noticed.
  GameObject* first = toggle->Env.get();
  EXPECT_EQ(first->name(), "Forest_0_0") << "GamePlay/ + the volume's name";
  EXPECT_GT(first->transform().childCount(), 0);
  // Called by hand, since the player is already inside and has not left the volume.
  toggle->OnTriggerEnter(c);
  EXPECT_EQ(toggle->Env.get(), first) << "entering twice makes one instance";
  MoveIn(false);
  EXPECT_FALSE(toggle->Env);
  Frames(1);
  EXPECT_EQ(FindObject("Forest_0_0"), volume) << "the instance is destroyed";
  // The asset name is read on entry, not when the component is created, so renaming the volume now
  // is enough to make the next entry look for a missing asset.
  volume->setName("NoSuchScenery");
  MoveIn(true);
  EXPECT_FALSE(toggle->Env) << "a missing asset creates nothing";
  // Leaving after a failed entry runs the exit path with no instance to destroy.
  MoveIn(false);
}

TEST_F(Components, ExhaustSmokesWithTheEngineAndThickensAtThrottle) {
  GameObject* jeep = Instantiate("Vehicles/Vehicle (1)", Vec3(0, 0.5f, 0), Quat(1, 0, 0, 0));
  ASSERT_NE(jeep, nullptr);
  auto* car = jeep->GetComponent<VehicleController>();
  // Input reading is off so that the throttle values written below are not replaced by the
  // controller's own.
  car->readInput = false;
  auto* exhaust = jeep->GetComponent<VehicleExhaust>();
  ASSERT_NE(exhaust, nullptr);
  ASSERT_EQ(exhaust->SmokeParticle.size(), 1u);
  ParticleSystem* smoke = exhaust->SmokeParticle[0].get();
  EXPECT_EQ(exhaust->carController.get(), car);
  Frames(2);
  EXPECT_FALSE(smoke->isPlaying()) << "engine off";
  car->StartEngine();
  // Gives the engine time to get from starting to running before the smoke is checked.
  Seconds(1.2);
  // The pairs sit on both sides of the step: 0.34 still gives the thin limit of 2 particles, 0.35
  // already gives 20, and nothing changes further up to full throttle.
  const std::pair<float, int> throttle[] = {{0.0f, 2}, {0.34f, 2}, {0.35f, 20}, {1.0f, 20}};
  for (auto [t, most] : throttle) {
    car->throttleInput = t;
    Frames(1);
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_EQ(smoke->MaxParticles, most) << "throttle " << t;
  }
  car->KillEngine();
  Frames(1);
  EXPECT_FALSE(smoke->isPlaying());
}

TEST_F(Components, EagleCyclesItsFourStatesInRealTime) {
  GameObject* eagle = Child(nullptr, "Eagle");
  auto* animator = eagle->AddComponent<Animator>();
  eagle->AddComponent<EagleControllerHandler>();
  Frames(1);
  // Names the first flag found set on the animator, or "none" when no flag is set.
  auto state = [&] {
    for (const char* p : {"Idle1", "Idle", "Idle2", "Run"})
      if (animator->GetBool(p)) return std::string(p);
    return std::string("none");
  };
  Time::setTimeScale(0.0f);  // the loop waits in real time
  // Each state is sampled half a second after its listed time, to stay clear of the switch itself.
  // The switches fall at 5, 10, 18 and 23 s, so the states last 5, 5, 8 and 5 s before the loop
  // repeats.
  const std::pair<double, const char*> timeline[] = {{1, "Idle1"}, {5, "Idle"}, {10, "Idle2"}, {18, "Run"}, {23, "Idle1"}};
  double now = 0;
  for (auto [at, expect] : timeline) {
    // Waits only for the time since the last sample: 1.5 s, then 4, 5, 8 and 5 s.
    Seconds(at + 0.5 - now);
    now = at + 0.5;
    EXPECT_EQ(state(), expect) << "at " << at << " s";
  }
  // The time scale is global, so it is put back before anything else runs.
  Time::setTimeScale(1.0f);
  // Shown again, the loop starts over.
  eagle->SetActive(false);
  eagle->SetActive(true);
  Frames(1);
  EXPECT_EQ(state(), "Idle1");
}

// Every jeep carries the eagle on its perch; shown, it plays the model's own clips.
TEST_F(Components, EachJeepsEagleAnimatesItsModel) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    GameObject* jeep = Instantiate("Vehicles/Vehicle (" + std::to_string(n) + ")", Vec3(10.0f * n, 0.5f, 0), Quat(1, 0, 0, 0));
    ASSERT_NE(jeep, nullptr);
    GameObject* eagle = jeep->FindChild("EaglePerch/Eagle");
    ASSERT_NE(eagle, nullptr);
    EXPECT_FALSE(eagle->activeSelf()) << "hidden until unlocked";
    // The component is looked up by name and its field read as text, which must be the path of
    // this jeep's own eagle. A jeep without a TruckPlayer gives an empty text and fails here.
    EXPECT_EQ(jeep->GetComponent("TruckPlayer") ? FieldText(*jeep->GetComponent("TruckPlayer"), "MyEagle") : "",
              eagle->path());
    eagle->SetActive(true);
    Frames(2);
    auto* animator = eagle->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->CurrentClipName(), "Idle1");
    GameObject* head = eagle->FindChild("Eagle/Body/Head");
    ASSERT_NE(head, nullptr) << "the model's head node";
    Quat before = head->transform().localRotation();
    Seconds(0.6);
    // A quaternion and its negative are the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle between them, so below 0.999 means a turn of more
    // than about 5 degrees.
    EXPECT_LT(std::fabs(glm::dot(before, head->transform().localRotation())), 0.999f) << "the head turns";
    // With the 0.6 s above, this passes the 5 s mark at which the first state gives way to Idle.
    Seconds(5.0);
    EXPECT_EQ(animator->CurrentClipName(), "Idle");
    DestroyImmediate(jeep);
  }
}

TEST_F(Components, SetLayerPutsItsObjectOnLayer12) {
  GameObject* g = Child(nullptr, "Thing");
  g->AddComponent<SetLayer>();
  Frames(1);
  EXPECT_EQ(g->layer(), 12);
}

TEST_F(Components, CargoOnAGuardedSurfaceFailsTheJobOnce) {
  GameObject* ground = Child(nullptr, "Ground");
  auto* box = ground->AddComponent<BoxCollider>();
  // The slab's top lies at y = 0.5, and it reaches 10 to each side, so both pieces land on it.
  box->size = Vec3(20, 1, 20);
  ground->AddComponent<GameOver>();
  GameController* gc = GameController::Instance();
  // The controller is a shared instance, so the flag is cleared first; otherwise an earlier game
  // over would count as this one's.
  gc->IsGameOver = false;
  float x = -5;
  auto drop = [&](const char* tag) {
    // Moving x on by 3 first puts the pieces at -2 and 1, so the second does not land on the
    // first. The wait after the drop covers the fall from y = 3.
    GameObject* g = Child(nullptr, "Piece", Vec3(x += 3, 3, 0));
    g->setTag(tag);
    g->AddComponent<Rigidbody>()->mass = 10;
    g->AddComponent<BoxCollider>();
    Seconds(1.5);
  };
  // The untagged piece must go first, since the flag is not cleared between the two drops.
  drop("Untagged");
  EXPECT_FALSE(gc->IsGameOver) << "only cargo counts";
  drop("Cargo");
  EXPECT_TRUE(gc->IsGameOver);

}

TEST_F(Components, ViewDistanceTable) {
  // The stored text must match an entry exactly: a bare "600" without its unit, an empty text and
  // the unlisted "1000m" all give an empty optional instead of a nearby distance.
  const std::pair<const char*, std::optional<float>> table[] = {
      {"400m", 400.0f}, {"600m", 600.0f}, {"800m", 800.0f}, {"1000m", std::nullopt}, {"600", std::nullopt}, {"", std::nullopt}};
  for (auto [stored, far] : table) EXPECT_EQ(CameraFarFromPrefs::FarClipFor(stored), far) << stored;
}

TEST_F(Components, InstancedSceneryDrawsWhatIsWithinRangeOfTheCamera) {
  GameObject* cam = Child(nullptr, "Main Camera", Vec3(0, 2, 0));
  cam->setTag("MainCamera");
  cam->transform().setRotation(QuatFromEuler(Vec3(0, 90, 0)));  // looking along +x, down the row of trees
  auto* camera = cam->AddComponent<Camera>();
  camera->FarClipPlane = 300;
  GameObject* trees = Child(nullptr, "Trees");
  auto* r = trees->AddComponent<InstancedMeshRenderer>();
  r->Parts = {{"Cylinder", Color(1), Vec3(0, 1, 0), Vec3(1)}, {"Sphere", Color(1), Vec3(0, 3, 0), Vec3(2)}};
  r->CullDistance = 500;
  // Trees at 50, 250, 450 and 1000 m, and one behind the camera.
  for (float d : {50.0f, 250.0f, 450.0f, 1000.0f, -100.0f}) r->Instances.insert(r->Instances.end(), {d, 0, 0, 0, 1});
  Frames(1);
  render::SceneFrame frame;
  BuildSceneFrame(&frame);
  // This count goes by distance alone, so it takes in the tree 100 m behind the camera along with
  // those at 50 and 250 m.
  EXPECT_EQ(r->visibleCount(), 3) << "the far clip (300) is nearer than the cull distance";
  EXPECT_TRUE(frame.items.empty()) << "no draw item per copy";
  ASSERT_EQ(frame.instanceSets.size(), 2u) << "one draw per part";
  for (const render::InstanceDraw& d : frame.instanceSets) {
    ASSERT_NE(d.set, nullptr);
    // The set holds all five copies, even those out of range; choosing which to draw is left to
    // the renderer, which works cell by cell.
    EXPECT_EQ(d.set->models.size(), 5u);
    EXPECT_EQ(d.set->cells.size(), 5u) << "each tree in a cell of its own";
  }
  // The cells in view and in range draw: the near tree with the full shapes, the
  // far ones together in one call per part with the coarse ones.
  auto renderer = render::CreateNullRenderer();
  // Builds a new frame, draws it and returns the counts. The null renderer keeps these statistics
  // too, so culling and batching can be checked without a graphics device.
  auto drawn = [&] {
    frame = render::SceneFrame{};
    BuildSceneFrame(&frame);
    renderer->RenderFrame(frame, nullptr, 320, 240);
    return renderer->stats();
  };
  const int cylinder = static_cast<int>(render::PrimitiveMesh("Cylinder")->triangleCount());
  const int sphere = static_cast<int>(render::PrimitiveMesh("Sphere")->triangleCount());
  const int farCylinder = static_cast<int>(render::CoarsePrimitiveMesh("Cylinder")->triangleCount());
  const int farSphere = static_cast<int>(render::CoarsePrimitiveMesh("Sphere")->triangleCount());
  // Makes sure that the coarse shape really is cheaper, as the triangle sums below would also hold
  // if both meshes were equal.
  EXPECT_LT(farSphere * 3, sphere);
  render::FrameStats st = drawn();
  EXPECT_EQ(st.instanced, 4) << "two parts of the trees at 50 and 250 m";
  // Two calls for the near tree's two parts and two for the far tree's. The tree behind the camera
  // is in range but out of view, so it adds none.
  EXPECT_EQ(st.drawCalls, 4);
  EXPECT_EQ(st.triangles, cylinder + sphere + farCylinder + farSphere);
  // Now the cull distance of 500 is the nearer limit, which lets in the tree at 450 m and still
  // keeps out the one at 1000 m.
  camera->FarClipPlane = 2000;
  st = drawn();
  EXPECT_EQ(r->visibleCount(), 4);
  EXPECT_EQ(st.instanced, 6) << "the tree at 450 m too, not the one at 1000 m";
  EXPECT_EQ(st.drawCalls, 4) << "the far trees' cells lie next to each other";
  // One tree with the full shapes and two, at 250 and 450 m, with the coarse ones.
  EXPECT_EQ(st.triangles, cylinder + sphere + 2 * (farCylinder + farSphere));
  // Moved, the copies move with their object.
  trees->transform().setPosition(Vec3(0, 0, 40));
  // The frame is deliberately not reset here, unlike in drawn(), so this call must replace the old
  // draws and not add to them.
  BuildSceneFrame(&frame);
  ASSERT_EQ(frame.instanceSets.size(), 2u) << "a frame built again holds each draw once";
  // Column 3 of the matrix is the translation. The first copy has z = 0 of its own, so the 40
  // comes wholly from the object's new position.
  EXPECT_FLOAT_EQ(frame.instanceSets[0].set->models[0][3].z, 40.0f);
  trees->SetActive(false);
  frame = render::SceneFrame{};
  BuildSceneFrame(&frame);
  EXPECT_TRUE(frame.instanceSets.empty());
  EXPECT_EQ(r->visibleCount(), 0);
}

// A chunk (corner at the origin, 10 m square) shows its far mesh from beyond
// FarDistance, measured to its nearest edge in the ground plane.
TEST_F(Components, TerrainChunkShowsItsFarMeshBeyondItsDistanceFromItsNearestEdge) {
  GameObject* cam = Child(nullptr, "Main Camera");
  cam->setTag("MainCamera");
  cam->AddComponent<Camera>();
  GameObject* chunk = Child(nullptr, "Chunk");
  auto* mesh = chunk->AddComponent<MeshRenderer>();
  auto* lod = chunk->AddComponent<TerrainChunkLod>();
  lod->NearMesh = "terrain/near";
  lod->FarMesh = "terrain/far";
  lod->FarDistance = 100;
  lod->ChunkSize = 10;
  // On each axis the distance is zero within the chunk's span of 0 to 10 and otherwise counts from
  // the nearer edge. At (110.5, 5) that is 100.5 and 0, so beyond 100; at (80, 80) it is 70 and
  // 70, which makes 99.0.
  const struct {
    Vec3 at;
    bool far;
  } table[] = {
      {{5, 50, 5}, false},      // over it, high up
      {{109.5f, 0, 5}, false},  // 99.5 m east of its east edge
      {{110.5f, 0, 5}, true},
      {{5, 0, -100.5f}, true},  // south
      {{80, 0, 80}, false},     // 70 m off on both axes from the corner: 99.0 m
      {{81, 0, 81}, true},      // 100.4 m
      {{-70, 0, -70}, false},   // the opposite corner, 99.0 m
  };
  for (const auto& row : table) {
    // One chunk is used for all rows, and their order goes from near to far and back more than
    // once, so the switch is tested in both directions.
    cam->transform().setPosition(row.at);
    Frames(1);
    const std::string& want = row.far ? lod->FarMesh : lod->NearMesh;
    EXPECT_EQ(lod->current(), want) << row.at.x << ", " << row.at.z;
    // The renderer's path is checked as well as the component's own record, since the renderer's
    // is what gets drawn.
    EXPECT_EQ(mesh->MeshPath, want) << row.at.x << ", " << row.at.z;
  }
}

}  // namespace
}  // namespace tr::testing
