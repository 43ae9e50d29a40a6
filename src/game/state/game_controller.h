// The game's one persistent state object: the save file's operations, the
// process-wide job selections that carry the menu's choices into a drive and
// back, and the first-start defaults of the stored preferences.
//
// Save-file operations run synchronously and read the whole record each time;
// a change reads, changes one member and writes the whole record back (the
// write itself is crash-safe, see game/state/save_file.h). When the file
// cannot be opened, decoded or written the operation throws SaveFileError and
// writes nothing; callers let it propagate, which fails the operation.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/state/save_file.h"
#include "platform/engine.h"

namespace tr {

// A save-file operation failed; nothing was written.
class SaveFileError : public std::runtime_error {
 public:
  explicit SaveFileError(SaveError error)
      : std::runtime_error("save file: " + error.message), error_(std::move(error)) {}
  const SaveError& error() const { return error_; }
  SaveError::Kind kind() const { return error_.kind; }

 private:
  SaveError error_;
};

class GameController : public Component, public SingleInstance<GameController> {
  TR_COMPONENT(GameController, Component)

  // Starting gold written into a new save file (a scene value).
  int TotalCash = 0;
  // True from a failed job until the next drive starts.
  bool IsGameOver = false;

  // Process-wide job selections: they live as long as the process and are
  // not saved.
  static inline std::string JobTitle;
  static inline std::string StartingLocation;
  static inline std::string DestinationLocation;
  static inline std::string ToughOrEasyMode = "Tough";
  static inline int JobRewardAmount = 0;
  static inline int CurrentJobIndex = 0;
  static inline int CurrentTrailer = 1;  // 1-based
  static inline float ThisTruckTotalFuel = 0.0f;
  static inline float TruckMaxSpeed = 0.0f;  // km/h
  static inline bool IsFirstTime = true;
  static inline bool IsRestarting = false;
  static inline bool IsFromPlay = false;

  // The live controller. With none (a drive started without the menu), one
  // is made from the template "Managers/GameController", so that a new save
  // gets the starting gold set there; a bare one (no gold) only when the
  // template cannot be loaded.
  static constexpr std::string_view kTemplate = "Managers/GameController";
  static GameController* Instance();

  // Creation: time scale 1 and no screen sleep; a second copy destroys its
  // object at once; the first stores the missing first-start defaults and
  // makes the save file when there is none.
  void Awake() override;

  // Stores the jeep list once: does nothing when it is already stored.
  void PopulateTrucksData(int totalTrucks, const std::vector<bool>& unlocked);
  void SetCurrentTruck(int index);
  // "CurrentTruck" or "TotalTrucks"; any other name gives 0.
  int GetTruckData(std::string_view name);
  // The index must be below the stored list's length; a missing list or an
  // index outside it throws std::out_of_range and writes nothing.
  void SetUnlockThisTruck(int index);
  bool GetThisTruckUnlockedOrNot(int index);
  void SetTotalCash(int amount);
  int GetTotalCash();
  // Stores the settings defaults whether or not the keys exist (music at 0 dB).
  void ResetSettings();

  // The save file this object works on (the data folder's, with this
  // object's starting gold).
  SaveFile& File();

  // Stores every missing first-start default, in order; never overwrites.
  static void StoreFirstStartDefaults();
  // The first-start defaults' keys, in the order they are stored.
  static std::vector<std::string_view> FirstStartDefaultKeys();

 private:
  // Reads the whole record into `record_` (its storage reused, so a query
  // allocates nothing) and returns it.
  TruckGameData& ReadRecord();
  void WriteRecord(const TruckGameData& record);

  std::optional<SaveFile> file_;
  std::int32_t fileGold_ = 0;  // the starting gold file_ was made with
  TruckGameData record_;
};

}  // namespace tr
