/*
 * Checks that choosing a quality level applies its settings, that single settings can then be
 * changed on their own, and that odd input is ignored or rounded. The settings are static and
 * shared by the tests, so the fixture resets them before and after each one.
 */
#include <gtest/gtest.h>

#include "platform/quality.h"

namespace tr {
namespace {

class Quality : public ::testing::Test {
 protected:
  void SetUp() override { QualitySettings::ResetForTests(); }
  void TearDown() override { QualitySettings::ResetForTests(); }
};

TEST_F(Quality, SixNamedLevelsFromData) {
  ASSERT_EQ(QualitySettings::levels().size(), 6u);
  EXPECT_EQ(QualitySettings::names().front(), "Very Low");
  EXPECT_EQ(QualitySettings::names().back(), "Ultra");
}

TEST_F(Quality, ALevelAppliesItsSettingsAndLiveChangesOverrideThem) {
  // Only growth is checked, not the step, so one level change may raise the counter more than
  // once.
  uint64_t v = QualitySettings::version();
  QualitySettings::SetQualityLevel(5);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::All);
  EXPECT_EQ(QualitySettings::shadowResolution(), ShadowResolution::High);
  EXPECT_EQ(QualitySettings::antiAliasing(), 8);
  EXPECT_GT(QualitySettings::version(), v);

  QualitySettings::setShadows(ShadowQuality::Disable);
  QualitySettings::setAntiAliasing(2);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
  EXPECT_EQ(QualitySettings::antiAliasing(), 2);
}

// Ground detail textures: off on the lowest level, one scale on Low and Medium, two from High.
TEST_F(Quality, GroundDetailGrowsWithTheLevel) {
  const int expected[6] = {0, 1, 1, 2, 2, 2};
  for (int level = 0; level < 6; ++level) {
    QualitySettings::SetQualityLevel(level);
    EXPECT_EQ(QualitySettings::groundDetail(), expected[level]) << QualitySettings::names()[level];
  }
}

TEST_F(Quality, OutOfRangeLevelsAndOddSampleCounts) {
  QualitySettings::SetQualityLevel(3);
  // 6 and -1 lie just outside 0 to 5. They are ignored, not clamped: the level stays 3.
  QualitySettings::SetQualityLevel(6);
  QualitySettings::SetQualityLevel(-1);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
  // Counts round down to 0, 2, 4 or 8: 7 gives 4, 16 gives 8, and 1 or -4 gives 0.
  struct {
    int in, out;
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {16, 8}, {-4, 0}};
  for (auto c : cases) {
    QualitySettings::setAntiAliasing(c.in);
    EXPECT_EQ(QualitySettings::antiAliasing(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace tr
