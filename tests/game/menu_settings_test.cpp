// The settings screen through its buttons and sliders, with what reaches the
// platform read back from the renderer, the input mode and the mixer.
#include <memory>

#include "engine/render/renderer.h"
#include "menu_fixture.h"
#include "platform/input.h"
#include "platform/render.h"

namespace tr::testing {
namespace {

// Each case starts from the loaded main screen, reaches a settings section through its buttons and
// changes a value there, mostly by tapping. It then compares what the change left behind: the
// string or number in Prefs, the row's text and tile colours, and the state the platform would
// use. Display rows are walked with Step, which moves one option at a time, so expected values
// depend on the option a row starts from; a fresh start has the Low profile. Quality settings show
// in a renderer only once a frame is drawn, which is why Drawn comes after the steps it checks.
class Settings : public MenuScene {
 protected:
  void Open(const char* section = "Display") {
    ASSERT_TRUE(LoadToMainScreen());
    ASSERT_TRUE(Click(kMain + std::string("/SettingsBtn")));
    // The open section's tab takes no tap and Display is open from the start, so a refused click
    // is accepted for Display alone.
    ASSERT_TRUE(Click(kSettings + std::string("/") + section + "SecBtn") || std::string(section) == "Display");
  }
  std::string Row(const std::string& row) { return kSections + std::string("DisplaySec/") + row; }
  // Only the sign of dir counts, and one call is one tap. The row name is streamed so that a
  // failure inside a loop tells which row refused.
  void Step(const std::string& row, int dir) { ASSERT_TRUE(Click(Row(row) + (dir < 0 ? "/Left" : "/Right"))) << row; }
  std::string State(const std::string& row) { return TextAt(Row(row) + "/State"); }
  // Option numbers start at 1: in GraphicsRow, Low is tile 1 and High is tile 3.
  Color Tile(const std::string& rowPath, int i) {
    return ObjectAt(rowPath + "/Tiles/Option (" + std::to_string(i) + ")")->GetComponent<Image>()->color;
  }
  // Draws a frame with the null renderer, which takes the quality settings as the real one does.
  std::unique_ptr<render::Renderer> Drawn() {
    // A new renderer for each call, so the values read back come from this frame and not from an
    // earlier profile.
    auto r = render::CreateNullRenderer();
    EXPECT_TRUE(Graphics::DrawFrame(*r, 1280, 720));
    return r;
  }
};

TEST_F(Settings, ProfileArrowsCycleThroughTheFiveProfilesBothWays) {
  Open();
  std::vector<std::string> seen;
  // Five steps from Low go once round the ring and end on Low again, so the wrap at the right end
  // is covered too.
  for (int i = 0; i < 5; ++i) {
    Step("GraphicsRow", 1);
    seen.push_back(Prefs().GetString("Graphics"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Medium", "High", "Special", "Custom", "Low"}));
  // Left from Low wraps to Custom, the last profile.
  Step("GraphicsRow", -1);
  EXPECT_EQ(Prefs().GetString("Graphics"), "Custom");
  EXPECT_EQ(State("GraphicsRow"), "CUSTOM");
}

TEST_F(Settings, HighStoresItsPartsSetsLevelThreeAndTheRendererUsesThem) {
  Open();
  // Low to Medium, then Medium to High.
  Step("GraphicsRow", 1);
  Step("GraphicsRow", 1);
  ASSERT_EQ(Prefs().GetString("Graphics"), "High");
  EXPECT_EQ(Prefs().GetString("Shadows"), "Medium");
  EXPECT_EQ(Prefs().GetString("AntiAliasing"), "4X");
  EXPECT_EQ(Prefs().GetString("CameraFar"), "600m");
  EXPECT_EQ(Prefs().GetString("Effects"), "Off");
  EXPECT_EQ(Prefs().GetString("TextureQuality"), "Full");
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
  EXPECT_EQ(State("ShadowsRow"), "MEDIUM");
  EXPECT_EQ(State("AntiAliasingRow"), "4X");
  EXPECT_EQ(State("CameraFarRow"), "600m");
  EXPECT_EQ(State("EffectsRow"), "OFF");
  // The chosen tile is green. Tile 1, lit for Low at the start, must have gone back to white.
  EXPECT_EQ(Tile(Row("GraphicsRow"), 3), Color(0, 1, 0, 1));
  EXPECT_EQ(Tile(Row("GraphicsRow"), 1), Color(1, 1, 1, 1));
  auto r = Drawn();
  EXPECT_EQ(r->shadowMode(), render::ShadowMode::Soft);
  EXPECT_EQ(r->shadowResolution(), render::ShadowResolution::Medium);
  EXPECT_EQ(r->msaaSamples(), 4);

  // Special: level 5, high shadows and 8 samples; Low: no shadows, no multisampling.
  Step("GraphicsRow", 1);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
  // The renderer drawn for High keeps its old values, so it is replaced after the profile changes.
  r = Drawn();
  EXPECT_EQ(r->shadowResolution(), render::ShadowResolution::High);
  EXPECT_EQ(r->msaaSamples(), 8);
  // Special to Custom, then Custom wraps to Low.
  Step("GraphicsRow", 1);
  Step("GraphicsRow", 1);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  r = Drawn();
  EXPECT_EQ(r->shadowMode(), render::ShadowMode::Off);
  EXPECT_EQ(r->msaaSamples(), 0);
}

TEST_F(Settings, SteppingShadowsUnderSpecialTurnsTheProfileCustomAndKeepsTheRest) {
  Open();
  for (int i = 0; i < 3; ++i) Step("GraphicsRow", 1);
  ASSERT_EQ(Prefs().GetString("Graphics"), "Special");
  // Special has high shadows, so one step left gives Medium. The 8X and 800m checked below are
  // Special's own values, which must outlive the change to Custom.
  Step("ShadowsRow", -1);
  EXPECT_EQ(Prefs().GetString("Graphics"), "Custom");
  EXPECT_EQ(State("GraphicsRow"), "CUSTOM");
  EXPECT_EQ(Prefs().GetString("Shadows"), "Medium");
  EXPECT_EQ(Prefs().GetString("AntiAliasing"), "8X");
  EXPECT_EQ(State("AntiAliasingRow"), "8X");
  EXPECT_EQ(Prefs().GetString("CameraFar"), "800m");
  // View distance is stored for the next drive; it turns the profile Custom too.
  Step("CameraFarRow", 1);
  // Right from 800m wraps round to 400m.
  EXPECT_EQ(Prefs().GetString("CameraFar"), "400m");
  EXPECT_EQ(State("CameraFarRow"), "400m");
}

TEST_F(Settings, ShadowsWrapBothWaysAndSwitchThePlatformsShadows) {
  Open();
  // These writes go past the menu, so SetSettings has to read them in before the row is stepped.
  // Custom is the profile that a tap on the shadows row would have left.
  Prefs().SetString("Shadows", "High");
  Prefs().SetString("Graphics", "Custom");
  menu->SetSettings();
  // High is the last option: right wraps to Off, and left from Off wraps back to High.
  Step("ShadowsRow", 1);
  EXPECT_EQ(Prefs().GetString("Shadows"), "Off");
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
  EXPECT_EQ(Drawn()->shadowMode(), render::ShadowMode::Off);
  Step("ShadowsRow", -1);
  EXPECT_EQ(Prefs().GetString("Shadows"), "High");
  EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::All);
  EXPECT_EQ(Drawn()->shadowResolution(), render::ShadowResolution::High);
  // Anti-aliasing: the samples in use follow the row.
  Step("AntiAliasingRow", 1);
  EXPECT_EQ(Prefs().GetString("AntiAliasing"), "2X");
  EXPECT_EQ(Drawn()->msaaSamples(), 2);
}

TEST_F(Settings, EffectsStepChangesItsRowButNotTheProfile) {
  Open();
  Step("EffectsRow", 1);
  EXPECT_EQ(Prefs().GetString("Effects"), "On");
  EXPECT_EQ(State("EffectsRow"), "ON");
  EXPECT_EQ(Tile(Row("EffectsRow"), 2), Color(0, 1, 0, 1));
  // Effects belongs to the stored parts of a profile, yet stepping it leaves Low in place, unlike
  // shadows and view distance.
  EXPECT_EQ(Prefs().GetString("Graphics"), "Low");
  // The row has two options, so a second step right returns to Off.
  Step("EffectsRow", 1);
  EXPECT_EQ(Prefs().GetString("Effects"), "Off");
}

TEST_F(Settings, UnknownStoredValueLeavesItsRowAsItWas) {
  Open();
  // No option has this name, so the row must keep its text and its index; index 1 goes with OFF,
  // the first option.
  Prefs().SetString("Shadows", "Ultra");
  menu->SetSettings();
  EXPECT_EQ(State("ShadowsRow"), "OFF");
  EXPECT_EQ(menu->CurrentShadows, 1);
}

TEST_F(Settings, ControlKindGreysOutTheChosenButtonAndSetsTheInputMode) {
  Open("Control");
  const std::string sec = kSections + std::string("ControlSec/");
  ASSERT_TRUE(Click(sec + "SteeringBtn"));
  EXPECT_EQ(Prefs().GetString("SteeringControl"), "Steering");
  EXPECT_EQ(Input::mode(), InputMode::SteeringWheel);
  // All three buttons are checked after one tap, because the choice must also release the other
  // two: exactly one is greyed out with a red outline.
  for (const char* b : {"ArrowsBtn", "SteeringBtn", "TiltBtn"}) {
    const bool chosen = std::string(b) == "SteeringBtn";
    EXPECT_EQ(Interactable(sec + b), !chosen) << b;
    EXPECT_EQ(ObjectAt(sec + b)->GetComponent<Outline>()->EffectColor, chosen ? Color(1, 0, 0, 1) : Color(1, 1, 1, 1)) << b;
  }
  ASSERT_TRUE(Click(sec + "TiltBtn"));
  EXPECT_EQ(Input::mode(), InputMode::Tilt);
  menu->SetVehicleControl("Wheel");  // unknown: nothing changes
  EXPECT_EQ(Prefs().GetString("SteeringControl"), "Tilt");
  // Arrows can be tapped here because Tilt holds the choice; a chosen button takes no tap.
  ASSERT_TRUE(Click(sec + "ArrowsBtn"));
  EXPECT_EQ(Input::mode(), InputMode::TouchButtons);
}

TEST_F(Settings, ControlSideRightShowsEveryRightPreviewAndTintsItsTileRed) {
  Open("Control");
  const std::string sec = kSections + std::string("ControlSec/");
  ASSERT_TRUE(Click(sec + "ControlSideRow/Right"));
  EXPECT_EQ(Prefs().GetString("ControlSide"), "Right");
  EXPECT_EQ(TextAt(sec + "ControlSideRow/State"), "RIGHT");
  // The chosen side is marked in red, where the Display rows use green.
  EXPECT_EQ(Tile(sec + "ControlSideRow", 2), Color(1, 0, 0, 1));
  EXPECT_EQ(Tile(sec + "ControlSideRow", 1), Color(1, 1, 1, 1));
  // The side applies to the previews of all three control kinds, not just the kind in use.
  for (const char* h : {"ArrowsSidesHolder", "SteeringSidesHolder", "TiltSidesHolder"}) {
    EXPECT_TRUE(Active(sec + h + "/Right")) << h;
    EXPECT_FALSE(Active(sec + h + "/Left")) << h;
  }
}

TEST_F(Settings, VolumeSliderReachesTheMixerAndTheStore) {
  Open("Sound");
  const std::string sec = kSections + std::string("SoundSec/");
  // Ties a slider to its mixer parameter and its Prefs key, whose names differ: MusicEx in the
  // mixer is MusicVolume in the store.
  struct Case {
    const char* slider;
    const char* parameter;
    const char* key;
  };
  for (const Case& c : {Case{"MusicRow/MusicVolumeSlider", "MusicEx", "MusicVolume"},
                        Case{"SfxRow/SfxVolumeSlider", "SfxEx", "SfxVolume"},
                        Case{"MasterRow/MasterVolumeSlider", "MasterEx", "MasterVolume"}}) {
    Slider* s = ObjectAt(sec + c.slider)->GetComponent<Slider>();
    s->SetValue(-15.0f);  // as a drag to -15 does
    // Starts at 0 so that a lookup which succeeds without writing a value cannot pass for -15.
    float v = 0.0f;
    ASSERT_TRUE(Mixer().GetFloat(c.parameter, v));
    EXPECT_FLOAT_EQ(v, -15.0f) << c.parameter;
    EXPECT_FLOAT_EQ(Prefs().GetFloat(c.key), -15.0f) << c.key;
    EXPECT_FLOAT_EQ(s->Value, -15.0f);
  }
  // The music is really quieter than the effects now... and quieter still lower down.
  const float before = Mixer().EffectiveGain(Mixer().FindGroup("Music"));
  // The master slider stays at -15 for both readings, so the drop in gain comes from the music
  // slider alone. It shows that the parameter acts on the Music group and is not merely stored.
  ObjectAt(sec + "MusicRow/MusicVolumeSlider")->GetComponent<Slider>()->SetValue(-40.0f);
  EXPECT_LT(Mixer().EffectiveGain(Mixer().FindGroup("Music")), before);
}

TEST_F(Settings, ResetPutsEverySettingBackAndShowsIt) {
  Open("Reset");
  // Values away from the defaults, two strings and a number, so that the reset has something to
  // undo in both kinds of entry.
  Prefs().SetString("Graphics", "Special");
  Prefs().SetString("ControlSide", "Right");
  Prefs().SetFloat("MusicVolume", -30.0f);
  ASSERT_TRUE(Click(kSections + std::string("ResetSec/ResetBtn")));
  EXPECT_EQ(Prefs().GetString("Graphics"), "Low");
  EXPECT_EQ(Prefs().GetString("ControlSide"), "Left");
  EXPECT_FLOAT_EQ(Prefs().GetFloat("MusicVolume"), 0.0f);
  EXPECT_EQ(State("GraphicsRow"), "LOW");
  EXPECT_FLOAT_EQ(menu->MusicVolumeSlider->Value, 0.0f);
}

}  // namespace
}  // namespace tr::testing
