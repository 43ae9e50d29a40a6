// The notice that settings or progress cannot be saved, in the launch scene
// on the game's content: it tells the player once per run, goes after its
// time or a tap, and stays away while everything is saved.
#include "game/ui/save_notice.h"
#include "platform/prefs.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

constexpr const char* kPanel = "SaveNotice/Panel";

class SaveNoticeScene : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SaveNotice::ForgetTold();
  }
  void TearDown() override {
    SaveNotice::ForgetTold();
    AppTest::TearDown();
  }
  // The launch scene on settings that cannot be saved (or can, with no reason).
  SaveNotice* Launch(const std::string& notSavedReason) {
    SetPrefsStore(MakeMemoryPrefsStore(notSavedReason));
    Boot();
    EXPECT_TRUE(engine->LoadSceneNow("Consent"));
    Frames(2);
    return FindObjectOfType<SaveNotice>(true);
  }
};

TEST_F(SaveNoticeScene, SettingsThatCannotBeSavedAreToldOnceAndTheNoticeGoesAfterItsTime) {
  SaveNotice* notice = Launch("the data folder /data is read-only");
  ASSERT_NE(notice, nullptr);
  ASSERT_FALSE(notice->SettingsText.empty());
  EXPECT_TRUE(Active(kPanel));
  EXPECT_EQ(TextAt(std::string(kPanel) + "/Text"), notice->SettingsText);
  EXPECT_TRUE(HasLog("SaveNotice: " + notice->SettingsText));
  Seconds(notice->ShowSeconds - 1.0f);
  EXPECT_TRUE(Active(kPanel));
  Seconds(1.5);
  EXPECT_FALSE(Active(kPanel));
  // Told once per run: the scene again (as after the tutorial) shows nothing.
  ASSERT_TRUE(engine->LoadSceneNow("Consent"));
  Seconds(2.0);
  EXPECT_FALSE(Active(kPanel));
}

TEST_F(SaveNoticeScene, ATapClosesTheNoticeAndReachesNothingBehindIt) {
  SaveNotice* notice = Launch("cannot open the database");
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(Active(kPanel));
  EXPECT_TRUE(Click(kPanel));
  EXPECT_FALSE(Active(kPanel));
  EXPECT_FALSE(notice->IsShowing());
}

TEST_F(SaveNoticeScene, WhileEverythingIsSavedNothingShows) {
  SaveNotice* notice = Launch("");
  ASSERT_NE(notice, nullptr);
  Seconds(3.0);
  EXPECT_FALSE(Active(kPanel));
  EXPECT_FALSE(HasLog("SaveNotice: "));
}

}  // namespace
}  // namespace tr::testing
