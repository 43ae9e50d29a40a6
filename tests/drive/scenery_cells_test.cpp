// The forests' collider cells in "PlayMode": a cell's pieces come in a batch a
// frame when the jeep enters its volume and go the same way when it leaves,
// yet every piece is there before the jeep can reach the cell, nothing stays
// behind after it left, and turning back while a cell is being built or taken
// apart leaves exactly one whole cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/playmode_fixture.h"
#include "game/world/scenery_toggles.h"

namespace tr::testing {
namespace {

class SceneryCells : public PlayModeTest {
 protected:
  void SetUp() override {
    PlayModeTest::SetUp();
    StartRun("start=Village,destination=Mine,trailer=1,jeep=1");
    RunToCockpit();
    ASSERT_NE(Jeep(), nullptr);
    body = Jeep()->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    body->isKinematic = true;  // moved by hand, through the trees
    volume = FindObject("Environment/SceneryVolumes/" + kCell);
    ASSERT_NE(volume, nullptr);
    toggle = volume->GetComponent<EnvToggle>();
    ASSERT_NE(toggle, nullptr);
    // The template's pieces, counted on a copy that never wakes.
    GameObject* holder = GameObject::Create("Holder");
    holder->SetActive(false);
    GameObject* copy = Instantiate("GamePlay/" + kCell, &holder->transform());
    ASSERT_NE(copy, nullptr);
    pieces = copy->transform().childCount();
    DestroyImmediate(holder);
    ASSERT_GT(pieces, 3 * EnvToggle::kObjectsPerFrame) << "a cell that takes several frames";
    centre = volume->transform().position();
    GoTo(Outside());
    Frames(2, 1.0 / kFps);
    ASSERT_EQ(Instances(), 0) << "the jeep starts far from this cell";
  }

  // Along the cell's row, x metres from the volume's centre, just above the ground.
  Vec3 At(float x) const {
    Vec3 p(centre.x + x, 0, centre.z);
    p.y = GroundAt(p) + 1.0f;
    return p;
  }
  Vec3 Outside() const { return At(-(kHalfVolume + 30.0f)); }
  void GoTo(const Vec3& p) { Jeep()->transform().setPosition(p); }
  // One frame with the jeep x metres from the volume's centre.
  void FrameAt(float x) {
    GoTo(At(x));
    Frames(1, 1.0 / kFps);
  }

  // Objects named like the cell besides its volume: its instances, whole or not.
  int Instances() const {
    int n = 0;
    for (GameObject* r : RootObjects())
      if (r->name() == kCell && !r->destroyPending()) ++n;
    return n;
  }
  // Pieces of the current instance that are shown with their colliders built.
  int Ready() const {
    GameObject* env = toggle->Env.get();
    if (!env || !env->activeInHierarchy()) return 0;
    int n = 0;
    for (Transform* t : env->transform().children()) {
      auto* c = t->gameObject()->GetComponent<Collider>();
      if (t->gameObject()->activeInHierarchy() && c && c->handle()) ++n;
    }
    return n;
  }
  // Every collider piece of any instance of the cell, shown or not.
  int PiecesAnywhere() const {
    int n = 0;
    for (GameObject* r : RootObjects())
      if (r->name() == kCell)
        for (Transform* t : r->transform().children())
          if (!t->gameObject()->destroyPending()) ++n;
    return n;
  }

  const std::string kCell = "Forest_6_2";  // the largest cell
  static constexpr float kHalfVolume = 168.0f;
  static constexpr float kHalfCell = 128.0f;
  Rigidbody* body = nullptr;
  GameObject* volume = nullptr;
  EnvToggle* toggle = nullptr;
  int pieces = 0;
  Vec3 centre{0.0f};
};

// At 40 m/s, faster than any jeep, straight through the cell and out again.
TEST_F(SceneryCells, ComeWholeBeforeTheJeepReachesThemAndGoWhenItLeaves) {
  const float step = 40.0f / static_cast<float>(kFps);
  bool entered = false, reached = false;
  int framesToComplete = 0;
  for (float x = -(kHalfVolume + 30.0f); x < kHalfVolume + 30.0f; x += step) {
    FrameAt(x);
    if (toggle->Env && !entered) {
      entered = true;
      EXPECT_GT(x, -kHalfVolume - 5.0f) << "entered with the jeep's front in the volume";
      EXPECT_EQ(toggle->Env->transform().childCount(), pieces) << "the instance is whole from the frame the jeep enters";
      EXPECT_LT(Ready(), pieces) << "its pieces come over several frames";
    }
    if (entered && !toggle->complete()) ++framesToComplete;
    if (x > -kHalfCell && !reached) {
      reached = true;
      SCOPED_TRACE("at the cell's edge");
      EXPECT_TRUE(toggle->complete());
      EXPECT_EQ(Ready(), pieces) << "every piece shown and built before the jeep reaches the cell";
      EXPECT_EQ(Instances(), 1);
    }
    if (x > -kHalfCell && x < kHalfCell) {
      ASSERT_EQ(Ready(), pieces) << "at " << x;
    }
  }
  EXPECT_TRUE(reached);
  EXPECT_GE(framesToComplete, 3);
  EXPECT_FALSE(toggle->Env) << "cleared as the jeep leaves";
  Frames(20, 1.0 / kFps);
  EXPECT_FALSE(toggle->dismantling());
  EXPECT_EQ(Instances(), 0) << "all gone after leaving";
  EXPECT_EQ(PiecesAnywhere(), 0);
}

// The jeep turns back at the volume's edge after a few frames inside (mid-build),
// or comes back while the left cell is still being taken apart; in the end
// there is one whole cell while it is inside and none once it is gone.
TEST_F(SceneryCells, TurningBackMidwayLeavesOneWholeCellOrNone) {
  struct Case {
    const char* what;
    int framesIn, framesOut;
  } cases[] = {{"out after one frame, straight back in", 1, 1},
               {"out mid-build, back while it is taken apart", 2, 2},
               {"out when built, back at once", 8, 1}};
  const float edge = -kHalfVolume;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.framesIn; ++i) FrameAt(edge + 5.0f);
    ASSERT_TRUE(toggle->Env);
    for (int i = 0; i < c.framesOut; ++i) FrameAt(edge - 5.0f);
    EXPECT_FALSE(toggle->Env);
    for (int i = 0; i < 30; ++i) FrameAt(edge + 5.0f);
    EXPECT_TRUE(toggle->complete());
    EXPECT_EQ(Ready(), pieces) << "the cell is whole";
    EXPECT_EQ(Instances(), 1) << "and there is one of it";
    EXPECT_EQ(PiecesAnywhere(), pieces) << "nothing of a left instance stays";
    for (int i = 0; i < 30; ++i) FrameAt(edge - 30.0f);
    EXPECT_EQ(Instances(), 0);
    EXPECT_EQ(PiecesAnywhere(), 0);
  }
}

}  // namespace
}  // namespace tr::testing
