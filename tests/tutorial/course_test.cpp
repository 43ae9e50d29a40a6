// The test drive's course and minimap: the winding track lies on the ground
// from the runway to the mud, the ford drags the jeep as the pond does, and
// the minimap follows the jeep through its views.
#include <algorithm>
#include <cmath>

#include "game/world/minimap.h"
#include "platform/render.h"
#include "tutorial/tutorial_fixture.h"

namespace tr::testing {
namespace {

class TutorialCourse : public TutorialTest {
 protected:
  // Asks each terrain in turn and takes the first height that is a number. With no terrain at the
  // point the result is NaN, which fails the near, less-than and greater-than checks made with it.
  static float Ground(float x, float z) {
    for (TerrainCollider* t : FindObjectsOfType<TerrainCollider>()) {
      float h = t->SampleHeight(x, z);
      if (!std::isnan(h)) return h;
    }
    return NAN;
  }
  // Collects Piece1, Piece2 and so on until a name is not found, so a gap in the numbering ends
  // the list early.
  std::vector<GameObject*> Pieces() {
    std::vector<GameObject*> out;
    for (int i = 1; GameObject* g = ObjectAt("Course/Track/Piece" + std::to_string(i)); ++i) out.push_back(g);
    return out;
  }
  // Puts the jeep at rest on the ground at (x, z).
  void PlaceJeep(float x, float z) {
    GameObject* jeep = tut->Truck.get();
    // Starts 0.6 above the terrain, so the jeep is not placed inside the ground.
    const Vec3 at(x, Ground(x, z) + 0.6f, z);
    if (Rigidbody* body = jeep->GetComponent<Rigidbody>()) {
      body->MovePosition(at);
      // Clears the motion left from the earlier place, so the jeep does not drive or spin away
      // from the new one.
      body->setVelocity(Vec3(0.0f));
      body->setAngularVelocity(Vec3(0.0f));
      body->WakeUp();
    } else {
      jeep->transform().setPosition(at);
    }
  }
  // Tests the footprint only: the point is taken into the box's own frame, so a rotated box works,
  // and its height is ignored. A box 8 wide accepts local x from -4 to 4, edges included.
  static bool Inside(const Vec3& p, const BoxCollider* box) {
    const Vec3 local = box->transform().InverseTransformPoint(p) - box->center;
    return std::fabs(local.x) <= box->size.x / 2 && std::fabs(local.z) <= box->size.z / 2;
  }
};

TEST_F(TutorialCourse, TheTrackWindsOnTheGroundFromTheRunwayToTheMud) {
  StartToCockpit();
  std::vector<GameObject*> pieces = Pieces();
  // Also guards the front() call below against an empty list.
  ASSERT_GE(pieces.size(), 30u);
  float leftmost = 0, rightmost = 0;  // the heading's swing either way from the first piece's
  const float first = pieces.front()->transform().eulerAngles().y;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i + 1));
    const Vec3 p = pieces[i]->transform().position();
    EXPECT_NEAR(p.y, Ground(p.x, p.z), 0.3f) << "on the ground";
    if (i > 0) {
      // Measured between the positions of neighbouring pieces, so a missing or misplaced piece
      // shows up as a long step.
      EXPECT_LT(glm::length(p - pieces[i - 1]->transform().position()), 4.5f) << "joins the last";
    }
    // Wraps the difference into -180 to 180, so crossing north does not look like a near full
    // turn: a heading of 350 against a first one of 10 gives 340, which becomes -20.
    float turn = std::remainder(pieces[i]->transform().eulerAngles().y - first, 360.0f);
    leftmost = std::min(leftmost, turn);
    rightmost = std::max(rightmost, turn);
  }
  EXPECT_LT(leftmost, -60.0f) << "bends one way";
  EXPECT_GT(rightmost, 60.0f) << "and the other";
  // It leaves the runway's east edge and ends in the mud hollow.
  const Vec3 start = ObjectAt("Course/Markers/TrackStart")->transform().position();
  EXPECT_NEAR(start.x, 10.0f, 1.0f);
  auto* mud = ObjectAt("Environment/MudPatch")->GetComponent<BoxCollider>();
  ASSERT_NE(mud, nullptr);
  EXPECT_TRUE(Inside(ObjectAt("Course/Markers/TrackEnd")->transform().position(), mud));
}

