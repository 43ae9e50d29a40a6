// The settings screen: the graphics profile and its parts, the driving
// controls' side and kind, the three volumes and the reset. Every setting is
// a fixed text (volumes a float in decibels) in the preference store; the
// Current* indices mirror them for the arrows. What the platform can take is
// applied to it: quality level, shadows, multisampling, input mode, mixer.
#include <array>
#include <string>
#include <string_view>

#include "game/ui/control_kind.h"
#include "game/menu/gameplay_ui_controller.h"
#include "game/menu/menu_internal.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/quality.h"

namespace tr {

using menu::SetActive;
using menu::SetText;

namespace {

// One choice of a settings row. The stored text is what the preferences hold, so changing it makes
// values saved earlier unknown to IndexOf; the label can change freely.
struct Option {
  std::string_view stored;
  std::string_view label;
};

// The order of each row defines its 1-based index, which the Current* members, the tile names and
// the profile table all use. Reordering a row means adjusting those as well.
constexpr std::array<Option, 5> kGraphics{{{"Low", "LOW"}, {"Medium", "MEDIUM"}, {"High", "HIGH"}, {"Special", "SPECIAL"}, {"Custom", "CUSTOM"}}};
constexpr std::array<Option, 4> kShadows{{{"Off", "OFF"}, {"Low", "LOW"}, {"Medium", "MEDIUM"}, {"High", "HIGH"}}};
constexpr std::array<Option, 4> kAntiAliasing{{{"Off", "OFF"}, {"2X", "2X"}, {"4X", "4X"}, {"8X", "8X"}}};
constexpr std::array<Option, 3> kCameraFar{{{"400m", "400m"}, {"600m", "600m"}, {"800m", "800m"}}};
constexpr std::array<Option, 2> kEffects{{{"Off", "OFF"}, {"On", "ON"}}};
constexpr std::array<Option, 2> kControlSide{{{"Left", "LEFT"}, {"Right", "RIGHT"}}};
// Runs parallel to kAntiAliasing: index 3 is "4X" and picks element 2 here, 4 samples.
constexpr int kMsaaSamples[] = {0, 2, 4, 8};

// What choosing a profile stores and applies (Custom has no row: it changes nothing).
struct Profile {
  std::string_view name;
  int qualityLevel;
  int partsIndex;  // 1-based index of its shadows and anti-aliasing
  // 1-based index into kCameraFar.
  int cameraFarIndex;
  std::string_view effects;
  std::string_view textureQuality;
};
// Read through the rows above, Special means index 4 for shadows and anti-aliasing, so "High" and
// "8X", and index 3 for the camera, so "800m".
constexpr Profile kProfiles[] = {
    {"Low", 0, 1, 1, "Off", "Half"},
    {"Medium", 2, 2, 1, "Off", "Full"},
    {"High", 3, 3, 2, "Off", "Full"},
    {"Special", 5, 4, 3, "On", "Full"},
};

const Color kChosenGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color kChosenRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The 1-based index of a stored value in its row, or 0 when it is not one of them.
template <size_t N>
int IndexOf(const std::array<Option, N>& row, std::string_view stored) {
  for (size_t i = 0; i < N; ++i)
    if (row[i].stored == stored) return static_cast<int>(i) + 1;
  return 0;
}

// Steps a 1-based index with wrap-around both ways.
int Step(int current, int step, int count) {
  // With five options, a step of 1 from 5 gives 6 and wraps to 1, and a step of -1 from 1 gives 0
  // and wraps to 5. A step of 0 returns a valid index unchanged, which lets the Change* methods
  // reapply the current choice.
  int next = current + step;
  if (next < 1) next = count;
  if (next > count) next = 1;
  if (next < 1 || next > count) next = 1;  // an index that was out of range to begin with
  return next;
}

// Takes the 1-based index of kShadows; an index outside the row changes nothing.
void ApplyShadows(int index) {
  switch (index) {
    case 1: QualitySettings::setShadows(ShadowQuality::Disable); break;
    case 2:
      QualitySettings::setShadows(ShadowQuality::All);
      QualitySettings::setShadowResolution(ShadowResolution::Low);
      break;
    case 3: QualitySettings::setShadowResolution(ShadowResolution::Medium); break;  // the mode stays as it is
    case 4:
      QualitySettings::setShadows(ShadowQuality::All);
      QualitySettings::setShadowResolution(ShadowResolution::High);
      break;
    default: break;
  }
}

}  // namespace

// Tiles are found by child name, counted from "Option (1)". A missing tile or one without an Image
// is skipped, and the tiles not chosen turn white, which clears the earlier mark.
void GamePlayUIController::TintTiles(GameObject* tiles, int count, int chosenIndex, const Color& chosen) {
  if (!tiles) return;
  for (int i = 1; i <= count; ++i) {
    GameObject* tile = tiles->FindChild("Option (" + std::to_string(i) + ")");
    Image* image = tile ? tile->GetComponent<Image>() : nullptr;
    if (image) image->color = i == chosenIndex ? chosen : kWhite;
  }
}

// ---- Rows ----

void GamePlayUIController::ChangeGraphics(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentGraphics = Step(CurrentGraphics, LeftOrRight, static_cast<int>(kGraphics.size()));
  // Stored first, because SetGraphicsProfile takes the profile from the preferences and not from
  // the index. Stepping onto Custom matches no profile, so the parts keep their values.
  Prefs().SetString(prefkey::Graphics, kGraphics[static_cast<size_t>(CurrentGraphics - 1)].stored);
  SetGraphicsProfile();
}

void GamePlayUIController::ChangeShadows(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentShadows = Step(CurrentShadows, LeftOrRight, static_cast<int>(kShadows.size()));
  Prefs().SetString(prefkey::Shadows, kShadows[static_cast<size_t>(CurrentShadows - 1)].stored);
  ApplyShadows(CurrentShadows);
  // A real step means the parts no longer follow a named profile, so the profile becomes Custom. A
  // step of 0 comes from SetGraphicsProfile itself; skipping this block then keeps the chosen
  // profile and stops the two methods from calling each other without end.
  if (LeftOrRight != 0) {
    Prefs().SetString(prefkey::Graphics, "Custom");
    SetGraphicsProfile();
  }
}

void GamePlayUIController::ChangeAntiAliasing(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentAntiAliasing = Step(CurrentAntiAliasing, LeftOrRight, static_cast<int>(kAntiAliasing.size()));
  Prefs().SetString(prefkey::AntiAliasing, kAntiAliasing[static_cast<size_t>(CurrentAntiAliasing - 1)].stored);
  // Step returns 1 to 4 here, so the sample table is indexed from 0 to 3.
  QualitySettings::setAntiAliasing(kMsaaSamples[CurrentAntiAliasing - 1]);
  if (LeftOrRight != 0) {
    Prefs().SetString(prefkey::Graphics, "Custom");
    SetGraphicsProfile();
  }
}

void GamePlayUIController::ChangeCameraFar(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentCameraFar = Step(CurrentCameraFar, LeftOrRight, static_cast<int>(kCameraFar.size()));
  // Stored only: the drive's camera reads it when a run starts.
  Prefs().SetString(prefkey::CameraFar, kCameraFar[static_cast<size_t>(CurrentCameraFar - 1)].stored);
  // As for shadows, only a step made by the player turns the profile into Custom.
  if (LeftOrRight != 0) {
    Prefs().SetString(prefkey::Graphics, "Custom");
    SetGraphicsProfile();
  }
}

// Refreshes only its own row, without going through SetSettings, and leaves the stored profile
// name as it is.
void GamePlayUIController::ChangeEffects(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentEffects = Step(CurrentEffects, LeftOrRight, static_cast<int>(kEffects.size()));
  const Option& o = kEffects[static_cast<size_t>(CurrentEffects - 1)];
  Prefs().SetString(prefkey::Effects, o.stored);
  SetText(EffectsText, std::string(o.label));
  TintTiles(EffectsBg.get(), static_cast<int>(kEffects.size()), CurrentEffects, kChosenGreen);
}

void GamePlayUIController::ChangeControlSide(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  CurrentControlSide = Step(CurrentControlSide, LeftOrRight, static_cast<int>(kControlSide.size()));
  const Option& o = kControlSide[static_cast<size_t>(CurrentControlSide - 1)];
  // Must be stored before SetControlSides, which reads the side back from the preferences.
  Prefs().SetString(prefkey::ControlSide, o.stored);
  SetText(ControlSideText, std::string(o.label));
  TintTiles(ControlSideBg.get(), static_cast<int>(kControlSide.size()), CurrentControlSide, kChosenRed);
  SetControlSides();
}

// ---- Profiles and the whole screen ----

void GamePlayUIController::SetGraphicsProfile() {
  // Custom or an unknown text matches no row of the table, so the loop applies nothing and only
  // the screen is refreshed at the end.
  const std::string stored = Prefs().GetString(prefkey::Graphics);
  for (const Profile& p : kProfiles) {
    if (stored != p.name) continue;
    // The quality level is set before the parts, so the shadow and multisampling settings of the
    // profile are the ones applied last.
    QualitySettings::SetQualityLevel(p.qualityLevel, true);
    Prefs().SetString(prefkey::Shadows, kShadows[static_cast<size_t>(p.partsIndex - 1)].stored);
    Prefs().SetString(prefkey::AntiAliasing, kAntiAliasing[static_cast<size_t>(p.partsIndex - 1)].stored);
    Prefs().SetString(prefkey::CameraFar, kCameraFar[static_cast<size_t>(p.cameraFarIndex - 1)].stored);
    Prefs().SetString(prefkey::Effects, p.effects);
    Prefs().SetString(prefkey::TextureQuality, p.textureQuality);
    // The indices must be updated before the zero steps below, since those store and apply
    // whatever the index says. With an old index, ChangeShadows(0) would overwrite the shadow text
    // stored just above.
    CurrentCameraFar = p.cameraFarIndex;
    CurrentShadows = p.partsIndex;
    CurrentAntiAliasing = p.partsIndex;
    ChangeShadows(0);
    ChangeAntiAliasing(0);
    ChangeCameraFar(0);
    break;
  }
  SetSettings();
}

void GamePlayUIController::SetSettings() {
  // Brings one row in line with the preferences: index, label and tiles. It only displays and
  // stores nothing, so it can run after any change.
  auto showRow = [](const auto& row, std::string_view key, int& current, const Ref<Text>& label, GameObject* tiles,
                    const Color& chosen) {
    const int i = IndexOf(row, Prefs().GetString(key));
    if (i == 0) return;  // an unknown stored value leaves the row as it was
    current = i;
    SetText(label, std::string(row[static_cast<size_t>(i - 1)].label));
    TintTiles(tiles, static_cast<int>(row.size()), i, chosen);
  };
  showRow(kGraphics, prefkey::Graphics, CurrentGraphics, GraphicsStateText, GraphicsBg.get(), kChosenGreen);
  showRow(kShadows, prefkey::Shadows, CurrentShadows, ShadowsStateText, ShadowsBg.get(), kChosenGreen);
  showRow(kAntiAliasing, prefkey::AntiAliasing, CurrentAntiAliasing, AntiAliasingStateText, AntiAliasingBg.get(),
          kChosenGreen);
  showRow(kCameraFar, prefkey::CameraFar, CurrentCameraFar, CameraFarText, CameraFarBg.get(), kChosenGreen);
  showRow(kEffects, prefkey::Effects, CurrentEffects, EffectsText, EffectsBg.get(), kChosenGreen);
  showRow(kControlSide, prefkey::ControlSide, CurrentControlSide, ControlSideText, ControlSideBg.get(), kChosenRed);
  SetControlSides();

  // A stored text that names no control kind leaves both the input mode and the button marks as
  // they are.
  if (auto mode = controlkind::ModeFor(Prefs().GetString(prefkey::SteeringControl))) {
    Input::setMode(*mode);
    SetControlBtns(*mode == InputMode::TouchButtons, *mode == InputMode::SteeringWheel, *mode == InputMode::Tilt);
  }

  // The stored volumes go through the same methods the sliders use, which puts slider and mixer in
  // step and writes the same value back.
  MasterVolume(Prefs().GetFloat(prefkey::MasterVolume));
  MusicVolume(Prefs().GetFloat(prefkey::MusicVolume));
  SfxVolume(Prefs().GetFloat(prefkey::SfxVolume));
}

// ---- Controls ----

void GamePlayUIController::SetVehicleControl(std::string control) {
  menu::PlaySfx("BtnClick");
  const auto mode = controlkind::ModeFor(control);
  // An unknown control ends here, before anything is marked, applied or stored, so only texts that
  // ModeFor accepts are saved by this method.
  if (!mode) return;
  SetControlBtns(*mode == InputMode::TouchButtons, *mode == InputMode::SteeringWheel, *mode == InputMode::Tilt);
  Input::setMode(*mode);
  Prefs().SetString(prefkey::SteeringControl, control);
}

void GamePlayUIController::SetControlBtns(bool arrows, bool steering, bool tilt) {
  controlkind::MarkButtons(ArrowsBtn.get(), SteeringBtn.get(), TiltBtn.get(), arrows, steering, tilt);
}

void GamePlayUIController::SetControlSides() {
  // Only the exact text "Left" selects the left side; any other stored value shows the right. In
  // each holder one child goes on and the other off, and a missing holder or child is skipped.
  const bool left = Prefs().GetString(prefkey::ControlSide) == "Left";
  for (const Ref<GameObject>* holder : {&ArrowsSidesHolder, &SteeringSidesHolder, &TiltSidesHolder}) {
    if (!*holder) continue;
    if (GameObject* l = (*holder)->FindChild("Left")) l->SetActive(left);
    if (GameObject* r = (*holder)->FindChild("Right")) r->SetActive(!left);
  }
}

// ---- Volumes ----

namespace {
// The slider is set without raising its event, so the operation bound to it
// does not call itself.
void SetVolume(const Ref<Slider>& slider, const AudioMixerGroup& group, const char* parameter, std::string_view key,
               float v) {
  // The value passes unchanged to the slider, the mixer and the preferences. A group that is empty
  // falls back to the mixer returned by Mixer().
  if (slider) slider->SetValueWithoutNotify(v);
  (group.empty() ? Mixer() : group.audioMixer()).SetFloat(parameter, v);
  Prefs().SetFloat(key, v);
}
}  // namespace

void GamePlayUIController::MasterVolume(float masterVolume) {
  // The parameter name must match the one the mixer knows for this volume; the music and effects
  // methods differ only in slider, group, parameter and key.
  SetVolume(MasterVolumeSlider, MasterAMG, "MasterEx", prefkey::MasterVolume, masterVolume);
}
void GamePlayUIController::MusicVolume(float musicVolume) {
  SetVolume(MusicVolumeSlider, MusicAMG, "MusicEx", prefkey::MusicVolume, musicVolume);
}
void GamePlayUIController::SfxVolume(float sfxVolume) {
  SetVolume(SfxVolumeSlider, SfxAMG, "SfxEx", prefkey::SfxVolume, sfxVolume);
}

void GamePlayUIController::ResetSettings() {
  GameController::Instance()->ResetSettings();
  // Runs after the reset so that the rows, control buttons, input mode and volumes are read again
  // from the preferences.
  SetSettings();
}

}  // namespace tr
