// The world's templates load, instantiate and hold the objects the game
// finds by name; their geometry agrees with itself (hitch points, wheel
// models, render mesh against collider).
#include <gtest/gtest.h>

#include "game/world/trailer.h"

#include <set>

#include "engine/render/resources.h"
#include "platform/render.h"
#include "world/world_fixture.h"

namespace tr::testing {
namespace {

// Every cargo kind the game names; a cargo template must be one of them.
const std::set<std::string> kCargoItems = {
    "Apple",      "Barriercylinder", "Bricks",      "CableReel",  "CargoBox",     "Gabion",      "GasCylinder", "Lemon",
    "MilkBottle", "MoneyPack",       "OilBarrel",   "Plywood",    "Pumpkin",      "Rice",        "RoundBale",   "SeedBag",
    "SimpleBarrel", "SquareBale",    "StrawBales",  "Tjabo",      "WaterMelon",   "Wheat",       "WoodBarrel",  "WoodBeam",
    "WoodenCrate", "WoodLogsOne",    "WoodLogsTwo", "WoodLumber", "WoodLumber2"};
// Every kind has a template.
std::vector<std::string> CargoKinds() { return {kCargoItems.begin(), kCargoItems.end()}; }

using Templates = WorldTest;

// Runs each TEST_P below once per jeep template; GetParam() is the template path handed to
// SpawnJeep. The parameter interface is mixed in separately because WorldTest already brings the
// GoogleTest base class.
class Jeeps : public WorldTest, public ::testing::WithParamInterface<const char*> {};

// Looks the parts up by exact path, so the odd spellings ("Hodler", "Poition") are part of the
// contract: renaming one in the template breaks the lookup here.
TEST_P(Jeeps, HoldTheNamedPartsTheGameLooksUp) {
  SpawnJeep("SpawnPoint", GetParam());
  EXPECT_EQ(jeep->tag(), "Player");
  EXPECT_GT(body->mass, 500.0f);
  // SpawnJeep switches readInput off and does not call StartEngine, so nothing in this test has
  // started the engine.
  EXPECT_FALSE(controller->engineRunning()) << "the player starts the engine";
  for (const char* n : {"LowHeadLightHodler", "HighHeadLightHodler", "BrakeLightHolder", "ReverseLightHolder",
                        "LeftIndicatorHolder", "RightIndicatorHolder"}) {
    GameObject* g = jeep->FindChild(std::string("Lights/") + n);
    ASSERT_NE(g, nullptr) << n;
    EXPECT_FALSE(g->activeSelf()) << n << " is hidden when the jeep is created";
    // The searches under the light holders pass true because the holders are inactive at this
    // point and their contents must still be found.
    EXPECT_FALSE(g->GetComponentsInChildren<ModelRenderer>(true).empty()) << n << " has lamps from the model";
  }
  // Head and reverse lights light the way; brake and indicator lights glow. The high beams
  // are the low beam (their own copy: the switch turns the low beams off) and a long spot.
  const struct {
    const char* holder;
    LightType type;
    size_t count;
  } lit[] = {{"LowHeadLightHodler", LightType::Spot, 1},   {"HighHeadLightHodler", LightType::Spot, 2},
             {"ReverseLightHolder", LightType::Spot, 1},   {"BrakeLightHolder", LightType::Point, 1},
             {"LeftIndicatorHolder", LightType::Point, 1}, {"RightIndicatorHolder", LightType::Point, 1}};
  for (const auto& l : lit) {
    auto found = jeep->FindChild(std::string("Lights/") + l.holder)->GetComponentsInChildren<Light>(true);
    // The exact count also guards the later code that takes element [0] from the low beam and
    // reverse light lists.
    ASSERT_EQ(found.size(), l.count) << l.holder;
    for (Light* f : found) EXPECT_EQ(f->Type, l.type) << l.holder;
  }
  Light* low = jeep->FindChild("Lights/LowHeadLightHodler")->GetComponentsInChildren<Light>(true)[0];
  // For unit vectors, a dot above 0.9 means within about 26 degrees of straight ahead.
  EXPECT_GT(glm::dot(low->transform().forward(), jeep->transform().forward()), 0.9f) << "head lights shine ahead";
  int copies = 0, longer = 0;
  for (Light* h : jeep->FindChild("Lights/HighHeadLightHodler")->GetComponentsInChildren<Light>(true)) {
    // Each true condition adds 1 to its counter. With a low beam of range 40, the copy must also
    // have range 40 and the long spot more than 100, so one light cannot count as both.
    copies += glm::distance(h->transform().position(), low->transform().position()) < 1e-3f &&
              glm::dot(h->transform().forward(), low->transform().forward()) > 0.9999f && h->Range == low->Range &&
              h->SpotAngle == low->SpotAngle && h->Intensity == low->Intensity;
    longer += h->Range > 2.5f * low->Range && h->SpotAngle < low->SpotAngle;
  }
  EXPECT_EQ(copies, 1) << "the high beams keep the low beam on";
  EXPECT_EQ(longer, 1) << "and add a narrower, longer spot";
  // Either beam lights the tail lamps too, one each side at the back of the jeep, under the brake lamps.
  const Vec3 ahead = jeep->transform().forward(), right = jeep->transform().right();
  // Holds the most negative distance along the jeep's forward axis. It starts at 0, the jeep's own
  // origin, so only lamps behind the origin can lower it.
  float rearmost = 0.0f;
  for (ModelRenderer* m : jeep->FindChild("Lights/BrakeLightHolder")->GetComponentsInChildren<ModelRenderer>(true))
    rearmost = std::min(rearmost, glm::dot(m->transform().position() - jeep->transform().position(), ahead));
  for (const char* n : {"LowHeadLightHodler", "HighHeadLightHodler"}) {
    int left = 0, right_ = 0;
    for (ModelRenderer* m : jeep->FindChild(std::string("Lights/") + n)->GetComponentsInChildren<ModelRenderer>(true)) {
      const Vec3 at = m->transform().position() - jeep->transform().position();
      // Keeps only lamps at the back. With the rearmost brake lamp at -1.9, a head lamp at 1.7 is
      // skipped (the limit is -1.8) and a tail lamp at -1.85 is counted.
      if (glm::dot(at, ahead) > rearmost + 0.1f) continue;
      // The sign along the jeep's right axis picks the side; a lamp exactly on the centre line
      // counts for neither. The counter right_ has its underscore because right is already the
      // axis vector.
      left += glm::dot(at, right) < 0;
      right_ += glm::dot(at, right) > 0;
    }
    EXPECT_EQ(left, 1) << n << ": a tail lamp on the left";
    EXPECT_EQ(right_, 1) << n << ": a tail lamp on the right";
  }
  Light* rev = jeep->FindChild("Lights/ReverseLightHolder")->GetComponentsInChildren<Light>(true)[0];
  EXPECT_LT(glm::dot(rev->transform().forward(), jeep->transform().forward()), -0.9f) << "reverse lights shine back";
  EXPECT_EQ(controller->LowHeadLights->name(), "LowHeadLightHodler");
  EXPECT_EQ(controller->RightIndicatorLights->name(), "RightIndicatorHolder");
  // Both checks on this set are needed: four entries show that no collider is assigned twice, but
  // three wheels and a null would also make four, which the null count rules out.
  std::set<WheelCollider*> wheels = {controller->FrontLeftWheelCollider.get(), controller->FrontRightWheelCollider.get(),
                                     controller->RearLeftWheelCollider.get(), controller->RearRightWheelCollider.get()};
  EXPECT_EQ(wheels.size(), 4u);
  EXPECT_EQ(wheels.count(nullptr), 0u);
  // Fixes the axis signs the wheels must follow: negative x is left, positive x is right and
  // positive z is the front.
  EXPECT_LT(controller->FrontLeftWheelCollider->transform().localPosition().x, 0.0f);
  EXPECT_GT(controller->FrontLeftWheelCollider->transform().localPosition().z, 0.0f);
  EXPECT_GT(controller->RearRightWheelCollider->transform().localPosition().x, 0.0f);
  for (const char* n : {"FirstPersonCamera", "WheelCameraAnchor", "OldWheelcamPos", "FrontCameraPosition",
                        "RightSideCameraPoition", "LeftSideCameraPosition", "TopCameraPosition"})
    EXPECT_NE(jeep->FindChild(std::string("CameraPoses/") + n), nullptr) << n;
  for (const char* n : {"SideMirrorLeft", "SideMirrorRight"}) {
    GameObject* m = jeep->FindChild(n);
    ASSERT_NE(m, nullptr) << n;
    EXPECT_NE(m->GetComponent<Camera>(), nullptr);
  }
  // HitchTrailer in the fixture reads this child's position as the jeep's hitch point, and the
  // TrailersPos entry below as the place to put the trailer. The anchor is gone once a trailer is
  // hitched, so it has to be looked for on a fresh jeep.
  GameObject* anchor = jeep->FindChild("Anchor");
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->tag(), "Anchor");
  EXPECT_NE(anchor->GetComponent<Collider>(), nullptr);
  EXPECT_NE(anchor->GetComponent<ModelRenderer>(), nullptr);
  EXPECT_NE(jeep->FindChild("TrailersPos/Trailer1"), nullptr);
  for (const char* n : {"FrontLeft", "FrontRight", "RearLeft", "RearRight"})
    EXPECT_NE(jeep->FindChild(std::string("WheelModels/") + n + "WheelModel"), nullptr) << n;
}

// At rest on the flat, each wheel model sits where its collider puts the wheel.
TEST_P(Jeeps, WheelModelsSitOnTheirCollidersAtRest) {
  SpawnJeep("SpawnPoint", GetParam());
  // Gives the suspension time to settle, since the wheel poses are compared at rest.
  Run(3);
  const std::pair<const char*, WheelCollider*> wheels[] = {
      {"FrontLeft", controller->FrontLeftWheelCollider.get()}, {"FrontRight", controller->FrontRightWheelCollider.get()},
      {"RearLeft", controller->RearLeftWheelCollider.get()}, {"RearRight", controller->RearRightWheelCollider.get()}};
  for (auto [name, wc] : wheels) {
    Vec3 p;
    Quat q;
    // Fills both p and q, but only the position is compared, with 5 cm of tolerance.
    wc->GetWorldPose(p, q);
    Vec3 model = jeep->FindChild(std::string("WheelModels/") + name + "WheelModel")->transform().position();
    EXPECT_LT(glm::length(p - model), 0.05f) << name;
    // Shows that the wheel is carrying the jeep on the ground; a wheel hanging in the air could
    // match its model just as well.
    EXPECT_TRUE(wc->isGrounded()) << name;
  }
}

// Hitched, trailer 1's joint anchor meets the jeep's hitch marker.
TEST_P(Jeeps, TrailerPositionPutsTheHitchesTogether) {
  SpawnJeep("SpawnPoint", GetParam());
  GameObject* t = Instantiate("Trailers/Trailer1");
  ASSERT_NE(t, nullptr);
  Vec3 trailerAnchor = t->GetComponent<ConfigurableJoint>()->localAnchor;
  Vec3 pos = jeep->FindChild("TrailersPos/Trailer1")->transform().localPosition();
  Vec3 marker = jeep->FindChild("Anchor")->transform().localPosition();
  // Adding the two offsets works because the trailer is hitched with the jeep's own rotation, so
  // their axes line up. For example, a trailer position of (0, 0.1, -3.5) and a joint anchor of
  // (0, 0.4, 1.5) add up to (0, 0.5, -2), which must be where the marker is.
  EXPECT_LT(glm::length(pos + trailerAnchor - marker), 0.01f);
}

// Every Jeeps test runs for both templates and is listed as World/Jeeps.<test>/0 and /1, in the
// order given here.
INSTANTIATE_TEST_SUITE_P(World, Jeeps, ::testing::Values("Vehicles/Vehicle (1)", "Vehicles/Vehicle (2)"));

// Checks the trailer as it waits, before any jeep is near: kinematic, connected to nothing, with
// its real joint settings stored aside and its cargo hidden.
TEST_F(Templates, TrailerIsJointReadyWithHitchVolumeWheelsAndCargoSlots) {
  GameObject* t = Instantiate("Trailers/Trailer1", Vec3(20, 0.05f, -180), Quat(1, 0, 0, 0));
  ASSERT_NE(t, nullptr);
  auto* rb = t->GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  EXPECT_TRUE(rb->isKinematic) << "a trailer waits kinematic";
  EXPECT_EQ(rb->interpolation, RigidbodyInterpolation::Interpolate);
  auto* j = t->GetComponent<ConfigurableJoint>();
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->connectedBody);
  // The authored motions are kept for the hitching; while waiting the joint is free.
  auto* parts = t->GetComponent<TrailerScriptUpdated>();
  ASSERT_NE(parts, nullptr);
  const JointRestrictions& r = parts->jointRestrictions;
  // Locked linear motions hold the two hitch points together once these are applied, while the
  // angular ones let the trailer turn about the hitch, with limits on Y and Z.
  EXPECT_EQ(r.motionX, ConfigurableJointMotion::Locked);
  EXPECT_EQ(r.motionY, ConfigurableJointMotion::Locked);
  EXPECT_EQ(r.motionZ, ConfigurableJointMotion::Locked);
  EXPECT_EQ(r.angularMotionX, ConfigurableJointMotion::Free);
  EXPECT_EQ(r.angularMotionY, ConfigurableJointMotion::Limited);
  EXPECT_EQ(r.angularMotionZ, ConfigurableJointMotion::Limited);
  // These are the live joint's motions, as opposed to the stored ones above.
  for (ConfigurableJointMotion m : {j->xMotion, j->yMotion, j->zMotion, j->angularXMotion, j->angularYMotion, j->angularZMotion})
    EXPECT_EQ(m, ConfigurableJointMotion::Free);