TEST_F(TutorialCourse, TheFordOnTheTrackDragsTheJeepLikeThePond) {
  StartToCockpit();
  GameObject* ford = ObjectAt("Course/Ford");
  ASSERT_NE(ford, nullptr);
  EXPECT_TRUE(ford->CompareTag("water"));
  auto* box = ford->GetComponent<BoxCollider>();
  ASSERT_TRUE(box && box->isTrigger);
  int wet = 0;
  // Counts the pieces whose position falls within the ford's footprint.
  for (GameObject* piece : Pieces()) wet += Inside(piece->transform().position(), box) ? 1 : 0;
  EXPECT_GE(wet, 2) << "the track runs through it";
  const Vec3 surface = ObjectAt("Course/Ford/WaterSurface")->transform().position();
  // Only the marker's x and z are used; the depth is the water surface's height less the terrain's
  // there. A surface at 2.0 over ground at 1.5 gives 0.5, within the limits.
  const Vec3 bed = ObjectAt("Course/Markers/FordPoint")->transform().position();
  EXPECT_GT(surface.y - Ground(bed.x, bed.z), 0.3f) << "deep enough to wade";
  EXPECT_LT(surface.y - Ground(bed.x, bed.z), 0.8f) << "shallow enough to cross";

  Rigidbody* body = tut->Truck->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  PlaceJeep(bed.x, bed.z);
  // Gives the physics 30 frames to register the jeep in the trigger before the drag is read.
  Seconds(0.5);
  EXPECT_FLOAT_EQ(body->drag, 2.0f) << "in the water";
  const Vec3 dry = ObjectAt("Course/Markers/TrackStart")->transform().position();
  // Moves the same jeep out again, which shows that the drag is put back and not just raised.
  PlaceJeep(dry.x, dry.z);
  Seconds(0.5);
  EXPECT_FLOAT_EQ(body->drag, 0.05f) << "out of it";
}

TEST_F(TutorialCourse, TheMiniMapFollowsTheJeepThroughItsViews) {
  StartToCockpit();
  auto* follower = FindObjectOfType<MiniMapFollower>();
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->Player.get(), tut->Truck.get()) << "the test drive hands it the jeep";
  EXPECT_TRUE(follower->IsStartFollowing);
  EXPECT_EQ(follower->MiniMapCameraPosition, "Top");
  PlaceJeep(60, -98);
  Frames(2);
  // Read after the frames have run, since the jeep may have dropped or rolled a little from where
  // it was placed.
  const Vec3 jeep = tut->Truck->transform().position();
  const Vec3 over = follower->transform().position();
  EXPECT_NEAR(over.x, jeep.x, 0.01f);
  EXPECT_NEAR(over.z, jeep.z - follower->Distance_Between_Player_And_Follower, 0.01f);
  // The view button steps Top, Near, Far, Top; every view keeps the camera over the test-drive ground.
  const char* views[] = {"Near", "Far", "Top"};
  for (const char* view : views) {
    ASSERT_TRUE(Click(P("MiniMapView/ViewButton")));
    EXPECT_EQ(follower->MiniMapCameraPosition, view);
    const float high = follower->MiniMapCamera->transform().position().y;
    const float fov = follower->MiniMapCamera->GetComponent<Camera>()->FieldOfView;
    // Height times the tangent of half the field of view is how far a camera looking straight down
    // sees from its centre. At height 200 with a 60 degree field that is about 115, well under
    // 255.
    EXPECT_LT(high * std::tan(glm::radians(fov / 2)), 255.0f) << view << ": sees no further than the ground's half-width";
  }
  // The jeep's arrow is drawn on the minimap only.
  GameObject* arrow = ObjectAt("MiniMapBase/MiniMapFollower/PlayerArrow");
  ASSERT_NE(arrow, nullptr);
  // The culling mask has one bit for each layer, so layer 8 would be tested with 256.
  const int bit = 1 << arrow->layer();
  EXPECT_EQ(ObjectAt("Main Camera")->GetComponent<Camera>()->CullingMask & bit, 0);
  EXPECT_NE(follower->MiniMapCamera->GetComponent<Camera>()->CullingMask & bit, 0);
}

}  // namespace
}  // namespace tr::testing
