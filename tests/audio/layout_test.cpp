// The mixer layout read from data: groups, routing, starting volumes and
// exposed parameters; broken layouts change nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/layout.h"

namespace tr::audio {
namespace {

using Json = nlohmann::json;

// Feeds mixer layouts to ApplyMixerLayout as inline JSON, or to LoadMixerLayoutFile as a path, and
// then asks the Mixer what it holds. Accepted layouts are checked through lookups by name, parent
// links and gains. Refused ones are checked by a fragment of the error text, and for inline JSON
// also by the mixer's contents, since a failed call must not leave half a layout behind. Each test
// begins with a fresh mixer.
TEST(AudioLayout, BuildsGroupsRoutingAndParameters) {
  Mixer mixer;
  std::string error;
  ASSERT_TRUE(ApplyMixerLayout(Json::parse(R"({
    "groups": [ { "name": "Master" }, { "name": "Music", "parent": "Master", "volume": -6 },
                { "name": "Engine", "parent": "Music" }, { "name": "Aux" } ],
    "exposed": { "MasterEx": "Master", "MusicEx": "Music" } })"), mixer, error)) << error;
  ASSERT_EQ(mixer.groupCount(), 4u);
  EXPECT_EQ(mixer.GroupParent(mixer.FindGroup("Engine")), mixer.FindGroup("Music"));
  EXPECT_EQ(mixer.GroupParent(mixer.FindGroup("Aux")), kNoGroup);
  float db = 1.0f;
  ASSERT_TRUE(mixer.GetFloat("MusicEx", db));
  EXPECT_FLOAT_EQ(db, -6.0f);
  ASSERT_TRUE(mixer.SetFloat("MasterEx", -6.0f));
  // Decibels add along the parent chain because gains multiply: Engine 0 (no volume given) + Music
  // -6 + Master -6 = -12 dB.
  EXPECT_NEAR(mixer.EffectiveGain(mixer.FindGroup("Engine")), DbToGain(-12.0f), 1e-6f);
  // Aux has no parent, so Master's -6 dB does not reach it.
  EXPECT_FLOAT_EQ(mixer.EffectiveGain(mixer.FindGroup("Aux")), 1.0f);
  EXPECT_FALSE(mixer.GetFloat("EngineEx", db));
}

TEST(AudioLayout, RefusesBrokenLayoutsWithoutTouchingTheMixer) {
  const struct {
    const char* name;
    const char* json;
    const char* message;
  } cases[] = {
      {"not an object", "[1, 2]", "expected an object"},
      {"no groups", R"({ "exposed": {} })", "\"groups\" must be a non-empty array"},
      {"empty groups", R"({ "groups": [] })", "non-empty array"},
      {"nameless group", R"({ "groups": [ { "parent": "Master" } ] })", "needs a \"name\""},
      {"empty name", R"({ "groups": [ { "name": "" } ] })", "needs a \"name\""},
      {"name not a text", R"({ "groups": [ { "name": 4 } ] })", "needs a \"name\""},
      {"twice", R"({ "groups": [ { "name": "A" }, { "name": "A" } ] })", "listed twice"},
      {"parent after child", R"({ "groups": [ { "name": "B", "parent": "A" }, { "name": "A" } ] })",
       "must name a group listed before it"},
      {"parent not a text", R"({ "groups": [ { "name": "A" }, { "name": "B", "parent": 0 } ] })", "parent of \"B\""},
      {"volume not a number", R"({ "groups": [ { "name": "A", "volume": "loud" } ] })", "volume of \"A\""},
      {"exposed not an object", R"({ "groups": [ { "name": "A" } ], "exposed": ["A"] })", "must map parameter names"},
      {"exposed to an unknown group", R"({ "groups": [ { "name": "A" } ], "exposed": { "AEx": "B" } })",
       "\"AEx\" must name a group"},
      {"exposed to a number", R"({ "groups": [ { "name": "A" } ], "exposed": { "AEx": 1 } })", "\"AEx\" must name a group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mixer;
    std::string error;
    EXPECT_FALSE(ApplyMixerLayout(Json::parse(c.json), mixer, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Some cases list a valid group before the broken part, such as "A" in the duplicate case, so
    // zero groups here shows that the good entries were not kept either.
    EXPECT_EQ(mixer.groupCount(), 0u);
    EXPECT_TRUE(mixer.ParameterNames().empty());
  }
}

TEST(AudioLayout, ASecondLayoutMayNotRedefineGroupsOrParameters) {
  Mixer mixer;
  std::string error;
  ASSERT_TRUE(ApplyMixerLayout(Json::parse(R"({ "groups": [ { "name": "Master" } ], "exposed": { "MasterEx": "Master" } })"),
                               mixer, error));
  EXPECT_FALSE(ApplyMixerLayout(Json::parse(R"({ "groups": [ { "name": "Master" } ] })"), mixer, error));
  EXPECT_NE(error.find("already has a group \"Master\""), std::string::npos) << error;
  // "Other" is a new name and would be accepted by itself; only the parameter clashes. The single
  // group counted at the end shows that it was not added before the clash was found.
  EXPECT_FALSE(ApplyMixerLayout(Json::parse(R"({ "groups": [ { "name": "Other" } ], "exposed": { "MasterEx": "Other" } })"),
                                mixer, error));
  EXPECT_NE(error.find("already exposed"), std::string::npos) << error;
  EXPECT_EQ(mixer.groupCount(), 1u);
}

TEST(AudioLayout, FilesThatCannotBeReadOrParsedAreNamed) {
  Mixer mixer;
  std::string error;
  EXPECT_FALSE(LoadMixerLayoutFile("/nonexistent/mixer.json", mixer, error));
  EXPECT_NE(error.find("/nonexistent/mixer.json: cannot read"), std::string::npos) << error;
  const std::string path = std::string(TR_SOURCE_DIR) + "/tests/audio/layout_test.cpp";  // C++, not JSON
  EXPECT_FALSE(LoadMixerLayoutFile(path, mixer, error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
  // The same mixer is used after two failed loads, so success here also depends on those having
  // left nothing that clashes with the shipped layout.
  ASSERT_TRUE(LoadMixerLayoutFile(std::string(TR_CONTENT_DIR) + "/audio/mixer.json", mixer, error)) << error;
  // The comparison covers order and length, so one more exposed name in the shipped file fails it.
  EXPECT_EQ(mixer.ParameterNames(), (std::vector<std::string>{"MasterEx", "MusicEx", "SfxEx"}));
}

}  // namespace
}  // namespace tr::audio
