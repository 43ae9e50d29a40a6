#include "game/state/game_controller.h"

#include <variant>

#include "game/state/pref_keys.h"
#include "platform/prefs.h"

namespace tr {

TR_REFLECT(GameController) {
  t.field("TotalCash", &GameController::TotalCash);
  t.field("IsGameOver", &GameController::IsGameOver);
  t.op("SetCurrentTruck", &GameController::SetCurrentTruck);
  t.op("SetUnlockThisTruck", &GameController::SetUnlockThisTruck);
  t.op("SetTotalCash", &GameController::SetTotalCash);
  t.op("ResetSettings", &GameController::ResetSettings);
}

namespace {

using PrefValue = std::variant<std::string_view, int, float>;

struct PrefDefault {
  std::string_view key;
  PrefValue value;
};

void Store(const PrefDefault& d) {
  PreferenceStore& p = Prefs();
  if (const auto* s = std::get_if<std::string_view>(&d.value)) p.SetString(d.key, *s);
  else if (const auto* i = std::get_if<int>(&d.value)) p.SetInt(d.key, *i);
  else p.SetFloat(d.key, std::get<float>(d.value));
}

// Written on the first start, in this order, for every key not yet stored.
const PrefDefault kFirstStart[] = {
    {prefkey::SteeringControl, "Arrows"},
    {prefkey::Graphics, "Low"},
    {prefkey::Shadows, "Off"},
    {prefkey::AntiAliasing, "Off"},
    {prefkey::CameraFar, "400m"},
    {prefkey::Effects, "Off"},
    {prefkey::TextureQuality, "Full"},
    {prefkey::ControlSide, "Left"},
    {prefkey::VehicleControl, "Arrows"},
    {prefkey::SfxVolume, 0.0f},
    {prefkey::MusicVolume, -15.0f},
    {prefkey::MasterVolume, 0.0f},
    {prefkey::IsOneTime, prefkey::Yes},
    {prefkey::IsTutorial, prefkey::Yes},
    {prefkey::IsMainTurtorial, prefkey::Yes},
    {prefkey::BgMusicNumber, 1},
    {prefkey::IsEagleUnlocked, prefkey::No},
    {prefkey::EagleAdsWatchedToUnlock, 0},
};

// Written by the settings reset whether or not the keys exist. Music goes to
// 0 dB here, not to its first-start -15 dB.
const PrefDefault kSettingsReset[] = {
    {prefkey::SteeringControl, "Arrows"},
    {prefkey::Graphics, "Low"},
    {prefkey::Shadows, "Off"},
    {prefkey::AntiAliasing, "Off"},
    {prefkey::CameraFar, "400m"},
    {prefkey::Effects, "Off"},
    {prefkey::TextureQuality, "Full"},
    {prefkey::SfxVolume, 0.0f},
    {prefkey::MusicVolume, 0.0f},
    {prefkey::MasterVolume, 0.0f},
    {prefkey::ControlSide, "Left"},
    {prefkey::VehicleControl, "Arrows"},
};

}  // namespace

void GameController::Awake() {
  Time::setTimeScale(1.0f);
  App::setSleepTimeout(App::SleepTimeoutNever);
  if (!ClaimInstance()) return;

  StoreFirstStartDefaults();
  // A preference database found damaged while the game runs is replaced by a
  // fresh one: the defaults go back in at once.
  SetPrefsRecoveryHandler([] { StoreFirstStartDefaults(); });

  // The engine is the caller here, so a failure is logged rather than thrown;
  // the next save-file operation reports it to its own caller.
  // CreateIfMissing also moves aside what is in the save's place but is not
  // a file, so that the first operation finds a save.
  if (auto r = File().CreateIfMissing(); !r) Log("GameController: cannot create the save file: " + r.error().message);
}

GameController* GameController::Instance() {
  if (GameController* live = Existing()) return live;
  // The copy's Awake claims the instance and makes the save file.
  if (!Instantiate(kTemplate)) Log("GameController: no template " + std::string(kTemplate) + "; starting without gold");
  if (GameController* made = Existing()) return made;
  return SingleInstance<GameController>::Instance();
}

void GameController::StoreFirstStartDefaults() {
  PreferenceStore& p = Prefs();
  for (const PrefDefault& d : kFirstStart)
    if (!p.HasKey(d.key)) Store(d);
}

std::vector<std::string_view> GameController::FirstStartDefaultKeys() {
  std::vector<std::string_view> keys;
  for (const PrefDefault& d : kFirstStart) keys.push_back(d.key);
  return keys;
}

SaveFile& GameController::File() {
  const std::string& folder = App::persistentDataPath();
  if (!file_ || file_->folder() != folder || fileGold_ != TotalCash) {
    file_.emplace(folder, TotalCash, [](std::string_view line) { Log(line); });
    fileGold_ = TotalCash;
  }
  return *file_;
}

TruckGameData& GameController::ReadRecord() {
  if (SaveResult<void> r = File().ReadInto(record_); !r) throw SaveFileError(r.error());
  return record_;
}

void GameController::WriteRecord(const TruckGameData& record) {
  if (auto r = File().Write(record); !r) throw SaveFileError(r.error());
}

void GameController::PopulateTrucksData(int totalTrucks, const std::vector<bool>& unlocked) {
  TruckGameData& d = ReadRecord();
  if (d.IsTrucksDataPopulated) return;
  d.TruckUnlockedOrNot = unlocked;
  d.TotalTrucks = totalTrucks;
  d.CurrentTruck = 0;
  d.IsTrucksDataPopulated = true;
  WriteRecord(d);
}

void GameController::SetCurrentTruck(int index) {
  TruckGameData& d = ReadRecord();
  d.CurrentTruck = index;
  WriteRecord(d);
}

int GameController::GetTruckData(std::string_view name) {
  TruckGameData& d = ReadRecord();
  if (name == "CurrentTruck") return d.CurrentTruck;
  if (name == "TotalTrucks") return d.TotalTrucks;
  return 0;
}

namespace {
// The unlock flag at index, checked against the stored list.
std::vector<bool>::reference UnlockFlag(TruckGameData& d, int index) {
  if (!d.TruckUnlockedOrNot) throw std::out_of_range("the jeep list is not stored yet");
  if (index < 0 || static_cast<size_t>(index) >= d.TruckUnlockedOrNot->size())
    throw std::out_of_range("jeep index " + std::to_string(index) + " is outside the stored list of " +
                            std::to_string(d.TruckUnlockedOrNot->size()));
  return (*d.TruckUnlockedOrNot)[static_cast<size_t>(index)];
}
}  // namespace

void GameController::SetUnlockThisTruck(int index) {
  TruckGameData& d = ReadRecord();
  UnlockFlag(d, index) = true;
  WriteRecord(d);
}

bool GameController::GetThisTruckUnlockedOrNot(int index) {
  TruckGameData& d = ReadRecord();
  return UnlockFlag(d, index);
}

void GameController::SetTotalCash(int amount) {
  TruckGameData& d = ReadRecord();
  d.TotalCash = amount;
  WriteRecord(d);
}

int GameController::GetTotalCash() { return ReadRecord().TotalCash; }

void GameController::ResetSettings() {
  for (const PrefDefault& d : kSettingsReset) Store(d);
}

}  // namespace tr