  ASSERT_NE(t->FindChild("COM"), nullptr);
  GameObject* hitch = t->FindChild("HitchVolume");
  ASSERT_NE(hitch, nullptr);
  auto* hv = hitch->GetComponent<BoxCollider>();
  ASSERT_NE(hv, nullptr);
  EXPECT_TRUE(hv->isTrigger);
  EXPECT_NE(hitch->GetComponent<ModelRenderer>(), nullptr);
  // The volume is a direct child of the trailer, so its local position and the joint's localAnchor
  // are in the same space and can be subtracted.
  EXPECT_LT(glm::length(hitch->transform().localPosition() - j->localAnchor), 0.2f) << "the volume is at the hitch";
  EXPECT_NE(t->FindChild("PointerArrowAndLines"), nullptr);
  EXPECT_NE(t->FindChild("CargoSelectionCamera"), nullptr);

  int left = 0, right = 0;
  // Sorts the wheels by the sign of local x, with 0 counted as right. Each collider's model is
  // found by adding "Model" to the collider's name, so the two must be renamed together.
  for (WheelCollider* w : t->GetComponentsInChildren<WheelCollider>()) {
    (w->transform().localPosition().x < 0 ? left : right)++;
    EXPECT_NE(t->FindChild("WheelModels/" + w->gameObject()->name() + "Model"), nullptr) << w->gameObject()->name();
  }
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 2);

  GameObject* cargo = t->FindChild("CargoItems");
  ASSERT_NE(cargo, nullptr);
  std::set<std::string> kinds;
  for (Transform* c : cargo->transform().children()) {
    kinds.insert(c->gameObject()->name());
    // Names any child that is not a known kind; the comparison of the whole sets after the loop
    // catches kinds that are missing.
    EXPECT_EQ(kCargoItems.count(c->gameObject()->name()), 1u) << c->gameObject()->name();
    EXPECT_FALSE(c->gameObject()->activeSelf()) << "cargo shows only when chosen";
  }
  EXPECT_EQ(kinds, kCargoItems) << "one cargo object per kind";

  // A waiting trailer stays where it was put, and rests: its body sleeps and its
  // wheels stop probing the ground.
  Vec3 at = t->transform().position();
  Run(4);
  // Compared without tolerance: a kinematic body that nothing moves must keep exactly the position
  // it was given.
  EXPECT_EQ(t->transform().position(), at);
  EXPECT_TRUE(rb->IsSleeping());
}

// The parameter is a cargo kind, used both as the template name under "Cargo/" and as the child
// name under the trailer's "CargoItems/".
class Cargo : public WorldTest, public ::testing::WithParamInterface<std::string> {};

// Treats a load as one or more rigid bodies, since a kind may consist of several loose pieces, and
// checks every piece before and after it settles.
TEST_P(Cargo, IsNamedByItsKindAndItsPiecesAreTaggedBodies) {
  std::string name = GetParam();
  ASSERT_EQ(kCargoItems.count(name), 1u);
  GameObject* c = Instantiate("Cargo/" + name, Vec3(0, 0.02f, -150), Quat(1, 0, 0, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name(), name);
  // Collected once and used again after the run, so the same pieces are checked at rest.
  auto pieces = c->GetComponentsInChildren<Rigidbody>();
  ASSERT_FALSE(pieces.empty());
  for (Rigidbody* p : pieces) {
    EXPECT_EQ(p->gameObject()->tag(), "Cargo") << p->gameObject()->name();
    EXPECT_EQ(LayerName(p->gameObject()->layer()), "Cargo");
    EXPECT_NE(p->gameObject()->GetComponent<Collider>(), nullptr);
    EXPECT_FALSE(p->gameObject()->GetComponentsInChildren<ModelRenderer>().empty()) << "its look, from a model";
  }
  // Set down on the runway, the load settles without falling through or flying off.
  Run(3);
  for (Rigidbody* p : pieces) {
    EXPECT_LT(glm::length(p->velocity()), 0.05f) << p->gameObject()->name();
    // A piece that sank through the runway would end up below this height, and one that was thrown
    // clear fails the 3 m limit on the next line.
    EXPECT_GT(p->transform().position().y, 0.05f) << p->gameObject()->name();
    EXPECT_LT(glm::length(p->transform().position() - Vec3(0, 0, -150)), 3.0f) << p->gameObject()->name();
  }
}

// Shown on the waiting trailer, each load rests on the bed inside its boards.
TEST_P(Cargo, FitsOnTheTrailerBed) {
  GameObject* t = Instantiate("Trailers/Trailer1", Vec3(20, 0.05f, -180), Quat(1, 0, 0, 0));
  ASSERT_NE(t, nullptr);
  GameObject* load = t->FindChild("CargoItems/" + GetParam());
  ASSERT_NE(load, nullptr);
  // Cargo on the trailer starts hidden, so the load has to be shown before it can settle. The
  // trailer is not hitched and stays kinematic, so the bed keeps still under it.
  load->SetActive(true);
  Run(3);
  for (Rigidbody* p : load->GetComponentsInChildren<Rigidbody>()) {
    SCOPED_TRACE(p->gameObject()->name());
    // Brings the piece into trailer space, so the limits hold wherever the trailer stands. With
    // the trailer unrotated at (20, 0.05, -180), a piece at (20.5, 1.35, -179) becomes (0.5, 1.3,
    // 1) and passes all three limits.
    Vec3 local = t->transform().InverseTransformPoint(p->transform().position());
    EXPECT_LT(std::fabs(local.x), 0.95f);
    EXPECT_LT(std::fabs(local.z), 2.0f);
    EXPECT_GT(local.y, 1.0f) << "above the bed's surface";
    EXPECT_LT(glm::length(p->velocity()), 0.05f);
  }
}

// Adding a kind to kCargoItems adds a run of both Cargo tests, and so calls for a template of that
// name and a matching child in the trailer's CargoItems.
INSTANTIATE_TEST_SUITE_P(World, Cargo, ::testing::ValuesIn(CargoKinds()));

// Tags and layers are compared with exact case: the water patch has the tag "water" but the layer
// "Water".
TEST_F(Templates, EnvironmentHasTheTriggerPatchesOnTheirLayers) {
  struct Patch {
    const char *object, *tag, *layer;
  } patches[] = {{"MudPatch", "MudPatch", "Triggers"}, {"WaterPatch", "water", "Water"}};
  for (const Patch& p : patches) {
    GameObject* g = environment->FindChild(p.object);
    ASSERT_NE(g, nullptr) << p.object;
    EXPECT_EQ(g->tag(), p.tag);
    EXPECT_EQ(LayerName(g->layer()), p.layer);
    auto* box = g->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    // A trigger reports what enters it without blocking it, so the jeep can drive into the patch.
    EXPECT_TRUE(box->isTrigger);
  }
  EXPECT_EQ(LayerName(terrain->gameObject()->layer()), "Terrain");
  // SpawnJeep resolves its marker argument through the same Marker lookup, which gives null for an
  // unknown name.
  for (const char* m : {"SpawnPoint", "TrailerPoint", "SlopeFoot", "BumpyStart", "MudPoint", "WaterPoint"})
    EXPECT_NE(Marker(m), nullptr) << m;
  EXPECT_FALSE(environment->FindChild("Obstacles")->GetComponentsInChildren<Collider>().empty());
}

// The renderer's mesh and the collider are built from the same heights.
TEST_F(Templates, RenderedTerrainMatchesTheCollider) {
  auto* mr = terrain->gameObject()->GetComponent<MeshRenderer>();
  ASSERT_NE(mr, nullptr);
  Run(0.1);  // the collider is built in the first physics step
  std::shared_ptr<render::Mesh> mesh = mr->mesh();
  ASSERT_NE(mesh, nullptr);
  // One vertex per height sample in a square grid. The cast comes before the multiplication, so
  // the product is computed as size_t and not as int.
  ASSERT_EQ(mesh->vertices.size(), static_cast<size_t>(terrain->resolution) * terrain->resolution);
  float worst = 0;
  Vec3 origin = terrain->transform().position();
  // Checks every 97th vertex to keep the test short. Unless the row length is a multiple of 97,
  // the samples move to other columns from row to row.
  for (size_t i = 0; i < mesh->vertices.size(); i += 97) {
    const Vec3& v = mesh->vertices[i].position;
    // Mesh vertices are relative to the terrain, so its origin is added to reach world
    // coordinates. With the origin at (-100, 0, -100), a vertex at (30, 1.2, 40) is sampled at x
    // -70, z -60 and should give 1.2.
    float h = terrain->SampleHeight(origin.x + v.x, origin.z + v.z);
    worst = std::max(worst, std::fabs(origin.y + v.y - h));
  }
  // Only the largest difference is kept, so a single sampled vertex off by 2 mm or more fails the
  // test.
  EXPECT_LT(worst, 0.002f);
}

}  // namespace
}  // namespace tr::testing
